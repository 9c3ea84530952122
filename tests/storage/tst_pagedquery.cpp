/*
 * Checks that the paged loan and log views give the same result as the full loads of the same
 * filters. A shared fixture, written once by fill into the account and log databases, holds rows
 * chosen to stress ordering and formatting. For each data row the full load is the reference.
 * comparePages then opens fresh views and reads them page by page, in every page order, page size
 * and chunk size, before and after buildPositions, rebuilding the same row strings by position.
 * Other tests use environments of their own: one counts SQLite virtual machine steps through a
 * trace hook on connections opened later, one cancels a view, and one deletes a loan between page
 * reads.
 */
#include "admin/LogQueries.h"
#include "loans/LoanBook.h"
#include "loans/LoanFilter.h"
#include "loans/LoanListView.h"
#include "loans/LoanTexts.h"
#include "storage/Database.h"
#include "storage/PagedQuery.h"
#include "support/TestSupport.h"

#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <limits>

// Registers both filter types with Qt's meta-type system so QTest::addColumn and QFETCH can carry
// them through QVariant.
Q_DECLARE_METATYPE(LoanFilter)
Q_DECLARE_METATYPE(LogQueries::LogFilter)

// The loans list and the log list read page by page, in any order of pages, in chunks of any size, with and
// without the id snapshot, must give exactly the rows, the order, the running numbers and the totals of the
// full load of the same view.
class PagedQueryTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void loanPagesGiveTheFullLoad_data();
    void loanPagesGiveTheFullLoad();
    void logPagesGiveTheFullLoad_data();
    void logPagesGiveTheFullLoad();
    void searchStatementsReadOneChunk_data();
    void searchStatementsReadOneChunk();
    void cancelledViewStops();
    void rowDeletedBetweenPageReads();

private:
    // Used by initTestCase and the two data-driven comparisons, which only read it; tests that add
    // or delete rows build a TestEnv of their own instead.
    std::unique_ptr<TestEnv> env;
};

namespace {

// These are userid values. OtherBook's rows are written between Book's, so every view must filter
// by book and not rely on position.
constexpr qint64 Book = 1;
constexpr qint64 OtherBook = 2;

// Writes one jk_main row: type goes to lc, amount to qqqq1 and owed to qqqq2, while ddh and fl are
// derived from the amount so they vary. For amount 100, ddh is "D-" followed by 700 % 13 = 11, and
// fl takes the first text because 100 > 50.
void loan(Database& db, qint64 book, const QVariant& jktime, const char* name, const QString& type, double amount,
          double owed, const char* note)
{
    const Outcome done = db.execute(
        QStringLiteral("INSERT INTO jk_main (jktime, name, ddh, lc, qqqq1, qqqq2, fl, bs, userid) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {jktime, QString::fromUtf8(name), QStringLiteral("D-%1").arg(qint64(amount * 7) % 13), type, amount, owed,
         amount > 50 ? QStringLiteral("银行卡") : QStringLiteral("现金"), QString::fromUtf8(note), QVariant(book)});
    // qFatal ends the whole run, so no test goes on to compare views of a half-written fixture.
    if (!done)
        qFatal("loan not inserted: %s", qPrintable(done.error));
}

void entry(Database& db, qint64 book, const QVariant& addtime, const char* item, const char* content)
{
    const Outcome done =
        db.execute(QStringLiteral("INSERT INTO log_sorali (name, nl, userid, addtime) VALUES (?, ?, ?, ?)"),
                   {QString::fromUtf8(item), QString::fromUtf8(content), QVariant(book), addtime});
    // As in loan: a failed insert ends the run.
    if (!done)
        qFatal("log entry not inserted: %s", qPrintable(done.error));
}

// Batches sharing a time, rows without a time or with a number for one, half-fen, over-repaid and residue
// amounts, values no fen holds, types other than the two, notes with % and _, and the other book's rows between.
void fill(Database& accounts, Database& log)
{
    // Names cycle with i % 4 and notes and amounts with i % 6, so the same name and note meet
    // again only every 12 rows.
    const char* names[] = {"张三", "李四", "王五", "赵六"};
    const char* notes[] = {"打折 50% 的单", "打折 50 的单", "报销 A_1", "报销 AB1", "聚餐", ""};
    const double amounts[] = {1.005, 2.675, 100, 0.125, 1e-13, 30};
    const char* items[] = {"添加借款", "还款登记", "登录账本"};
    // The lambda returns true, so the transaction commits all loans together.
    accounts.transaction([&] {
        for (int i = 0; i < 40; ++i) {
            // (i * 7) % 28 is 7 × (i % 4), so the day is 1, 8, 15 or 22, and the month follows
            // from i % 2. The 40 loop rows therefore share only four times, ten rows each, which
            // makes the order among equal times matter. For example, i = 5 gives month 12, day 1 +
            // 35 % 28 = 8, so "2026-12-08 08:00:00".
            const QString time =
                QStringLiteral("2026-%1-%2 08:00:00").arg(11 + i % 2).arg(1 + (i * 7) % 28, 2, 10, QLatin1Char('0'));
            const QString type = i % 3 == 0 ? LoanBook::Borrowed : LoanBook::Lent;
            const double amount = amounts[i % 6];
            // i % 4 picks the owed amount: equal to the amount, zero, minus the amount, or the
            // next amount in the list. For example, i = 3 gives amount 0.125 with 1e-13 owed.
            const double owed = i % 4 == 0 ? amount : (i % 4 == 1 ? 0 : (i % 4 == 2 ? -amount : amounts[(i + 1) % 6]));
            loan(accounts, Book, time, names[i % 4], type, amount, owed, notes[i % 6]);
            // For i = 0, 5, 10, … a second Book loan is written at the same time, so ties also
            // fall between rows written back to back.
            if (i % 5 == 0)
                loan(accounts, Book, time, names[(i + 1) % 4], LoanBook::Lent, 2, 2, notes[(i + 2) % 6]);
            // Every third i writes an OtherBook row at the same time, fourteen in all.
            if (i % 3 == 0)
                loan(accounts, OtherBook, time, "别人", LoanBook::Lent, 9, 9, notes[i % 6]);
            // i = 0, 13, 26 and 39 add Book rows with a NULL jktime.
            if (i % 13 == 0)
                loan(accounts, Book, QVariant(), "无时间", LoanBook::Borrowed, 5, 3, "聚餐");
        }
        // The last four rows are a time stored as an integer, a type that is neither Borrowed nor
        // Lent, and amounts of 1e308 and infinity, the last two on the same day.
        loan(accounts, Book, QVariant(qint64(20261213)), "数字时间", LoanBook::Lent, 3, 3, "");
        loan(accounts, Book, QStringLiteral("2026-12-05 08:00:00"), "奇", QStringLiteral("别的"), 4, 1, "聚餐");
        loan(accounts, Book, QStringLiteral("2026-12-06 08:00:00"), "大", LoanBook::Lent, 1e308, -1e308, "");
        loan(accounts, Book, QStringLiteral("2026-12-06 08:00:00"), "无穷", LoanBook::Borrowed,
             std::numeric_limits<double>::infinity(), 1e13, "");
        return true;
    });
    log.transaction([&] {
        for (int i = 0; i < 45; ++i) {
            // Log entries take day 1 + i % 20 and hour i % 3. Two Book entries would share a time
            // only if their i were equal mod 60, so none of the 45 do, while every fourth entry
            // gets an OtherBook twin at the same time.
            const QString time =
                QStringLiteral("2026-12-%1 0%2:00:00").arg(1 + i % 20, 2, 10, QLatin1Char('0')).arg(i % 3);
            entry(log, Book, time, items[i % 3], notes[i % 6]);
            if (i % 4 == 0)
                entry(log, OtherBook, time, items[i % 3], notes[i % 6]);
            // i = 0, 11, 22, 33 and 44 add entries without a time.
            if (i % 11 == 0)
                entry(log, Book, QVariant(), "登录账本", "无时间");
        }
        // As with the loans, one time is stored as an integer.
        entry(log, Book, QVariant(qint64(20261213)), "修改设置", "数字时间");
        return true;
    });
}

// The most virtual machine steps one read of the log's table took, on the connections opened after watchSteps():
// the work of the heaviest statement, whatever the time it took.
std::atomic<qint64> heaviestRead{0};

// The profile callback runs when a statement finishes. Reading SQLITE_STMTSTATUS_VM_STEP with the
// reset flag 1 returns the steps since the last reset and zeroes the counter, so each run of a
// reused statement counts alone. Only SELECTs on log_sorali take part, so writes and other tables
// never raise the maximum.
int noteSteps(unsigned, void*, void* stmt, void*)
{
    auto* st = static_cast<sqlite3_stmt*>(stmt);
    const qint64 steps = sqlite3_stmt_status(st, SQLITE_STMTSTATUS_VM_STEP, 1);
    const QByteArray sql = sqlite3_sql(st);
    if (sql.startsWith("SELECT") && sql.contains("FROM log_sorali"))
        heaviestRead = std::max<qint64>(heaviestRead, steps);
    return 0;
}

// This is an auto-extension entry point: SQLite calls it for each connection opened after
// registration, and it installs the profile hook there. Returning SQLITE_OK lets the open go on.
int traceSteps(sqlite3* db, const char**, const sqlite3_api_routines*)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, noteSteps, nullptr);
    return SQLITE_OK;
}

void watchSteps()
{
    // Registering the same entry point again adds no second hook, so every data row may call this.
    // Connections that are already open stay untraced.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(traceSteps));
}

// Reads every page of a view in each order, in pages of each size, in chunks of each size, with and without the
// snapshot, and compares the rows laid out by position with expected. read(view, first, size, out) puts the
// page's rows as text into out by position; false on failure.
template <typename Open, typename Read>
void comparePages(const QStringList& expected, Open open, Read read)
{
    // A chunk of 2 rows forces several chunk reads for every page, while 1000 reads each view here
    // in a single chunk.
    for (const int chunkRows : {2, 1000}) {
        for (const int size : {1, 7, 50}) {
            // Page counts are rounded up: 40 rows in pages of 7 give (40 + 6) / 7 = 6 pages, the
            // last holding 5 rows. No rows give 0 pages.
            const qint64 pages = (expected.size() + size - 1) / size;
            const QList<QList<qint64>> orders = pageOrders(pages);
            // Each order runs twice. The first pass pages by key; the second calls buildPositions
            // first, so the same orders go through the id snapshot.
            for (int o = 0; o < orders.size() * 2; ++o) {
                const QString what =
                    QStringLiteral("chunks of %1, pages of %2, order %3").arg(chunkRows).arg(size).arg(o);
                // Each order gets a fresh view, so nothing from an earlier reading carries into
                // it.
                const auto view = open(chunkRows);
                QVERIFY(view);
                if (o >= orders.size())
                    QVERIFY(view->buildPositions());
                // The count must be right before any page has been read.
                QCOMPARE(view->count().value_or(-1), qint64(expected.size()));
                QStringList got;
                // The slots are sized up front so pages read out of order land by position. A page
                // that fills the wrong slots leaves others empty, and the compare fails.
                got.resize(expected.size());
                for (const qint64 p : orders[o % orders.size()])
                    QVERIFY2(read(*view, p * size, size, got), qPrintable(what));
                QVERIFY2(got == expected, qPrintable(what));
                // Past the end: nothing.
                QVERIFY(read(*view, expected.size(), size, got));
            }
        }
    }
}

// Builds one string per loan: the id, then every LoanTexts column as shown with the given running
// number, joined by '|'. A wrong cell or a wrong order then fails a single string compare.
QString loanRow(const LoanBook::Loan& loan, int number)
{
    QStringList cells{QString::number(loan.id)};
    for (int c = 0; c < int(LoanTexts::LoanColumns.size()); ++c)
        cells << LoanTexts::loanCell(loan, number, c);
    return cells.join(QLatin1Char('|'));
}

// Builds the same kind of string for a log row: id, running number, time, item and content.
QString logRow(const LogQueries::LogTable& t, int row, qint64 number)
{
    return QStringList{QString::number(t.id(row)), QString::number(number), t.time(row), t.item(row), t.content(row)}
        .join(QLatin1Char('|'));
}

}  // namespace

// Fills the fixture once; every data row of the two comparisons reads it.
void PagedQueryTest::initTestCase()
{
    env = std::make_unique<TestEnv>();
    fill(env->ctx->accountDb, env->ctx->logDb);
}

// Four type choices by three views give twelve rows, followed by date, keyword and book cases.
void PagedQueryTest::loanPagesGiveTheFullLoad_data()
{
    QTest::addColumn<qint64>("book");
    QTest::addColumn<LoanFilter>("filter");
    const struct {
        const char* name;
        bool lent, borrowed;
    } types[] = {{"both", true, true}, {"lent", true, false}, {"borrowed", false, true}, {"neither", false, false}};
    for (const auto& t : types) {
        for (const LoanView v : {LoanView::All, LoanView::NotCleared, LoanView::Cleared}) {
            const QByteArray name = QByteArray(t.name) + " " + QByteArray::number(int(v));
            QTest::newRow(name.constData()) << Book << LoanFilters::status(v, t.lent, t.borrowed);
        }
    }
    // The range starts after the 1 November batch and ends on 6 December, the day of the 1e308 and
    // infinity rows.
    QTest::newRow("date range") << Book << LoanFilters::dateRange(QDate(2026, 11, 5), QDate(2026, 12, 6), true, true);
    QTest::newRow("date range, borrowed")
        << Book << LoanFilters::dateRange(QDate(2026, 11, 5), QDate(2026, 12, 6), false, true);
    // The notes "打折 50% 的单" and "打折 50 的单" differ only by the %, and "报销 A_1" and "报销 AB1" only by
    // the _. If one load read the wildcard literally and the other did not, the two would differ.
    QTest::newRow("keyword with %") << Book << LoanFilters::keyword(QStringLiteral("50%"), true, true);
    QTest::newRow("keyword with _") << Book << LoanFilters::keyword(QStringLiteral("A_1"), true, true);
    QTest::newRow("keyword, lent") << Book << LoanFilters::keyword(QStringLiteral("聚餐"), true, false);
    // Every amount with a fen, a type other than the two among them.
    QTest::newRow("keyword, both") << Book << LoanFilters::keyword(QStringLiteral("聚餐"), true, true);
    QTest::newRow("empty keyword") << Book << LoanFilters::keyword({}, true, true);
    // No row matches, so comparePages reads no page and only the past-the-end read remains; the
    // count must be 0.
    QTest::newRow("nothing matches") << Book << LoanFilters::keyword(QStringLiteral("没有这个"), true, true);
    // OtherBook holds fourteen loans, one for every third i.
    QTest::newRow("the other book") << OtherBook << LoanFilters::status(LoanView::All, true, true);
}

void PagedQueryTest::loanPagesGiveTheFullLoad()
{
    QFETCH(qint64, book);
    QFETCH(LoanFilter, filter);
    Database& db = env->ctx->accountDb;
    // This is the reference: the full load's rows numbered from 1, with its totals turned into
    // text.
    const LoanBook::LoanListResult full = LoanBook::loadLoans(db, book, filter);
    QVERIFY(full);
    QStringList expected;
    for (size_t i = 0; i < full.list->rows.size(); ++i)
        expected << loanRow(full.list->rows[i], int(i) + 1);
    // Totals are compared as the shown text, so non-finite or huge sums compare the way they are
    // displayed.
    const QString totals = LoanTexts::totalsText(full.list->totals);

    comparePages(
        expected,
        [&](int chunkRows) {
            const auto view = LoanListView::open(db.path(), book, filter, nullptr, chunkRows);
            // A view whose summary count or totals differ becomes a null pointer, which fails
            // QVERIFY(view) in comparePages.
            const std::optional<LoanListSummary> summary = view ? view->summary() : std::nullopt;
            if (!summary || summary->count != qint64(expected.size()) ||
                LoanTexts::totalsText(summary->totals) != totals)
                return std::shared_ptr<LoanListView>();
            return view;
        },
        [](LoanListView& view, qint64 first, int size, QStringList& out) {
            const std::optional<LoanPage> page = view.rows(first, size);
            // A page that starts anywhere other than the position asked for counts as a failed
            // read.
            if (!page || page->first != first)
                return false;
            for (int i = 0; i < page->size(); ++i)
                out[int(first) + i] = loanRow(page->loan(i), int(first) + i + 1);
            return true;
        });
}

void PagedQueryTest::logPagesGiveTheFullLoad_data()
{
    QTest::addColumn<qint64>("book");
    QTest::addColumn<LogQueries::LogFilter>("filter");
    const QDate dec3(2026, 12, 3), dec15(2026, 12, 15);
    QTest::newRow("所有日志") << Book << LogQueries::allEntries();
    QTest::newRow("days") << Book << LogQueries::search(dec3, dec15, LogQueries::AllItems, {});
    QTest::newRow("days and an item") << Book << LogQueries::search(dec3, dec15, QStringLiteral("还款登记"), {});
    QTest::newRow("keyword with %") << Book << LogQueries::search(dec3, dec15, LogQueries::AllItems, "50%");
    // Starting on 1 January takes in every dated December entry up to the 15th.
    QTest::newRow("keyword with _, item")
        << Book << LogQueries::search(QDate(2026, 1, 1), dec15, QStringLiteral("登录账本"), "A_1");
    // The start lies after the end, so the range is empty.
    QTest::newRow("nothing matches") << Book << LogQueries::search(dec15, dec3, LogQueries::AllItems, {});
    QTest::newRow("the other book") << OtherBook << LogQueries::allEntries();
}

void PagedQueryTest::logPagesGiveTheFullLoad()
{
    QFETCH(qint64, book);
    QFETCH(LogQueries::LogFilter, filter);
    Database& db = env->ctx->logDb;
    const LogQueries::Loaded full = LogQueries::load(db, book, filter);
    QVERIFY(full.ok);
    QStringList expected;
    for (int i = 0; i < full.table->size(); ++i)
        expected << logRow(*full.table, i, i + 1);

    comparePages(
        expected, [&](int chunkRows) { return LogQueries::LogView::open(db.path(), book, filter, nullptr, chunkRows); },
        [](LogQueries::LogView& view, qint64 first, int size, QStringList& out) {
            const std::optional<LogQueries::LogPage> page = view.rows(first, size);
            // Nothing is deleted here, so any gone entry fails the read.
            if (!page || page->first != first || !page->gone.empty())
                return false;
            for (int i = 0; i < page->table.size(); ++i)
                out[int(first) + i] = logRow(page->table, i, first + i + 1);
            return true;
        });
}

void PagedQueryTest::searchStatementsReadOneChunk_data()
{
    QTest::addColumn<bool>("days");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("keyword");
    // Three item and keyword choices, each with and without a day range, give six rows.
    for (const bool days : {true, false}) {
        const QByteArray when = days ? "days, " : "no days, ";
        QTest::newRow(when + "item") << days << QStringLiteral("还款登记") << QString();
        QTest::newRow(when + "keyword") << days << LogQueries::AllItems << QStringLiteral("聚餐");
        QTest::newRow(when + "both") << days << QStringLiteral("登录账本") << QStringLiteral("聚餐");
    }
}

// However long the log, no statement of a search's first page and count reads more than about its chunk: not
// every entry from an end of the listing to it.
void PagedQueryTest::searchStatementsReadOneChunk()
{
    QFETCH(bool, days);
    QFETCH(QString, item);
    QFETCH(QString, keyword);
    // Uses a TestEnv of its own so the bulk entries never reach the shared fixture.
    TestEnv own;
    // Called after own's connections are open, so only the views opened below are traced.
    watchSteps();
    Database& log = own.ctx->logDb;
    // Entries seven minutes apart, after those before.
    const auto add = [&](int first, int entries) {
        QVERIFY(log.execute(
            QStringLiteral("INSERT INTO log_sorali (name, nl, userid, addtime) WITH RECURSIVE n(i) AS (SELECT 1 UNION "
                           "ALL SELECT i + 1 FROM n WHERE i < ?) SELECT CASE i % 3 WHEN 0 THEN '还款登记' WHEN 1 "
                           "THEN '登录账本' ELSE '添加收支' END, CASE WHEN i % 4 < 2 THEN '聚餐' ELSE '' END, ?, "
                           "datetime('2026-01-01', ((? + i) * 7) || ' minutes') FROM n"),
            {entries, Book, first}));
    };
    // Without days both date bounds are empty; with days the range holds every entry.
    const LogQueries::LogFilter filter = days
                                             ? LogQueries::search(QDate(2019, 1, 1), QDate(2030, 12, 31), item, keyword)
                                             : LogQueries::LogFilter{std::nullopt, std::nullopt, item, keyword};
    // Resets the maximum, opens a view with 2-row chunks, reads the first four rows and asks for
    // the count. It returns -1 unless the search matched more than four entries, so a full page
    // really was read.
    const auto heaviest = [&]() -> qint64 {
        heaviestRead = 0;
        const auto view = LogQueries::LogView::open(log.path(), Book, filter, nullptr, 2);
        return view && view->rows(0, 4) && view->count().value_or(0) > 4 ? qint64(heaviestRead) : -1;
    };
    // 300 entries, then 900 more, so the log grows fourfold between the two measurements.
    add(0, 300);
    const qint64 small = heaviest();
    add(300, 900);
    const qint64 large = heaviest();
    QVERIFY(small > 0 && large > 0);
    // After the log quadruples, the heaviest read may grow by less than half: with small = 1000
    // steps, large must stay under 1500.
    QVERIFY2(large < small * 3 / 2, qPrintable(QStringLiteral("%1 steps, %2 for a quarter").arg(large).arg(small)));
}

void PagedQueryTest::cancelledViewStops()
{
    const auto view = LogQueries::LogView::open(env->ctx->logDb.path(), Book, LogQueries::allEntries(), nullptr, 2);
    QVERIFY(view);
    // The view has read a page before cancel. Afterwards count, rows and buildPositions must each
    // fail with PagedQuery::Cancelled, and the error is cleared between calls so each one must set
    // it itself.
    QVERIFY(view->rows(0, 5));
    view->cancel();
    QString error;
    QVERIFY(!view->count(&error));
    QCOMPARE(error, PagedQuery::Cancelled);
    error.clear();
    QVERIFY(!view->rows(5, 5, &error));
    QCOMPARE(error, PagedQuery::Cancelled);
    error.clear();
    QVERIFY(!view->buildPositions(&error));
    QCOMPARE(error, PagedQuery::Cancelled);
}

// A second program deletes a loan between two page reads: before the id snapshot the next page continues after
// the rows already read and skips the deleted one; after it, every position keeps its loan and the deleted one
// is marked gone in its place, so no page shifts onto other rows.
void PagedQueryTest::rowDeletedBetweenPageReads()
{
    // Uses its own environment, since the loan deleted here must not vanish from the shared
    // fixture.
    TestEnv own;
    fill(own.ctx->accountDb, own.ctx->logDb);
    Database& db = own.ctx->accountDb;
    const LoanFilter all = LoanFilters::status(LoanView::All, true, true);
    const LoanBook::LoanListResult full = LoanBook::loadLoans(db, Book, all);
    // More than 20 rows, so indexes 0 to 10 exist.
    QVERIFY(full && full.list->rows.size() > 20);
    const auto idAt = [&](int i) { return full.list->rows[size_t(i)].id; };
    // A gone row shows as its negated id, so one list compare checks both the id and its state.
    const auto ids = [](const LoanPage& page) {
        QList<qint64> out;
        for (int i = 0; i < page.size(); ++i)
            out << (page.isGone(i) ? -page.id(i) : page.id(i));
        return out;
    };

    // Two views with 3-row chunks. Only the second builds its snapshot, and it does so before the
    // delete.
    const auto byKey = LoanListView::open(db.path(), Book, all, nullptr, 3);
    const auto bySnapshot = LoanListView::open(db.path(), Book, all, nullptr, 3);
    QVERIFY(byKey && bySnapshot);
    QVERIFY(bySnapshot->buildPositions());
    // Both views read positions 0 to 4 first, so the next read continues from there.
    QVERIFY(byKey->rows(0, 5) && bySnapshot->rows(0, 5));
    QVERIFY(LoanBook::deleteLoan(db, Book, idAt(7)));

    const std::optional<LoanPage> next = byKey->rows(5, 5);
    QVERIFY(next);
    // Paging by key, the view resumes after the row at index 4. The deleted loan at index 7 drops
    // out and the loan at index 10 moves into the page.
    QCOMPARE(ids(*next), (QList<qint64>{idAt(5), idAt(6), idAt(8), idAt(9), idAt(10)}));
    const std::optional<LoanPage> fixed = bySnapshot->rows(5, 5);
    QVERIFY(fixed);
    // The snapshot keeps index 7 in place, marked gone, and the page still ends at index 9.
    QCOMPARE(ids(*fixed), (QList<qint64>{idAt(5), idAt(6), -idAt(7), idAt(8), idAt(9)}));
    // Page slot 3 is list index 8 and still holds the loan that full row 8 holds.
    QCOMPARE(fixed->loan(3).name, full.list->rows[8].name);
}

QTEST_GUILESS_MAIN(PagedQueryTest)
#include "tst_pagedquery.moc"
