/*
 * Drives the budget window against a book with spending in December and November, and checks the
 * table, the summary line, the operation log and the exported CSV. Each test builds a Fixture,
 * opens the window on its context and waits until isLoading() turns false before it reads any
 * widget, because the window finishes loading only after the event loop has run. setBudget repeats
 * that wait after every button press, so the next check sees the reloaded table. Widgets are
 * reached by their object names through child<T>.
 */
#include "common/OptionLists.h"
#include "common/TextCodec.h"
#include "planning/Budgets.h"
#include "planning/ui/BudgetWindow.h"
#include "support/TestSupport.h"
#include "support/ui/UiSupport.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace {

struct Fixture {
    TestEnv env;
    qint64 book = 0;

    Fixture()
    {
        book = env.addBook(QStringLiteral("家庭"));
        env.login(book, QStringLiteral("家庭"));
        env.ctx->log.setEnabled(true);
        OptionLists::writeText(env.ctx->dataDir, OptionLists::List::Category,
                               QStringLiteral("餐饮\r\n交通\r\n工资\r\n"));
        // The two December expenses, 80 and 20, make the 100 in the first row of the table. The
        // November 60 lies outside the month shown and is counted in none of the December figures.
        insertLedgerRow(env.ctx->accountDb, book, {"2026-12-02 12:00:00", "餐饮", 0, 80});
        insertLedgerRow(env.ctx->accountDb, book, {"2026-12-05 09:00:00", "交通", 0, 20});
        insertLedgerRow(env.ctx->accountDb, book, {"2026-11-05 12:00:00", "餐饮", 0, 60});
    }
};

// The table's rows as "category|kind|budget|actual|remaining|progress".
QStringList rowsOf(const BudgetWindow& w)
{
    const auto* table = child<QTableView>(w, "预算表");
    QStringList out;
    for (int r = 0; r < table->model()->rowCount(); ++r) {
        QStringList cells;
        // Columns run from 0 up to and including Budgets::ProgressColumn, which are the six fields
        // named in the comment above. Any later columns are not compared.
        for (int c = 0; c <= Budgets::ProgressColumn; ++c)
            cells << table->model()->index(r, c).data().toString();
        out << cells.join(u'|');
    }
    return out;
}

void setBudget(BudgetWindow& w, const QString& category, const QString& amount, const char* button)
{
    auto* box = child<QComboBox>(w, "预算类别");
    // If a name is missing from the box, findText returns -1, and setCurrentIndex(-1) leaves no
    // category selected rather than stopping the test here.
    box->setCurrentIndex(box->findText(category));
    child<QLineEdit>(w, "预算金额")->setText(amount);
    child<QPushButton>(w, button)->click();
    // The wait makes every caller see the table as reloaded after the save.
    QTRY_VERIFY(!w.isLoading());
}

}  // namespace

class BudgetWindowTest : public QObject {
    Q_OBJECT
private slots:
    void setsAdjustsAndCopies();
    void badAmountIsRefused();
    void exportsTheTableShown();
};

// A user sets this month's budgets, adjusts one month alone and copies last month's into the next.
void BudgetWindowTest::setsAdjustsAndCopies()
{
    Fixture f;
    BudgetWindow w(*f.env.ctx);
    QTRY_VERIFY(!w.isLoading());
    QCOMPARE(child<QLabel>(w, "月份")->text(), QStringLiteral("2026年12月"));
    // Spending without budgets is listed, the whole book first.
    QCOMPARE(rowsOf(w), (QStringList{"总预算|未设预算|—|100|—|—", "交通|未设预算|—|20|—|—", "餐饮|未设预算|—|80|—|—"}));

    // Return in the amount sets it from the month shown.
    child<QComboBox>(w, "预算类别")->setCurrentIndex(0);
    child<QLineEdit>(w, "预算金额")->setText(QStringLiteral("500"));
    // Pressing Return in the amount field takes the same path as the monthly button: the log below
    // records a monthly budget for the total from 2026-12.
    QTest::keyClick(child<QLineEdit>(w, "预算金额"), Qt::Key_Return);
    QTRY_VERIFY(!w.isLoading());
    setBudget(w, "餐饮", "100", "设为每月预算");
    setBudget(w, "交通", "15", "本月调整");
    // Remaining and progress come from budget and spending. The total is 500 − 100 = 400 at
    // 100/500 = 20.0%. 交通 is 15 − 20 = −5 at 20/15 = 133.3%, the one overrun the summary line
    // counts. 餐饮 is 100 − 80 = 20 at 80.0%.
    QCOMPARE(rowsOf(w), (QStringList{"总预算|支出预算|500|100|400|20.0%", "交通|支出预算（本月调整）|15|20|-5|133.3%",
                                     "餐饮|支出预算|100|80|20|80.0%"}));
    QCOMPARE(child<QLabel>(w, "预算说明")->text(), QStringLiteral("2026年12月共 3 项预算，其中 1 项已超出。"));

    // The next month holds the monthly figures; the adjustment was December's alone.
    child<QPushButton>(w, "下月")->click();
    QTRY_VERIFY(!w.isLoading());
    // January has no spending, so actual is 0 and remaining equals the budget. The 15 for 交通 is
    // absent because it was set with 本月调整.
    QCOMPARE(rowsOf(w), (QStringList{"总预算|支出预算|500|0|500|0.0%", "餐饮|支出预算|100|0|100|0.0%"}));
    child<QPushButton>(w, "复制上月预算")->click();
    QTRY_VERIFY(!w.isLoading());
    // Copying carries December's adjustment of 15 into January as an adjustment of its own. Only
    // 交通 differed between the months, and the log entry below counts 1 change.
    QVERIFY(rowsOf(w).contains(QStringLiteral("交通|支出预算（本月调整）|15|0|15|0.0%")));

    QStringList items;
    // The LIKE pattern keeps the entries whose name ends in 预算, in the order they were written.
    f.env.ctx->logDb.query(QStringLiteral("SELECT name, nl FROM log_sorali WHERE name LIKE '%预算' ORDER BY id"), {},
                           [&](const Row& r) {
                               items << r.text(0) + u'：' + r.text(1);
                               return true;
                           });
    QCOMPARE(items, (QStringList{"修改预算：总预算 2026-12 起每月 500元", "修改预算：餐饮 2026-12 起每月 100元",
                                 "修改预算：交通 2026-12 本月调整为 15元",
                                 "复制上月预算：2026-12 的预算复制到 2027-01，改动 1 项"}));
}

void BudgetWindowTest::badAmountIsRefused()
{
    Fixture f;
    BudgetWindow w(*f.env.ctx);
    QTRY_VERIFY(!w.isLoading());
    // Empty, non-numeric, negative and three-decimal amounts each get the same single prompt. The
    // prompter is cleared every round, so each check sees only that round's text.
    for (const char* text : {"", "abc", "-5", "1.234"}) {
        f.env.prompter.clear();
        setBudget(w, "餐饮", QString::fromUtf8(text), "设为每月预算");
        QCOMPARE(f.env.prompter.texts(),
                 QStringList{QStringLiteral("请填写有效的预算金额（不小于0，最多两位小数）。")});
    }
    // None of the refused amounts reached the budgets table.
    QCOMPARE(f.env.count(f.env.ctx->accountDb, "SELECT COUNT(*) AS n FROM budgets"), 0);
}

void BudgetWindowTest::exportsTheTableShown()
{
    Fixture f;
    BudgetWindow w(*f.env.ctx);
    QTRY_VERIFY(!w.isLoading());
    setBudget(w, "餐饮", "100", "设为每月预算");
    const QString path = f.env.root() + QStringLiteral("/预算.csv");
    // The queued file name answers the save dialog, so exportTable writes to this path without
    // user input.
    f.env.prompter.fileNames.push_back(path);
    w.exportTable();
    QTRY_VERIFY(QFile::exists(path) && f.env.prompter.texts().contains(QStringLiteral("导出表格成功！")));
    // The file is written in GB18030, so it is decoded with TextCodec before the Chinese text is
    // compared.
    const QString text = TextCodec::fromGb18030(readFileBytes(path));
    QVERIFY2(text.contains(QStringLiteral("类别,类型,预算,已支出/收入,剩余,进度,日均可用,上月,近三月平均")),
             qPrintable(text));
    // Only the first six fields of the 餐饮 row are checked. The header shows that the row carries
    // more columns after progress.
    QVERIFY2(text.contains(QStringLiteral("餐饮,支出预算,100,80,20,80.0%")), qPrintable(text));
}

QTEST_MAIN(BudgetWindowTest)
#include "tst_budgetwindow.moc"
