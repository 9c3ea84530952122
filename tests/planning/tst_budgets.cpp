/*
 * Checks the budget functions against a fresh ledger database in every test. Each test stores
 * budgets with setMonthly, adjustMonth or copyPreviousMonth and writes ledger rows into main_tuvo.
 * Some tests then build or remove the keyword index with keepSums, so that figures are read either
 * from kept day sums or from the records. The results of inForce, figures, crossings, statusText
 * and the log-text helpers are then compared with sums computed straight from main_tuvo, or with
 * worked amounts. Book and OtherBook are two user ids in the same file, used to show that neither
 * sees the other.
 */
#include "common/Money.h"
#include "ledger/KeywordIndex.h"
#include "planning/Budgets.h"
#include "storage/Database.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTest>

#include <sqlite3.h>
#include <cmath>
#include <functional>

using Budgets::Kind;

namespace {

// User id of the book under test; OtherBook below gets rows and budgets that must never show in
// its figures.
constexpr qint64 Book = 1;
constexpr qint64 OtherBook = 2;

// Budget calls take a month as its first day; a few tests pass a later day of the month to show it
// lands on the same month.
QDate month(int year, int m)
{
    return QDate(year, m, 1);
}

// A figure as a test compares it: the fen, or "none".
QString figureText(const Budgets::InForce& in, const QString& category, Kind kind = Kind::Expense)
{
    // First budget matching both category and kind wins; an adjusted figure gets " own", e.g.
    // "300000 own".
    for (const Budgets::Budget& b : in.budgets) {
        if (b.category == category && b.kind == kind)
            return QString::number(b.fen) + (b.adjusted ? QStringLiteral(" own") : QString());
    }
    return QStringLiteral("none");
}

// Returns the error text when inForce fails, so a QCOMPARE shows the failure instead of a
// misleading "none".
QString figureText(Database& db, qint64 book, QDate m, const QString& category, Kind kind = Kind::Expense)
{
    const Budgets::InForce in = Budgets::inForce(db, book, m);
    return in.ok ? figureText(in, category, kind) : QStringLiteral("failed: ") + in.error;
}

// The records' own sum in fen, straight from main_tuvo: the figure the budgets must match.
qint64 plainSum(Database& db, qint64 book, const char* column, const QString& category, QDate m)
{
    // An empty category drops the lb filter, so the sum covers every category of the book; column
    // is q1 for income and q2 for expense in the callers.
    const QString sql = QStringLiteral("SELECT SUM(") + QLatin1String(column) +
                        QStringLiteral(") AS s FROM main_tuvo WHERE userid = ? AND addtime BETWEEN ? AND ?") +
                        (category.isEmpty() ? QString() : QStringLiteral(" AND lb = ?"));
    // The bounds are inclusive text timestamps: for 2026-02 they run from 2026-02-01 00:00:00 to
    // 2026-02-28 23:59:59, so rows at the first and last second count.
    QVariantList values{QVariant(book), m.toString("yyyy-MM-01 00:00:00"),
                        QDate(m.year(), m.month(), m.daysInMonth()).toString("yyyy-MM-dd 23:59:59")};
    if (!category.isEmpty())
        values << category;
    // Stays 0 if the callback never runs; the aggregate gives one row, and the callback returns
    // false after reading it.
    double sum = 0;
    db.query(sql, values, [&](const Row& row) {
        sum = row.real("s");
        return false;
    });
    // Rounds to the nearest fen, so float noise such as 0.07 * 100 coming out a hair off 7 still
    // gives 7, and 25.5 gives 2550.
    return std::llround(sum * 100);
}

// The pointer points into f.lines and is valid only while f lives; it is nullptr when no line has
// that category and kind.
const Budgets::Line* lineOf(const Budgets::MonthFigures& f, const QString& category, Kind kind = Kind::Expense)
{
    for (const Budgets::Line& line : f.lines) {
        if (line.category == category && line.kind == kind)
            return &line;
    }
    return nullptr;
}

// "餐饮:50;交通:30.5" as (category, fen) pairs; a category "*" is none.
std::vector<std::pair<QString, qint64>> amounts(const QString& text)
{
    std::vector<std::pair<QString, qint64>> out;
    // "餐饮:50;交通:30.5" gives (餐饮, 5000) and (交通, 3050); an empty text gives no pairs, and every
    // piece must hold an amount Money::parse accepts, since its result is dereferenced.
    for (const QString& piece : text.split(';', Qt::SkipEmptyParts)) {
        const QString category = piece.section(':', 0, 0);
        out.emplace_back(category == "*" ? QString() : category, *Money::parse(piece.section(':', 1)));
    }
    return out;
}

}  // namespace

class BudgetsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void figuresMatchTheRecords_data();
    void figuresMatchTheRecords();
    void figureHoldsUntilChanged_data();
    void figureHoldsUntilChanged();
    void monthOfItsOwn();
    void copyLastMonth();
    void movedRecordsMoveTheFigures_data();
    void movedRecordsMoveTheFigures();
    void crossings_data();
    void crossings();
    void statusText_data();
    void statusText();
    void booksNeverSeeEachOther();
    void upgradeAddsTheTableAndTouchesNothingElse();
    void logContents_data();
    void logContents();

private:
    // Account database of the current TestEnv; because init replaces the env, this refers to a new
    // database in every test.
    Database& db() { return env_->ctx->accountDb; }
    // With kept, the search index keeps the sums by day and category the figures read; without, the records are
    // summed.
    void keepSums(bool kept);
    // Amounts are in yuan as doubles, income and expense separately.
    void record(qint64 book, const QString& time, const QString& category, double income, double expense);

    // Replaced in init before each test, which destroys the previous environment and its files.
    std::unique_ptr<TestEnv> env_;
};

void BudgetsTest::init()
{
    env_ = std::make_unique<TestEnv>();
}

void BudgetsTest::keepSums(bool kept)
{
    // Detaching first lets the index file be removed or rebuilt while figures are read afresh; a
    // QVERIFY failing here returns only from this helper, but the test is still marked failed.
    const QString index = KeywordIndex::pathFor(db().path());
    KeywordIndex::detach(db());
    if (!kept) {
        QFile::remove(index);
        QVERIFY(!KeywordIndex::keepsDaySums(db(), Book));
        return;
    }
    QString error;
    // Builds only when no index file exists yet, so a second call with kept reuses the one already
    // built.
    if (!QFile::exists(index))
        QVERIFY2(KeywordIndex::build(db().path(), &error), qPrintable(error));
    QVERIFY(KeywordIndex::keepsDaySums(db(), Book));
}

void BudgetsTest::record(qint64 book, const QString& time, const QString& category, double income, double expense)
{
    insertLedgerRow(db(), book, {time, category, income, expense});
}

void BudgetsTest::figuresMatchTheRecords_data()
{
    QTest::addColumn<QDate>("chosen");
    QTest::addColumn<bool>("kept");
    // Every month is run once with kept sums and once with plain records, so both ways of reading
    // must give the same figures.
    for (const bool kept : {true, false}) {
        const char* how = kept ? " kept sums" : " records";
        QTest::addRow("this month%s", how) << month(2026, 12) << kept;
        QTest::addRow("last month%s", how) << month(2026, 11) << kept;
        // February 2026 averages January 2026, December 2025 and November 2025, so the three
        // months before cross the year boundary.
        QTest::addRow("average over the new year%s", how) << month(2026, 2) << kept;
        // Records end on 2026-12-24, so March 2027 itself has none, but December 2026 still feeds
        // its three-month average.
        QTest::addRow("month without records%s", how) << month(2027, 3) << kept;
    }
}

// Every figure of a month, its month before and its average equal the records' own sums, for budgeted categories,
// the whole book and the spending without a budget; another book's records count nowhere.
void BudgetsTest::figuresMatchTheRecords()
{
    QFETCH(QDate, chosen);
    QFETCH(bool, kept);
    // Categories cycle with i % 6; the empty one is records without category, 工资 is income, and 房租
    // and 娱乐 get no budget, so they show as unbudgeted.
    const QStringList categories{"餐饮", "交通", "工资", "房租", "", "娱乐"};
    db().transaction([&] {
        // Amounts with awkward fractions, times at the edges of days and months.
        for (int i = 0; i < 900; ++i) {
            // i % 450 gives each day from 2025-10-01 to 2026-12-24 two rows; i % 3 puts one in
            // three at midnight and the rest at the day's last second.
            const QDate day = QDate(2025, 10, 1).addDays(i % 450);
            const QString time = day.toString("yyyy-MM-dd ") + (i % 3 ? "23:59:59" : "00:00:00");
            const QString category = categories.at(i % categories.size());
            // For example, i = 1 gives 0.37 + 0.01 = 0.38, and i = 300 gives 1100 % 10000 / 100 +
            // 0.01 = 11.01.
            const double amount = (i * 37 % 10000) / 100.0 + 0.01;
            record(Book, time, category, category == "工资" ? amount * 3 : 0, category == "工资" ? 0 : amount);
            // Each Book row is mirrored in OtherBook with 999.99 spent and 1 earned, so any leak
            // between books would shift the sums by a visible amount.
            record(OtherBook, time, category, 1, 999.99);
        }
        return true;
    });
    // Set from January 2025, before any record, so all four budgets are in force for every chosen
    // month.
    QVERIFY(Budgets::setMonthly(db(), Book, "餐饮", Kind::Expense, month(2025, 1), 150000));
    QVERIFY(Budgets::setMonthly(db(), Book, "交通", Kind::Expense, month(2025, 1), 20000));
    QVERIFY(Budgets::setMonthly(db(), Book, "工资", Kind::Income, month(2025, 1), 800000));
    QVERIFY(Budgets::setMonthly(db(), Book, Budgets::WholeBook, Kind::Expense, month(2025, 1), 500000));
    keepSums(kept);

    const Budgets::MonthFigures f = Budgets::figures(db(), Book, chosen, env_->clock);
    QVERIFY2(f.ok, qPrintable(f.error));
    // Three category budgets plus the whole-book budget.
    QCOMPARE(f.lines.size(), size_t(4));
    for (const Budgets::Line& line : f.lines) {
        const char* column = line.kind == Kind::Income ? "q1" : "q2";
        QCOMPARE(line.actualFen, plainSum(db(), Book, column, line.category, chosen));
        QCOMPARE(line.lastMonthFen, plainSum(db(), Book, column, line.category, chosen.addMonths(-1)));
        qint64 three = 0;
        for (int back = 1; back <= 3; ++back)
            three += plainSum(db(), Book, column, line.category, chosen.addMonths(-back));
        // Average is the three earlier months summed in fen, divided by 3 and rounded; for
        // example, 100 + 100 + 101 = 301, and 301 / 3 rounds to 100.
        QCOMPARE(line.averageFen, std::llround(three / 3.0));
        // Remaining may go negative; budgetFen is dereferenced because every line in this test has
        // a budget.
        QCOMPARE(line.remainingFen, *line.budgetFen - line.actualFen);
        // Only the month today is in has days left to spread the rest over: 13 to 31 December is 19 days.
        if (chosen == month(2026, 12) && line.kind == Kind::Expense)
            QCOMPARE(line.dailyAvailableFen, std::optional<qint64>(std::max<qint64>(line.remainingFen, 0) / 19));
        else
            QVERIFY(!line.dailyAvailableFen);
    }
    QStringList unbudgeted;
    for (const Budgets::Unbudgeted& u : f.unbudgeted) {
        unbudgeted << u.category;
        // Unbudgeted entries are compared with spending only, from q2.
        QCOMPARE(u.spentFen, plainSum(db(), Book, "q2", u.category, chosen));
        QCOMPARE(u.lastMonthFen, plainSum(db(), Book, "q2", u.category, chosen.addMonths(-1)));
    }
    QCOMPARE(unbudgeted, chosen.year() == 2027 ? QStringList() : QStringList({"娱乐", "房租"}));
}

void BudgetsTest::figureHoldsUntilChanged_data()
{
    QTest::addColumn<QDate>("asked");
    QTest::addColumn<QString>("expected");
    // Budgets are set at 2026-03 (150000), changed at 2026-08 (180000), removed at 2026-10 and set
    // again at 2027-05 (90000).
    QTest::newRow("before the first") << month(2026, 2) << "none";
    QTest::newRow("the first month") << month(2026, 3) << "150000";
    QTest::newRow("months on") << month(2026, 7) << "150000";
    QTest::newRow("the change") << month(2026, 8) << "180000";
    QTest::newRow("after the change") << month(2026, 9) << "180000";
    QTest::newRow("taken away") << month(2026, 10) << "none";
    QTest::newRow("set again, next year") << month(2027, 5) << "90000";
    QTest::newRow("years later") << month(2031, 1) << "90000";
}

void BudgetsTest::figureHoldsUntilChanged()
{
    QFETCH(QDate, asked);
    QFETCH(QString, expected);
    // Set out of order: a later month set first keeps its own from then on.
    QVERIFY(Budgets::setMonthly(db(), Book, "餐饮", Kind::Expense, month(2026, 8), 180000));
    QVERIFY(Budgets::setMonthly(db(), Book, "餐饮", Kind::Expense, month(2026, 3), 150000));
    // std::nullopt removes the figure from this month on, which gives the "taken away" row.
    QVERIFY(Budgets::setMonthly(db(), Book, "餐饮", Kind::Expense, month(2026, 10), std::nullopt));
    QVERIFY(Budgets::setMonthly(db(), Book, "餐饮", Kind::Expense, month(2027, 5), 95000));
    // A mid-month day means the same month as the line above, and this later call replaces 95000,
    // so 90000 is expected.
    QVERIFY(Budgets::setMonthly(db(), Book, "餐饮", Kind::Expense, QDate(2027, 5, 20), 90000));
    // The same category as an income target is another budget.
    QVERIFY(Budgets::setMonthly(db(), Book, "餐饮", Kind::Income, month(2020, 1), 1));
    QCOMPARE(figureText(db(), Book, asked, "餐饮"), expected);
    QCOMPARE(figureText(db(), Book, asked, "餐饮", Kind::Income), QString("1"));
}

void BudgetsTest::monthOfItsOwn()
{
    QVERIFY(Budgets::setMonthly(db(), Book, "餐饮", Kind::Expense, month(2026, 1), 150000));
    // adjustMonth holds for May alone; June is expected back at 150000.
    QVERIFY(Budgets::adjustMonth(db(), Book, "餐饮", Kind::Expense, month(2026, 5), 300000));
    // An adjustment of std::nullopt leaves July alone without a budget, while August returns to
    // the monthly figure.
    QVERIFY(Budgets::adjustMonth(db(), Book, "餐饮", Kind::Expense, month(2026, 7), std::nullopt));
    QCOMPARE(figureText(db(), Book, month(2026, 4), "餐饮"), QString("150000"));
    QCOMPARE(figureText(db(), Book, month(2026, 5), "餐饮"), QString("300000 own"));
    QCOMPARE(figureText(db(), Book, month(2026, 6), "餐饮"), QString("150000"));
    QCOMPARE(figureText(db(), Book, month(2026, 7), "餐饮"), QString("none"));
    QCOMPARE(figureText(db(), Book, month(2026, 8), "餐饮"), QString("150000"));

    // A month of its own on a month before any budget holds that month alone.
    QVERIFY(Budgets::adjustMonth(db(), Book, "交通", Kind::Expense, month(2026, 3), 5000));
    QCOMPARE(figureText(db(), Book, month(2026, 3), "交通"), QString("5000 own"));
    QCOMPARE(figureText(db(), Book, month(2026, 4), "交通"), QString("none"));

    // Dropping May's adjustment brings back the monthly figure for that month.
    QVERIFY(Budgets::dropAdjustment(db(), Book, "餐饮", Kind::Expense, month(2026, 5)));
    QCOMPARE(figureText(db(), Book, month(2026, 5), "餐饮"), QString("150000"));
    // Setting the figure from a month replaces that month's own.
    QVERIFY(Budgets::setMonthly(db(), Book, "餐饮", Kind::Expense, month(2026, 7), 120000));
    QCOMPARE(figureText(db(), Book, month(2026, 7), "餐饮"), QString("120000"));

    // An invalid date, a negative figure and one above Money::MaxFen are each refused, and the
    // figure in force stays 120000.
    QVERIFY(!Budgets::adjustMonth(db(), Book, "餐饮", Kind::Expense, QDate(), 1));
    QVERIFY(!Budgets::setMonthly(db(), Book, "餐饮", Kind::Expense, month(2026, 9), -1));
    QVERIFY(!Budgets::setMonthly(db(), Book, "餐饮", Kind::Expense, month(2026, 9), Money::MaxFen + 1));
    QCOMPARE(figureText(db(), Book, month(2026, 9), "餐饮"), QString("120000"));
}

void BudgetsTest::copyLastMonth()
{
    // November holds 餐饮 200000 (its own), 工资 800000 and the whole book at 500000; December starts
    // with 餐饮 150000, 交通 30000, 工资 800000 and the whole book at 600000.
    QVERIFY(Budgets::setMonthly(db(), Book, "餐饮", Kind::Expense, month(2026, 1), 150000));
    QVERIFY(Budgets::adjustMonth(db(), Book, "餐饮", Kind::Expense, month(2026, 11), 200000));
    QVERIFY(Budgets::setMonthly(db(), Book, "交通", Kind::Expense, month(2026, 12), 30000));
    QVERIFY(Budgets::setMonthly(db(), Book, "工资", Kind::Income, month(2026, 10), 800000));
    QVERIFY(Budgets::setMonthly(db(), Book, Budgets::WholeBook, Kind::Expense, month(2026, 11), 500000));
    QVERIFY(Budgets::setMonthly(db(), Book, Budgets::WholeBook, Kind::Expense, month(2026, 12), 600000));

    const Budgets::CopyResult copied = Budgets::copyPreviousMonth(db(), Book, month(2026, 12));
    QVERIFY2(copied.ok, qPrintable(copied.error));
    // Three changes: 餐饮 from 150000 to 200000, 交通 removed because November had none, and the whole
    // book from 600000 to 500000; 工资 already matched.
    QCOMPARE(copied.changed, 3);
    const Budgets::InForce december = Budgets::inForce(db(), Book, QDate(2026, 12, 31));
    const Budgets::InForce november = Budgets::inForce(db(), Book, month(2026, 11));
    QCOMPARE(december.budgets.size(), november.budgets.size());
    for (const Budgets::Budget& b : november.budgets)
        QCOMPARE(figureText(december, b.category, b.kind).section(' ', 0, 0), QString::number(b.fen));
    QCOMPARE(figureText(december, "交通"), QString("none"));
    // The month after goes back to the figures that hold from month to month.
    QCOMPARE(figureText(db(), Book, month(2027, 1), "餐饮"), QString("150000"));
    QCOMPARE(figureText(db(), Book, month(2027, 1), "交通"), QString("30000"));
    QCOMPARE(figureText(db(), Book, month(2027, 1), Budgets::WholeBook), QString("600000"));

    const Budgets::CopyResult again = Budgets::copyPreviousMonth(db(), Book, month(2026, 12));
    QVERIFY(again.ok);
    // December now equals November, so a second copy finds nothing to change.
    QCOMPARE(again.changed, 0);
}

void BudgetsTest::movedRecordsMoveTheFigures_data()
{
    QTest::addColumn<bool>("kept");
    QTest::newRow("kept sums") << true;
    QTest::newRow("records") << false;
}

// Edits after the sums were kept: a record moved to another category, to another month, changed and deleted.
void BudgetsTest::movedRecordsMoveTheFigures()
{
    QFETCH(bool, kept);
    QVERIFY(Budgets::setMonthly(db(), Book, "餐饮", Kind::Expense, month(2026, 1), 100000));
    QVERIFY(Budgets::setMonthly(db(), Book, "交通", Kind::Expense, month(2026, 1), 100000));
    // 10 yuan is 1000 fen, and the row below adds 2550, giving 3550 for both 餐饮 and the whole
    // book.
    record(Book, "2026-12-05 12:00:00", "餐饮", 0, 10);
    const qint64 moved = insertLedgerRow(db(), Book, {"2026-12-06 12:00:00", "餐饮", 0, 25.5});
    keepSums(kept);

    // "餐饮 交通 book | 餐饮 last month", fen.
    auto seen = [&] {
        const Budgets::MonthFigures f = Budgets::figures(db(), Book, month(2026, 12), env_->clock);
        if (!f.ok)
            return f.error;
        return QStringList{QString::number(lineOf(f, "餐饮")->actualFen), QString::number(lineOf(f, "交通")->actualFen),
                           QString::number(lineOf(f, Budgets::WholeBook)->actualFen),
                           QString::number(lineOf(f, "餐饮")->lastMonthFen)}
            .join(' ');
    };
    QCOMPARE(seen(), QString("3550 0 3550 0"));
    // Moving the row to 交通 splits the category figures while the whole-book total stays 3550.
    QVERIFY(db().execute("UPDATE main_tuvo SET lb = '交通' WHERE id = ?", {moved}));
    QCOMPARE(seen(), QString("1000 2550 3550 0"));
    // The last second of November belongs to last month, so 2550 leaves December and shows as 餐饮's
    // lastMonthFen.
    QVERIFY(db().execute("UPDATE main_tuvo SET lb = '餐饮', addtime = '2026-11-30 23:59:59' WHERE id = ?", {moved}));
    QCOMPARE(seen(), QString("1000 0 1000 2550"));
    // The first second of December counts again, now as 0.07 yuan: 1000 + 7 = 1007.
    QVERIFY(db().execute("UPDATE main_tuvo SET q2 = 0.07, addtime = '2026-12-01 00:00:00' WHERE id = ?", {moved}));
    QCOMPARE(seen(), QString("1007 0 1007 0"));
    QVERIFY(db().execute("DELETE FROM main_tuvo WHERE id = ?", {moved}));
    QCOMPARE(seen(), QString("1000 0 1000 0"));
    // The edits must leave the index in the state keepSums put it in.
    QCOMPARE(KeywordIndex::keepsDaySums(db(), Book), kept);
}

void BudgetsTest::crossings_data()
{
    // Each column holds category:yuan pairs in the format that amounts parses; "*" stands for a
    // record without a category.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QStringList>("expected");
    // Budgets: 餐饮 100, 交通 none, the whole book 500.
    QTest::newRow("stays below") << "餐饮:50"
                                 << "餐饮:30" << QStringList();
    // Reaching the budget exactly is not over it; only a total above the budget produces a
    // message.
    QTest::newRow("reaches the budget exactly") << "餐饮:50"
                                                << "餐饮:50" << QStringList();
    // 50 + 73.45 = 123.45 against a budget of 100, so the message reports 23.45 over.
    QTest::newRow("crosses") << "餐饮:50"
                             << "餐饮:73.45" << QStringList{"餐饮本月已超出预算 23.45 元"};
    QTest::newRow("from exactly at it") << "餐饮:100"
                                        << "餐饮:0.01" << QStringList{"餐饮本月已超出预算 0.01 元"};
    // Already over before the save, so going further over says nothing again.
    QTest::newRow("already over") << "餐饮:120"
                                  << "餐饮:10" << QStringList();
    // 餐饮 50 + 60 = 110 is 10 over, and the book's 450 + 60 = 510 is 10 over 500.
    QTest::newRow("category and book") << "餐饮:50;交通:400"
                                       << "餐饮:60"
                                       << QStringList{"餐饮本月已超出预算 10 元", "本月总支出已超出预算 10 元"};
    QTest::newRow("category without budget takes the book over")
        << "餐饮:50;交通:400"
        << "交通:100.5" << QStringList{"本月总支出已超出预算 50.5 元"};
    // 499 + 2 + 1 = 502 puts the book 2 over, while 餐饮 at 1 stays far below 100.
    QTest::newRow("records without category count for the book")
        << "*:499"
        << "*:2;餐饮:1" << QStringList{"本月总支出已超出预算 2 元"};
    QTest::newRow("a refund below again says nothing") << "餐饮:150"
                                                       << "餐饮:-60" << QStringList();
    // The 500 yuan of 餐饮 on the last second of November must not count toward December, so 99
    // stays below 100.
    QTest::newRow("the month before counts not") << ""
                                                 << "餐饮:99" << QStringList();
}

void BudgetsTest::crossings()
{
    QFETCH(QString, before);
    QFETCH(QString, saved);
    QFETCH(QStringList, expected);
    // 10000 fen is 100 yuan for 餐饮; 50000 fen is 500 yuan for the whole book.
    QVERIFY(Budgets::setMonthly(db(), Book, "餐饮", Kind::Expense, month(2026, 1), 10000));
    QVERIFY(Budgets::setMonthly(db(), Book, Budgets::WholeBook, Kind::Expense, month(2026, 1), 50000));
    record(Book, "2026-11-30 23:59:59", "餐饮", 0, 500);
    // 5000 yuan in the other book in December would cross every budget if it leaked in.
    record(OtherBook, "2026-12-10 10:00:00", "餐饮", 0, 5000);
    for (const auto& [category, fen] : amounts(before))
        record(Book, "2026-12-01 00:00:00", category, 0, Money::fromFen(fen));
    keepSums(true);
    // The save is stored, then asked about.
    Budgets::Added added;
    // A save's records of another month touch no budget of this one.
    std::vector<Budgets::Change> changes{{"2026-11-20 10:00:00", "餐饮", 99999}};
    for (const auto& [category, fen] : amounts(saved)) {
        // Saved rows go into the database before the question is asked; added carries what the
        // save contributed, and the expected messages require the total before the save to be at
        // or below the budget.
        record(Book, "2026-12-13 10:30:00", category, 0, Money::fromFen(fen));
        // Records without a category add only to the whole-book amount.
        if (!category.isEmpty())
            added.byCategoryFen[category] += fen;
        added.wholeBookFen += fen;
        changes.push_back({"2026-12-13 10:30:00", category, fen});
    }
    const Budgets::Crossings c = Budgets::crossings(db(), Book, month(2026, 12), added);
    QVERIFY2(c.ok, qPrintable(c.error));
    QCOMPARE(c.messages, expected);
    // noticesAfterSave gets the raw changes, including the November one, and must give the same
    // messages as crossings.
    QCOMPARE(Budgets::noticesAfterSave(db(), Book, QDate(2026, 12, 13), changes), expected);
}

void BudgetsTest::statusText_data()
{
    QTest::addColumn<bool>("wholeBook");
    QTest::addColumn<QString>("spent");
    QTest::addColumn<QString>("expected");
    // 300 - (30 + 20.5 + 5) = 244.5; the whole-book budget counts records without a category as
    // well.
    QTest::newRow("whole book") << true << "餐饮:30;交通:20.5;*:5"
                                << "本月预算剩余 244.5 元";
    QTest::newRow("whole book over") << true << "交通:301"
                                     << "本月预算已超出 1 元";
    // Without a budget of the book's, the category budgets together: 餐饮 100 and 交通 200.
    QTest::newRow("categories together") << false << "餐饮:30;交通:20.5;*:5"
                                         << "本月预算剩余 249.5 元";
    QTest::newRow("nothing spent") << false << ""
                                   << "本月预算剩余 300 元";
}

void BudgetsTest::statusText()
{
    QFETCH(bool, wholeBook);
    QFETCH(QString, spent);
    QFETCH(QString, expected);
    QVERIFY(Budgets::setMonthly(db(), Book, "餐饮", Kind::Expense, month(2026, 1), 10000));
    QVERIFY(Budgets::setMonthly(db(), Book, "交通", Kind::Expense, month(2026, 1), 20000));
    QVERIFY(Budgets::setMonthly(db(), Book, "工资", Kind::Income, month(2026, 1), 900000));
    if (wholeBook)
        QVERIFY(Budgets::setMonthly(db(), Book, Budgets::WholeBook, Kind::Expense, month(2026, 12), 30000));
    for (const auto& [category, fen] : amounts(spent))
        record(Book, "2026-12-02 08:00:00", category, 0, Money::fromFen(fen));
    // statusText takes its month from env_->clock, which these rows expect to be December 2026.
    QCOMPARE(Budgets::statusText(db(), Book, env_->clock), expected);
    // OtherBook has no budgets, so its status text is empty.
    QCOMPARE(Budgets::statusText(db(), OtherBook, env_->clock), QString());
}

void BudgetsTest::booksNeverSeeEachOther()
{
    QVERIFY(Budgets::setMonthly(db(), Book, "餐饮", Kind::Expense, month(2026, 1), 10000));
    QVERIFY(Budgets::adjustMonth(db(), Book, "交通", Kind::Expense, month(2026, 11), 10000));
    QVERIFY(Budgets::setMonthly(db(), OtherBook, "娱乐", Kind::Expense, month(2026, 1), 7700));
    record(Book, "2026-12-01 10:00:00", "餐饮", 0, 300);
    record(OtherBook, "2026-12-01 10:00:00", "娱乐", 0, 20);
    keepSums(true);

    // OtherBook's November and December both hold only 娱乐 7700, and Book's November adjustment
    // must not be copied in.
    QCOMPARE(Budgets::copyPreviousMonth(db(), OtherBook, month(2026, 12)).changed, 0);
    // Removing a budget OtherBook never had must leave Book's 餐饮 untouched.
    QVERIFY(Budgets::setMonthly(db(), OtherBook, "餐饮", Kind::Expense, month(2026, 12), std::nullopt));
    const Budgets::MonthFigures mine = Budgets::figures(db(), Book, month(2026, 12), env_->clock);
    const Budgets::MonthFigures theirs = Budgets::figures(db(), OtherBook, month(2026, 12), env_->clock);
    QVERIFY(mine.ok && theirs.ok);
    // 餐饮 plus the whole-book line; Book's November 交通 adjustment does not reach December, and a
    // whole-book line appears here without a whole-book budget.
    QCOMPARE(mine.lines.size(), size_t(2));
    QCOMPARE(lineOf(mine, "餐饮")->budgetFen, std::optional<qint64>(10000));
    QCOMPARE(lineOf(mine, Budgets::WholeBook)->actualFen, qint64(30000));
    QCOMPARE(theirs.lines.size(), size_t(2));
    QCOMPARE(lineOf(theirs, "娱乐")->actualFen, qint64(2000));
    QCOMPARE(lineOf(theirs, Budgets::WholeBook)->actualFen, qint64(2000));
    // OtherBook's only December spending is in its budgeted category.
    QVERIFY(theirs.unbudgeted.empty());

    Budgets::Added added;
    added.byCategoryFen[QStringLiteral("娱乐")] = 2000;
    added.wholeBookFen = 2000;
    // Book has no 娱乐 or whole-book budget, so OtherBook-sized spending produces no message for it.
    QCOMPARE(Budgets::crossings(db(), Book, month(2026, 12), added).messages, QStringList());
}

// A book of the release before budgets gains the table at start-up; every other table, index and row stays as it
// was, and a budget stored since survives the next start.
void BudgetsTest::upgradeAddsTheTableAndTouchesNothingElse()
{
    env_->addBook("甲");
    record(Book, "2026-12-01 10:00:00", "餐饮", 0, 12.5);
    // A row outside the ledger, so the dump also checks tables the budget upgrade has no reason to
    // touch.
    db().execute("INSERT INTO jk_main (userid, name, lc, qqqq1, qqqq2) VALUES (1, '张三', '借出', 5, 5)");
    // Shut down so the file is closed before it is opened directly through sqlite3.
    env_->ctx->shutDown();
    const QString path = env_->root() + "/data/zb.tuvo";
    // Lists every schema entry and every row as text, ordered by name and rowid, so two dumps
    // compare line by line.
    auto dump = [&] {
        QStringList out;
        sqlite3* raw = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
        QStringList tables;
        auto each = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& onRow) {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(raw, sql, -1, &stmt, nullptr);
            while (sqlite3_step(stmt) == SQLITE_ROW)
                onRow(stmt);
            sqlite3_finalize(stmt);
        };
        // Filtering on tbl_name also leaves out the budgets table's indexes, so only the new table
        // is ignored.
        each("SELECT type, name, sql FROM sqlite_master WHERE tbl_name <> 'budgets' ORDER BY name",
             [&](sqlite3_stmt* st) {
                 const QString type = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                 const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
                 out << name + ": " + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
                 if (type == "table")
                     tables << name;
             });
        for (const QString& table : tables) {
            const QByteArray sql = "SELECT * FROM \"" + table.toUtf8() + "\" ORDER BY rowid";
            each(sql.constData(), [&](sqlite3_stmt* st) {
                QStringList cells;
                for (int c = 0; c < sqlite3_column_count(st); ++c)
                    cells << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
                out << table + " | " + cells.join('|');
            });
        }
        sqlite3_close(raw);
        return out;
    };
    // The release before: the same file without the table.
    sqlite3* raw = nullptr;
    QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Dropping the table recreates the file layout from before budgets existed.
    QCOMPARE(sqlite3_exec(raw, "DROP TABLE budgets", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    const QStringList before = dump();
    // Guards against an empty dump, which would make the later comparison pass trivially.
    QVERIFY(before.size() > 10);

    QCOMPARE(env_->ctx->startUp(), AppContext::StartResult::Ok);
    QVERIFY(Budgets::setMonthly(db(), Book, "餐饮", Kind::Expense, month(2026, 12), 150000));
    env_->ctx->shutDown();
    // Start-up and a stored budget must change nothing but the budgets table.
    QCOMPARE(dump(), before);
    QCOMPARE(env_->ctx->startUp(), AppContext::StartResult::Ok);
    QCOMPARE(figureText(db(), Book, month(2026, 12), "餐饮"), QString("150000"));
    QStringList columns;
    db().query("SELECT name || ' ' || type AS c FROM pragma_table_info('budgets')", {}, [&](const Row& row) {
        columns << row.text("c");
        return true;
    });
    QCOMPARE(columns, QStringList({"id INTEGER", "userid INTEGER", "lb TEXT", "kind INTEGER", "month TEXT",
                                   "once INTEGER", "fen INTEGER"}));
}

void BudgetsTest::logContents_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected");
    const QDate dec = month(2026, 12);
    QTest::newRow("monthly") << Budgets::monthlyLogContent("餐饮", Kind::Expense, dec, 150000)
                             << "餐饮 2026-12 起每月 1500元";
    QTest::newRow("whole book taken away")
        << Budgets::monthlyLogContent(Budgets::WholeBook, Kind::Expense, dec, std::nullopt)
        << "总预算 2026-12 起不设预算";
    QTest::newRow("income target") << Budgets::monthlyLogContent("工资", Kind::Income, dec, 800050)
                                   << "工资 2026-12 起每月收入目标 8000.5元";
    QTest::newRow("month of its own") << Budgets::adjustLogContent("餐饮", Kind::Expense, dec, 180000)
                                      << "餐饮 2026-12 本月调整为 1800元";
    // Given the target month 2027-01, the text names the month before as its source, across the
    // year boundary.
    QTest::newRow("copy") << Budgets::copyLogContent(month(2027, 1), 3) << "2026-12 的预算复制到 2027-01，改动 3 项";
}

void BudgetsTest::logContents()
{
    QFETCH(QString, content);
    QFETCH(QString, expected);
    QCOMPARE(content, expected);
}

// Runs the slots without a GUI application; the moc include is needed because Q_OBJECT is declared
// in this .cpp file.
QTEST_GUILESS_MAIN(BudgetsTest)
#include "tst_budgets.moc"
