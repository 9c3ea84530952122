#include "ledger/KeywordIndex.h"

#include "ledger/LedgerColumns.h"
#include "storage/Database.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

namespace KeywordIndex {

namespace {

// Bump when the index file's tables change: an index of another version is built again.
constexpr int Version = 6;

// FTS5's extension interface, which the system's sqlite3.h leaves out.
struct Fts5Tokenizer;
using TokenCallback = int (*)(void* ctx, int flags, const char* token, int size, int start, int end);
struct fts5_tokenizer {
    int (*xCreate)(void*, const char** args, int argCount, Fts5Tokenizer** out);
    void (*xDelete)(Fts5Tokenizer*);
    int (*xTokenize)(Fts5Tokenizer*, void* ctx, int flags, const char* text, int size, TokenCallback token);
};
struct fts5_api {
    int iVersion;
    int (*xCreateTokenizer)(fts5_api*, const char* name, void* context, fts5_tokenizer*, void (*destroy)(void*));
    int (*xFindTokenizer)(fts5_api*, const char* name, void** context, fts5_tokenizer*);
    int (*xCreateFunction)(fts5_api*, const char* name, void* context, void (*function)(), void (*destroy)(void*));
};

// Every two neighbouring characters are one token, ASCII letters folded as LIKE folds them. A run of two or
// more characters is then found as a phrase of its pairs, which needs exactly those characters in a row: Chinese
// words are mostly two characters, which a trigram index cannot find.
char bigramInstance;

int bigramCreate(void*, const char**, int, Fts5Tokenizer** out)
{
    *out = reinterpret_cast<Fts5Tokenizer*>(&bigramInstance);
    return SQLITE_OK;
}

void bigramDelete(Fts5Tokenizer*) {}

int characterLength(unsigned char lead)
{
    if (lead < 0xC0)
        return 1;
    if (lead < 0xE0)
        return 2;
    return lead < 0xF0 ? 3 : 4;
}

int bigramTokenize(Fts5Tokenizer*, void* ctx, int, const char* text, int size, TokenCallback token)
{
    char pair[8];
    int previous = -1;  // start of the character before
    for (int at = 0; at < size;) {
        const int length = std::min(characterLength(static_cast<unsigned char>(text[at])), size - at);
        if (previous >= 0) {
            const int bytes = at + length - previous;
            for (int i = 0; i < bytes; ++i) {
                const char c = text[previous + i];
                pair[i] = c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
            }
            const int rc = token(ctx, 0, pair, bytes, previous, at + length);
            if (rc != SQLITE_OK)
                return rc;
        }
        previous = at;
        at += length;
    }
    return SQLITE_OK;
}

// Tokenizers belong to a connection: every connection that reads or writes the index registers this one.
bool registerBigrams(Database& db, QString* error)
{
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db.handle(), "SELECT fts5(?1)", -1, &statement, nullptr) == SQLITE_OK) {
        sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
        sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    static fts5_tokenizer bigrams{bigramCreate, bigramDelete, bigramTokenize};
    if (!api || api->iVersion < 2 ||
        api->xCreateTokenizer(api, "songguo_bigram", nullptr, &bigrams, nullptr) != SQLITE_OK) {
        if (error)
            *error = QStringLiteral("no full-text search in this SQLite");
        return false;
    }
    return true;
}

const char* const LogTable =
    "CREATE TABLE IF NOT EXISTS search_changes (seq INTEGER PRIMARY KEY, id INTEGER, mark INTEGER)";

// The change triggers, in the very text the book keeps of them: an index is trusted only while all three are
// in place as written here. A table tool that rebuilds main_tuvo drops them, and changes made meanwhile were
// never logged.
struct Trigger {
    const char* name;
    const char* sql;
};
const Trigger Triggers[] = {
    {"search_added",
     "CREATE TRIGGER search_added AFTER INSERT ON main_tuvo BEGIN "
     "INSERT INTO search_changes (id, mark) VALUES (new.id, random()); END"},
    // The index also keeps each record's book, time, category and amounts, for the sums it keeps: an edit of
    // those is a change.
    {"search_edited",
     "CREATE TRIGGER search_edited AFTER UPDATE OF id, userid, addtime, lb, q1, q2, fl, ljr, bs ON "
     "main_tuvo BEGIN INSERT INTO search_changes (id, mark) VALUES (old.id, random()); "
     "INSERT INTO search_changes (id, mark) SELECT new.id, random() WHERE new.id IS NOT old.id; END"},
    {"search_removed",
     "CREATE TRIGGER search_removed AFTER DELETE ON main_tuvo BEGIN "
     "INSERT INTO search_changes (id, mark) VALUES (old.id, random()); END"},
};

const char* const IndexStatements[] = {
    // seq and mark: the last entry of the book's change log the index is known to hold, read after the last
    // record the build copied, so that only a book holding that very entry (a copy taken at any moment of the
    // build holds it only when it holds all the build read) trusts the index. since: the entries after it are
    // taken in before the index is used (those during a build may be in it already; taking them in is the same).
    "CREATE TABLE state (version INTEGER, seq INTEGER, mark INTEGER, since INTEGER)",
    // Case folded, as LIKE folds ASCII letters; folding more than LIKE only lets SQLite test more copies.
    "CREATE VIRTUAL TABLE ft USING fts5(lb, fl, ljr, bs, tokenize = 'songguo_bigram')",
    // Each record's book, category, date and amounts in fen (NULL for an amount with none), with values in their
    // stored types; and from them the sums by book (a whole book's totals without reading it), the records of
    // each named category, and the sums by book, date and category (the charts). day is the date of a time in the
    // stored form; odd marks a time text that a date range may take in though it is not in that form, which
    // leaves a book's sums by date untrusted. loose counts the amounts with no fen; a sum past qint64 is NULL.
    "CREATE TABLE amounts (id INTEGER PRIMARY KEY, userid INTEGER, lb, day TEXT, odd INTEGER, income INTEGER, "
    "expense INTEGER)",
    "CREATE TABLE totals (userid INTEGER PRIMARY KEY, n INTEGER, income INTEGER, expense INTEGER, loose INTEGER, "
    "odd INTEGER)",
    "CREATE TABLE categories (userid INTEGER, lb, n INTEGER, PRIMARY KEY (userid, lb))",
    "CREATE TABLE days (userid INTEGER, day TEXT, lb, income INTEGER, expense INTEGER, PRIMARY KEY (userid, day, lb))",
};

// The amounts of the records of `from` (a table and its condition) as they are in the book now. A time in the
// stored form, "yyyy-MM-dd hh:mm:ss" with the hour below 24, lies in a range from "<first> 00:00:00" to
// "<last> 23:59:59" exactly when its date lies from first to last. A time that is none, a number, a blob, or a
// text before year 1 or after year 9999 is in no range at all: it is neither a day nor odd.
QString copyAmounts(const QString& from)
{
    return QStringLiteral(
               "SELECT id, userid, lb, day, day IS NULL AND typeof(addtime) = 'text' AND addtime BETWEEN "
               "'0001-01-01 00:00:00' AND '9999-12-31 23:59:59', fen(q1), fen(q2) FROM (SELECT id, userid, lb, "
               "addtime, q1, q2, CASE WHEN typeof(addtime) = 'text' AND addtime GLOB "
               "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]' AND "
               "substr(addtime, 12, 2) < '24' THEN substr(addtime, 1, 10) END AS day FROM ") +
           from + QLatin1Char(')');
}

// The sums of the kept amounts `of` some records ("<schema>amounts WHERE <condition>"): by book (count, income,
// expense, loose, odd); the records of each category named in a book ('' or none is no category); and by book,
// date and category for the charts (no category counted as '').
QString bookSums(const QString& of)
{
    return QStringLiteral(
               "SELECT userid, count(*) AS n, coalesce(sum(income), 0) AS income, coalesce(sum(expense), "
               "0) AS expense, 2 * count(*) - count(income) - count(expense) AS loose, sum(odd) AS odd "
               "FROM ") +
           of + QStringLiteral(" GROUP BY userid");
}

QString categoryCounts(const QString& of)
{
    return QStringLiteral("SELECT userid, lb, count(*) AS n FROM ") + of +
           QStringLiteral(" AND lb <> '' GROUP BY userid, lb");
}

QString daySums(const QString& of)
{
    return QStringLiteral(
               "SELECT userid, day, coalesce(lb, '') AS lb, coalesce(sum(income), 0) AS income, "
               "coalesce(sum(expense), 0) AS expense FROM ") +
           of + QStringLiteral(" AND day IS NOT NULL GROUP BY 1, 2, 3");
}

// Adds the sums of the kept amounts `of` some records to the kept sums of schema ("" or "kwi."). A sum past
// qint64 fails the statement (SQLite's sum()); arithmetic past it turns a total into a real number, which is
// then not trusted.
Outcome addSums(Database& db, const QString& schema, const QString& of, const QVariantList& values)
{
    Outcome done = db.execute(QStringLiteral("INSERT INTO ") + schema + QStringLiteral("categories (userid, lb, n) ") +
                                  categoryCounts(of) +
                                  QStringLiteral(" ON CONFLICT (userid, lb) DO UPDATE SET n = n + excluded.n"),
                              values);
    if (done)
        done = db.execute(QStringLiteral("INSERT INTO ") + schema +
                              QStringLiteral("days (userid, day, lb, income, expense) ") + daySums(of) +
                              QStringLiteral(" ON CONFLICT (userid, day, lb) DO UPDATE SET income = income + "
                                             "excluded.income, expense = expense + excluded.expense"),
                          values);
    if (done)
        done = db.execute(QStringLiteral("INSERT INTO ") + schema +
                              QStringLiteral("totals (userid, n, income, expense, loose, odd) ") + bookSums(of) +
                              QStringLiteral(" ON CONFLICT (userid) DO UPDATE SET n = n + excluded.n, income = "
                                             "income + excluded.income, expense = expense + excluded.expense, "
                                             "loose = loose + excluded.loose, odd = odd + excluded.odd"),
                          values);
    return done;
}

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

bool triggersInPlace(Database& db)
{
    int same = 0;
    const Outcome read = db.query(
        QStringLiteral("SELECT name, sql FROM main.sqlite_master WHERE type = 'trigger' AND tbl_name = 'main_tuvo'"),
        {}, [&](const Row& row) {
            for (const Trigger& t : Triggers) {
                if (row.text(0) == QLatin1String(t.name) && row.text(1) == QLatin1String(t.sql))
                    ++same;
            }
            return true;
        });
    return read && same == int(std::size(Triggers));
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

// The sums of the whole amounts table. When a sum leaves qint64, no sum is kept: the totals are NULL and odd is
// above any count of odd times, so that the totals and the charts are taken from the book itself.
bool addAllSums(Database& index, QString* error)
{
    const QString all = QStringLiteral("amounts WHERE 1");
    if (addSums(index, QString(), all, {}))
        return true;
    return run(index, QStringLiteral("DELETE FROM categories"), {}, error) &&
           run(index, QStringLiteral("DELETE FROM days"), {}, error) &&
           run(index, QStringLiteral("DELETE FROM totals"), {}, error) &&
           run(index, QStringLiteral("INSERT INTO categories ") + categoryCounts(all), {}, error) &&
           run(index,
               QStringLiteral("INSERT INTO totals SELECT userid, count(*), NULL, NULL, 0, sum(odd) + 1 FROM amounts "
                              "GROUP BY userid"),
               {}, error);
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

namespace {
QString buildingPath(const QString& bookPath)
{
    return pathFor(bookPath) + QStringLiteral(".building");
}
}  // namespace

void removeLeftovers(const QString& bookPath)
{
    QFile::remove(buildingPath(bookPath));
    QFile::remove(buildingPath(bookPath) + QStringLiteral("-journal"));
}

bool build(const QString& bookPath, QString* error, const std::atomic_bool* cancel, int chunkRows,
           const std::function<void()>& inChunk)
{
    const QString target = pathFor(bookPath);
    const QString building = buildingPath(bookPath);
    chunkRows = std::max(chunkRows, 1);
    auto cancelled = [&] { return cancel && cancel->load(); };

    // The log first, then a mark in it: whatever changes after the mark is taken in before the first search.
    qint64 fromSeq = 0, fromMark = 0, low = 0, high = -1;
    {
        Database book;
        if (!book.open(bookPath, error))
            return false;
        // The triggers are made again whatever their state: a build follows any doubt about them.
        const Outcome logged = book.transaction([&] {
            if (!book.execute(QString::fromUtf8(LogTable)))
                return false;
            for (const Trigger& t : Triggers) {
                if (!book.execute(QStringLiteral("DROP TRIGGER IF EXISTS ") + QLatin1String(t.name)) ||
                    !book.execute(QString::fromUtf8(t.sql)))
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
        if (!index.open(building, error) || !registerBigrams(index, error))
            return false;
        // A file no one else sees until it is complete needs no journal. It is synced chunk by chunk all the
        // same: one sync of the whole file at the end would keep every other sync of the disk (a save of the
        // window thread) waiting for hundreds of megabytes.
        ok = run(index, QStringLiteral("PRAGMA journal_mode = OFF"), {}, error) &&
             run(index, QStringLiteral("PRAGMA synchronous = NORMAL"), {}, error);
        for (const char* sql : IndexStatements)
            ok = ok && run(index, QString::fromUtf8(sql), {}, error);
        ok = ok && run(index, QStringLiteral("ATTACH DATABASE ? AS book"), {bookPath}, error);
        const QString copy = QStringLiteral(
            "INSERT INTO ft (rowid, lb, fl, ljr, bs) SELECT id, lb, fl, ljr, bs FROM book.main_tuvo "
            "WHERE id BETWEEN ? AND ?");
        const QString copyAmountsSql = QStringLiteral("INSERT INTO amounts ") +
                                       copyAmounts(QStringLiteral("book.main_tuvo WHERE id BETWEEN ? AND ?"));
        for (qint64 first = low; ok && first <= high; first += chunkRows) {
            if (cancelled()) {
                ok = fail(error, QStringLiteral("cancelled"));
                break;
            }
            const QVariantList range{QVariant(first), QVariant(first + chunkRows - 1)};
            // Deferred: the chunk writes the index file and only reads the book, whose writers never wait for it.
            const Outcome chunk = index.transaction(
                [&] {
                    if (!index.execute(copy, range) || !index.execute(copyAmountsSql, range))
                        return false;
                    if (inChunk)
                        inChunk();
                    return true;
                },
                Database::Begin::Deferred);
            ok = chunk ? true : fail(error, chunk.error);
        }
        // The last change the book had logged once every record was copied: the state the index holds, once
        // the changes after the first mark are taken in.
        qint64 toSeq = fromSeq, toMark = fromMark;
        if (ok) {
            const Outcome last =
                index.query(QStringLiteral("SELECT seq, mark FROM book.search_changes ORDER BY seq DESC LIMIT 1"), {},
                            [&](const Row& row) {
                                toSeq = row.integer(0);
                                toMark = row.integer(1);
                                return false;
                            });
            ok = last ? true : fail(error, last.error);
        }
        ok = ok && addAllSums(index, error);
        ok = ok && run(index, QStringLiteral("DETACH DATABASE book"), {}, error) &&
             run(index, QStringLiteral("PRAGMA synchronous = FULL"), {}, error) &&
             run(index, QStringLiteral("INSERT INTO state (version, seq, mark, since) VALUES (?, ?, ?, ?)"),
                 {Version, QVariant(toSeq), QVariant(toMark), QVariant(fromSeq)}, error);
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

bool ensure(const QString& bookPath, QString* error, const std::atomic_bool* cancel)
{
    {
        Database book;
        if (!book.open(bookPath, error))
            return false;
        if (prepare(book, nullptr, true) == Readiness::Ready)
            return true;
    }
    return build(bookPath, error, cancel);
}

void detach(Database& db)
{
    std::lock_guard lock(db.mutex());
    if (db.isOpen() && isAttached(db))
        db.execute(QStringLiteral("DETACH DATABASE kwi"));
    std::lock_guard generationLock(generationMutex);
    attachedGeneration.erase(db.handle());
}

Readiness prepare(Database& db, QString* why, bool pruneLog)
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
        if (!registerBigrams(db, why))
            return Readiness::Missing;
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
    if (!triggersInPlace(db))
        return abandon(QStringLiteral("change triggers missing or changed"));
    int version = -1, states = 0;
    qint64 seq = 0, mark = 0, since = 0;
    if (!db.query(QStringLiteral("SELECT version, seq, mark, since FROM kwi.state"), {}, [&](const Row& row) {
            version = int(row.integer("version"));
            seq = row.integer("seq");
            mark = row.integer("mark");
            since = row.integer("since");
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
    // Entries from since on are taken in; after a build some of them may be in the index already.
    const qint64 from = std::min(since, seq);
    qint64 pending = 0, last = seq, oldest = seq;
    if (!db.query(QStringLiteral("SELECT count(*) AS n, max(seq) AS last, (SELECT min(seq) FROM main.search_changes) "
                                 "AS oldest FROM main.search_changes WHERE seq > ?"),
                  {QVariant(from)}, [&](const Row& row) {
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
        const QVariantList range{QVariant(from), QVariant(last)};
        QString failed;
        auto took = [&](const Outcome& done) {
            if (!done)
                failed = done.error;
            return done.ok;
        };
        auto take = [&](const QString& sql, const QVariantList& values) { return took(db.execute(sql, values)); };
        const QString changed = QStringLiteral("(SELECT id FROM main.search_changes WHERE seq > ? AND seq <= ?)");
        // The changed records' amounts leave the kept sums as the index had them and come back as the book has
        // them now.
        const QString kept = QStringLiteral("kwi.amounts WHERE id IN ") + changed;
        if (!take(QStringLiteral("UPDATE kwi.totals SET n = totals.n - x.n, income = totals.income - x.income, "
                                 "expense = totals.expense - x.expense, loose = totals.loose - x.loose, "
                                 "odd = totals.odd - x.odd FROM (") +
                      bookSums(kept) + QStringLiteral(") AS x WHERE totals.userid = x.userid"),
                  range) ||
            !take(QStringLiteral("UPDATE kwi.categories SET n = categories.n - x.n FROM (") + categoryCounts(kept) +
                      QStringLiteral(") AS x WHERE categories.userid = x.userid AND categories.lb = x.lb"),
                  range) ||
            !take(QStringLiteral("UPDATE kwi.days SET income = days.income - x.income, expense = days.expense - "
                                 "x.expense FROM (") +
                      daySums(kept) +
                      QStringLiteral(") AS x WHERE days.userid = x.userid AND days.day = x.day AND days.lb = x.lb"),
                  range) ||
            !take(QStringLiteral("DELETE FROM kwi.amounts WHERE id IN ") + changed, range) ||
            !take(QStringLiteral("INSERT INTO kwi.amounts ") +
                      copyAmounts(QStringLiteral("main.main_tuvo WHERE id IN ") + changed),
                  range) ||
            !took(addSums(db, QStringLiteral("kwi."), kept, range)) ||
            !take(QStringLiteral("DELETE FROM kwi.ft WHERE rowid IN ") + changed, range) ||
            !take(QStringLiteral("INSERT INTO kwi.ft (rowid, lb, fl, ljr, bs) SELECT id, lb, fl, ljr, bs "
                                 "FROM main.main_tuvo WHERE id IN ") +
                      changed,
                  range) ||
            !take(QStringLiteral("UPDATE kwi.state SET seq = ?1, since = ?1, "
                                 "mark = (SELECT mark FROM main.search_changes WHERE seq = ?1)"),
                  {QVariant(last)}))
            return abandon(QStringLiteral("cannot take changes in: ") + failed);
    }
    if (!db.execute(QStringLiteral("COMMIT")))
        return abandon(QStringLiteral("cannot commit"));
    // Entries before the last one taken in are needed no more (the last one stays as the index's mark). Only the
    // keeper of the index prunes them: a list or a chart never writes to the book, which an exit backup may be
    // copying meanwhile.
    if (pruneLog && oldest < last)
        db.execute(QStringLiteral("DELETE FROM main.search_changes WHERE seq < ?"), {QVariant(last)});
    return Readiness::Ready;
}

std::optional<BookTotals> bookTotals(Database& db, qint64 bookId)
{
    if (prepare(db) != Readiness::Ready)
        return std::nullopt;
    std::optional<BookTotals> totals = BookTotals{};
    const Outcome read = db.query(QStringLiteral("SELECT n, income, expense, loose FROM kwi.totals WHERE userid = ?"),
                                  {QVariant(bookId)}, [&](const Row& row) {
                                      if (row.value(1).typeId() != QMetaType::LongLong ||
                                          row.value(2).typeId() != QMetaType::LongLong || row.integer(3) != 0)
                                          totals.reset();
                                      else
                                          totals = BookTotals{row.integer(0), row.integer(1), row.integer(2)};
                                      return false;
                                  });
    return read ? totals : std::nullopt;
}

bool keepsDaySums(Database& db, qint64 bookId)
{
    if (prepare(db) != Readiness::Ready)
        return false;
    bool odd = false;
    const Outcome read = db.query(QStringLiteral("SELECT odd FROM kwi.totals WHERE userid = ?"), {QVariant(bookId)},
                                  [&](const Row& row) {
                                      odd = row.integer(0) != 0;
                                      return false;
                                  });
    return read && !odd;
}

std::optional<QStringList> categories(Database& db, qint64 bookId)
{
    if (prepare(db) != Readiness::Ready)
        return std::nullopt;
    QStringList names;
    const Outcome read =
        db.query(QStringLiteral("SELECT lb FROM kwi.categories WHERE userid = ? AND n > 0 ORDER BY lb"),
                 {QVariant(bookId)}, [&](const Row& row) {
                     names << row.text(0);
                     return true;
                 });
    return read ? std::optional<QStringList>(names) : std::nullopt;
}

std::optional<Condition> condition(const LedgerFilter& filter)
{
    const char* column = filter.hasKeyword() ? LedgerColumns::searchColumn(filter.keywordField) : nullptr;
    // NOT LIKE keeps nearly every row: the index would narrow nothing down.
    if (!column || filter.keywordNegated)
        return std::nullopt;
    // The runs of two or more characters between the wildcards, each a phrase the row must hold.
    QStringList phrases;
    QString run;
    auto endRun = [&] {
        if (run.toUcs4().size() >= 2)
            phrases << QLatin1Char('"') + QString(run).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                           QLatin1Char('"');
        run.clear();
    };
    for (const QChar c : filter.keyword) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_'))
            endRun();
        else
            run += c;
    }
    endRun();
    if (phrases.isEmpty())
        return std::nullopt;
    // The index finds the rows holding every run; the LIKE on the record itself then keeps exactly the LIKE
    // rule's rows (the order of the runs, what the wildcards stand for).
    const QString col = QLatin1String(column);
    Condition c;
    c.sql = QStringLiteral("id IN (SELECT rowid FROM kwi.ft WHERE ") + col + QStringLiteral(" MATCH ?) AND ") + col +
            QStringLiteral(" LIKE '%' || ? || '%'");
    c.column = col;
    c.match = phrases.join(QStringLiteral(" AND "));
    c.values << QVariant(c.match) << filter.keyword;
    return c;
}

}  // namespace KeywordIndex
