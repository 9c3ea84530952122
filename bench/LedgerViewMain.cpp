// Throwaway measurements of the lazy ledger view on the 1,000,000-record benchmark book: CPU and wall times of
// the first page with the count and totals, the last page, a middle page before and after the id snapshot, the
// whole view page by page, against the bare SQLite scan of the same statement.
//
//   songguo_viewbench [page rows]
#include "LedgerGenerator.h"

#include "ledger/KeywordIndex.h"
#include "ledger/LedgerFilter.h"
#include "ledger/LedgerQueries.h"
#include "ledger/LedgerView.h"
#include "storage/Database.h"
#include "storage/Schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <functional>

namespace {

// Every measurement reads and writes book 1, bound as userid 1.
constexpr qint64 Book = 1;

// Process CPU time in milliseconds, from the POSIX per-process clock.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs work once and prints its label, the CPU and wall milliseconds it took, and the text it
// returned. stdout is flushed so each line appears as soon as it is measured.
void measure(const char* what, const std::function<QString()>& work)
{
    QElapsedTimer wall;
    wall.start();
    const double cpu = cpuMs();
    const QString note = work();
    std::printf("%-55s cpu %8.1f ms  wall %8.1f ms  %s\n", what, cpuMs() - cpu, double(wall.nsecsElapsed()) / 1e6,
                qPrintable(note));
    std::fflush(stdout);
}

// The statement stepped to its end through the C API, every column's value looked at.
QString rawScan(const QString& path, const QString& sql, const QVariantList& values)
{
    Database db;  // for fen() in the statement
    db.open(path);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db.handle(), sql.toUtf8().constData(), -1, &stmt, nullptr);
    // Int and LongLong values bind as integers, anything else as text. SQLITE_TRANSIENT makes
    // SQLite copy the text, since the QByteArray is a temporary.
    for (int i = 0; i < values.size(); ++i) {
        if (values[i].typeId() == QMetaType::LongLong || values[i].typeId() == QMetaType::Int)
            sqlite3_bind_int64(stmt, i + 1, values[i].toLongLong());
        else
            sqlite3_bind_text(stmt, i + 1, values[i].toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
    }
    qint64 rows = 0;
    qint64 bytes = 0;
    // Each column's size is read so that SQLite has to produce every value, not just step over the
    // rows.
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            bytes += sqlite3_column_bytes(stmt, c);
    }
    sqlite3_finalize(stmt);
    return QStringLiteral("%1 rows").arg(rows);
}

// Measures one filter: the bare scan first, then a chain on one shared view covering the first
// page with its summary, the last page, and middle pages before and after buildPositions. When
// wholeView is set it adds full walks and a full load. The later steps need the count from the
// first-page step, so the order matters.
void runView(const QString& path, const char* name, const LedgerFilter& filter, int pageRows, bool wholeView)
{
    std::printf("--- %s\n", name);
    const LedgerQueries::Statement st = LedgerQueries::listStatement(Book, filter);
    measure("bare SQLite scan of the list statement", [&] { return rawScan(path, st.sql, st.values); });
    std::shared_ptr<LedgerView> view;
    qint64 count = 0;
    measure("first page + summary", [&] {
        view = LedgerView::open(path, Book, filter);
        QString error;
        const auto page = view->rows(0, pageRows, &error);
        const auto summary = view->summary(&error);
        if (!page || !summary)
            return error;
        // count sets the offsets of the last and middle pages and how far the whole-view walks go.
        count = summary->count;
        return QStringLiteral("%1 rows, %2").arg(count).arg(summary->income.text());
    });
    // Each of these uses a fresh view, so the summary and the first page are timed without work
    // already done by the shared view.
    measure("  summary alone (fresh view)", [&] {
        const auto v = LedgerView::open(path, Book, filter);
        return QString::number(v->summary()->count);
    });
    measure("  first page alone (fresh view, count known? no)", [&] {
        const auto v = LedgerView::open(path, Book, filter);
        return QString::number(v->rows(0, pageRows)->size());
    });
    // Offset count − pageRows, the last full page.
    measure("last page", [&] { return QString::number(view->rows(count - pageRows, pageRows)->size()); });
    measure("middle page by key (before the id snapshot)",
            [&] { return QString::number(view->rows(count / 2 + 17, pageRows)->size()); });
    measure("page next to the middle page",
            [&] { return QString::number(view->rows(count / 2 + 17 + pageRows, pageRows)->size()); });
    measure("id snapshot", [&] {
        QString error;
        return view->buildPositions(&error) ? QStringLiteral("ok") : error;
    });
    // An offset different from the earlier middle pages, read after the snapshot.
    measure("middle page from the snapshot",
            [&] { return QString::number(view->rows(count / 3 + 5, pageRows)->size()); });
    if (!wholeView)
        return;
    // Walks a fresh view from offset 0 in steps of pageRows, after its summary. The next walk
    // reuses the shared view, which already holds its snapshot.
    measure("whole view page by page, by key", [&] {
        const auto v = LedgerView::open(path, Book, filter);
        v->summary();
        qint64 n = 0;
        for (qint64 first = 0; first < count; first += pageRows)
            n += qint64(v->rows(first, pageRows)->size());
        return QStringLiteral("%1 rows").arg(n);
    });
    measure("whole view page by page, from the snapshot", [&] {
        qint64 n = 0;
        for (qint64 first = 0; first < count; first += pageRows)
            n += qint64(view->rows(first, pageRows)->size());
        return QStringLiteral("%1 rows").arg(n);
    });
    measure("full load (LedgerQueries::load)", [&] {
        Database db;
        db.open(path);
        return QStringLiteral("%1 rows").arg(LedgerQueries::load(db, Book, filter)->size());
    });
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Page size comes from the first argument, 50 by default.
    const int pageRows = argc > 1 ? std::atoi(argv[1]) : 50;
    QString error;
    // Makes the 1,000,000-record set on first use. The copy into a temporary folder keeps the
    // upgrade, the index build and the deletes below away from the cache.
    const QString cached = LedgerGenerator::ensureCached(LedgerGenerator::defaultCacheDir(), &error);
    QTemporaryDir dir;
    if (cached.isEmpty() || !LedgerGenerator::copyTo(cached, dir.path(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString path = dir.path() + QStringLiteral("/data/zb.tuvo");
    const QString totalsSql =
        QStringLiteral("SELECT COUNT(*), SUM(fen(q1)), SUM(fen(q2)) FROM main_tuvo WHERE userid = ?");
    const QString plainSql = QStringLiteral("SELECT COUNT(*), SUM(q1), SUM(q2) FROM main_tuvo WHERE userid = ?");
    const LedgerFilter all = LedgerFilters::period(Period::All, LedgerGenerator::Today);
    // These two measurements run before the Schema::upgrade below, on the copy exactly as generate
    // left it.
    measure("bare totals SUM(fen) without the covering index", [&] { return rawScan(path, totalsSql, {Book}); });
    measure("view summary without the covering index",
            [&] { return LedgerView::open(path, Book, all)->summary()->income.text(); });
    {
        Database db;
        db.open(path);
        // Upgrades the copy in place, so the measurements after this block see whatever the
        // upgrade added.
        measure("upgrade: the covering index",
                [&] { return Schema::upgrade(db) ? QString() : QStringLiteral("failed"); });
    }
    measure("bare totals SUM(q), covering index", [&] { return rawScan(path, plainSql, {Book}); });
    measure("bare totals SUM(fen), covering index", [&] { return rawScan(path, totalsSql, {Book}); });
    // The same summary with three chunk sizes passed to LedgerView::open.
    for (const int chunk : {10000, 100000, 1000000}) {
        const QByteArray what = "view summary, covering index, chunks of " + QByteArray::number(chunk);
        measure(what.constData(),
                [&] { return LedgerView::open(path, Book, all, nullptr, chunk)->summary()->income.text(); });
    }
    // A second argument of keywords runs only the keyword part; any other second argument stops
    // after the totals.
    const bool keywordsOnly = argc > 2 && qstrcmp(argv[2], "keywords") == 0;
    if (argc > 2 && !keywordsOnly)
        return 0;

    if (!keywordsOnly) {
        runView(path, "所有记录", all, pageRows, true);
        LedgerFilter oldest = all;
        LedgerFilters::sortBy(oldest, 1);
        runView(path, "所有记录, oldest first", oldest, pageRows, false);
        runView(path, "本月", LedgerFilters::period(Period::ThisMonth, LedgerGenerator::Today), pageRows, false);
        runView(path, "keyword 备注 聚餐", LedgerFilters::keyword(3, false, QStringLiteral("聚餐")), pageRows, false);
        LedgerFilter byCategory = all;
        LedgerFilters::sortBy(byCategory, 2);
        runView(path, "所有记录 by 类别", byCategory, pageRows, true);
        LedgerFilter byId = all;
        LedgerFilters::sortBy(byId, 0);
        runView(path, "所有记录 by 序号", byId, pageRows, false);
    }
    {
        // Measured by LIKE first, then again after KeywordIndex::build has written the index for
        // this copy.
        const LedgerFilter discount = LedgerFilters::keyword(3, false, QStringLiteral("团购 50%"));
        measure("keyword 团购 50%: first page + summary by LIKE", [&] {
            const auto view = LedgerView::open(path, Book, discount);
            const auto page = view->rows(0, pageRows);
            return QStringLiteral("%1 rows").arg(view->summary()->count);
        });
        measure("search index built", [&] {
            QString why;
            return KeywordIndex::build(path, &why) ? QString() : why;
        });
        measure("keyword 团购 50%: first page + summary through the index", [&] {
            const auto view = LedgerView::open(path, Book, discount);
            QString why;
            // When the view cannot use the index, its reason is printed instead of a count.
            if (!view->useKeywordIndex(&why))
                return why;
            const auto page = view->rows(0, pageRows);
            return QStringLiteral("%1 rows").arg(view->summary()->count);
        });
        // Three more keywords, each opened as a fresh view.
        for (const char* word : {"聚餐", "修电脑", "和"}) {
            const LedgerFilter filter = LedgerFilters::keyword(3, false, QString::fromUtf8(word));
            measure(QByteArray("keyword ").append(word).append(": open, first page, summary").constData(), [&] {
                const auto view = LedgerView::open(path, Book, filter);
                const auto page = view->rows(0, pageRows);
                return QStringLiteral("%1 rows").arg(view->summary()->count);
            });
        }
    }
    if (keywordsOnly)
        return 0;
    // Runs last because it deletes book 1's rows from the copy. The count afterwards covers the
    // whole table, so book 2's rows are still in it.
    measure("delete every row of 所有记录 (snapshot, then one transaction)", [&] {
        const auto view = LedgerView::open(path, Book, all);
        QString why;
        const std::optional<qint64> removed = view->removeAll(&why);
        Database db;
        db.open(path);
        qint64 left = 0;
        db.query(QStringLiteral("SELECT COUNT(*) FROM main_tuvo"), {}, [&](const Row& row) {
            left = row.integer(0);
            return false;
        });
        return removed ? QStringLiteral("%1 deleted, %2 rows left in the file").arg(*removed).arg(left) : why;
    });
    return 0;
}
