/*
 * Tests the report queries behind the period chart, the pie chart and the log listing against one
 * shared environment that initTestCase fills once. Ledger rows go to several book ids so that each
 * query can be checked against exactly its own book. Log entries for Book are kept in logRows_ so
 * the listing can be compared field by field. Period and pie cases run twice: once reading the
 * records and once through the sums kept in the search index beside the account database. keepSums
 * switches between the two before each case. Pure helpers such as table, scaleFromText,
 * axisMaximum and shares are checked on hand-built inputs.
 */
#include "admin/LogQueries.h"
#include "ledger/KeywordIndex.h"
#include "reports/PeriodSums.h"
#include "reports/PieGroups.h"
#include "storage/Database.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTest>

#include <limits>
#include <map>
#include <numeric>

namespace {

// Rows carry a book id only; the queries never read admin_tuvo.
constexpr qint64 Book = 1;
// Each id holds one data set. OtherBook must never show in Book's figures, PieBook holds the pie
// cases, and HalfFenBook holds the rounding case.
constexpr qint64 OtherBook = 2;
constexpr qint64 PieBook = 3;
constexpr qint64 HalfFenBook = 4;

// One log entry as written. The listing test compares its time, item and content by id against
// what comes back.
struct LogRow {
    QString addtime;
    QString item;
    QString content;
};

// Nonzero periods as "label income expense", fen, joined by "|".
QString nonzero(const PeriodSums::Figures& f)
{
    QStringList out;
    for (const PeriodSums::Period& p : f.periods) {
        // Periods where both sides are 0 are dropped, so the expected strings list only days or
        // months that have records.
        if (p.incomeFen || p.expenseFen)
            out << p.label + QLatin1Char(' ') + QString::number(p.incomeFen) + QLatin1Char(' ') +
                       QString::number(p.expenseFen);
    }
    return out.join(QLatin1Char('|'));
}

}  // namespace

class ReportQueriesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void periodSums_data();
    void periodSums();
    void periodChoices();
    void periodTable();
    void scaleFromText_data();
    void scaleFromText();
    void axisMaximum_data();
    void axisMaximum();
    void pieGroups_data();
    void pieGroups();
    void pieShares_data();
    void pieShares();
    void halfFenAmountsCountAsTheList();
    void keptSumsFollowEveryChange();
    void logListing_data();
    void logListing();
    void logDescription();
    void logListingReadsTheIndexInOrder();

private:
    // With kept, the search index beside the book keeps the sums by date and category that the charts then
    // read; without, there is no index and they read the records.
    void keepSums(bool kept, qint64 book);

    std::unique_ptr<TestEnv> env_;
    std::map<qint64, LogRow> logRows_;  // the book's entries by id
    // Id of the one entry written for OtherBook; no listing for Book may return it.
    qint64 otherBookEntry_ = 0;
};

void ReportQueriesTest::initTestCase()
{
    // The environment lives in the test object, so every slot after initTestCase reads the data
    // written here.
    env_ = std::make_unique<TestEnv>();
    Database& db = env_->ctx->accountDb;
    const auto row = [&](qint64 book, const char* time, const char* category, double income, double expense,
                         const char* account = "现金") {
        insertLedgerRow(
            db, book,
            {QString::fromUtf8(time), QString::fromUtf8(category), income, expense, QString::fromUtf8(account)});
    };
    // All rows are written inside one db.transaction call.
    db.transaction([&] {
        // Tricky decimals: each value is rounded to fen before it is added, as the ledger's totals do.
        row(Book, "2026-03-05 08:00:00", "餐饮", 0.1, 0);
        row(Book, "2026-03-05 09:00:00", "餐饮", 0.2, 0);
        row(Book, "2026-03-05 10:00:00", "餐饮店", 100, 0);
        row(Book, "2026-03-05 23:59:59", "交通", 0, 0.7);
        row(Book, "2026-03-05 23:59:59", "交通", 0, 0.1);
        // On its own, 0.125 rounds to 13 fen, so the two rows make 26 fen on March 6, where
        // summing first would give 25.
        row(Book, "2026-03-06 00:00:00", "餐饮", 0.125, 0);
        row(Book, "2026-03-06 12:00:00", "餐饮", 0.125, 0);
        // A record can carry income and expense at once: 1000 and 1 add 100000 and 100 fen on the
        // 31st.
        row(Book, "2026-03-31 23:59:59", "工资", 1000, 1);
        // These rows sit on the last and first seconds of months and years. Feb 28 at 23:59:59
        // stays in February and Apr 1 at 00:00 falls in April. The 2025-12-31 and 2027-01-01 rows
        // lie outside 2026.
        row(Book, "2026-02-28 23:59:59", "餐饮", 1, 0);
        row(Book, "2026-04-01 00:00:00", "餐饮", 0, 2);
        row(Book, "2025-12-31 23:59:59", "餐饮", 5, 0);
        row(Book, "2026-01-01 00:00:00", "餐饮", 7, 0);
        row(Book, "2026-12-31 23:59:59", "餐饮", 0, 9);
        row(Book, "2027-01-01 00:00:00", "餐饮", 0, 11);
        // OtherBook's rows, one of them in 2019, must leave Book's sums, categories and first year
        // of 2025 untouched.
        row(OtherBook, "2026-03-05 10:00:00", "餐饮", 1000, 1000);
        row(OtherBook, "2019-01-01 10:00:00", "其他书", 1, 0);

        // The pie's book: empty and NULL names, a record with an expense only.
        row(PieBook, "2026-03-10 00:00:00", "餐饮", 0.1, 5, "现金");
        row(PieBook, "2026-03-10 12:00:00", "餐饮", 0.2, 0, "微信");
        row(PieBook, "2026-03-10 23:59:59", "", 1, 0, "现金");
        // A raw insert stores a NULL category and an empty account for the pie's fallback groups.
        db.execute(
            "INSERT INTO main_tuvo (addtime, lb, q1, q2, fl, userid) VALUES ('2026-03-11 00:00:00', NULL, 2, 0, "
            "'', ?)",
            {PieBook});
        row(PieBook, "2026-03-11 10:00:00", "工资", 0.3, 0, "银行");
        row(PieBook, "2026-03-11 11:00:00", "交通", 0, 3, "现金");
        // Rows at 23:59:59 the day before and at 00:00 the day after bracket the range of the 10th
        // and 11th, and must be left out of it.
        row(PieBook, "2026-03-09 23:59:59", "餐饮", 60, 60);
        row(PieBook, "2026-03-12 00:00:00", "餐饮", 50, 50);
        // This Book row makes the 7000 income and 7000 expense on the 10th of Book's March.
        row(Book, "2026-03-10 12:00:00", "餐饮", 70, 70);

        // Typed as 1.005 and 2.675, stored a hair below the half fen: the list counts 101 and 268 fen.
        row(HalfFenBook, "2026-03-10 08:00:00", "餐饮", 1.005, 2.675);
        row(HalfFenBook, "2026-03-10 09:00:00", "餐饮", 1.005, 0);

        // Loans live in their own tables: never a period sum nor a slice.
        db.execute(
            "INSERT INTO jk_main (userid, name, jktime, ddh, lc, qqqq1, qqqq2, fl, bs) VALUES "
            "(?, '张三', '2026-03-05 10:00:00', '', '借出', 500, 400, '现金', '')",
            {Book});
        db.execute(
            "INSERT INTO hk_list (userid, name, jkid, hktime, hkqqqq, fl, bs) VALUES "
            "(?, '张三', 1, '2026-03-06 10:00:00', 100, '现金', '')",
            {Book});
        return true;
    });

    Database& logDb = env_->ctx->logDb;
    // Entries for Book are remembered by their insert id; the other book's one entry is kept apart
    // so that listings can be checked to exclude it.
    const auto entry = [&](qint64 book, const QString& time, const QString& item, const QString& content) {
        const Outcome done = logDb.execute("INSERT INTO log_sorali (addtime, name, nl, userid) VALUES (?, ?, ?, ?)",
                                           {time, item, content, book});
        QVERIFY(done.ok);
        if (book == Book)
            logRows_[done.insertId] = {time, item, content};
        else
            otherBookEntry_ = done.insertId;
    };
    // Book gets ids 1 to 8 in this order and OtherBook gets 9, since the log database is fresh;
    // the expected id lists depend on this.
    entry(Book, "2026-03-01 00:00:00", "登录账本", "");
    entry(Book, "2026-03-01 00:00:00", "添加收支", "共 3 笔，+30元，-5元");
    entry(Book, "2026-03-02 12:00:00", "导出表格", "打折 50% 的单");
    entry(Book, "2026-03-02 13:00:00", "导出表格", "报销单 A_12");
    // Quotes, %, _ and a backslash in these contents give the keyword cases something to match.
    entry(Book, "2026-03-03 23:59:59", "修改设置", "老王's \"引号\" 设置");
    entry(Book, "2026-03-04 00:00:00", "删除记录", "共删除了2个记录");
    entry(Book, "2026-03-02 08:00:00", "导出表格", "路径 C:\\data\\x");
    entry(Book, "2026-03-02 09:00:00", "导出表格", "5000 元 A112");
    entry(OtherBook, "2026-03-02 10:00:00", "导出表格", "打折 50% 的单");
}

void ReportQueriesTest::keepSums(bool kept, qint64 book)
{
    Database& db = env_->ctx->accountDb;
    const QString index = KeywordIndex::pathFor(db.path());
    // The index is detached before its file is removed or looked at, as same() does before moving
    // it aside.
    KeywordIndex::detach(db);
    if (!kept) {
        QFile::remove(index);
        // Without the index file, the book reports no kept sums and the queries read the records.
        QVERIFY(!KeywordIndex::keepsDaySums(db, book));
        return;
    }
    QString error;
    // The index is built only when missing, so successive kept rows reuse the same file.
    if (!QFile::exists(index))
        QVERIFY2(KeywordIndex::build(db.path(), &error), qPrintable(error));
    QVERIFY(KeywordIndex::keepsDaySums(db, book));
}

// The charts give the same figures from the kept sums as from the records after every kind of change the index
// takes in, and read the records while a book holds a time a date range may take in that is not in the stored
// form.
void ReportQueriesTest::keptSumsFollowEveryChange()
{
    // Book 5 has no other rows, so its figures come only from the records added here.
    constexpr qint64 Kept = 5;
    Database& db = env_->ctx->accountDb;
    const QString index = KeywordIndex::pathFor(db.path());
    const auto add = [&](const char* time, const char* category, double income, double expense) {
        insertLedgerRow(db, Kept, {QString::fromUtf8(time), QString::fromUtf8(category), income, expense, "现金"});
    };
    add("2026-03-05 08:00:00", "餐饮", 0.1, 0);
    add("2026-03-31 23:59:59", "餐饮", 0.2, 3);
    // An empty category in 2025 counts in the yearly figures but not in the 餐饮 monthly view.
    add("2025-12-31 23:59:59", "", 5, 0);
    keepSums(true, Kept);
    // Three period views and an expense pie are joined into one string, so any difference between
    // the index and the records shows in a single comparison.
    const auto figures = [&] {
        QStringList out;
        for (const auto& [view, category] : {std::pair(PeriodSums::View::Yearly, QString()),
                                             std::pair(PeriodSums::View::Monthly, QStringLiteral("餐饮")),
                                             std::pair(PeriodSums::View::Daily, QString())}) {
            PeriodSums::Choice choice;
            choice.view = view;
            choice.year = 2026;
            choice.month = 3;
            choice.firstYear = 2024;
            choice.lastYear = 2027;
            choice.category = category;
            out << nonzero(PeriodSums::build(db, Kept, choice));
        }
        const PieGroups::Pie pie = PieGroups::build(
            db, Kept,
            {QDate(2024, 1, 1), QDate(2027, 12, 31), PieGroups::Grouping::Category, PieGroups::Side::Expense});
        for (const PieGroups::Slice& slice : pie.slices)
            out << slice.label + QLatin1Char(' ') + QString::number(slice.fen);
        return out.join(QLatin1Char('/'));
    };
    // Reads through the index, then detaches it and moves the file aside so that the same calls
    // must read the records. It then puts the file back and requires both strings to match.
    const auto same = [&](bool kept) {
        QCOMPARE(KeywordIndex::keepsDaySums(db, Kept), kept);
        const QString viaIndex = figures();
        KeywordIndex::detach(db);
        QVERIFY(QFile::rename(index, index + QStringLiteral(".aside")));
        const QString viaRows = figures();
        QVERIFY(QFile::rename(index + QStringLiteral(".aside"), index));
        QCOMPARE(viaIndex, viaRows);
    };
    same(true);
    const QString before = figures();
    // Each statement changes something the index sums by: the amounts of the 餐饮 rows, a date that
    // moves the 5 income from 2025 into 2026, and a category. A new 2027 row follows.
    QVERIFY(db.execute("UPDATE main_tuvo SET q2 = 7.77, q1 = 0 WHERE userid = ? AND lb = '餐饮'", {Kept}));
    QVERIFY(db.execute("UPDATE main_tuvo SET addtime = '2026-03-06 00:00:00' WHERE userid = ? AND q1 = 5", {Kept}));
    QVERIFY(db.execute("UPDATE main_tuvo SET lb = '餐饮费' WHERE userid = ? AND addtime LIKE '2026-03-31%'", {Kept}));
    add("2027-01-01 00:00:00", "交通", 0, 11);
    same(true);
    // The figures must have changed, so the two paths cannot agree merely by both showing the old
    // data.
    QVERIFY(figures() != before);
    // Times a date range may take in though they are not in the stored form; and times no range takes in.
    for (const char* odd : {"2026-03-05", "2026-03-05 24:00:00", "2026-03-05T10:00:00"}) {
        QVERIFY(db.execute("INSERT INTO main_tuvo (addtime, lb, q1, q2, userid) VALUES (?, '餐饮', 1, 1, ?)",
                           {QString::fromUtf8(odd), Kept}));
        // While such a row exists, keepsDaySums is false for the book; deleting the row brings the
        // kept sums back.
        same(false);
        QVERIFY(db.execute("DELETE FROM main_tuvo WHERE userid = ? AND addtime = ?", {Kept, QString::fromUtf8(odd)}));
        same(true);
    }
    // NULL, empty and integer times fall in no date range, so the kept sums stay in use and both
    // paths leave these rows out.
    QVERIFY(
        db.execute("INSERT INTO main_tuvo (addtime, lb, q1, q2, userid) VALUES (NULL, '餐饮', 1, 1, ?), "
                   "('', '餐饮', 1, 1, ?), (20260305, '餐饮', 1, 1, ?)",
                   {Kept, Kept, Kept}));
    same(true);
    QVERIFY(db.execute("DELETE FROM main_tuvo WHERE userid = ?", {Kept}));
    same(true);
    // Leaves no index file behind for the tests that run after this one.
    KeywordIndex::detach(db);
    QFile::remove(index);
}

void ReportQueriesTest::periodSums_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<int>("year");   // the last year for the yearly view
    QTest::addColumn<int>("month");  // the first year for the yearly view
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("periods");
    QTest::addColumn<QString>("sums");
    QTest::addColumn<bool>("kept");
    using V = PeriodSums::View;
    // Each from the records and from the sums the search index keeps by date and category.
    const auto add = [](const char* name, V view, int year, int month, const char* category, int periods,
                        const char* sums) {
        // Each row is added twice, once reading records and once with kept sums, with the same
        // expected figures.
        for (const bool kept : {false, true})
            QTest::addRow("%s%s", name, kept ? ", kept sums" : "")
                << int(view) << year << month << QString::fromUtf8(category) << periods << QString::fromUtf8(sums)
                << kept;
    };
    // The 5th has income 10 + 20 + 10000 = 10030 and expense 70 + 10 = 80. The 6th has 13 + 13 =
    // 26, the 10th 7000 each, and the 31st 100000 and 100.
    add("March by day", V::Daily, 2026, 3, "全部", 31, "5日 10030 80|6日 26 0|10日 7000 7000|31日 100000 100");
    add("one category exactly", V::Daily, 2026, 3, "餐饮", 31, "5日 30 0|6日 26 0|10日 7000 7000");
    add("another category", V::Daily, 2026, 3, "餐饮店", 31, "5日 10000 0");
    // Category matching is exact: 餐 matches neither 餐饮 nor 餐饮店.
    add("a prefix is no category", V::Daily, 2026, 3, "餐", 31, "");
    // Month 1 with an empty category gives all of January, which is just the 700 on the 1st.
    add("empty category is all", V::Daily, 2026, 1, "", 31, "1日 700 0");
    add("February", V::Daily, 2026, 2, "全部", 28, "28日 100 0");
    // February 2024 gives 29 periods even with no records.
    add("leap February", V::Daily, 2024, 2, "全部", 29, "");
    add("April", V::Daily, 2026, 4, "全部", 30, "1日 0 200");
    // March's income is 117056 (10030 + 26 + 7000 + 100000) and its expense 7180 (80 + 7000 +
    // 100).
    add("months", V::Monthly, 2026, 0, "全部", 12, "1月 700 0|2月 100 0|3月 117056 7180|4月 0 200|12月 0 900");
    add("quarters", V::Quarterly, 2026, 0, "全部", 4, "第1季度 117856 7180|第2季度 0 200|第4季度 0 900");
    // 2026 adds January's 700 and February's 100 to March's income, making 117856. It adds 200 and
    // 900 to March's expense, making 8280. 2024 still counts as one of the 4 periods though it is
    // all zero.
    add("years", V::Yearly, 2027, 2024, "全部", 4, "2025年 500 0|2026年 117856 8280|2027年 0 1100");
    add("one year", V::Yearly, 2025, 2025, "全部", 1, "2025年 500 0");
}

void ReportQueriesTest::periodSums()
{
    QFETCH(int, view);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(QString, category);
    QFETCH(int, periods);
    QFETCH(QString, sums);
    QFETCH(bool, kept);
    keepSums(kept, Book);
    PeriodSums::Choice choice;
    choice.view = PeriodSums::View(view);
    choice.year = year;
    choice.month = month;
    // The month column is also passed as firstYear and the year as lastYear, which the yearly rows
    // rely on.
    choice.firstYear = month;
    choice.lastYear = year;
    choice.category = category;
    const PeriodSums::Figures f = PeriodSums::build(env_->ctx->accountDb, Book, choice);
    QVERIFY2(f.ok, qPrintable(f.error));
    QCOMPARE(int(f.periods.size()), periods);
    QCOMPARE(nonzero(f), sums);
}

void ReportQueriesTest::periodChoices()
{
    Database& db = env_->ctx->accountDb;
    // With 2026 as the current year, the range runs from the first record, 2025, to the last,
    // 2027.
    PeriodSums::Choices c = PeriodSums::choices(db, Book, 2026);
    QVERIFY2(c.ok, qPrintable(c.error));
    QCOMPARE(c.firstYear, 2025);
    QCOMPARE(c.lastYear, 2027);
    // OtherBook's 其他书 is not offered, and the expected list is in code-point order.
    QCOMPARE(c.categories, QStringList({"交通", "工资", "餐饮", "餐饮店"}));
    // The same through the categories the search index keeps, also after a change it has not taken in yet.
    QString error;
    QVERIFY2(KeywordIndex::build(db.path(), &error), qPrintable(error));
    // The rename follows the build, and the list must still show the new name.
    QVERIFY(db.execute("UPDATE main_tuvo SET lb = '餐饮店面' WHERE lb = '餐饮店'"));
    const PeriodSums::Choices kept = PeriodSums::choices(db, Book, 2026);
    QCOMPARE(kept.categories, QStringList({"交通", "工资", "餐饮", "餐饮店面"}));
    // Restores the name so later slots see the original categories.
    QVERIFY(db.execute("UPDATE main_tuvo SET lb = '餐饮店' WHERE lb = '餐饮店面'"));
    KeywordIndex::detach(db);
    // A current year after the last record stretches the range to 2030.
    c = PeriodSums::choices(db, Book, 2030);
    QCOMPARE(std::pair(c.firstYear, c.lastYear), std::pair(2025, 2030));
    // A book without records offers the current year alone.
    c = PeriodSums::choices(db, 99, 2026);
    QVERIFY(c.ok);
    QCOMPARE(std::pair(c.firstYear, c.lastYear), std::pair(2026, 2026));
    QVERIFY(c.categories.isEmpty());

    PeriodSums::Choice badMonth;
    badMonth.year = 2026;
    badMonth.month = 13;
    // Month 13 is refused with an error and no periods.
    const PeriodSums::Figures f = PeriodSums::build(db, Book, badMonth);
    QVERIFY(!f.ok && !f.error.isEmpty() && f.periods.empty());
}

void ReportQueriesTest::periodTable()
{
    PeriodSums::Figures f;
    // Figures are in fen: 30 and 50 show as 0.3 and 0.5, and 1000000 as 10000.
    f.periods = {{"1月", 30, 50}, {"2月", 1000000, 0}, {"3月", 0, 12}};
    const PeriodSums::Table t = PeriodSums::table(f);
    QCOMPARE(t.header, QStringList({"类别", "1月", "2月", "3月", "合计"}));
    QCOMPARE(t.rows.size(), 3);
    // The balance row is income minus expense. For the total that is 10000.3 − 0.62 = 9999.68,
    // where 0.62 = 0.5 + 0.12.
    QCOMPARE(t.rows.at(0), QStringList({"收入", "0.3", "10000", "0", "10000.3"}));
    QCOMPARE(t.rows.at(1), QStringList({"支出", "0.5", "0", "0.12", "0.62"}));
    QCOMPARE(t.rows.at(2), QStringList({"结余", "-0.2", "10000", "-0.12", "9999.68"}));
}

void ReportQueriesTest::scaleFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("scale");
    QTest::newRow("list item") << "30000" << 30000;
    QTest::newRow("blanks") << " 500 " << 500;
    // Fractions round up to the next whole unit, so 1234.01 gives 1235.
    QTest::newRow("fraction rounds up") << "1234.01" << 1235;
    QTest::newRow("zero") << "0" << 0;
    // Negative text gives 0 and text above 10000000 is capped there. Unreadable or empty text
    // returns the fallback passed in, which is -1 here.
    QTest::newRow("negative") << "-5" << 0;
    QTest::newRow("limit") << "10000000" << 10000000;
    QTest::newRow("above the limit") << "99999999999" << 10000000;
    QTest::newRow("not a number") << "很多" << -1;
    QTest::newRow("empty") << "" << -1;
}

void ReportQueriesTest::scaleFromText()
{
    QFETCH(QString, text);
    QFETCH(int, scale);
    QCOMPARE(PeriodSums::scaleFromText(text, -1), scale);
}

void ReportQueriesTest::axisMaximum_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<qint64>("largestFen");
    QTest::addColumn<qint64>("maximum");
    // A nonzero chosen scale is returned as it is, whatever the data.
    QTest::newRow("chosen scale stays") << 5000 << qint64(900000) << qint64(5000);
    // With scale 0, the expected maximum is the least 1, 2 or 5 times a power of ten, at least 10,
    // that is not below the largest figure in yuan. For example, 15000 fen = 150 gives 200, and
    // 500001 fen = 5000.01 gives 10000.
    QTest::newRow("nothing") << 0 << qint64(0) << qint64(10);
    QTest::newRow("one fen") << 0 << qint64(1) << qint64(10);
    QTest::newRow("exactly 10") << 0 << qint64(1000) << qint64(10);
    QTest::newRow("just above 10") << 0 << qint64(1001) << qint64(20);
    QTest::newRow("150") << 0 << qint64(15000) << qint64(200);
    QTest::newRow("2500") << 0 << qint64(250000) << qint64(5000);
    QTest::newRow("exactly 5000") << 0 << qint64(500000) << qint64(5000);
    QTest::newRow("5000.01") << 0 << qint64(500001) << qint64(10000);
    // 1234567890000 fen is 12345678900 yuan, far above the typed limit of 10000000, and it still
    // gets an axis of 20000000000.
    QTest::newRow("beyond the typed limit") << 0 << qint64(1234567890000) << qint64(20000000000);
}

void ReportQueriesTest::axisMaximum()
{
    QFETCH(int, scale);
    QFETCH(qint64, largestFen);
    QFETCH(qint64, maximum);
    PeriodSums::Figures f;
    // The second period holds half the amount, so the first period's expense is the largest
    // figure.
    f.periods = {{"1月", 0, largestFen}, {"2月", largestFen / 2, 0}};
    QCOMPARE(PeriodSums::axisMaximum(scale, f), maximum);
}

void ReportQueriesTest::pieGroups_data()
{
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<int>("grouping");
    QTest::addColumn<int>("side");
    QTest::addColumn<QString>("slices");  // "label fen share|..."
    QTest::addColumn<bool>("kept");
    using G = PieGroups::Grouping;
    using S = PieGroups::Side;
    const auto add = [](const char* name, QDate first, QDate last, G g, S s, const char* slices) {
        for (const bool kept : {false, true})
            QTest::addRow("%s%s", name, kept ? ", kept sums" : "")
                << first << last << int(g) << int(s) << QString::fromUtf8(slices) << kept;
    };
    const QDate d10(2026, 3, 10);
    const QDate d11(2026, 3, 11);
    // An expense-only record (交通) adds 0 to its income group, which then has no slice.
    add("income by category", d10, d11, G::Category, S::Income, "松果未知 300 83.34%|工资 30 8.33%|餐饮 30 8.33%");
    // By account, the empty account has 200, 现金 10 + 100 = 110, 银行 30 and 微信 20. The floors 5555,
    // 3055, 833 and 555 leave two points, which the expected shares put on the first two slices.
    add("income by account", d10, d11, G::Account, S::Income,
        "松果未知 200 55.56%|现金 110 30.56%|银行 30 8.33%|微信 20 5.55%");
    // Expense: 餐饮 500 and 交通 300 out of 800, that is 62.5% and 37.5%.
    add("expense by category", d10, d11, G::Category, S::Expense, "餐饮 500 62.5%|交通 300 37.5%");
    // The 10th alone has 餐饮 at 30 and the empty category at 100, out of 130.
    add("one whole day", d10, d10, G::Category, S::Income, "松果未知 100 76.92%|餐饮 30 23.08%");
    // A first day after the last gives an empty pie rather than an error.
    add("first day after the last", d11, d10, G::Category, S::Income, "");
    add("no records", QDate(2020, 1, 1), QDate(2020, 12, 31), G::Account, S::Expense, "");
}

void ReportQueriesTest::pieGroups()
{
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(int, grouping);
    QFETCH(int, side);
    QFETCH(QString, slices);
    QFETCH(bool, kept);
    keepSums(kept, PieBook);
    const PieGroups::Pie pie = PieGroups::build(env_->ctx->accountDb, PieBook,
                                                {first, last, PieGroups::Grouping(grouping), PieGroups::Side(side)});
    QVERIFY2(pie.ok, qPrintable(pie.error));
    QStringList got;
    qint64 total = 0;
    for (const PieGroups::Slice& s : pie.slices) {
        got << s.label + QLatin1Char(' ') + QString::number(s.fen) + QLatin1Char(' ') + s.shareText();
        total += s.fen;
    }
    QCOMPARE(got.join(QLatin1Char('|')), slices);
    // totalFen must equal the sum of the slices shown.
    QCOMPARE(pie.totalFen, total);
}

void ReportQueriesTest::pieShares_data()
{
    QTest::addColumn<std::vector<qint64>>("fens");
    QTest::addColumn<std::vector<int>>("shares");
    // A third of qint64's maximum: two of these sum close to the limit, and multiplying either by
    // 10000 would overflow.
    constexpr qint64 Huge = std::numeric_limits<qint64>::max() / 3;
    // Shares are basis points that sum to 10000. Thirds floor to 3333 each, and the one point left
    // goes to the first.
    QTest::newRow("thirds") << std::vector<qint64>{1, 1, 1} << std::vector<int>{3334, 3333, 3333};
    QTest::newRow("one") << std::vector<qint64>{7} << std::vector<int>{10000};
    QTest::newRow("none") << std::vector<qint64>{} << std::vector<int>{};
    QTest::newRow("zero group") << std::vector<qint64>{0, 5} << std::vector<int>{0, 10000};
    // 10000 / 7 is 1428.57, so the floors leave 4 points, which go to the first four groups.
    QTest::newRow("sevenths") << std::vector<qint64>{1, 1, 1, 1, 1, 1, 1}
                              << std::vector<int>{1429, 1429, 1429, 1429, 1428, 1428, 1428};
    // 999999 out of 1000000 is 9999.99 points and 1 is 0.01 points. The spare point goes to the
    // larger remainder, leaving the tiny group at 0.
    QTest::newRow("tiny beside huge") << std::vector<qint64>{999999, 1} << std::vector<int>{10000, 0};
    QTest::newRow("sums past fen * 10000") << std::vector<qint64>{Huge, Huge} << std::vector<int>{5000, 5000};
}

void ReportQueriesTest::pieShares()
{
    QFETCH(std::vector<qint64>, fens);
    QFETCH(std::vector<int>, shares);
    const std::vector<int> got = PieGroups::shares(fens);
    QCOMPARE(got, shares);
    // An empty input gives no shares, so the sum check runs only when there are some.
    if (!got.empty())
        QCOMPARE(std::accumulate(got.begin(), got.end(), 0), 10000);
}

void ReportQueriesTest::halfFenAmountsCountAsTheList()
{
    Database& db = env_->ctx->accountDb;
    PeriodSums::Choice choice;
    choice.view = PeriodSums::View::Monthly;
    choice.year = 2026;
    const PeriodSums::Figures f = PeriodSums::build(db, HalfFenBook, choice);
    QVERIFY2(f.ok, qPrintable(f.error));
    // Each 1.005 counts as 101 fen and 2.675 as 268, as the list shows them. March's income is
    // therefore 202 and its expense 268, and the pie totals must agree.
    QCOMPARE(nonzero(f), QStringLiteral("3月 202 268"));
    const QDate day(2026, 3, 10);
    for (const auto side : {PieGroups::Side::Income, PieGroups::Side::Expense}) {
        const PieGroups::Pie pie = PieGroups::build(db, HalfFenBook, {day, day, PieGroups::Grouping::Category, side});
        QVERIFY2(pie.ok, qPrintable(pie.error));
        QCOMPARE(pie.totalFen, side == PieGroups::Side::Income ? 202 : 268);
    }
}

void ReportQueriesTest::logListing_data()
{
    QTest::addColumn<bool>("all");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QList<qint64>>("ids");  // newest first
    const QDate d1(2026, 3, 1);
    const QDate d2(2026, 3, 2);
    const QDate d3(2026, 3, 3);
    const QDate d4(2026, 3, 4);
    const auto add = [](const char* name, QDate first, QDate last, const char* item, const char* keyword,
                        QList<qint64> ids) {
        QTest::newRow(name) << false << first << last << QString::fromUtf8(item) << QString::fromUtf8(keyword) << ids;
    };
    // Entry ids as initTestCase writes them: 1 and 2 share their second.
    QTest::newRow("all entries") << true << QDate() << QDate() << QString() << QString()
                                 << QList<qint64>{6, 5, 4, 3, 8, 7, 2, 1};
    // The 2nd holds entries 7, 8, 3 and 4, written at 08:00, 09:00, 12:00 and 13:00, so they are
    // listed newest first as 4, 3, 8, 7.
    add("one whole day", d2, d2, "所有", "", {4, 3, 8, 7});
    // Entry 5 at 23:59:59 on the 3rd is inside the range; entry 6 at 00:00 on the 4th is not.
    // Entries 1 and 2 share a second, and 2 comes first.
    add("day bounds", d1, d3, "所有", "", {5, 4, 3, 8, 7, 2, 1});
    add("one item", d1, d4, "导出表格", "", {4, 3, 8, 7});
    // An empty keyword still matches entry 1, whose content is empty.
    add("empty content by empty keyword", d1, d4, "登录账本", "", {1});
    add("item and keyword", d1, d4, "添加收支", "共", {2});
    // The keyword's own % and _ keep their LIKE meaning.
    add("percent is any run", d1, d4, "所有", "50%", {3, 8});
    // % alone matches every entry, even entry 1's empty content. In the case above, 50% matched
    // entry 3 and also entry 8's 5000, where 50 is followed by 00.
    add("percent alone", d1, d4, "所有", "%", {6, 5, 4, 3, 8, 7, 2, 1});
    // A_12 matches A_12 and A112 alike.
    add("underscore is any one character", d1, d4, "所有", "A_12", {4, 8});
    // _ needs at least one character, so only entry 1, with empty content, is left out.
    add("underscore alone", d1, d4, "所有", "_", {6, 5, 4, 3, 8, 7, 2});
    add("quotes", d1, d4, "所有", "'s \"引号\"", {5});
    // The C++ literal is a single backslash followed by data, which matches entry 7's path.
    add("escape character", d1, d4, "所有", "\\data", {7});
    add("nothing matches", d1, d4, "所有", "不存在", {});
    add("first day after the last", d4, d1, "所有", "", {});
}

void ReportQueriesTest::logListing()
{
    QFETCH(bool, all);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(QString, item);
    QFETCH(QString, keyword);
    QFETCH(QList<qint64>, ids);
    const LogQueries::LogFilter filter =
        all ? LogQueries::allEntries() : LogQueries::search(first, last, item, keyword);
    const LogQueries::Loaded loaded = LogQueries::load(env_->ctx->logDb, Book, filter);
    QVERIFY2(loaded.ok, qPrintable(loaded.error));
    const LogQueries::LogTable& t = *loaded.table;
    QList<qint64> got;
    for (int i = 0; i < t.size(); ++i) {
        got << t.id(i);
        QVERIFY(t.id(i) != otherBookEntry_);
        // std::map::at throws for an id that Book never wrote, so a stray row cannot pass
        // unnoticed.
        const LogRow& written = logRows_.at(t.id(i));
        QCOMPARE(t.time(i), written.addtime);
        QCOMPARE(t.item(i), written.item);
        QCOMPARE(t.content(i), written.content);
    }
    QCOMPARE(got, ids);
}

void ReportQueriesTest::logDescription()
{
    // The description restates the filter: both dates, the item and the keyword as typed.
    QCOMPARE(LogQueries::description(LogQueries::allEntries()), QStringLiteral("所有日志"));
    QCOMPARE(LogQueries::description(LogQueries::search({2026, 3, 1}, {2026, 3, 4}, "导出表格", "50%")),
             QStringLiteral("筛选：2026-03-01 至 2026-03-04 项目：导出表格 内容：50%"));
}

// With the indexes the book's entries, or one item's, come newest first without sorting the whole log.
void ReportQueriesTest::logListingReadsTheIndexInOrder()
{
    // A fresh environment with an empty log is enough, since only the query plan is read.
    TestEnv env;
    Database& logDb = env.ctx->logDb;
    const struct {
        LogQueries::LogFilter filter;
        // The index name expected in SQLite's plan. The trailing space keeps a longer name that
        // begins with the same text from matching.
        const char* index;
    } cases[] = {
        {LogQueries::allEntries(), "log_user_time "},
        {LogQueries::search({2026, 3, 1}, {2026, 3, 4}, LogQueries::AllItems, "50%"), "log_user_time "},
        {LogQueries::search({2026, 3, 1}, {2026, 3, 4}, "导出表格", "50%"), "log_user_item_time "},
    };
    for (const auto& c : cases) {
        const LogQueries::Statement st = LogQueries::listStatement(Book, c.filter);
        QStringList plan;
        // EXPLAIN QUERY PLAN returns SQLite's plan rows, and their detail column names the index
        // used.
        QVERIFY(logDb.query("EXPLAIN QUERY PLAN " + st.sql, st.values, [&](const Row& row) {
            plan << row.text("detail");
            return true;
        }));
        QVERIFY2(plan.join('\n').contains(QLatin1String(c.index)), qPrintable(plan.join('\n')));
        // A TEMP B-TREE step would mean SQLite sorts the rows itself instead of reading them in
        // index order.
        QVERIFY2(!plan.join('\n').contains("TEMP B-TREE"), qPrintable(plan.join('\n')));
    }
}

// QTEST_GUILESS_MAIN runs these slots without a GUI application, since none of them creates a
// widget.
QTEST_GUILESS_MAIN(ReportQueriesTest)
#include "tst_reportqueries.moc"
