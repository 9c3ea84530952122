#include "ledger/KeywordIndex.h"

#include "ledger/LedgerColumns.h"
#include "storage/Database.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

namespace KeywordIndex {

namespace {

// Bump when the index file's tables change: an index of another version is built again.
constexpr int Version = 1;

const char* const LogStatements[] = {
    "CREATE TABLE IF NOT EXISTS search_changes (seq INTEGER PRIMARY KEY, id INTEGER, mark INTEGER)",
    "CREATE TRIGGER IF NOT EXISTS search_added AFTER INSERT ON main_tuvo BEGIN "
    "INSERT INTO search_changes (id, mark) VALUES (new.id, random()); END",
    "CREATE TRIGGER IF NOT EXISTS search_edited AFTER UPDATE OF id, lb, fl, ljr, bs ON main_tuvo BEGIN "
    "INSERT INTO search_changes (id, mark) VALUES (old.id, random()); "
    "INSERT INTO search_changes (id, mark) SELECT new.id, random() WHERE new.id IS NOT old.id; END",
    "CREATE TRIGGER IF NOT EXISTS search_removed AFTER DELETE ON main_tuvo BEGIN "
    "INSERT INTO search_changes (id, mark) VALUES (old.id, random()); END",
};

const char* const IndexStatements[] = {
    "CREATE TABLE state (version INTEGER, seq INTEGER, mark INTEGER)",
    // Case folded, as LIKE folds ASCII letters; folding more than LIKE only lets SQLite test more copies.
    "CREATE VIRTUAL TABLE ft USING fts5(lb, fl, ljr, bs, tokenize = 'trigram case_sensitive 0')",
};

// Which build of the index file each connection has attached: a build in this process replaces the file, and
// a connection still holding the old one attaches the new one before its next search.
std::mutex generationMutex;
int generation = 0;
std::map<const sqlite3*, int> attachedGeneration;

int currentGeneration()
{
    std::lock_guard lock(generationMutex);
    return generation;
}

bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

bool run(Database& db, const QString& sql, const QVariantList& values, QString* error)
{
    const Outcome done = db.execute(sql, values);
    return done ? true : fail(error, done.error);
}

bool isAttached(Database& db)
{
    bool found = false;
    db.query(QStringLiteral("PRAGMA database_list"), {}, [&](const Row& row) {
        if (row.text("name") == QLatin1String(SchemaName))
            found = true;
        return !found;
    });
    return found;
}

// A file cut short: SQLite trusts the page count in its header, and reads the missing pages as empty.
bool wholeFile(Database& db, const QString& path)
{
    qint64 pages = -1, pageSize = -1;
    db.query(QStringLiteral("PRAGMA kwi.page_count"), {}, [&](const Row& row) {
        pages = row.integer(0);
        return false;
    });
    db.query(QStringLiteral("PRAGMA kwi.page_size"), {}, [&](const Row& row) {
        pageSize = row.integer(0);
        return false;
    });
    return pages > 0 && pageSize > 0 && QFileInfo(path).size() >= pages * pageSize;
}

Readiness outdated(Database& db, QString* why, const QString& reason)
{
    detach(db);
    if (why)
        *why = reason;
    return Readiness::Outdated;
}

}  // namespace

QString pathFor(const QString& bookPath)
{
    return bookPath + QStringLiteral(".search-index");
}

bool build(const QString& bookPath, QString* error, const std::atomic_bool* cancel, int chunkRows)
{
    const QString target = pathFor(bookPath);
    const QString building = target + QStringLiteral(".building");
    chunkRows = std::max(chunkRows, 1);
    auto cancelled = [&] { return cancel && cancel->load(); };

    // The log first, then a mark in it: whatever changes after the mark is taken in before the first search.
    qint64 fromSeq = 0, fromMark = 0, low = 0, high = -1;
    {
        Database book;
        if (!book.open(bookPath, error))
            return false;
        const Outcome logged = book.transaction([&] {
            for (const char* sql : LogStatements) {
                if (!book.execute(QString::fromUtf8(sql)))
                    return false;
            }
            const Outcome marked =
                book.execute(QStringLiteral("INSERT INTO search_changes (id, mark) VALUES (NULL, random())"));
            if (!marked)
                return false;
            fromSeq = marked.insertId;
            return book
                .query(QStringLiteral("SELECT mark FROM search_changes WHERE seq = ?"), {QVariant(fromSeq)},
                       [&](const Row& row) {
                           fromMark = row.integer(0);
                           return false;
                       })
                .ok;
        });
        if (!logged)
            return fail(error, logged.error);
        const Outcome bounds = book.query(QStringLiteral("SELECT min(id) AS low, max(id) AS high FROM main_tuvo"), {},
                                          [&](const Row& row) {
                                              if (!row.isNull("low")) {
                                                  low = row.integer("low");
                                                  high = row.integer("high");
                                              }
                                              return false;
                                          });
        if (!bounds)
            return fail(error, bounds.error);
    }

    QFile::remove(building);
    QFile::remove(building + QStringLiteral("-journal"));
    {
        QFile empty(building);
        if (!empty.open(QIODevice::WriteOnly))
            return fail(error, empty.errorString());
    }
    bool ok = false;
    {
        Database index;
        if (!index.open(building, error))
            return false;
        // A file no one else sees until it is complete needs no journal; it is synced once at the end.
        ok = run(index, QStringLiteral("PRAGMA journal_mode = OFF"), {}, error) &&
             run(index, QStringLiteral("PRAGMA synchronous = OFF"), {}, error);
        for (const char* sql : IndexStatements)
            ok = ok && run(index, QString::fromUtf8(sql), {}, error);
        ok = ok && run(index, QStringLiteral("ATTACH DATABASE ? AS book"), {bookPath}, error);
        const QString copy = QStringLiteral(
            "INSERT INTO ft (rowid, lb, fl, ljr, bs) SELECT id, lb, fl, ljr, bs FROM book.main_tuvo "
            "WHERE id BETWEEN ? AND ?");
        for (qint64 first = low; ok && first <= high; first += chunkRows) {
            if (cancelled()) {
                ok = fail(error, QStringLiteral("cancelled"));
                break;
            }
            const Outcome chunk = index.transaction([&] {
                return index.execute(copy, {QVariant(first), QVariant(first + chunkRows - 1)}).ok;
            });
            ok = chunk ? true : fail(error, chunk.error);
        }
        ok = ok && run(index, QStringLiteral("DETACH DATABASE book"), {}, error) &&
             run(index, QStringLiteral("PRAGMA synchronous = FULL"), {}, error) &&
             run(index, QStringLiteral("INSERT INTO state (version, seq, mark) VALUES (?, ?, ?)"),
                 {Version, QVariant(fromSeq), QVariant(fromMark)}, error);
    }
    if (!ok || cancelled()) {
        QFile::remove(building);
        return ok ? fail(error, QStringLiteral("cancelled")) : false;
    }
    // A journal left beside the old file must never be rolled back into the new one.
    QFile::remove(target + QStringLiteral("-journal"));
    if (std::rename(QFile::encodeName(building).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(building);
        return fail(error, QStringLiteral("cannot replace ") + target);
    }
    std::lock_guard lock(generationMutex);
    ++generation;
    return true;
}

void detach(Database& db)
{
    std::lock_guard lock(db.mutex());
    if (db.isOpen() && isAttached(db))
        db.execute(QStringLiteral("DETACH DATABASE kwi"));
    std::lock_guard generationLock(generationMutex);
    attachedGeneration.erase(db.handle());
}

Readiness prepare(Database& db, QString* why)
{
    std::lock_guard lock(db.mutex());
    if (!db.isOpen())
        return outdated(db, why, QStringLiteral("closed"));
    const QString path = pathFor(db.path());
    const int wanted = currentGeneration();
    bool current = false;
    if (isAttached(db)) {
        std::lock_guard generationLock(generationMutex);
        const auto it = attachedGeneration.find(db.handle());
        current = it != attachedGeneration.end() && it->second == wanted;
    }
    if (!current) {
        detach(db);
        if (!QFileInfo(path).isFile()) {
            if (why)
                *why = QStringLiteral("missing");
            return Readiness::Missing;
        }
        if (!db.execute(QStringLiteral("ATTACH DATABASE ? AS kwi"), {path}))
            return outdated(db, why, QStringLiteral("cannot attach"));
        {
            std::lock_guard generationLock(generationMutex);
            attachedGeneration[db.handle()] = wanted;
        }
        if (!wholeFile(db, path))
            return outdated(db, why, QStringLiteral("cut short"));
    }
    // One read of the book for the check and the changes: no writer of the book commits in between.
    if (!db.execute(QStringLiteral("BEGIN")))
        return outdated(db, why, QStringLiteral("cannot begin"));
    auto abandon = [&](const QString& reason) {
        db.execute(QStringLiteral("ROLLBACK"));
        return outdated(db, why, reason);
    };
    int version = -1, states = 0;
    qint64 seq = 0, mark = 0;
    if (!db.query(QStringLiteral("SELECT version, seq, mark FROM kwi.state"), {}, [&](const Row& row) {
            version = int(row.integer("version"));
            seq = row.integer("seq");
            mark = row.integer("mark");
            ++states;
            return true;
        }))
        return abandon(QStringLiteral("unreadable"));
    if (states != 1 || version != Version)
        return abandon(QStringLiteral("another version"));
    bool known = false;
    if (!db.query(QStringLiteral("SELECT mark FROM main.search_changes WHERE seq = ?"), {QVariant(seq)},
                  [&](const Row& row) {
                      known = !row.isNull(0) && row.integer(0) == mark;
                      return false;
                  }) ||
        !known)
        return abandon(QStringLiteral("not this book's index"));
    qint64 pending = 0, last = seq, oldest = seq;
    if (!db.query(QStringLiteral("SELECT count(*) AS n, max(seq) AS last, (SELECT min(seq) FROM main.search_changes) "
                                 "AS oldest FROM main.search_changes WHERE seq > ?"),
                  {QVariant(seq)}, [&](const Row& row) {
                      pending = row.integer("n");
                      if (pending > 0)
                          last = row.integer("last");
                      oldest = row.integer("oldest");
                      return false;
                  }))
        return abandon(QStringLiteral("unreadable log"));
    if (pending > MaxPendingChanges)
        return abandon(QStringLiteral("too far behind"));
    if (pending > 0) {
        const QVariantList range{QVariant(seq), QVariant(last)};
        const QString changed = QStringLiteral("(SELECT id FROM main.search_changes WHERE seq > ? AND seq <= ?)");
        if (!db.execute(QStringLiteral("DELETE FROM kwi.ft WHERE rowid IN ") + changed, range) ||
            !db.execute(QStringLiteral("INSERT INTO kwi.ft (rowid, lb, fl, ljr, bs) SELECT id, lb, fl, ljr, bs "
                                       "FROM main.main_tuvo WHERE id IN ") +
                            changed,
                        range) ||
            !db.execute(QStringLiteral("UPDATE kwi.state SET seq = ?1, "
                                       "mark = (SELECT mark FROM main.search_changes WHERE seq = ?1)"),
                        {QVariant(last)}))
            return abandon(QStringLiteral("cannot take changes in"));
    }
    if (!db.execute(QStringLiteral("COMMIT")))
        return abandon(QStringLiteral("cannot commit"));
    // Entries before the last one taken in are needed no more; the last one stays as the index's mark.
    if (oldest < last)
        db.execute(QStringLiteral("DELETE FROM main.search_changes WHERE seq < ?"), {QVariant(last)});
    return Readiness::Ready;
}

std::optional<Condition> condition(const LedgerFilter& filter)
{
    const char* column = filter.hasKeyword() ? LedgerColumns::searchColumn(filter.keywordField) : nullptr;
    if (!column)
        return std::nullopt;
    // The index narrows a LIKE down by the runs of three or more characters between its wildcards.
    int length = 0, longest = 0;
    for (const char32_t c : filter.keyword.toUcs4()) {
        length = c == U'%' || c == U'_' ? 0 : length + 1;
        longest = std::max(longest, length);
    }
    if (longest < 3)
        return std::nullopt;
    const QString col = QLatin1String(column);
    Condition c;
    const bool wildcards = filter.keyword.contains(QLatin1Char('%')) || filter.keyword.contains(QLatin1Char('_'));
    if (!wildcards && !filter.keywordNegated) {
        // The phrase is found from the index alone, many times faster than a LIKE on the index's copies; its
        // case folding reaches beyond ASCII, so the LIKE on the record itself keeps exactly the LIKE rule's rows.
        QString phrase = filter.keyword;
        phrase.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        c.sql = QStringLiteral("id IN (SELECT rowid FROM kwi.ft WHERE ") + col + QStringLiteral(" MATCH ?) AND ") +
                col + QStringLiteral(" LIKE '%' || ? || '%'");
        c.values << QVariant(QLatin1Char('"') + phrase + QLatin1Char('"')) << filter.keyword;
        return c;
    }
    const QString matching =
        QStringLiteral("(SELECT rowid FROM kwi.ft WHERE ") + col + QStringLiteral(" LIKE '%' || ? || '%')");
    c.values << filter.keyword;
    // NOT LIKE is false for a NULL column as LIKE is.
    c.sql = filter.keywordNegated ? QStringLiteral("(") + col + QStringLiteral(" IS NOT NULL AND id NOT IN ") +
                                        matching + QStringLiteral(")")
                                  : QStringLiteral("id IN ") + matching;
    return c;
}

}  // namespace KeywordIndex
