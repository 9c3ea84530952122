/*
 * Checks that LedgerQueries::load, which reads a book's list in chunks of a given size, returns
 * the same ids in the same order as the single statement from LedgerQueries::listStatement, over
 * many sorts and filters. initTestCase fills one account database once, and every case reads it
 * through the TestEnv's read connection. The second test sets SQLite's trace hook on that
 * connection. At each statement start, a separate writer connection tries to commit at once, and
 * the hook also counts the rows each statement returns.
 */
#include "ledger/LedgerFilter.h"
#include "ledger/LedgerQueries.h"
#include "storage/Database.h"
#include "support/TestSupport.h"

#include <QTest>

#include <sqlite3.h>

#include <map>

// A list load reads in chunks, each a statement of its own, so that a writer on another connection commits
// between them. The chunks together must give exactly what one statement gives.
class ChunkedLoadTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void chunksGiveWhatOneStatementGives_data();
    void chunksGiveWhatOneStatementGives();
    void aWriterCommitsBetweenChunks_data();
    void aWriterCommitsBetweenChunks();

private:
    std::unique_ptr<TestEnv> env;
};

namespace {

constexpr qint64 Book = 1;
constexpr int NoteField = 3;  // 备注 in the search field box

// Inserts one row: q2 is always 0, the account is 现金, the note goes into bs and the handler ljr is
// NULL. A failed insert stops the whole run, since initTestCase has no check of its own.
void row(Database& db, qint64 book, const QVariant& addtime, const char* category, double income, const QVariant& note)
{
    const Outcome done = db.execute(
        QStringLiteral(
            "INSERT INTO main_tuvo (addtime, lb, q1, q2, fl, bs, userid, ljr) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {addtime, QString::fromUtf8(category), income, 0.0, QStringLiteral("现金"), note, QVariant(book), QVariant()});
    if (!done)
        qFatal("row not inserted: %s", qPrintable(done.error));
}

// The first sortBy sets the column with whatever direction it picks; a second call on the same
// column is relied on to flip it, so the result has the column and direction asked for.
LedgerFilter sorted(LedgerFilter f, int column, bool descending)
{
    LedgerFilters::sortBy(f, column);
    if (f.orderDescending != descending)
        LedgerFilters::sortBy(f, column);
    return f;
}

}  // namespace

// One book among two, with what real files hold: batches sharing a time, rows without a time or with a number
// for one (written by hand or by another program), notes that are NULL, and rows of the other book between.
void ChunkedLoadTest::initTestCase()
{
    env = std::make_unique<TestEnv>();
    Database& db = env->ctx->accountDb;
    const char* categories[] = {"餐饮", "工资", "交通", "餐饮"};
    // The loop adds 40 rows, 10 same-time pairs (i % 4 == 0) and 4 rows with no time (i = 0, 13,
    // 26, 39). With the two rows after it, book 1 holds 56 rows; 14 rows of book 2 are mixed in.
    // For example, i = 5 gives month 12, day 1 + 35 % 28 = 8, so "2026-12-08 08:00:00".
    for (int i = 0; i < 40; ++i) {
        const QString time =
            QStringLiteral("2026-%1-%2 08:00:00").arg(11 + i % 2).arg(1 + (i * 7) % 28, 2, 10, QLatin1Char('0'));
        // Every fifth note is NULL. Otherwise it is "备注i", with "聚餐" added when i % 3 == 0: i = 3
        // gives "备注3聚餐".
        const QVariant note =
            i % 5 == 0 ? QVariant() : QVariant(QStringLiteral("备注%1%2").arg(i).arg(i % 3 ? "" : "聚餐"));
        row(db, Book, time, categories[i % 4], i % 6, note);
        if (i % 4 == 0)
            row(db, Book, time, categories[(i + 1) % 4], 1.5, note);  // same time, next id
        if (i % 3 == 0)
            row(db, 2, time, "别人的", 9, note);
        if (i % 13 == 0)
            row(db, Book, QVariant(), "无时间", 2, QStringLiteral("聚餐无时间"));
    }
    // An integer and a real stored in addtime, so sorts and ranges must handle non-text times.
    row(db, Book, QVariant(qint64(20261213)), "数字时间", 3, QVariant());
    row(db, Book, QVariant(20261213.5), "数字时间", 4, QStringLiteral("聚餐"));
}

void ChunkedLoadTest::chunksGiveWhatOneStatementGives_data()
{
    QTest::addColumn<LedgerFilter>("filter");
    // The fixed day makes ThisMonth and LastMonth fall on December and November 2026, the months
    // the fill uses.
    const QDate today(2026, 12, 13);
    const LedgerFilter all = LedgerFilters::period(Period::All, today);
    const LedgerFilter range =
        LedgerFilters::dateRange("2026-11-05 00:00:00", "2026-12-20 23:59:59", NoteField, false, "聚餐", false);
    const LedgerFilter rangeOr =
        LedgerFilters::dateRange("2026-11-05 00:00:00", "2026-12-20 23:59:59", NoteField, false, "聚餐", true);
    const LedgerFilter notLike = LedgerFilters::keyword(NoteField, true, "聚餐");
    QTest::newRow("all, newest first") << all;
    QTest::newRow("all, oldest first") << sorted(all, 1, false);
    QTest::newRow("all, by id down") << sorted(all, 0, true);
    QTest::newRow("all, by id up") << sorted(all, 0, false);
    QTest::newRow("all, by category") << sorted(all, 2, false);
    QTest::newRow("all, by income down") << sorted(all, 3, true);
    QTest::newRow("all, by note") << sorted(all, 7, false);
    QTest::newRow("range or keyword, by note down") << sorted(rangeOr, 7, true);
    QTest::newRow("this month") << LedgerFilters::period(Period::ThisMonth, today);
    QTest::newRow("last month, oldest first") << sorted(LedgerFilters::period(Period::LastMonth, today), 1, false);
    QTest::newRow("keyword") << LedgerFilters::keyword(NoteField, false, "聚餐");
    QTest::newRow("keyword negated, oldest first") << sorted(notLike, 1, false);
    QTest::newRow("keyword negated, by id") << sorted(notLike, 0, false);
    QTest::newRow("range and keyword") << range;
    QTest::newRow("range or keyword") << rangeOr;
    QTest::newRow("range or keyword, oldest first") << sorted(rangeOr, 1, false);
    QTest::newRow("range or keyword, by id down") << sorted(rangeOr, 0, true);
}

void ChunkedLoadTest::chunksGiveWhatOneStatementGives()
{
    QFETCH(LedgerFilter, filter);
    Database& db = env->ctx->readDb;
    const LedgerQueries::Statement st = LedgerQueries::listStatement(Book, filter);
    QList<qint64> expected;
    QVERIFY(db.query(st.sql, st.values, [&](const Row& r) {
        expected << r.integer("id");
        return true;
    }));
    // More than three rows are needed so that chunk sizes 1 to 3 take several statements; 100000
    // exceeds every row count and so loads in one chunk.
    QVERIFY(expected.size() > 3);
    for (const int chunk : {1, 2, 3, 7, 100000}) {
        QString error;
        const auto table = LedgerQueries::load(db, Book, filter, &error, chunk);
        QVERIFY2(table, qPrintable(error));
        QList<qint64> got;
        for (int i = 0; i < table->size(); ++i)
            got << table->id(i);
        QVERIFY2(got == expected, qPrintable(QStringLiteral("chunks of %1").arg(chunk)));
    }
}

void ChunkedLoadTest::aWriterCommitsBetweenChunks_data()
{
    QTest::addColumn<LedgerFilter>("filter");
    const LedgerFilter all = LedgerFilters::period(Period::All, QDate(2026, 12, 13));
    QTest::newRow("newest first") << all;
    QTest::newRow("by id") << sorted(all, 0, false);
    QTest::newRow("keyword") << LedgerFilters::keyword(NoteField, false, "聚餐");
    QTest::newRow("by category") << sorted(all, 2, false);
}

// Whenever one of the load's statements starts, another connection tries to commit at once, without waiting:
// it gets through again and again, so the load never held the file from one chunk to the next; and no
// statement on main_tuvo hands over more rows than a chunk (a sort reads its own temporary database).
void ChunkedLoadTest::aWriterCommitsBetweenChunks()
{
    QFETCH(LedgerFilter, filter);
    constexpr int Chunk = 4;
    Database& db = env->ctx->readDb;
    sqlite3* writer = nullptr;
    QCOMPARE(sqlite3_open((env->root() + "/data/zb.tuvo").toUtf8().constData(), &writer), SQLITE_OK);
    // Lives on the stack and is handed to the callback as its context, so the hook must be removed
    // before this scope ends.
    struct Trace {
        sqlite3* writer = nullptr;
        int statements = 0;
        int commitsAfterFirst = 0;
        std::map<void*, int> rowsPerStatement;
    } trace;
    trace.writer = writer;
    sqlite3_trace_v2(
        db.handle(), SQLITE_TRACE_STMT | SQLITE_TRACE_ROW,
        [](unsigned event, void* context, void* stmt, void*) {
            auto* t = static_cast<Trace*>(context);
            if (event == SQLITE_TRACE_ROW) {
                // Rows from statements whose SQL names ledger_sort are left uncounted, because
                // those read the sort's own temporary data, not main_tuvo.
                if (!QByteArray(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt))).contains("ledger_sort"))
                    ++t->rowsPerStatement[stmt];
                return 0;
            }
            // A statement start resets its count, so a prepared statement that is run again is
            // counted from zero.
            t->rowsPerStatement[stmt] = 0;
            // The writer has no busy timeout, so if the read connection still holds the file, this
            // fails at once rather than waiting.
            const bool committed = sqlite3_exec(t->writer, "BEGIN EXCLUSIVE; UPDATE sorali_set SET nl = nl; COMMIT",
                                                nullptr, nullptr, nullptr) == SQLITE_OK;
            // A failed commit can leave a transaction open; rolling back lets the next attempt
            // begin afresh.
            if (!committed)
                sqlite3_exec(t->writer, "ROLLBACK", nullptr, nullptr, nullptr);
            // The commit at the first statement proves nothing, since no chunk has been read
            // before it.
            if (committed && t->statements > 0)
                ++t->commitsAfterFirst;
            ++t->statements;
            return 0;
        },
        &trace);
    const auto table = LedgerQueries::load(db, Book, filter, nullptr, Chunk);
    // The hook is removed before the writer closes, because the callback uses both the writer and
    // trace.
    sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr);
    sqlite3_close(writer);
    QVERIFY(table);
    QVERIFY(table->size() > 2 * Chunk);
    // For "newest first", the 56 rows in chunks of 4 need at least 56 / 4 = 14 commits after the
    // first statement.
    QVERIFY(trace.commitsAfterFirst >= table->size() / Chunk);
    for (const auto& [stmt, rows] : trace.rowsPerStatement)
        QVERIFY(rows <= Chunk);
}

QTEST_GUILESS_MAIN(ChunkedLoadTest)
#include "tst_chunkedload.moc"
