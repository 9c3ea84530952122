#include "admin/ui/AdvancedSettingsDialog.h"
#include "app/ui/LedgerRows.h"
#include "app/ui/MainWindow.h"
#include "app/ui/Shell.h"
#include "common/TextCodec.h"
#include "common/ui/FreePrintDialog.h"
#include "common/ui/ListEditorDialog.h"
#include "ledger/LedgerQueries.h"
#include "ledger/ui/AddRecordsDialog.h"
#include "ledger/ui/EditRecordDialog.h"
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
#include <QToolBar>

namespace {

void insert(Database& db, qint64 book, const QString& time, const QString& lb, double q1, double q2,
            const QString& note = {})
{
    insertLedgerRow(db, book, {time, lb, q1, q2, QStringLiteral("现金"), note, QStringLiteral("我")});
}

}  // namespace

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
    void tooLongKeywordIsRefused_data();
    void tooLongKeywordIsRefused();
    void deleting();
    void guardedOperationsAskFirst();
    void toolbarAndMenus();
    void exportingWritesWhatTheListShows();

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

void MainWindowTest::init()
{
    env = std::make_unique<TestEnv>();
    env->ctx->log.setEnabled(true);
    book = env->addBook("家庭");
    other = env->addBook("小店");
    Database& db = env->ctx->accountDb;
    insert(db, book, "2026-12-13 08:00:00", "早餐", 0, 12.5);
    insert(db, book, "2026-12-13 12:00:00", "工资", 3000, 0);
    insert(db, book, "2026-12-13 18:00:00", "晚餐", 0, 30.1, "和'朋友\"");
    insert(db, book, "2026-12-12 18:00:00", "昨天", 0, 1);
    insert(db, book, "2026-11-30 18:00:00", "上月", 0, 2);
    insert(db, other, "2026-12-13 09:00:00", "别人的", 0, 99);
    env->ctx->setCurrentBook(book, "家庭");
    shell = std::make_unique<Shell>(*env->ctx);
}

void MainWindowTest::cleanup()
{
    window.reset();
    shell.reset();
    env.reset();
}

MainWindow* MainWindowTest::open()
{
    window = std::make_unique<MainWindow>(*env->ctx);
    shell->attach(window.get());
    window->show();
    if (!QTest::qWaitFor([&] { return !window->isBusy(); }, 5000))
        qWarning("main window still busy");
    return window.get();
}

void MainWindowTest::select(MainWindow* w, const QList<int>& rows)
{
    QTableView* view = w->ledgerView();
    view->clearSelection();
    for (int r : rows)
        view->selectionModel()->select(view->model()->index(r, 1),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QAction* MainWindowTest::action(MainWindow* w, const QString& name)
{
    QAction* a = w->findChild<QAction*>(name);
    if (!a)
        qWarning("no action %s", qPrintable(name));
    return a;
}

void MainWindowTest::openingShowsCaptionLogsAndLoadsToday()
{
    MainWindow* w = open();
    QCOMPARE(w->windowTitle(), QString("松果记账本    [ 家庭 ]的账本"));
    QCOMPARE(env->count(env->ctx->logDb,
                        "SELECT COUNT(*) FROM log_sorali WHERE name = '登录账本' AND nl = '' AND userid = ?", {book}),
             1);
    ListModel* m = w->ledgerModel();
    QCOMPARE(m->rowCount(), 3);
    // Newest first, numbered from 1, another book's row absent.
    QCOMPARE(m->index(0, 1).data().toString(), QString("1"));
    QCOMPARE(m->index(0, 3).data().toString(), QString("晚餐"));
    QCOMPARE(m->index(2, 3).data().toString(), QString("早餐"));
    QVERIFY(w->statusText().contains("当前记录总收入：3000 元，总支出：42.6 元，结余：2957.4 元"));
    QVERIFY(w->statusText().contains("今天的账目"));
    QVERIFY(w->ledgerView()->isColumnHidden(0));
    QCOMPARE(w->findChild<QWidget*>("日期框1")->property("dateTime").toDateTime(),
             QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
    QCOMPARE(w->findChild<QWidget*>("日期框2")->property("dateTime").toDateTime(),
             QDateTime(QDate(2026, 12, 13), QTime(23, 59, 59)));
    // The list takes the room a bigger window gives.
    const int before = w->ledgerView()->height();
    w->resize(1200, 900);
    QTRY_VERIFY(w->ledgerView()->height() > before);
}

void MainWindowTest::loadChoiceNothingLeavesListEmpty()
{
    AccountSettings s;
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
    w->findChild<QComboBox*>("组合框3")->setCurrentIndex(1);
    QTest::mouseClick(w->findChild<QPushButton*>("超级按钮2"), Qt::LeftButton);
    QTRY_COMPARE(m->rowCount(), 4);
    QVERIFY(w->statusText().contains("根据记账时间从 2026-12-01 00:00:00 到 2026-12-13 23:59:59"));

    // Header clicks sort by the column, with an arrow on the clicked header only.
    action(w, "所有记录")->trigger();
    QTRY_COMPARE(m->rowCount(), 5);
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
    insert(env->ctx->accountDb, book, "2026-12-13 09:00:00", "大额", 9720545.52 - 3000, 2414501.44 - 42.6);
    MainWindow* w = open();
    QCOMPARE(w->size(), QSize(1020, 700));
    // After a period load, and after a date-range search with its long caption (it adds yesterday's 1 元).
    const QStringList lines{"当前记录总收入：9720545.52 元，总支出：2414501.44 元，结余：7306044.08 元",
                            "当前记录总收入：9720545.52 元，总支出：2414502.44 元，结余：7306043.08 元"};
    for (int load = 0; load < 2; ++load) {
        if (load == 1) {
            QTest::mouseClick(w->findChild<QPushButton*>("超级按钮2"), Qt::LeftButton);
            QTRY_VERIFY(w->statusText().contains("根据记账时间从"));
        }
        QLabel* totals = totalsLabel(w);
        QVERIFY(totals);
        QCOMPARE(totals->text(), lines[load]);
        QCOMPARE(totals->toolTip(), lines[load]);
        QTRY_VERIFY(totals->fontMetrics().horizontalAdvance(totals->text()) <= totals->contentsRect().width());
        const QRect shown(totals->mapTo(w, QPoint(0, 0)), totals->size());
        QVERIFY(w->rect().contains(shown));
        // The caption gives way to the totals; cut short, it still gives screen readers and its tip the whole text.
        auto* caption = w->findChild<QLabel*>("状态栏1");
        const QString whole = w->statusText().chopped(lines[load].size());
        QVERIFY(whole.startsWith("数据载入完成！【"));
        if (load == 1)
            QVERIFY(caption->text().endsWith(u'…'));
        QCOMPARE(QAccessible::queryAccessibleInterface(caption)->text(QAccessible::Name), whole);
        QCOMPARE(caption->toolTip(), whole);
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
    w->ledgerView()->clearSelection();
    action(w, "删除记录")->trigger();
    QCOMPARE(env->prompter.lastText(), QString("至少选择一个记录才能删除！"));

    select(w, {0, 1, 2});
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
    QCOMPARE(env->count(db, "SELECT COUNT(*) FROM main_tuvo WHERE userid = ?", {book}), 2);
    QCOMPARE(env->count(db, "SELECT COUNT(*) FROM main_tuvo WHERE userid = ?", {other}), 1);
    QCOMPARE(env->count(env->ctx->logDb,
                        "SELECT COUNT(*) FROM log_sorali WHERE name = '删除记录' AND nl = '共删除了3个记录'"),
             1);
    QTRY_COMPARE(w->ledgerModel()->rowCount(), 0);
}

void MainWindowTest::guardedOperationsAskFirst()
{
    AccountSettings s;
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
    for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(list, key);
    const QPoint cell = list->visualRect(list->model()->index(0, 3)).center();
    // A widget's double-click comes after the press of its first click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell);
    QCOMPARE(env->dialogs.calls, asked(6));
    const QList<QAction*> menu = w->recordMenu()->actions();
    QCOMPARE(menu.at(0), action(w, "添加收支"));
    QCOMPARE(menu.at(1), action(w, "导入账单"));
    QCOMPARE(menu.at(2), action(w, "修改记录"));
    QCOMPARE(menu.at(4), action(w, "删除记录"));
    QCOMPARE(env->count(env->ctx->accountDb, "SELECT COUNT(*) FROM main_tuvo"), 6);
    QVERIFY(!w->findChild<EditRecordDialog*>());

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
    for (QAction* a : bar->actions())
        texts << (a->isSeparator() ? QString("|") : a->text());
    QCOMPARE(
        texts.join(' '),
        QString("添加收支 导入账单 修改记录 | 删除记录 | 查看方式 收支图表 项目图表 导出表格 | 收支类别 收支账户 | "
                "高级设置 | 打印本页 借款管理"));
    for (QAction* a : bar->actions())
        QVERIFY2(a->isSeparator() || a->isEnabled(), qPrintable(a->text()));

    QStringList periods;
    for (QAction* a : w->periodMenu()->actions())
        periods << a->text();
    QCOMPARE(periods, QStringList({"所有记录", "今天", "昨天", "最近7天", "最近30天", "本月", "上月"}));
    QStringList record;
    for (QAction* a : w->recordMenu()->actions())
        record << (a->isSeparator() ? QString("|") : a->text());
    QCOMPARE(record, QStringList({"添加收支", "导入账单", "修改记录", "|", "删除记录", "|", "统计已选"}));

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

void MainWindowTest::exportingWritesWhatTheListShows()
{
    MainWindow* w = open();
    const QString xls = env->root() + "/账目.XLS";
    const QString csv = env->root() + "/账目.csv";
    const QString typed = env->root() + "/没有扩展名";
    auto exportTo = [&](const QString& path) {
        env->prompter.clear();
        if (!path.isEmpty())
            env->prompter.fileNames.push_back(path);
        action(w, "导出表格")->trigger();
        if (!path.isEmpty())
            QTRY_COMPARE(env->prompter.messages.size(), size_t(2));
    };
    exportTo(QString());  // cancelled: nothing written, logged or said
    QCOMPARE(env->prompter.messages.size(), size_t(1));
    QCOMPARE(env->prompter.messages[0].title, QString("松果记账本导出表格"));
    QVERIFY(env->prompter.messages[0].text.startsWith("XLS表格 (*.xls);;CSV表格 (*.csv)"));
    QCOMPARE(env->count(env->ctx->logDb, "SELECT COUNT(*) FROM log_sorali WHERE name = '导出表格'"), 0);

    exportTo(csv);
    QCOMPARE(env->prompter.lastTitle(), Titles::Success);
    QCOMPARE(env->prompter.lastText(), QString("导出表格成功！"));
    const QStringList lines = TextCodec::fromGb18030(readFileBytes(csv)).split("\r\n");
    QCOMPARE(lines.value(0), QString("序号,时间,类别,收入,支出,收支账户,经手人,备注"));
    QCOMPARE(lines.value(1), QString("1,2026-12-13 18:00:00,晚餐,0,30.1,现金,我,和'朋友＂"));
    QCOMPARE(lines.size(), 5);  // three rows and the line end after the last
    QCOMPARE(env->count(env->ctx->logDb, "SELECT COUNT(*) FROM log_sorali WHERE name = '导出表格' AND nl = ?", {csv}),
             1);

    exportTo(xls);
    const ReadWorkbook book = readXls(readFileBytes(xls));
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    const QList<QVariantList> rows = book.sheets.value(0).rows;
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[1], QVariantList({1.0, "2026-12-13 18:00:00", "晚餐", 0.0, 30.1, "现金", "我", "和'朋友\""}));

    exportTo(typed);
    QVERIFY(readXls(readFileBytes(typed + ".xls")).error.isEmpty());
}

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
