/*
 * Drives the main window end to end over a TestEnv with two books, a Shell attached and the
 * current book seeded before each test. TestEnv's prompter, dialogs and desktop objects record
 * messages, password requests and opened URLs, and give the answers a test queues. open() builds
 * the window, attaches it to the shell, shows it and waits until it is no longer busy. Tests then
 * trigger actions by objectName, click search buttons, sort by header and check the model, the
 * status text, the log database and the stored rows. Loads run in the background, so results are
 * awaited with QTRY_ macros.
 */
#include "admin/ui/AdvancedSettingsDialog.h"
#include "app/ui/LedgerRows.h"
#include "app/ui/MainWindow.h"
#include "app/ui/Shell.h"
#include "common/TextCodec.h"
#include "common/WebAddresses.h"
#include "common/ui/FreePrintDialog.h"
#include "common/ui/ListEditorDialog.h"
#include "common/ui/StatusPanels.h"
#include "ledger/LedgerQueries.h"
#include "ledger/ui/AddRecordsDialog.h"
#include "ledger/ui/EditRecordDialog.h"
#include "planning/Budgets.h"
#include "planning/Recurring.h"
#include "support/TestSupport.h"
#include "support/WorkbookReaders.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QToolBar>

namespace {

// Adds one row to book, with q1 as income, q2 as expense, 现金 as account and 我 as handler. The
// export lines show this order: account, handler, then note.
void insert(Database& db, qint64 book, const QString& time, const QString& lb, double q1, double q2,
            const QString& note = {})
{
    insertLedgerRow(db, book, {time, lb, q1, q2, QStringLiteral("现金"), note, QStringLiteral("我")});
}

}  // namespace

// Lets LedgerFilter be a column of QTest data rows.
Q_DECLARE_METATYPE(LedgerFilter)

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void openingShowsCaptionLogsAndLoadsToday();
    void loadChoiceNothingLeavesListEmpty();
    void periodsSearchAndSorting();
    void selectionStatistics();
    void totalsLineIsWhollyVisible();
    void budgetLeftIsInTheStatusBar();
    void dueRecurringEntriesAtLogin();
    void tooLongKeywordIsRefused_data();
    void tooLongKeywordIsRefused();
    void deleting();
    void guardedOperationsAskFirst();
    void toolbarAndMenus();
    void exportingWritesWhatTheListShows();
    void longCountFollowsTheFirstRows();
    void lazyListShowsWhatTheFullLoadGives_data();
    void lazyListShowsWhatTheFullLoadGives();
    void actionsTakeTheChosenRowsAfterTheBookChanged();

private:
    MainWindow* open();
    void select(MainWindow* w, const QList<int>& rows);
    QAction* action(MainWindow* w, const QString& name);

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<Shell> shell;
    qint64 book = 0;
    qint64 other = 0;
    std::unique_ptr<MainWindow> window;
};

// Runs before each test function and each data row, so every test starts from a fresh database.
// Logging is switched on so log rows can be counted. The current book gets three rows today, one
// yesterday and one last month, and the other book gets one row today. Today's totals are income
// 3000 and expense 12.5 + 30.1 = 42.6.
void MainWindowTest::init()
{
    env = std::make_unique<TestEnv>();
    env->ctx->log.setEnabled(true);
    book = env->addBook("家庭");
    other = env->addBook("小店");
    Database& db = env->ctx->accountDb;
    insert(db, book, "2026-12-13 08:00:00", "早餐", 0, 12.5);
    insert(db, book, "2026-12-13 12:00:00", "工资", 3000, 0);
    // A note with a single and a double quote, for literal keyword matching and for export
    // quoting.
    insert(db, book, "2026-12-13 18:00:00", "晚餐", 0, 30.1, "和'朋友\"");
    insert(db, book, "2026-12-12 18:00:00", "昨天", 0, 1);
    insert(db, book, "2026-11-30 18:00:00", "上月", 0, 2);
    insert(db, other, "2026-12-13 09:00:00", "别人的", 0, 99);
    env->ctx->setCurrentBook(book, "家庭");
    shell = std::make_unique<Shell>(*env->ctx);
}

void MainWindowTest::cleanup()
{
    // The window and the shell were built over env->ctx, so they go before env.
    window.reset();
    shell.reset();
    env.reset();
}

MainWindow* MainWindowTest::open()
{
    // Assigning window destroys any window an earlier call made.
    window = std::make_unique<MainWindow>(*env->ctx);
    shell->attach(window.get());
    window->show();
    // On a 5 s timeout this only warns, and the test goes on.
    if (!QTest::qWaitFor([&] { return !window->isBusy(); }, 5000))
        qWarning("main window still busy");
    return window.get();
}

// Selects whole rows by list position, not by id, through a column 1 index with the Rows flag,
// after clearing any selection.
void MainWindowTest::select(MainWindow* w, const QList<int>& rows)
{
    QTableView* view = w->ledgerView();
    view->clearSelection();
    for (int r : rows)
        view->selectionModel()->select(view->model()->index(r, 1),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Finds an action by objectName. When none exists it warns and returns null.
QAction* MainWindowTest::action(MainWindow* w, const QString& name)
{
    QAction* a = w->findChild<QAction*>(name);
    if (!a)
        qWarning("no action %s", qPrintable(name));
    return a;
}

// Without a budget the panel is away; with one it says what this month has left, whole beside the totals.
void MainWindowTest::budgetLeftIsInTheStatusBar()
{
    MainWindow* w = open();
    auto* panel = w->findChild<StatusPanel*>(QStringLiteral("状态栏预算"));
    QVERIFY(panel);
    QVERIFY(!panel->isVisible());
    // The budget is in fen: 10000 fen is 100 元, and this month's expenses 12.5 + 30.1 + 1 = 43.6
    // leave 56.4. Last month's row does not count.
    QVERIFY(Budgets::setMonthly(env->ctx->accountDb, book, Budgets::WholeBook, Budgets::Kind::Expense,
                                QDate(2026, 12, 1), 10000));
    // The panel is only refreshed by a load, so the ledger is reloaded after setting the budget.
    w->reloadLedger();
    QTRY_COMPARE(panel->fullText(), QStringLiteral("本月预算剩余 56.4 元"));
    QVERIFY(panel->isVisible());
    // The text equals the full text, so the panel did not cut it short.
    QCOMPARE(panel->text(), panel->fullText());
}

// At login a rule that stores at once does, and the others are offered with their count in one question.
void MainWindowTest::dueRecurringEntriesAtLogin()
{
    // Each rule books an expense of 10000 monthly at 08:00 from its start date. A confirming rule
    // waits for the user; the others store at once.
    const auto rule = [&](const QString& category, int day, bool confirm) {
        Recurring::Rule r;
        r.entry = {category, Recurring::Kind::Expense, 10000, "现金", "我", ""};
        r.schedule.startDate = QDate(2026, 10, 1);
        r.schedule.time = QTime(8, 0);
        r.schedule.frequency = Recurring::Frequency::Monthly;
        r.schedule.day = day;
        r.confirm = confirm;
        QVERIFY(Recurring::add(env->ctx->accountDb, book, r, env->clock).ok);
    };
    rule("房租", 1, true);
    // Between its start date and today, each rule has three due dates.
    rule("话费", 5, false);
    MainWindow* w = open();
    QTRY_VERIFY(env->prompter.texts().contains(
        QStringLiteral("有 3 笔周期记账到期（房租 3 笔），现在查看并确认吗？\n选“否”将在下次登录时再提醒。")));
    // The rule that needs no confirmation has stored all three of its entries.
    QTRY_COMPARE(env->count(env->ctx->accountDb, "SELECT COUNT(*) AS n FROM main_tuvo WHERE lb = '话费'"), 3);
    auto* panel = w->findChild<StatusPanel*>(QStringLiteral("状态栏预算"));
    QTRY_COMPARE(panel->fullText(), QStringLiteral("已自动记下 3 笔周期记账"));
    // Answered no: the rent waits for the next login.
    QCOMPARE(Recurring::due(env->ctx->accountDb, book, env->clock).total, 3);
}

void MainWindowTest::openingShowsCaptionLogsAndLoadsToday()
{
    MainWindow* w = open();
    QCOMPARE(w->windowTitle(), QString("松果记账本    [ 家庭 ]的账本"));
    // One login row with an empty nl, under this book's userid.
    QCOMPARE(env->count(env->ctx->logDb,
                        "SELECT COUNT(*) FROM log_sorali WHERE name = '登录账本' AND nl = '' AND userid = ?", {book}),
             1);
    ListModel* m = w->ledgerModel();
    // Only today's three rows of this book; the other book's row for today is absent.
    QCOMPARE(m->rowCount(), 3);
    // Newest first, numbered from 1, another book's row absent.
    QCOMPARE(m->index(0, 1).data().toString(), QString("1"));
    QCOMPARE(m->index(0, 3).data().toString(), QString("晚餐"));
    QCOMPARE(m->index(2, 3).data().toString(), QString("早餐"));
    // Income 3000, expense 12.5 + 30.1 = 42.6, and 3000 − 42.6 = 2957.4 as the balance.
    QVERIFY(w->statusText().contains("当前记录总收入：3000 元，总支出：42.6 元，结余：2957.4 元"));
    QVERIFY(w->statusText().contains("今天的账目"));
    QVERIFY(w->ledgerView()->isColumnHidden(0));
    // The date boxes span from the first of this month at midnight to today at 23:59:59.
    QCOMPARE(w->findChild<QWidget*>("日期框1")->property("dateTime").toDateTime(),
             QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
    QCOMPARE(w->findChild<QWidget*>("日期框2")->property("dateTime").toDateTime(),
             QDateTime(QDate(2026, 12, 13), QTime(23, 59, 59)));
    // The list takes the room a bigger window gives.
    const int before = w->ledgerView()->height();
    w->resize(1200, 900);
    // QTRY because the layout resizes the view through events.
    QTRY_VERIFY(w->ledgerView()->height() > before);
}

void MainWindowTest::loadChoiceNothingLeavesListEmpty()
{
    AccountSettings s;
    // With Nothing chosen, opening loads no rows and sets no filter. 所有记录 then brings all five
    // rows of this book.
    s.loadOnLogin = LoadChoice::Nothing;
    QVERIFY(AccountSettings::write(env->ctx->accountDb, book, s));
    MainWindow* w = open();
    QCOMPARE(w->ledgerModel()->rowCount(), 0);
    QVERIFY(!w->currentFilter());
    action(w, "所有记录")->trigger();
    QTRY_COMPARE(w->ledgerModel()->rowCount(), 5);
}

void MainWindowTest::periodsSearchAndSorting()
{
    MainWindow* w = open();
    ListModel* m = w->ledgerModel();
    action(w, "昨天")->trigger();
    QTRY_COMPARE(m->rowCount(), 1);
    action(w, "上月")->trigger();
    QTRY_VERIFY(w->statusText().contains("上月的账目"));
    QCOMPARE(m->rowCount(), 1);
    QCOMPARE(m->index(0, 3).data().toString(), QString("上月"));

    // Keyword search through the search bar; a quote is matched literally.
    auto* keyword = w->findChild<QLineEdit*>("编辑框1");
    auto* field = w->findChild<QComboBox*>("组合框1");
    field->setCurrentIndex(3);  // 备注
    keyword->setText("'朋友\"");
    QTest::keyClick(keyword, Qt::Key_Return);
    QTRY_VERIFY(w->statusText().contains("根据备注：'朋友\" 的筛选"));
    QCOMPARE(m->rowCount(), 1);
    QCOMPARE(m->index(0, 3).data().toString(), QString("晚餐"));

    // Date range with 或者 never reaches another book.
    keyword->setText("不存在");
    // Index 1 of 组合框3 joins date and keyword with 或者. The keyword matches nothing, so this month's
    // four rows come from the date range alone, and the other book's row, though in range, stays
    // out.
    w->findChild<QComboBox*>("组合框3")->setCurrentIndex(1);
    QTest::mouseClick(w->findChild<QPushButton*>("超级按钮2"), Qt::LeftButton);
    QTRY_COMPARE(m->rowCount(), 4);
    QVERIFY(w->statusText().contains("根据记账时间从 2026-12-01 00:00:00 到 2026-12-13 23:59:59"));

    // Header clicks sort by the column, with an arrow on the clicked header only.
    action(w, "所有记录")->trigger();
    QTRY_COMPARE(m->rowCount(), 5);
    // The first click sorts ascending, so the largest expense, 30.1, is last of five. The second
    // click turns it first.
    w->sortByHeader(5);  // 支出
    QTRY_COMPARE(m->headerData(5, Qt::Horizontal).toString(), QString("支出 ↑"));
    QCOMPARE(m->headerData(4, Qt::Horizontal).toString(), QString("收入"));
    QCOMPARE(m->index(4, 5).data().toString(), QString("30.1"));
    w->sortByHeader(5);
    QTRY_COMPARE(m->headerData(5, Qt::Horizontal).toString(), QString("支出 ↓"));
    QCOMPARE(m->index(0, 5).data().toString(), QString("30.1"));
    // Back to the default direction of 时间 by clicks: the arrow stays.
    w->sortByHeader(2);
    QTRY_COMPARE(m->headerData(2, Qt::Horizontal).toString(), QString("时间 ↑"));
    w->sortByHeader(2);
    QTRY_COMPARE(m->headerData(2, Qt::Horizontal).toString(), QString("时间 ↓"));
    // A new period starts with the default order and no arrow.
    action(w, "今天")->trigger();
    QTRY_COMPARE(m->headerData(2, Qt::Horizontal).toString(), QString("时间"));
}

void MainWindowTest::selectionStatistics()
{
    MainWindow* w = open();
    // A single row is refused. Rows 0 and 2 are dinner (30.1) and breakfast (12.5), which gives
    // expense 42.6 and income 0.
    select(w, {0});
    action(w, "统计已选")->trigger();
    QCOMPARE(env->prompter.lastText(), QString("最少要选择两行账目才能统计的"));
    select(w, {0, 2});
    action(w, "统计已选")->trigger();
    QTRY_COMPARE(env->prompter.lastText(), QString("选择的 2 行账目中，总收入：0元，总支出：42.6元，结余：-42.6元"));
}

// The label of the status bar that shows the totals line, wherever the window puts it.
QLabel* totalsLabel(MainWindow* w)
{
    for (QLabel* label : w->statusBar()->findChildren<QLabel*>()) {
        if (label->isVisible() && label->text().contains("当前记录总收入："))
            return label;
    }
    return nullptr;
}

void MainWindowTest::totalsLineIsWhollyVisible()
{
    // Amounts chosen so the book's totals become 9720545.52 income and 2414501.44 expense once the
    // seeded 3000 and 42.6 are added, making the totals line long.
    insert(env->ctx->accountDb, book, "2026-12-13 09:00:00", "大额", 9720545.52 - 3000, 2414501.44 - 42.6);
    MainWindow* w = open();
    QCOMPARE(w->size(), QSize(1020, 700));
    // After a period load, and after a date-range search with its long caption (it adds yesterday's 1 元).
    const QStringList lines{"当前记录总收入：9720545.52 元，总支出：2414501.44 元，结余：7306044.08 元",
                            "当前记录总收入：9720545.52 元，总支出：2414502.44 元，结余：7306043.08 元"};
    // Pass 0 checks the period load from opening. Pass 1 clicks the date-range search, whose
    // caption is longer.
    for (int load = 0; load < 2; ++load) {
        if (load == 1) {
            QTest::mouseClick(w->findChild<QPushButton*>("超级按钮2"), Qt::LeftButton);
            QTRY_VERIFY(w->statusText().contains("根据记账时间从"));
        }
        QLabel* totals = totalsLabel(w);
        QVERIFY(totals);
        QCOMPARE(totals->text(), lines[load]);
        QCOMPARE(totals->toolTip(), lines[load]);
        // QTRY because the label may be laid out again after the text changes. The whole text must
        // fit inside its contents rect.
        QTRY_VERIFY(totals->fontMetrics().horizontalAdvance(totals->text()) <= totals->contentsRect().width());
        const QRect shown(totals->mapTo(w, QPoint(0, 0)), totals->size());
        QVERIFY(w->rect().contains(shown));
        // The caption gives way to the totals; cut short, it still gives screen readers and its tip the whole text.
        auto* caption = w->findChild<QLabel*>("状态栏1");
        // statusText is the caption followed by the totals line, so dropping the totals length
        // leaves the caption's whole text.
        const QString whole = w->statusText().chopped(lines[load].size());
        QVERIFY(whole.startsWith("数据载入完成！【"));
        // Only the long date-range caption is cut short with an ellipsis.
        if (load == 1)
            QVERIFY(caption->text().endsWith(u'…'));
        QCOMPARE(QAccessible::queryAccessibleInterface(caption)->text(QAccessible::Name), whole);
        QCOMPARE(caption->toolTip(), whole);
        // The credit line drops its web address where the address would be cut; the tool tip keeps it.
        auto* credit = w->findChild<QLabel*>("状态栏2");
        // The credit text either has no http at all or is not ellipsized.
        QVERIFY2(!credit->text().contains("http") || !credit->text().endsWith(u'…'), qPrintable(credit->text()));
        QVERIFY(credit->toolTip().endsWith(WebAddresses::Home));
        // Screenshots are saved only when SONGGUO_SCREENSHOTS names a folder.
        if (qEnvironmentVariableIsSet("SONGGUO_SCREENSHOTS"))
            w->grab().save(qEnvironmentVariable("SONGGUO_SCREENSHOTS") + QString("/main-%1.png").arg(load));
    }
}

void MainWindowTest::tooLongKeywordIsRefused_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("keyword search") << "超级按钮1";
    QTest::newRow("date-range search") << "超级按钮2";
}

void MainWindowTest::tooLongKeywordIsRefused()
{
    QFETCH(QString, button);
    MainWindow* w = open();
    const QString before = w->statusText();
    w->findChild<QComboBox*>("组合框1")->setCurrentIndex(3);  // 备注
    // A 17000-character keyword. Both search buttons must refuse it before loading: one warning,
    // status and rows unchanged, and the window not busy.
    w->findChild<QLineEdit*>("编辑框1")->setText(QString(17000, QChar(u'餐')));
    QTest::mouseClick(w->findChild<QPushButton*>(button), Qt::LeftButton);
    QCOMPARE(env->prompter.texts(), QStringList{"搜索关键字太长了，请缩短后再搜索。"});
    QCOMPARE(env->prompter.lastTitle(), Titles::Warning);
    QVERIFY(!w->isBusy());
    QCOMPARE(w->statusText(), before);
    QCOMPARE(w->ledgerModel()->rowCount(), 3);
}

void MainWindowTest::deleting()
{
    MainWindow* w = open();
    Database& db = env->ctx->accountDb;
    // With nothing selected, deleting only explains that a row is needed.
    w->ledgerView()->clearSelection();
    action(w, "删除记录")->trigger();
    QCOMPARE(env->prompter.lastText(), QString("至少选择一个记录才能删除！"));

    select(w, {0, 1, 2});
    // Answered no: the prompt names the three rows, and the table still holds all six rows of both
    // books.
    env->prompter.answers = {false};
    action(w, "删除记录")->trigger();
    QCOMPARE(env->prompter.lastText(), QString("您确定要删除选择好的这3个记录吗？删除后无法恢复的！"));
    QCOMPARE(env->count(db, "SELECT COUNT(*) FROM main_tuvo"), 6);

    // A load still running does not disturb the deletion of the confirmed rows.
    w->reloadLedger();
    env->prompter.answers = {true};
    action(w, "删除记录")->trigger();
    QTRY_COMPARE(env->prompter.lastTitle(), QString("删除成功！"));
    QVERIFY(env->prompter.lastText().startsWith("3 个记录已删除完毕！共耗时："));
    QVERIFY(env->prompter.lastText().endsWith("秒"));
    // Only this book's three rows for today go, leaving yesterday's and last month's. The other
    // book's row stays.
    QCOMPARE(env->count(db, "SELECT COUNT(*) FROM main_tuvo WHERE userid = ?", {book}), 2);
    QCOMPARE(env->count(db, "SELECT COUNT(*) FROM main_tuvo WHERE userid = ?", {other}), 1);
    QCOMPARE(env->count(env->ctx->logDb,
                        "SELECT COUNT(*) FROM log_sorali WHERE name = '删除记录' AND nl = '共删除了3个记录'"),
             1);
    // The list reloads today's period, which is now empty.
    QTRY_COMPARE(w->ledgerModel()->rowCount(), 0);
}

void MainWindowTest::guardedOperationsAskFirst()
{
    AccountSettings s;
    // With both guards on, delete and edit each ask for the book password before doing anything.
    // Answered false, nothing is deleted and no edit dialog opens.
    s.guardEdit = s.guardDelete = true;
    QVERIFY(AccountSettings::write(env->ctx->accountDb, book, s));
    MainWindow* w = open();
    const auto asked = [](int times) { return QStringList(times, "confirmBookPassword"); };
    env->dialogs.passwordAnswers = {false, false};
    select(w, {0});
    action(w, "删除记录")->trigger();
    action(w, "修改记录")->trigger();
    QCOMPARE(env->dialogs.calls, asked(2));
    // The list's keys and double-click take the same way; the record menu holds the toolbar's own commands.
    QTableView* list = w->ledgerView();
    // Delete, Return and Enter each ask once, bringing the count to five, and the double-click
    // makes six.
    for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(list, key);
    const QPoint cell = list->visualRect(list->model()->index(0, 3)).center();
    // A widget's double-click comes after the press of its first click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell);
    QCOMPARE(env->dialogs.calls, asked(6));
    // Index 3 of the record menu is a separator, so the delete command sits at index 4.
    const QList<QAction*> menu = w->recordMenu()->actions();
    QCOMPARE(menu.at(0), action(w, "添加收支"));
    QCOMPARE(menu.at(1), action(w, "导入账单"));
    QCOMPARE(menu.at(2), action(w, "修改记录"));
    QCOMPARE(menu.at(4), action(w, "删除记录"));
    QCOMPARE(env->count(env->ctx->accountDb, "SELECT COUNT(*) FROM main_tuvo"), 6);
    QVERIFY(!w->findChild<EditRecordDialog*>());

    // A true answer lets Return open the edit dialog for the current row.
    env->dialogs.passwordAnswers = {true};
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(env->dialogs.calls, asked(7));
    QTRY_VERIFY(w->findChild<EditRecordDialog*>());

    // Switches off: never asked.
    env->ctx->settings.guardEdit = false;
    w->findChild<EditRecordDialog*>()->close();
    action(w, "修改记录")->trigger();
    QCOMPARE(env->dialogs.calls, asked(7));
}

void MainWindowTest::toolbarAndMenus()
{
    MainWindow* w = open();
    auto* bar = w->findChild<QToolBar*>("工具条1");
    QStringList texts;
    // Separators are written as |, so the whole toolbar order compares as one string.
    for (QAction* a : bar->actions())
        texts << (a->isSeparator() ? QString("|") : a->text());
    QCOMPARE(
        texts.join(' '),
        QString("添加收支 导入账单 修改记录 | 删除记录 | 查看方式 收支图表 项目图表 导出表格 | 收支类别 收支账户 | "
                "高级设置 | 打印本页 借款管理 计划"));
    for (QAction* a : bar->actions())
        QVERIFY2(a->isSeparator() || a->isEnabled(), qPrintable(a->text()));

    QStringList periods;
    for (QAction* a : w->periodMenu()->actions())
        periods << a->text();
    QCOMPARE(periods, QStringList({"所有记录", "今天", "昨天", "最近7天", "最近30天", "本月", "上月"}));
    QStringList record;
    for (QAction* a : w->recordMenu()->actions())
        record << (a->isSeparator() ? QString("|") : a->text());
    QCOMPARE(record, QStringList({"添加收支", "导入账单", "修改记录", "|", "删除记录", "|", "预算管理", "周期记账", "|",
                                  "统计已选"}));

    // Each of the two web-link actions opens one URL through the desktop object.
    action(w, "远航网络官网")->trigger();
    action(w, "下载最新版本")->trigger();
    QCOMPARE(env->desktop.urls.size(), 2);

    action(w, "添加收支")->trigger();
    QTRY_VERIFY(w->findChild<AddRecordsDialog*>());
    w->findChild<AddRecordsDialog*>()->close();
    action(w, "高级设置")->trigger();
    QTRY_VERIFY(w->findChild<AdvancedSettingsDialog*>());
    w->findChild<AdvancedSettingsDialog*>()->close();
    action(w, "打印本页")->trigger();
    QTRY_VERIFY(w->findChild<FreePrintDialog*>());
    w->findChild<FreePrintDialog*>()->close();
    // Each window opens over the main window without waiting.
    for (const char* name : {"收支图表", "项目图表", "借款管理"}) {
        // Counts the direct child widgets, which the opened window is expected to add to.
        // Afterwards every window child is closed and pending deferred deletions are run, so the
        // next count starts from the same base.
        const int before = int(w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size());
        action(w, name)->trigger();
        QTRY_VERIFY2(int(w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size()) > before, name);
        for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->isWindow())
                child->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    action(w, "收支类别")->trigger();
    QTRY_VERIFY(w->findChild<ListEditorDialog*>());
    QCOMPARE(w->findChild<ListEditorDialog*>()->windowTitle(), QString("管理收支类别"));
}

// A list whose count takes long (a big book whose index is still being built) shows its first rows at once; the
// count and the totals follow, the list then reaching to its last row with the user's selection where it was.
// Commands on the whole list wait for the count.
void MainWindowTest::longCountFollowsTheFirstRows()
{
    Database& db = env->ctx->accountDb;
    // Adds 300 one-yuan breakfasts today in one transaction. With minutes i % 60 the times repeat,
    // and with the seeded rows today holds 303.
    QVERIFY(db.transaction([&] {
        for (int i = 0; i < 300; ++i)
            insert(db, book, QStringLiteral("2026-12-13 07:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')), "早饭", 0, 1);
        return true;
    }));
    std::atomic<bool> release{false};
    window = std::make_unique<MainWindow>(*env->ctx);
    // The gate holds the count back until release is set, polling every 10 ms at most 1000 times.
    window->setCountGate([&] {
        for (int i = 0; i < 1000 && !release; ++i)
            QThread::msleep(10);
    });
    shell->attach(window.get());
    window->show();
    MainWindow* w = window.get();
    QTRY_VERIFY(w->statusText().contains("正在统计记录数和合计……【今天的账目】"));
    ListModel* m = w->ledgerModel();
    // While the count is held, the model has only the first 256 rows, with the newest, the 18:00
    // dinner, on top.
    QCOMPARE(m->rowCount(), 256);
    QCOMPARE(m->index(0, 3).data().toString(), QString("晚餐"));
    QVERIFY(!w->statusText().contains("总收入"));
    select(w, {3, 4, 5});
    env->prompter.clear();
    action(w, "导出表格")->trigger();
    // Whole-list commands are refused until the count is in.
    QCOMPARE(env->prompter.texts(), QStringList{"正在统计列表的记录数和合计，请稍候再试。"});

    release = true;
    QTRY_VERIFY(!w->isBusy());
    // 300 added plus 3 seeded. The expense is 42.6 + 300 = 342.6 and the balance 3000 − 342.6 =
    // 2657.4.
    QCOMPARE(m->rowCount(), 303);
    QVERIFY(w->statusText().contains("数据载入完成！【今天的账目】"));
    QVERIFY(w->statusText().contains("当前记录总收入：3000 元，总支出：342.6 元，结余：2657.4 元"));
    // The three selected rows keep their places after the model grows.
    QCOMPARE(w->ledgerView()->selectionModel()->selectedRows().size(), 3);
    QVERIFY(w->ledgerView()->selectionModel()->isRowSelected(4, {}));
    // The last row's page loads lazily, so QTRY waits for it.
    QTRY_COMPARE(m->index(302, 3).data().toString(), QString("早饭"));
}

void MainWindowTest::exportingWritesWhatTheListShows()
{
    MainWindow* w = open();
    const QString xls = env->root() + "/账目.XLS";
    const QString csv = env->root() + "/账目.csv";
    const QString typed = env->root() + "/没有扩展名";
    // An empty path queues no file name, which cancels the save dialog. Otherwise the test waits
    // for two messages: the save dialog's request and the result.
    auto exportTo = [&](const QString& path) {
        env->prompter.clear();
        if (!path.isEmpty())
            env->prompter.fileNames.push_back(path);
        action(w, "导出表格")->trigger();
        if (!path.isEmpty())
            QTRY_COMPARE(env->prompter.messages.size(), size_t(2));
    };
    exportTo(QString());  // cancelled: nothing written, logged or said
    // Only the save dialog's request is recorded, with its title and file filters.
    QCOMPARE(env->prompter.messages.size(), size_t(1));
    QCOMPARE(env->prompter.messages[0].title, QString("松果记账本导出表格"));
    QVERIFY(env->prompter.messages[0].text.startsWith("XLS表格 (*.xls);;CSV表格 (*.csv)"));
    QCOMPARE(env->count(env->ctx->logDb, "SELECT COUNT(*) FROM log_sorali WHERE name = '导出表格'"), 0);

    exportTo(csv);
    QCOMPARE(env->prompter.lastTitle(), Titles::Success);
    QCOMPARE(env->prompter.lastText(), QString("导出表格成功！"));
    // The CSV is GB18030 with CRLF line ends and has no id column. The note's double quote comes
    // out as a fullwidth ＂.
    const QStringList lines = TextCodec::fromGb18030(readFileBytes(csv)).split("\r\n");
    QCOMPARE(lines.value(0), QString("序号,时间,类别,收入,支出,收支账户,经手人,备注"));
    QCOMPARE(lines.value(1), QString("1,2026-12-13 18:00:00,晚餐,0,30.1,现金,我,和'朋友＂"));
    QCOMPARE(lines.size(), 5);  // three rows and the line end after the last
    QCOMPARE(env->count(env->ctx->logDb, "SELECT COUNT(*) FROM log_sorali WHERE name = '导出表格' AND nl = ?", {csv}),
             1);

    exportTo(xls);
    // The XLS holds a header and three rows. 序号 and the amounts come back as numbers, and the note
    // keeps its ASCII quote.
    const ReadWorkbook book = readXls(readFileBytes(xls));
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    const QList<QVariantList> rows = book.sheets.value(0).rows;
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[1], QVariantList({1.0, "2026-12-13 18:00:00", "晚餐", 0.0, 30.1, "现金", "我", "和'朋友\""}));

    exportTo(typed);
    // A name typed without an extension gets .xls added.
    QVERIFY(readXls(readFileBytes(typed + ".xls")).error.isEmpty());
}

// A dozen more rows than a page holds: equal times, amounts in fen, notes with % and _, other books' rows.
void addViewRows(Database& db, qint64 book, qint64 other)
{
    const struct {
        const char* time;
        const char* category;
        double income;
        double expense;
        const char* note;
    } rows[] = {
        {"2026-12-10 09:00:00", "早餐", 0, 8.8, "100%满意"}, {"2026-12-10 09:00:00", "午餐", 0, 15.05, "a_b"},
        {"2026-12-09 20:00:00", "奖金", 500.01, 0, "ab"},    {"2026-12-08 07:30:00", "早餐", 0, 6, "百分之百"},
        {"2026-12-02 12:00:00", "工资", 0.1, 0.2, "a%b"},    {"2026-11-29 12:00:00", "午餐", 0, 20, ""},
        {"2026-11-15 12:00:00", "红包", 66.6, 0, "x_y_z"},   {"2026-10-01 00:00:00", "早餐", 0, 3.3, "%"},
        {"2025-12-31 23:59:59", "年终", 10000, 0, "_"},      {"2026-12-10 09:00:00", "晚餐", 0, 40, "朋友_聚"},
    };
    for (const auto& r : rows)
        insert(db, book, r.time, r.category, r.income, r.expense, r.note);
    // The other book's row shares a time with three rows of this book and holds both % and _, so a
    // search that leaked across books would show it.
    insert(db, other, "2026-12-10 09:00:00", "别人的", 0, 7, "a_b%");
}

void MainWindowTest::lazyListShowsWhatTheFullLoadGives_data()
{
    QTest::addColumn<LedgerFilter>("filter");
    const QDate today(2026, 12, 13);
    QTest::newRow("所有记录") << LedgerFilters::period(Period::All, today);
    QTest::newRow("本月") << LedgerFilters::period(Period::ThisMonth, today);
    // Field 3 is the note, and the second argument true means not containing. The % and _ must
    // match literally, not as wildcards.
    QTest::newRow("keyword %") << LedgerFilters::keyword(3, false, "%");
    QTest::newRow("keyword _") << LedgerFilters::keyword(3, false, "_");
    QTest::newRow("keyword not containing") << LedgerFilters::keyword(3, true, "_");
    QTest::newRow("date range") << LedgerFilters::dateRange("2026-11-01 00:00:00", "2026-12-10 09:00:00", 0, false, "",
                                                            false);
    QTest::newRow("date range 或者 keyword")
        << LedgerFilters::dateRange("2026-12-09 00:00:00", "2026-12-09 23:59:59", 3, false, "%", true);
    LedgerFilter byTime = LedgerFilters::period(Period::All, today);
    // One sortBy on a column sorts it ascending, and a second call turns it descending.
    LedgerFilters::sortBy(byTime, 1);
    QTest::newRow("header sort 时间 ascending (an index)") << byTime;
    LedgerFilter byNumber = LedgerFilters::period(Period::All, today);
    LedgerFilters::sortBy(byNumber, 0);
    LedgerFilters::sortBy(byNumber, 0);
    QTest::newRow("header sort 序号 descending (an index)") << byNumber;
    LedgerFilter byExpense = LedgerFilters::period(Period::All, today);
    LedgerFilters::sortBy(byExpense, 4);
    QTest::newRow("header sort 支出 (sorted copy)") << byExpense;
    LedgerFilter byCategory = LedgerFilters::period(Period::ThisMonth, today);
    LedgerFilters::sortBy(byCategory, 2);
    LedgerFilters::sortBy(byCategory, 2);
    QTest::newRow("header sort 类别 descending (sorted copy)") << byCategory;
}

void MainWindowTest::lazyListShowsWhatTheFullLoadGives()
{
    QFETCH(LedgerFilter, filter);
    addViewRows(env->ctx->accountDb, book, other);
    // The full load on readDb is the reference: the lazy list must match it row for row.
    const auto full = LedgerQueries::load(env->ctx->readDb, book, filter);
    QVERIFY(full && full->size() > 0);
    MainWindow* w = open();
    // Pages of four: the list comes in several.
    w->setPageOptions({4, 8, 2});
    w->loadLedger(filter);
    QTRY_VERIFY(!w->isBusy());
    QCOMPARE(w->statusText(), "数据载入完成！【" + filter.caption + "】" + LedgerQueries::totalsLine(*full));
    ListModel* m = w->ledgerModel();
    QCOMPARE(m->rowCount(), full->size());
    const auto rows = std::dynamic_pointer_cast<const LedgerRows>(m->rows());
    QVERIFY(rows);
    // Walks from the last row back, waiting for each row's page, so pages far from the first one
    // are checked as well.
    for (int r = full->size() - 1; r >= 0; --r) {
        QTRY_VERIFY(rows->cachedRow(r));
        QStringList shown;
        for (int c = 0; c < m->columnCount(); ++c)
            shown << m->index(r, c).data().toString();
        const LedgerRecord e = full->record(r);
        // These notes hold no line breaks, so the shown note equals the stored one.
        const QStringList expected{QString::number(e.id),
                                   QString::number(r + 1),
                                   e.addtime,
                                   e.category,
                                   Money::format(e.income),
                                   Money::format(e.expense),
                                   e.account,
                                   e.handler,
                                   e.note};
        QCOMPARE(shown, expected);
    }
}

void MainWindowTest::actionsTakeTheChosenRowsAfterTheBookChanged()
{
    addViewRows(env->ctx->accountDb, book, other);
    MainWindow* w = open();
    w->setPageOptions({4, 8, 2});
    action(w, "所有记录")->trigger();
    QTRY_VERIFY(!w->isBusy());
    ListModel* m = w->ledgerModel();
    const int shown = m->rowCount();
    // Five seeded rows plus ten from addViewRows.
    QCOMPARE(shown, 15);
    const auto rows = std::dynamic_pointer_cast<const LedgerRows>(m->rows());
    auto idAt = [&](int r) {
        // QTRY_VERIFY returns from its function on failure, which only compiles inside a void
        // function, hence the inner lambda. The id is 0 when the row has none.
        [&] { QTRY_VERIFY(rows->cachedRow(r)); }();
        return rows->id(r).value_or(0);
    };
    const qint64 first = idAt(0);
    const qint64 second = idAt(1);
    const qint64 fifth = idAt(4);
    // Another connection changes the book under the list: a row newer than all, one of the shown rows gone.
    Database& db = env->ctx->accountDb;
    // A row newer than all others appears, and the row at position 2 is deleted, both behind the
    // list's back.
    const qint64 added = insertLedgerRow(db, book, {"2026-12-13 23:00:00", "新来的", 0, 1});
    QVERIFY(db.execute("DELETE FROM main_tuvo WHERE id = ?", {idAt(2)}));

    // Editing the row chosen by its place on screen opens that record.
    select(w, {1});
    w->ledgerView()->setCurrentIndex(m->index(1, 3));
    action(w, "修改记录")->trigger();
    QTRY_VERIFY(w->findChild<EditRecordDialog*>());
    // The dialog opens the record shown at row 1, by its id, not whatever now sits at that place
    // in the book.
    QCOMPARE(w->findChild<EditRecordDialog*>()->original().id, second);
    QCOMPARE(w->findChild<EditRecordDialog*>()->original().category, m->index(1, 3).data().toString());
    // Deleting the dialog removes it from the window's children before the next step.
    delete w->findChild<EditRecordDialog*>();

    // Deleting a selection deletes those rows, not the rows now at those places in the book.
    select(w, {0, 4});
    env->prompter.answers = {true};
    action(w, "删除记录")->trigger();
    QTRY_COMPARE(env->prompter.lastTitle(), QString("删除成功！"));
    for (const qint64 id : {first, fifth})
        QCOMPARE(env->count(db, "SELECT COUNT(*) FROM main_tuvo WHERE id = ?", {id}), 0);
    QCOMPARE(env->count(db, "SELECT COUNT(*) FROM main_tuvo WHERE id = ?", {added}), 1);
    // 15 + 1 − 1 − 2 = 13, which is shown − 2.
    QCOMPARE(env->count(db, "SELECT COUNT(*) FROM main_tuvo WHERE userid = ?", {book}), shown - 2);
    // The list loads again and shows the book as it is now, the new row first.
    QTRY_VERIFY(!w->isBusy());
    QCOMPARE(m->rowCount(), shown - 2);
    QCOMPARE(m->index(0, 3).data().toString(), QString("新来的"));

    // Select all, then a row comes from elsewhere: deleting all deletes the rows shown, never the newcomer.
    const qint64 later = insertLedgerRow(db, book, {"2026-12-13 23:30:00", "后来的", 0, 2});
    w->ledgerView()->selectAll();
    env->prompter.answers = {true};
    action(w, "删除记录")->trigger();
    QCOMPARE(env->prompter.texts().at(env->prompter.texts().size() - 1),
             QString("您确定要删除选择好的这%1个记录吗？删除后无法恢复的！").arg(shown - 2));
    QTRY_COMPARE(env->prompter.lastTitle(), QString("删除成功！"));
    QVERIFY(env->prompter.lastText().startsWith(QString("%1 个记录已删除完毕！").arg(shown - 2)));
    QCOMPARE(env->count(db, "SELECT COUNT(*) FROM main_tuvo WHERE userid = ?", {book}), 1);
    // count returns the first column of the first row, here the surviving row's id.
    QCOMPARE(env->count(db, "SELECT id FROM main_tuvo WHERE userid = ?", {book}), int(later));
    // The other book holds its seeded row and the one from addViewRows.
    QCOMPARE(env->count(db, "SELECT COUNT(*) FROM main_tuvo WHERE userid = ?", {other}), 2);
    QTRY_COMPARE(m->rowCount(), 1);
}

// QTEST_MAIN builds a full application, since these tests create widgets.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
