/*
 * Tests the ledger filter builders and the queries that load, sort, total, add, change and delete
 * ledger rows. Each data-driven slot is paired with a _data function that fills QTest rows; the
 * slot fetches each column and checks one case. Most database tests create their own TestEnv and
 * put rows into book 1 and a second book, so each check also shows that a query stays inside its
 * book. Helpers at the top insert rows with a fixed category and account, read ids or notes back
 * from a LedgerTable, and stop the run when a load fails. Table tests build LedgerTable directly
 * through LedgerTableBuilder to check text pooling, NULL handling and sums.
 */
#include "ledger/LedgerFilter.h"
#include "ledger/LedgerQueries.h"
#include "storage/Database.h"
#include "support/TestSupport.h"

#include <QTest>

#include <algorithm>

namespace {

// Inserts one row into the given book, always with category 餐饮 and account 现金, and returns its id.
// The defaults store empty texts; passing QVariant() for note or handler stores NULL, which
// keywordMatching relies on.
qint64 insert(Database& db, qint64 book, const QString& addtime, const QVariant& note = QString(),
              const QVariant& handler = QString(), double income = 0, double expense = 0)
{
    return insertLedgerRow(db, book,
                           {addtime, QStringLiteral("餐饮"), income, expense, QStringLiteral("现金"), note, handler});
}

// Collects row ids in the table's own order, so comparisons with it also check the sort order.
QList<qint64> ids(const LedgerTable& t)
{
    QList<qint64> out;
    for (int i = 0; i < t.size(); ++i)
        out << t.id(i);
    return out;
}

// Sorts the notes so that tests can compare which rows were listed without depending on their
// order.
QStringList sortedNotes(const LedgerTable& t)
{
    QStringList out;
    for (int i = 0; i < t.size(); ++i)
        out << t.note(i);
    out.sort();
    return out;
}

// qFatal ends the whole test process, not just the current case, so an SQL error shows up at once
// with its message instead of as a null dereference.
std::shared_ptr<const LedgerTable> loadOrFail(Database& db, qint64 book, const LedgerFilter& f)
{
    QString error;
    auto table = LedgerQueries::load(db, book, f, &error);
    if (!table)
        qFatal("load failed: %s", qPrintable(error));
    return table;
}

// Rows carry a book id only; the queries never read admin_tuvo.
// Fields of the search box: 收支类别, 收支账户, 经手人, 备注.
constexpr int HandlerField = 2;
constexpr int NoteField = 3;

}  // namespace

class LedgerQueriesTest : public QObject {
    Q_OBJECT
private slots:
    void periodBounds_data();
    void periodBounds();
    void captions_data();
    void captions();
    void loadChoices_data();
    void loadChoices();
    void keywordMatching_data();
    void keywordMatching();
    void keywordLengthLimit_data();
    void keywordLengthLimit();
    void dateRangeCombination_data();
    void dateRangeCombination();
    void sortByClicks_data();
    void sortByClicks();
    void listOrder_data();
    void listOrder();
    void bookListNeedsNoSort_data();
    void bookListNeedsNoSort();
    void totals();
    void totalsOfValuesBeyondTheCap();
    void selectionStatistics_data();
    void selectionStatistics();
    void tablePoolsTextsByBytes();
    void nullColumnsPoolAsEmpty();
    void addRecordsAllOrNothing();
    void updateAndDeleteTouchOnlyTheBook();
    void logContents_data();
    void logContents();
};

// Each row gives a today date and a period, plus the bounds and caption expected. For example,
// Last7Days from 2024-03-05 counts seven days inclusive: 02-28, 02-29 and 03-01 through 03-05.
// Last30Days from 2026-03-01 counts Jan 31, the 28 days of February and Mar 1, which is 30.
void LedgerQueriesTest::periodBounds_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("period");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("caption");
    const auto add = [](const char* name, QDate today, Period p, const char* from, const char* to, const char* cap) {
        QTest::newRow(name) << today << int(p) << QString::fromUtf8(from) << QString::fromUtf8(to)
                            << QString::fromUtf8(cap);
    };
    add("today", {2026, 12, 13}, Period::Today, "2026-12-13 00:00:00", "2026-12-13 23:59:59", "今天的账目");
    add("yesterday over new year", {2026, 1, 1}, Period::Yesterday, "2025-12-31 00:00:00", "2025-12-31 23:59:59",
        "昨天的账目");
    add("7 days into leap February", {2024, 3, 5}, Period::Last7Days, "2024-02-28 00:00:00", "2024-03-05 23:59:59",
        "最近7天的账目");
    add("7 days over new year", {2027, 1, 3}, Period::Last7Days, "2026-12-28 00:00:00", "2027-01-03 23:59:59",
        "最近7天的账目");
    add("30 days", {2026, 12, 13}, Period::Last30Days, "2026-11-14 00:00:00", "2026-12-13 23:59:59", "最近30天的账目");
    add("30 days from March 1", {2026, 3, 1}, Period::Last30Days, "2026-01-31 00:00:00", "2026-03-01 23:59:59",
        "最近30天的账目");
    add("leap February", {2024, 2, 10}, Period::ThisMonth, "2024-02-01 00:00:00", "2024-02-29 23:59:59", "本月的账目");
    add("plain February", {2026, 2, 1}, Period::ThisMonth, "2026-02-01 00:00:00", "2026-02-28 23:59:59", "本月的账目");
    add("month on its last day", {2026, 12, 31}, Period::ThisMonth, "2026-12-01 00:00:00", "2026-12-31 23:59:59",
        "本月的账目");
    add("last month over new year", {2026, 1, 15}, Period::LastMonth, "2025-12-01 00:00:00", "2025-12-31 23:59:59",
        "上月的账目");
    add("last month from March 31", {2024, 3, 31}, Period::LastMonth, "2024-02-01 00:00:00", "2024-02-29 23:59:59",
        "上月的账目");
}

// The bounds are inclusive to the second: the rows one second outside them stay out.
void LedgerQueriesTest::periodBounds()
{
    QFETCH(QDate, today);
    QFETCH(int, period);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, caption);

    // The filter is built for the given today date, so the test does not depend on the clock.
    const LedgerFilter f = LedgerFilters::period(Period(period), today);
    QCOMPARE(f.dateFrom.value_or("absent"), from);
    QCOMPARE(f.dateTo.value_or("absent"), to);
    QCOMPARE(f.caption, caption);
    QVERIFY(!f.hasKeyword());

    TestEnv env;
    Database& db = env.ctx->accountDb;
    const qint64 book = 1;
    const qint64 other = 2;
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    const QDateTime start = QDateTime::fromString(from, format);
    const QDateTime end = QDateTime::fromString(to, format);
    qint64 first = 0;
    qint64 last = 0;
    // Rows sit one second before the start, exactly at each bound and one second after the end,
    // and book 2 gets a row at the start time.
    db.transaction([&] {
        insert(db, book, start.addSecs(-1).toString(format));
        first = insert(db, book, from);
        last = insert(db, book, to);
        insert(db, book, end.addSecs(1).toString(format));
        insert(db, other, from);
        return true;
    });
    // Only the two rows on the bounds come back, newest first, so last precedes first; book 2's
    // row and the rows one second outside are excluded.
    QCOMPARE(ids(*loadOrFail(db, book, f)), QList<qint64>({last, first}));
    // 所有记录 has no bounds and still stays within the book.
    const LedgerFilter all = LedgerFilters::period(Period::All, today);
    QVERIFY(!all.dateFrom && !all.dateTo);
    QCOMPARE(all.caption, QStringLiteral("所有记录"));
    // Four rows: every book 1 row, including the two outside the period, but never book 2's row.
    QCOMPARE(loadOrFail(db, book, all)->size(), 4);
}

// The caption takes the field's name from its index (0 is 收支类别, 2 is 经手人, 3 is 备注). The negated
// row shows that negation leaves the caption unchanged, and an empty keyword still yields the full
// sentence with nothing between the colon and 的筛选.
void LedgerQueriesTest::captions_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("expected");
    QTest::newRow("keyword") << LedgerFilters::keyword(0, false, "餐饮").caption << "根据收支类别：餐饮 的筛选";
    QTest::newRow("negated keyword") << LedgerFilters::keyword(2, true, "张三").caption << "根据经手人：张三 的筛选";
    QTest::newRow("empty keyword") << LedgerFilters::keyword(3, false, "").caption << "根据备注： 的筛选";
    QTest::newRow("date range")
        << LedgerFilters::dateRange("2026-12-01 00:00:00", "2026-12-13 23:59:59", 1, false, "现金", true).caption
        << "根据记账时间从 2026-12-01 00:00:00 到 2026-12-13 23:59:59";
    QTest::newRow("period names") << LedgerFilters::periodName(Period::Last30Days) +
                                         LedgerFilters::periodName(Period::LastMonth)
                                  << "最近30天上月";
}

void LedgerQueriesTest::captions()
{
    QFETCH(QString, caption);
    QFETCH(QString, expected);
    QCOMPARE(caption, expected);
}

// LoadChoice::Nothing is the one choice without a period; periodFor returns an empty optional for
// it, encoded here as -1.
void LedgerQueriesTest::loadChoices_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("period");  // -1: nothing is loaded
    QTest::newRow("a/aa") << int(LoadChoice::All) << int(Period::All);
    QTest::newRow("b/bb") << int(LoadChoice::Today) << int(Period::Today);
    QTest::newRow("c/cc") << int(LoadChoice::Yesterday) << int(Period::Yesterday);
    QTest::newRow("d/dd") << int(LoadChoice::ThisMonth) << int(Period::ThisMonth);
    QTest::newRow("e/ee") << int(LoadChoice::Nothing) << -1;
}

void LedgerQueriesTest::loadChoices()
{
    QFETCH(int, choice);
    QFETCH(int, period);
    const std::optional<Period> p = LedgerFilters::periodFor(LoadChoice(choice));
    QCOMPARE(p ? int(*p) : -1, period);
}

// The notes column lists, in any order, the notes of book 1 rows expected for each keyword.
// Quotes, statement text, % and _ in keywords are matched as data, while % and _ keep their LIKE
// meaning of any run and any one character.
void LedgerQueriesTest::keywordMatching_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("negated");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("notes");  // notes of the rows listed, in any order
    const QString quote = QStringLiteral("O'Brien午饭");
    const QString percent = QStringLiteral("打八折 50%");
    const QStringList everyNote{"", "COFFEE 咖啡", "a_b", "axb", quote, percent};

    QTest::newRow("quote is literal") << NoteField << false << "O'B" << QStringList{quote};
    QTest::newRow("quote negated") << NoteField << true << "O'B"
                                   << QStringList{"", "COFFEE 咖啡", "a_b", "axb", percent};
    // No note contains this text, so nothing is listed; the row count checked after the load shows
    // that nothing was deleted either.
    QTest::newRow("statement text in keyword")
        << NoteField << false << "'); DELETE FROM main_tuvo; --" << QStringList{};
    QTest::newRow("% is any run") << NoteField << false << "%" << everyNote;
    QTest::newRow("% inside") << NoteField << false << "八%50" << QStringList{percent};
    QTest::newRow("_ is any one") << NoteField << false << "a_b" << QStringList{"a_b", "axb"};
    // SQLite's LIKE folds case only for ASCII letters, so coffee finds COFFEE.
    QTest::newRow("ASCII ignores case") << NoteField << false << "coffee" << QStringList{"COFFEE 咖啡"};
    QTest::newRow("Chinese") << NoteField << false << "咖啡" << QStringList{"COFFEE 咖啡"};
    // An empty keyword puts no condition on the rows, even when negated, so the row whose note is
    // empty is listed too.
    QTest::newRow("empty keyword lists all") << NoteField << false << "" << everyNote;
    QTest::newRow("empty keyword negated lists all") << NoteField << true << "" << everyNote;
    // Handlers: rows 2 and 5 have NULL, row 3 an empty text.
    QTest::newRow("NULL is not contained") << HandlerField << false << "张" << QStringList{"", quote};
    QTest::newRow("NULL is not outside either") << HandlerField << true << "张" << QStringList{"a_b", "axb"};
}

void LedgerQueriesTest::keywordMatching()
{
    QFETCH(int, field);
    QFETCH(bool, negated);
    QFETCH(QString, keyword);
    QFETCH(QStringList, notes);
    notes.sort();

    TestEnv env;
    Database& db = env.ctx->accountDb;
    const qint64 book = 1;
    const qint64 other = 2;
    const QString t = QStringLiteral("2026-12-01 08:00:00");
    // Book 2's rows match almost every keyword, so any leak out of book 1 would change the lists.
    db.transaction([&] {
        insert(db, book, t, "O'Brien午饭", "张三");
        insert(db, book, t, "打八折 50%", QVariant());
        insert(db, book, t, "a_b", "");
        insert(db, book, t, "axb", "李四");
        insert(db, book, t, "COFFEE 咖啡", QVariant());
        insert(db, book, t, "", "张三丰");
        insert(db, other, t, "COFFEE O'Brien a_b 50%", "张三");
        insert(db, other, t, "别的账本", "王五");
        return true;
    });

    const LedgerFilter f = LedgerFilters::keyword(field, negated, keyword);
    QVERIFY(!f.dateFrom && !f.dateTo);
    QCOMPARE(sortedNotes(*loadOrFail(db, book, f)), notes);
    // All 8 rows of both books are still there after the load.
    QCOMPARE(env.count(db, "SELECT count(*) FROM main_tuvo"), 8);
}

// A keyword fits when its UTF-8 bytes plus two stay within 50,000. Each 餐 takes 3 bytes, so 16,666
// × 3 + 2 = 50,000 fits and 16,667 × 3 + 2 = 50,003 does not; letters take 1 byte, so 49,998 + 2 =
// 50,000 fits and 49,999 + 2 does not.
void LedgerQueriesTest::keywordLengthLimit_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("fits");
    // SQLite's LIKE takes a pattern of at most 50,000 bytes: the keyword and its two "%".
    QTest::newRow("16,666 Chinese characters") << QString(16666, QChar(u'餐')) << true;
    QTest::newRow("16,667 Chinese characters") << QString(16667, QChar(u'餐')) << false;
    QTest::newRow("49,998 letters") << QString(49998, QLatin1Char('a')) << true;
    QTest::newRow("49,999 letters") << QString(49999, QLatin1Char('a')) << false;
}

void LedgerQueriesTest::keywordLengthLimit()
{
    QFETCH(QString, keyword);
    QFETCH(bool, fits);
    QCOMPARE(LedgerQueries::keywordFits(keyword), fits);

    TestEnv env;
    Database& db = env.ctx->accountDb;
    // The row's note is the keyword itself, so a plain match finds exactly this row and a negated
    // one finds none.
    insert(db, 1, "2026-12-01 08:00:00", keyword);
    // What fits, SQLite takes; what does not fit, it refuses.
    for (const bool negated : {false, true}) {
        QString error;
        const auto table = LedgerQueries::load(db, 1, LedgerFilters::keyword(NoteField, negated, keyword), &error);
        // load returns a null table when SQLite refuses the pattern, and a non-null one when
        // keywordFits says it fits.
        QCOMPARE(bool(table), fits);
        if (fits)
            QCOMPARE(table->size(), negated ? 0 : 1);
    }
}

// 并且 keeps rows that are both in the range and match the keyword. 或者 keeps rows that do either,
// but an empty keyword adds no rows to the range.
void LedgerQueriesTest::dateRangeCombination_data()
{
    QTest::addColumn<bool>("combineWithOr");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("notes");
    QTest::newRow("并且") << false << "咖啡" << QStringList{"范围内 咖啡"};
    QTest::newRow("或者") << true << "咖啡" << QStringList{"范围内", "范围内 咖啡", "范围外 咖啡"};
    QTest::newRow("或者 with empty keyword is the range") << true << "" << QStringList{"范围内", "范围内 咖啡"};
}

// 或者 widens the search inside the book, never past it.
void LedgerQueriesTest::dateRangeCombination()
{
    QFETCH(bool, combineWithOr);
    QFETCH(QString, keyword);
    QFETCH(QStringList, notes);
    notes.sort();

    TestEnv env;
    Database& db = env.ctx->accountDb;
    const qint64 book = 1;
    const qint64 other = 2;
    // Two book 1 rows lie inside 2026-12-01 to 12-13 and two outside; book 2 holds 咖啡 rows both
    // inside and outside the range.
    db.transaction([&] {
        insert(db, book, "2026-12-05 12:00:00", "范围内");
        insert(db, book, "2026-12-06 12:00:00", "范围内 咖啡");
        insert(db, book, "2026-11-05 12:00:00", "范围外 咖啡");
        insert(db, book, "2026-11-06 12:00:00", "范围外");
        insert(db, other, "2026-12-05 12:00:00", "别的账本 咖啡");
        insert(db, other, "2026-11-05 12:00:00", "别的账本 咖啡 范围外");
        return true;
    });

    const LedgerFilter f = LedgerFilters::dateRange("2026-12-01 00:00:00", "2026-12-13 23:59:59", NoteField, false,
                                                    keyword, combineWithOr);
    QCOMPARE(sortedNotes(*loadOrFail(db, book, f)), notes);
}

// Each list holds the column indices clicked in order. The default is column 1 (时间) descending
// with headerSorted false. A click on the current column flips the direction; a click on another
// column starts ascending. Out-of-range indices such as 8 and -1 leave the filter as it was.
void LedgerQueriesTest::sortByClicks_data()
{
    QTest::addColumn<QList<int>>("clicks");  // indices into LedgerColumns
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<bool>("headerSorted");
    QTest::newRow("no click: newest first") << QList<int>{} << 1 << true << false;
    QTest::newRow("时间 turns the default round") << QList<int>{1} << 1 << false << true;
    QTest::newRow("another column ascends") << QList<int>{3} << 3 << false << true;
    QTest::newRow("same column again descends") << QList<int>{3, 3} << 3 << true << true;
    QTest::newRow("third click ascends again") << QList<int>{3, 3, 3} << 3 << false << true;
    QTest::newRow("switching column ascends") << QList<int>{3, 3, 4} << 4 << false << true;
    QTest::newRow("out of range ignored") << QList<int>{8, -1} << 1 << true << false;
}

void LedgerQueriesTest::sortByClicks()
{
    QFETCH(QList<int>, clicks);
    QFETCH(int, column);
    QFETCH(bool, descending);
    QFETCH(bool, headerSorted);
    LedgerFilter f = LedgerFilters::period(Period::ThisMonth, QDate(2026, 12, 13));
    for (const int c : clicks)
        LedgerFilters::sortBy(f, c);
    QCOMPARE(f.orderColumn, column);
    QCOMPARE(f.orderDescending, descending);
    QCOMPARE(f.headerSorted, headerSorted);
    // sortedListColumn is always one past orderColumn, whatever the clicks did.
    QCOMPARE(f.sortedListColumn(), column + 1);
    // Sorting changes only the order fields; the caption of the period stays.
    QCOMPARE(f.caption, QStringLiteral("本月的账目"));
}

// Rows 1 and 2 share a time, so ties break by id in the same direction as the sort: 2 before 1
// when descending, 1 before 2 when ascending. 收入 sorts as numbers, 2.5, 9, 10, 100, giving rows 3,
// 0, 1, 2, where text order would put 10 and 100 before 2.5.
void LedgerQueriesTest::listOrder_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QList<int>>("order");  // insertion numbers of the rows, from 0
    // Rows: 0 (12-01, 收入 9), 1 (12-02, 10), 2 (12-02, 100), 3 (12-03, 2.5); rows 1 and 2 share their time.
    QTest::newRow("default: newest first, ties by id") << 1 << true << QList<int>{3, 2, 1, 0};
    QTest::newRow("时间 ascending, ties by id") << 1 << false << QList<int>{0, 1, 2, 3};
    QTest::newRow("收入 is numeric") << 3 << false << QList<int>{3, 0, 1, 2};
    QTest::newRow("收入 descending") << 3 << true << QList<int>{2, 1, 0, 3};
    QTest::newRow("序号 sorts by id") << 0 << true << QList<int>{3, 2, 1, 0};
}

void LedgerQueriesTest::listOrder()
{
    QFETCH(int, column);
    QFETCH(bool, descending);
    QFETCH(QList<int>, order);

    TestEnv env;
    Database& db = env.ctx->accountDb;
    const qint64 book = 1;
    QList<qint64> rowIds;
    db.transaction([&] {
        rowIds << insert(db, book, "2026-12-01 09:00:00", "", "", 9);
        rowIds << insert(db, book, "2026-12-02 09:00:00", "", "", 10);
        rowIds << insert(db, book, "2026-12-02 09:00:00", "", "", 100);
        rowIds << insert(db, book, "2026-12-03 09:00:00", "", "", 2.5);
        return true;
    });

    LedgerFilter f = LedgerFilters::period(Period::All, QDate(2026, 12, 13));
    // The order fields are set directly here, skipping the click logic that sortByClicks covers.
    f.orderColumn = column;
    f.orderDescending = descending;
    QList<qint64> expected;
    for (const int i : order)
        expected << rowIds.at(i);
    QCOMPARE(ids(*loadOrFail(db, book, f)), expected);
}

void LedgerQueriesTest::bookListNeedsNoSort_data()
{
    QTest::addColumn<int>("period");
    QTest::newRow("所有记录") << int(Period::All);
    QTest::newRow("本月") << int(Period::ThisMonth);
}

// A million rows must come in index order: a sort step would hold the list back until the last row.
void LedgerQueriesTest::bookListNeedsNoSort()
{
    QFETCH(int, period);
    TestEnv env;
    const LedgerQueries::Statement st =
        LedgerQueries::listStatement(1, LedgerFilters::period(Period(period), QDate(2026, 12, 13)));
    QStringList plan;
    // The statement's own bound values are passed along, so the plan matches the one a real load
    // would run.
    QVERIFY(env.ctx->accountDb.query("EXPLAIN QUERY PLAN " + st.sql, st.values, [&](const Row& row) {
        plan << row.text("detail");
        return true;
    }));
    QVERIFY2(plan.join('\n').contains("main_user_time"), qPrintable(plan.join('\n')));
    QVERIFY2(!plan.join('\n').contains("B-TREE"), qPrintable(plan.join('\n')));
}

// An empty book gives a totals line with zeros rather than an error or an empty text.
void LedgerQueriesTest::totals()
{
    TestEnv env;
    Database& db = env.ctx->accountDb;
    const qint64 book = 1;
    const LedgerFilter all = LedgerFilters::period(Period::All, QDate(2026, 12, 13));

    auto empty = loadOrFail(db, book, all);
    QCOMPARE(empty->size(), 0);
    QCOMPARE(LedgerQueries::totalsLine(*empty), QStringLiteral("当前记录总收入：0 元，总支出：0 元，结余：0 元"));

    // A double sum of 10000 × 0.1 drifts off 1000; the total must not.
    QVector<NewRecord> records(10000);
    for (NewRecord& r : records)
        r.income = 0.1;
    records[0].expense = 1000.3;
    // addRecords gives all 10000 rows the same time in a single call.
    QVERIFY(LedgerQueries::addRecords(db, book, "2026-12-13 10:30:00", records));
    auto many = loadOrFail(db, book, all);
    QCOMPARE(many->size(), 10000);
    QCOMPARE(many->incomeTotal().fen(), qint64(100000));
    QCOMPARE(LedgerQueries::totalsLine(*many),
             QStringLiteral("当前记录总收入：1000 元，总支出：1000.3 元，结余：-0.3 元"));
}

// Old files may hold amounts no one can type today: totals show them as they are, never as an overflowed number.
void LedgerQueriesTest::totalsOfValuesBeyondTheCap()
{
    TestEnv env;
    Database& db = env.ctx->accountDb;
    const LedgerFilter all = LedgerFilters::period(Period::All, QDate(2026, 12, 13));
    insert(db, 1, "2026-12-01 08:00:00", QString(), QString(), 1e308, 0);
    insert(db, 1, "2026-12-01 08:00:00", QString(), QString(), 12.5, 2.5);
    insert(db, 2, "2026-12-01 08:00:00", QString(), QString(), 1.23e13, 0);
    auto huge = loadOrFail(db, 1, all);
    QCOMPARE(LedgerQueries::totalsLine(*huge),
             QStringLiteral("当前记录总收入：1e+308 元，总支出：2.5 元，结余：1e+308 元"));
    QCOMPARE(LedgerQueries::selectionStatistics(*huge, {0, 1}),
             QStringLiteral("选择的 2 行账目中，总收入：1e+308元，总支出：2.5元，结余：1e+308元"));
    // Book 2's single large amount stays in its own book's total and never reaches book 1's.
    QCOMPARE(LedgerQueries::totalsLine(*loadOrFail(db, 2, all)),
             QStringLiteral("当前记录总收入：1.23e+13 元，总支出：0 元，结余：1.23e+13 元"));

    // 20,000 rows of the largest amount that can be typed add up exactly.
    QVector<NewRecord> records(20000);
    for (NewRecord& r : records)
        r.income = r.expense = Money::fromFen(Money::MaxFen);
    QVERIFY(LedgerQueries::addRecords(db, 3, "2026-12-13 10:30:00", records));
    QCOMPARE(LedgerQueries::totalsLine(*loadOrFail(db, 3, all)),
             QStringLiteral("当前记录总收入：199999999999800 元，总支出：199999999999800 元，结余：0 元"));
}

// The three table rows have incomes of 100, 0.1 and 0.2 and expenses of 0, 50.5 and 0. Selecting
// rows 1 and 2 gives 0.1 + 0.2 = 0.3 income and 0.3 − 50.5 = −50.2 balance. Fewer than two
// selected rows give the guard text, and the order of the indices does not change the sums.
void LedgerQueriesTest::selectionStatistics_data()
{
    QTest::addColumn<QVector<int>>("rows");
    QTest::addColumn<QString>("text");
    const QString guard = QStringLiteral("最少要选择两行账目才能统计的");
    QTest::newRow("none") << QVector<int>{} << guard;
    QTest::newRow("one") << QVector<int>{1} << guard;
    QTest::newRow("two") << QVector<int>{0, 1} << "选择的 2 行账目中，总收入：100.1元，总支出：50.5元，结余：49.6元";
    QTest::newRow("cents add up exactly")
        << QVector<int>{1, 2} << "选择的 2 行账目中，总收入：0.3元，总支出：50.5元，结余：-50.2元";
    QTest::newRow("all three") << QVector<int>{2, 0, 1}
                               << "选择的 3 行账目中，总收入：100.3元，总支出：50.5元，结余：49.8元";
}

void LedgerQueriesTest::selectionStatistics()
{
    QFETCH(QVector<int>, rows);
    QFETCH(QString, text);
    // The table is built in memory without a database; LedgerRecord's fields go id, time,
    // category, income, expense, account, handler, note.
    LedgerTableBuilder b;
    b.add(LedgerRecord{1, "2026-12-01 08:00:00", "工资", 100, 0, "银行", "", ""});
    b.add(LedgerRecord{2, "2026-12-02 08:00:00", "餐饮", 0.1, 50.5, "现金", "", ""});
    b.add(LedgerRecord{3, "2026-12-03 08:00:00", "餐饮", 0.2, 0, "现金", "", ""});
    QCOMPARE(LedgerQueries::selectionStatistics(*b.finish(), rows), text);
}

// Texts that hash alike (same length, same first and last bytes) must still come back apart.
void LedgerQueriesTest::tablePoolsTextsByBytes()
{
    // The two 20-character texts differ only in the middle; 餐饮 repeats; the empty text, ab and ba
    // are included as well. After the first seven rows the categories cycle through 97 names and
    // the accounts through 5, so pooled texts are shared many times.
    const QStringList categories{"abcdefgh1234ijklmnop", "abcdefgh5678ijklmnop", "餐饮", "", "餐饮", "ab", "ba"};
    LedgerTableBuilder b;
    for (int i = 0; i < 300; ++i) {
        const QString cat = i < categories.size() ? categories.at(i) : QStringLiteral("类别%1").arg(i % 97);
        // The handler repeats the category, and each note is unique and holds a newline, so
        // pooling must keep every text byte for byte.
        b.add(LedgerRecord{i, "2026-12-01 08:00:00", cat, 0, 0, "账户" + QString::number(i % 5), cat,
                           "备注\n第" + QString::number(i) + "行"});
    }
    auto t = b.finish();
    QCOMPARE(t->size(), 300);
    for (int i = 0; i < 300; ++i) {
        const QString cat = i < categories.size() ? categories.at(i) : QStringLiteral("类别%1").arg(i % 97);
        QCOMPARE(t->category(i), cat);
        QCOMPARE(t->handler(i), cat);
        QCOMPARE(t->account(i), "账户" + QString::number(i % 5));
        QCOMPARE(t->note(i), "备注\n第" + QString::number(i) + "行");
        QCOMPARE(t->time(i), QStringLiteral("2026-12-01 08:00:00"));
    }
}

// A NULL column arrives as an empty view without data; it reads back as "" beside real empty texts.
void LedgerQueriesTest::nullColumnsPoolAsEmpty()
{
    // Each pass adds a row from raw byte views followed by an ordinary row, so even rows are the
    // byte-view ones. Odd passes give a NULL category and an empty note; even passes give an empty
    // category and a NULL note. Either way, both read back as "".
    LedgerTableBuilder b;
    for (int i = 0; i < 4; ++i) {
        const QByteArrayView none;
        const QByteArray empty("");
        b.add(i, none, i % 2 ? none : QByteArrayView(empty), 1, 0, none, none, i % 2 ? QByteArrayView(empty) : none);
        b.add(i + 10, "2026-12-01 08:00:00", "餐饮", 0, 1, "现金", "张三", "午饭");
    }
    auto t = b.finish();
    QCOMPARE(t->size(), 8);
    for (int i = 0; i < 8; i += 2) {
        QCOMPARE(t->time(i), QString());
        QCOMPARE(t->category(i), QString());
        QCOMPARE(t->handler(i), QString());
        QCOMPARE(t->note(i), QString());
        QCOMPARE(t->note(i + 1), QStringLiteral("午饭"));
        QCOMPARE(t->handler(i + 1), QStringLiteral("张三"));
    }
    // Each of the 8 rows has income 1 or expense 1 but not both, so both totals come to 4 and the
    // balance is 0.
    QCOMPARE(LedgerQueries::totalsLine(*t), QStringLiteral("当前记录总收入：4 元，总支出：4 元，结余：0 元"));
}

void LedgerQueriesTest::addRecordsAllOrNothing()
{
    TestEnv env;
    Database& db = env.ctx->accountDb;
    const qint64 book = 1;
    // The trigger refuses any insert whose value is 坏, which in this batch is only the middle
    // record.
    QVERIFY(
        db.execute("CREATE TRIGGER refuse BEFORE INSERT ON main_tuvo WHEN NEW.lb = '坏' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    QVector<NewRecord> batch(3);
    batch[0].category = "好";
    batch[1].category = "坏";
    batch[2].category = "好";
    QString error;
    QVERIFY(!LedgerQueries::addRecords(db, book, "2026-12-13 10:30:00", batch, &error));
    QVERIFY(error.contains("refused"));
    // addRecords fails with SQLite's message, and the first record, which had already gone in, is
    // gone as well, so the table is empty.
    QCOMPARE(env.count(db, "SELECT count(*) FROM main_tuvo"), 0);

    // Quotes, a statement-like note and a newline must come back unchanged, showing that the
    // values are stored as data.
    const NewRecord quoted{"它's \"类别\"", 12.5, 0.3, "O'银行", "张'三", "备注'); DROP TABLE main_tuvo; --\n第二行"};
    QVERIFY(LedgerQueries::addRecords(db, book, "2026-12-13 10:30:00", {quoted, NewRecord{"好", 1, 0, "", "", ""}}));
    auto t = loadOrFail(db, book, LedgerFilters::period(Period::All, QDate(2026, 12, 13)));
    QCOMPARE(t->size(), 2);
    // Both records share one time, so the descending id tie-break puts the first stored record at
    // index 1.
    const LedgerRecord r = t->record(1);  // same time: the first stored comes last
    QCOMPARE(r.addtime, QStringLiteral("2026-12-13 10:30:00"));
    QCOMPARE(r.category, quoted.category);
    QCOMPARE(r.income, 12.5);
    QCOMPARE(r.expense, 0.3);
    QCOMPARE(r.account, quoted.account);
    QCOMPARE(r.handler, quoted.handler);
    QCOMPARE(r.note, quoted.note);
    QCOMPARE(env.count(db, "SELECT count(*) FROM main_tuvo WHERE userid = ?", {book}), 2);
}

void LedgerQueriesTest::updateAndDeleteTouchOnlyTheBook()
{
    TestEnv env;
    Database& db = env.ctx->accountDb;
    const qint64 book = 1;
    const qint64 other = 2;
    const qint64 a = insert(db, book, "2026-12-01 08:00:00", "a");
    const qint64 b = insert(db, book, "2026-12-02 08:00:00", "b");
    const qint64 c = insert(db, other, "2026-12-03 08:00:00", "c");

    // The change keeps a's id and replaces every other field, including a note with a quote.
    LedgerRecord changed{a, "2026-12-05 09:10:11", "交通", 3.5, 7, "微信", "李四", "改's"};
    QVERIFY(LedgerQueries::updateRecord(db, book, changed));
    const LedgerRecord stored = loadOrFail(db, book, LedgerFilters::period(Period::All, {}))->record(0);
    QCOMPARE(stored.id, a);
    QCOMPARE(stored.addtime, changed.addtime);
    QCOMPARE(stored.category, changed.category);
    QCOMPARE(stored.income, changed.income);
    QCOMPARE(stored.expense, changed.expense);
    QCOMPARE(stored.account, changed.account);
    QCOMPARE(stored.handler, changed.handler);
    QCOMPARE(stored.note, changed.note);

    // Pointing the change at book 2's row c makes updateRecord fail with an error, and c keeps its
    // original values.
    changed.id = c;
    QString error;
    QVERIFY(!LedgerQueries::updateRecord(db, book, changed, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(env.count(db, "SELECT count(*) FROM main_tuvo WHERE id = ? AND bs = 'c'", {c}), 1);

    // Deleting a and c through book 1 removes only a; c survives in book 2, and b stays in book 1.
    QVERIFY(LedgerQueries::deleteRecords(db, book, {a, c}));
    QCOMPARE(ids(*loadOrFail(db, book, LedgerFilters::period(Period::All, {}))), QList<qint64>{b});
    QCOMPARE(ids(*loadOrFail(db, other, LedgerFilters::period(Period::All, {}))), QList<qint64>{c});
}

void LedgerQueriesTest::logContents_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected");
    using Money::Total;
    QTest::newRow("added") << LedgerQueries::addedLogContent(3, Total::ofFen(10000), Total::ofFen(5000))
                           << "共 3 笔，+100元，-50元";
    QTest::newRow("added cents") << LedgerQueries::addedLogContent(2, Total::ofFen(30), Total::ofFen(1250))
                                 << "共 2 笔，+0.3元，-12.5元";
    LedgerRecord before;
    before.income = 12.5;
    LedgerRecord after;
    after.income = 0.1 + 0.2;
    after.expense = 20;
    QTest::newRow("edited") << LedgerQueries::editedLogContent(before, after)
                            << "原收入：12.5元，改成收入：0.3元；原支出：0元，改成支出：20元";
    QTest::newRow("deleted") << LedgerQueries::deletedLogContent(3) << "共删除了3个记录";
}

void LedgerQueriesTest::logContents()
{
    QFETCH(QString, content);
    QFETCH(QString, expected);
    QCOMPARE(content, expected);
}

// Runs the test object without a GUI application, and the moc include supplies the Q_OBJECT code
// for this class.
QTEST_GUILESS_MAIN(LedgerQueriesTest)
#include "tst_ledgerqueries.moc"
