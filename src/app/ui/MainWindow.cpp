/*
 * Builds the ledger's main window (toolbar, search bar, paged record list, menus, status panels
 * and tray icon) and keeps the list filled from background work. A filter from a period, a search
 * or a header click goes to loadLedger. loadLedger opens a LedgerView on a worker, reads a first
 * page, and may count or sort the view before showLoaded puts a new LedgerRows into the shared
 * model. Each load carries a serial, so a result from an older load is dropped, and view_,
 * filter_, viewLease_ and rows_ change together in showLoaded. Toolbar buttons, the record menu,
 * keys and double-clicks all trigger the same actions, which run through runEntry: first the
 * entry's own check, then the password question. Exports, prints, statistics and deletions read
 * through a leased source, which keeps the shown view from being cancelled while they run.
 */
#include "app/ui/MainWindow.h"

#include "admin/ui/AdministrationEntry.h"
#include "app/AppContext.h"
#include "app/ui/LedgerRows.h"
#include "common/Clock.h"
#include "common/Desktop.h"
#include "common/Dialogs.h"
#include "common/OptionLists.h"
#include "common/Prompter.h"
#include "common/Timestamp.h"
#include "common/WebAddresses.h"
#include "common/ui/Background.h"
#include "common/ui/CountAfterRows.h"
#include "common/ui/ExportList.h"
#include "common/ui/Form.h"
#include "common/ui/FreePrint.h"
#include "common/ui/Icons.h"
#include "common/ui/ListEditorDialog.h"
#include "common/ui/StatusPanels.h"
#include "ledger/LedgerColumns.h"
#include "ledger/LedgerQueries.h"
#include "ledger/LedgerView.h"
#include "ledger/ui/LedgerEntry.h"
#include "loans/ui/LoansEntry.h"
#include "planning/Budgets.h"
#include "planning/DueEntries.h"
#include "planning/Recurring.h"
#include "planning/ui/PlanningEntry.h"
#include "reports/ui/ChartsEntry.h"
#include "storage/Database.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <mutex>

namespace {

// Fixed height of the toolbar set in buildToolbar; the surface starts below it.
constexpr int ToolbarHeight = 60;
// The search bar's row, in the coordinates of the surface below the toolbar.
constexpr int BarTop = 5;
// Top of the list on the surface; layoutSurface gives the list the surface height minus this, so a
// surface 640 high gives a list 604 high.
constexpr int ListTop = 36;

// Both search buttons get the same 16-pixel glyph icon.
void decorateSearch(QPushButton* button)
{
    button->setIcon(Icons::glyph(QStringLiteral("搜"), QColor(70, 130, 180), 16));
}

}  // namespace

// Order matters here: Form::place fills the ui_ pointers before anything uses them, the actions
// exist before buildRecordMenu and connectList refer to them, and openBook comes last so that a
// load on login finds the list and model ready.
MainWindow::MainWindow(AppContext& ctx, QWidget* parent) : QMainWindow(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("主窗口"));
    setWindowTitle(caption());
    setWindowIcon(Icons::app());
    // Closing does not destroy the window; closeEvent lets the listener of closeRequested decide
    // whether the close goes ahead.
    setAttribute(Qt::WA_DeleteOnClose, false);

    buildToolbar();
    // The surface is the central widget, and every rectangle passed to Form::place is in its
    // coordinates.
    surface_ = new QWidget(this);
    surface_->setObjectName(QStringLiteral("surface"));
    setCentralWidget(surface_);
    const int y = BarTop;
    Form::place(surface_, {
                              {{}, "透明标签1", Form::Kind::Label, {4, y, 40, 24}, "根据："},
                              {&ui_.field, "组合框1", Form::Kind::List, {38, y, 104, 24}, "", "根据"},
                              {&ui_.mode, "组合框2", Form::Kind::List, {143, y, 60, 24}, "包含|不包含", "包含方式"},
                              {&ui_.keyword, "编辑框1", Form::Kind::Edit, {204, y, 240, 24}, "", "关键字"},
                              {&ui_.keywordSearch, "超级按钮1", Form::Kind::Button, {448, y, 60, 24}, "搜索"},
                              {&ui_.combine, "组合框3", Form::Kind::List, {512, y, 56, 24}, "并且|或者", "并且或者"},
                              {{}, "透明标签2", Form::Kind::Label, {572, y, 46, 24}, "时间从："},
                              {&ui_.from, "日期框1", Form::Kind::DateTimeEdit, {618, y, 155, 24}, "", "时间从"},
                              {{}, "透明标签4", Form::Kind::Label, {777, y, 24, 24}, "到"},
                              {&ui_.to, "日期框2", Form::Kind::DateTimeEdit, {795, y, 155, 24}, "", "到"},
                              {&ui_.dateSearch, "超级按钮2", Form::Kind::Button, {952, y - 1, 60, 24}, "搜索"},
                              // The list takes all the room below the bar; see layoutSurface.
                              {&ui_.list, "超级列表框1", Form::Kind::Table, {0, ListTop, 1020, 500}, "", "收支记录"},
                          });
    // The index of the chosen item is passed to LedgerFilters as the search field, so the order of
    // these items is the order that the filters expect.
    ui_.field->addItems(LedgerColumns::searchFieldItems());
    ui_.keyword->setPlaceholderText(QStringLiteral("输入要搜索的内容"));
    decorateSearch(ui_.keywordSearch);
    decorateSearch(ui_.dateSearch);
    model_ = LedgerRows::setUpList(ui_.list, this);
    // An empty LedgerRows until the first load, so an export or print before then sees zero rows.
    rows_ = std::make_shared<LedgerRows>(ctx_.background, model_);
    buildPeriodMenu();
    buildRecordMenu();
    buildProgramMenu();
    buildStatusBar();
    setGeometry(50, 50, 1020, 700);
    // Called once after setGeometry so that the list fills the surface before the first resize
    // event.
    layoutSurface();

    connect(ui_.keyword, &QLineEdit::returnPressed, this, &MainWindow::searchByKeyword);
    connect(ui_.keywordSearch, &QPushButton::clicked, this, &MainWindow::searchByKeyword);
    connect(ui_.dateSearch, &QPushButton::clicked, this, &MainWindow::searchByDateRange);
    // This comes after buildToolbar because the double-click connection needs actions_.editRecord
    // to exist.
    connectList();
    buildTray();
    openBook();
}

MainWindow::~MainWindow()
{
    // Work that only fills this window ends with it.
    cancelViewWork();
    // The tray icon goes with the window.
    delete tray_;
}

// The toolbar, left to right. An entry without text is a separator. The guard is the book's switch that asks for
// the password first.
struct MainWindow::ToolbarEntry {
    const char* text;
    const char* glyph;
    QColor colour;
    // The Actions member that receives the QAction made for this entry, so the rest of the window
    // can reach the button's action by name.
    QAction* Actions::*action;
    // A bool in the settings that, when set, requires the book password before the entry runs;
    // null means no question is asked.
    bool AccountSettings::*guard;
    // Runs when open is null; the entries that have open leave this null.
    void (MainWindow::*handler)();
    // When set and it returns false, runEntry stops before any password question.
    bool (MainWindow::*ready)() const;  // a check that comes before the password question
    // A feature's entry point, for windows that need nothing of the list: the row alone makes the button.
    void (*open)(AppContext&, QWidget*) = nullptr;
};

// The table is a function-local static, so the references to its entries captured by the toolbar's
// lambdas stay valid for as long as the program runs.
const std::vector<MainWindow::ToolbarEntry>& MainWindow::toolbarEntries()
{
    using A = Actions;
    using S = AccountSettings;
    using W = MainWindow;
    // An entry written as {} has a null text, and buildToolbar turns it into a separator.
    static const std::vector<ToolbarEntry> entries{
        {"添加收支", "添", QColor(46, 139, 87), &A::addRecords, nullptr, &W::addRecords, nullptr},
        {"导入账单", "入", QColor(0, 128, 128), &A::importStatement, nullptr, &W::importStatement, nullptr},
        {"修改记录", "改", QColor(70, 130, 180), &A::editRecord, &S::guardEdit, &W::editSelected, &W::hasRowToEdit},
        {},
        {"删除记录", "删", QColor(205, 92, 92), &A::deleteRecords, &S::guardDelete, &W::deleteSelected,
         &W::canStartDelete},
        {},
        {"查看方式", "看", QColor(106, 90, 205), &A::viewPeriod, nullptr, &W::showPeriodMenu, nullptr},
        {"收支图表", "图", QColor(255, 127, 80), &A::compareCharts, &S::guardCompareChart, nullptr, nullptr,
         &openCompareCharts},
        {"项目图表", "项", QColor(199, 21, 133), &A::itemChart, &S::guardItemChart, nullptr, nullptr, &openItemChart},
        {"导出表格", "导", QColor(218, 165, 32), &A::exportList, &S::guardExport, &W::exportShownList, nullptr},
        {},
        {"收支类别", "类", QColor(60, 179, 113), &A::categories, nullptr, &W::editCategories, nullptr},
        {"收支账户", "账", QColor(100, 149, 237), &A::accounts, nullptr, &W::editAccounts, nullptr},
        {},
        {"高级设置", "设", QColor(119, 136, 153), &A::settings, nullptr, &W::openSettings, nullptr},
        {},
        {"打印本页", "印", QColor(72, 61, 139), &A::print, &S::guardPrint, &W::printShownList, nullptr},
        {"借款管理", "借", QColor(184, 134, 11), &A::loans, nullptr, nullptr, nullptr, &openLoans},
        // Budgets and recurring entries share one entry: the toolbar has room for no more at the design width.
        {"计划", "计", QColor(34, 139, 34), &A::planning, nullptr, &W::showPlanningMenu, nullptr},
    };
    return entries;
}

void MainWindow::buildToolbar()
{
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("工具条1"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(28, 28));
    toolbar_->setFixedHeight(ToolbarHeight);
    toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, toolbar_);

    // Each entry with text becomes one action, which is stored into its Actions slot and connected
    // to runEntry.
    for (const ToolbarEntry& entry : toolbarEntries()) {
        if (!entry.text) {
            toolbar_->addSeparator();
            continue;
        }
        const QString text = QString::fromUtf8(entry.text);
        QAction* a = toolbar_->addAction(Icons::glyph(QString::fromUtf8(entry.glyph), entry.colour), text);
        a->setObjectName(text);
        // Capturing the entry by reference works only because toolbarEntries returns a static
        // vector that never changes.
        connect(a, &QAction::triggered, this, [this, &entry] { runEntry(entry); });
        actions_.*entry.action = a;
    }
    // The planning menu is attached after the loop, because actions_.planning is set only there.
    planningMenu_ = new QMenu(QStringLiteral("计划菜单"), this);
    planningMenu_->setObjectName(QStringLiteral("计划菜单"));
    actions_.budgets = planningMenu_->addAction(Icons::glyph(QStringLiteral("预"), QColor(34, 139, 34), 16),
                                                QStringLiteral("预算管理"));
    actions_.budgets->setObjectName(QStringLiteral("预算管理"));
    connect(actions_.budgets, &QAction::triggered, this, &MainWindow::openBudgetWindow);
    actions_.recurring = planningMenu_->addAction(Icons::glyph(QStringLiteral("周"), QColor(0, 139, 139), 16),
                                                  QStringLiteral("周期记账"));
    actions_.recurring->setObjectName(QStringLiteral("周期记账"));
    connect(actions_.recurring, &QAction::triggered, this, &MainWindow::openRecurringWindow);
    actions_.planning->setMenu(planningMenu_);
    // The button opens its menu on press rather than acting as a plain button.
    if (auto* button = qobject_cast<QToolButton*>(toolbar_->widgetForAction(actions_.planning)))
        button->setPopupMode(QToolButton::InstantPopup);
    // Created empty here and filled by buildPeriodMenu, which the constructor calls after
    // buildToolbar.
    periodMenu_ = new QMenu(QStringLiteral("菜单一"), this);
    periodMenu_->setObjectName(QStringLiteral("菜单一"));
    actions_.viewPeriod->setMenu(periodMenu_);
    if (auto* button = qobject_cast<QToolButton*>(toolbar_->widgetForAction(actions_.viewPeriod)))
        button->setPopupMode(QToolButton::InstantPopup);
}

// For example, 修改记录 with nothing selected warns in hasRowToEdit and never asks for the password.
// 删除记录 during a deletion is refused by canStartDelete in the same way.
void MainWindow::runEntry(const ToolbarEntry& entry)
{
    if (entry.ready && !(this->*entry.ready)())
        return;
    // The switch is read at the click, so a change in the settings counts at once.
    if (entry.guard && ctx_.settings.*entry.guard && !ctx_.dialogs.confirmBookPassword(ctx_))
        return;
    // An entry with an open function calls it with the context and this window; otherwise the
    // member handler runs.
    if (entry.open)
        entry.open(ctx_, this);
    else
        (this->*entry.handler)();
}

// Pops the menu just under the bottom-left corner of its toolbar button.
void MainWindow::showPeriodMenu()
{
    if (QWidget* button = toolbar_->widgetForAction(actions_.viewPeriod))
        periodMenu_->popup(button->mapToGlobal(QPoint(0, button->height())));
}

// While counting_ is set, the list holds only its first rows, so an export or print would cover
// only part of the view; the user is warned and true is returned.
bool MainWindow::stillCounting()
{
    if (counting_)
        ctx_.prompter.inform(Titles::Warning, CountAfterRows::StillCounting);
    return counting_;
}

void MainWindow::exportShownList()
{
    if (stillCounting())
        return;
    // leasedSource keeps the view alive and uncancelled while the export's worker reads it; the
    // path callback hands back the chosen path unchanged.
    exportList(ctx_, this, LedgerRows::exportTable(rows_->count(), leasedSource()),
               [](const QString& path) { return path; });
}

void MainWindow::printShownList()
{
    if (stillCounting())
        return;
    // Uses the same table as the export, so the print covers every counted row, read through the
    // leased source.
    openFreePrint(ctx_, this, LedgerRows::exportTable(rows_->count(), leasedSource()));
}

void MainWindow::openSettings()
{
    // A new book name shows in the caption at once.
    openAdvancedSettings(ctx_, this, [this] { setWindowTitle(caption()); });
}

QString MainWindow::caption() const
{
    // The book name sits between the fixed caption parts; openSettings calls this again after a
    // change.
    return QStringLiteral("松果记账本    [ ") + ctx_.book.name + QStringLiteral(" ]的账本");
}

void MainWindow::editCategories()
{
    editOptionList(ctx_, this, OptionLists::List::Category);
}

void MainWindow::editAccounts()
{
    editOptionList(ctx_, this, OptionLists::List::Account);
}

void MainWindow::connectList()
{
    // Keys and double-clicks take the toolbar's way, password question included.
    ui_.list->installEventFilter(this);
    // A double-click triggers the edit action instead of calling editSelected, so the selection
    // check and password question of runEntry apply.
    connect(ui_.list, &QTableView::doubleClicked, actions_.editRecord, &QAction::trigger);
    connect(ui_.list->horizontalHeader(), &QHeaderView::sectionClicked, this, &MainWindow::sortByHeader);
    ui_.list->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right-click on an unselected row selects only that row, so the menu acts on it. A
    // right-click inside a selection keeps the whole selection, and one on empty space keeps
    // whatever is selected.
    connect(ui_.list, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = ui_.list->indexAt(pos);
        if (index.isValid() && !ui_.list->selectionModel()->isRowSelected(index.row(), {}))
            ui_.list->selectRow(index.row());
        recordMenu_->popup(ui_.list->viewport()->mapToGlobal(pos));
    });
}

// Delete and Return/Enter on the list are turned into the delete and edit actions. Returning true
// stops the table view from handling the key itself.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui_.list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete) {
            actions_.deleteRecords->trigger();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            actions_.editRecord->trigger();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::buildPeriodMenu()
{
    const QColor colours[] = {QColor(106, 90, 205), QColor(46, 139, 87),  QColor(70, 130, 180), QColor(218, 165, 32),
                              QColor(255, 127, 80), QColor(60, 179, 113), QColor(119, 136, 153)};
    const char* glyphs[] = {"全", "今", "昨", "7", "30", "本", "上"};
    // Each Period from 0 to LastMonth takes its glyph and colour from the arrays by value, so both
    // arrays need one entry per period, seven as written.
    for (int i = 0; i <= int(Period::LastMonth); ++i) {
        const Period p = Period(i);
        QAction* a = periodMenu_->addAction(Icons::glyph(QString::fromUtf8(glyphs[i]), colours[i], 16),
                                            LedgerFilters::periodName(p));
        a->setObjectName(LedgerFilters::periodName(p));
        // p is captured by value, so each menu item loads its own period.
        connect(a, &QAction::triggered, this, [this, p] { loadPeriod(p); });
    }
    periodMenu_->setFont(QFont(QStringLiteral("微软雅黑")));
}

void MainWindow::buildRecordMenu()
{
    recordMenu_ = new QMenu(QStringLiteral("菜单二"), this);
    recordMenu_->setObjectName(QStringLiteral("菜单二"));
    // The record menu reuses the toolbar's actions, so its items go through runEntry with the same
    // checks. The budget and recurring items are connected straight to their windows.
    recordMenu_->addAction(actions_.addRecords);
    recordMenu_->addAction(actions_.importStatement);
    recordMenu_->addAction(actions_.editRecord);
    recordMenu_->addSeparator();
    recordMenu_->addAction(actions_.deleteRecords);
    recordMenu_->addSeparator();
    recordMenu_->addAction(actions_.budgets);
    recordMenu_->addAction(actions_.recurring);
    recordMenu_->addSeparator();
    QAction* stats =
        recordMenu_->addAction(Icons::glyph(QStringLiteral("统"), QColor(72, 61, 139)), QStringLiteral("统计已选"));
    stats->setObjectName(QStringLiteral("统计已选"));
    // Statistics are only in this menu and need at least two selected rows.
    connect(stats, &QAction::triggered, this, &MainWindow::showSelectionStatistics);
    recordMenu_->setFont(QFont(QStringLiteral("微软雅黑")));
}

void MainWindow::buildProgramMenu()
{
    programMenu_ = new QMenu(QStringLiteral("菜单三"), this);
    programMenu_->setObjectName(QStringLiteral("菜单三"));
    const struct {
        QString text;
        QString url;
    } pages[] = {{QStringLiteral("远航网络官网"), WebAddresses::Home},
                 {QStringLiteral("松果淘宝店"), WebAddresses::Shop},
                 {QStringLiteral("下载最新版本"), WebAddresses::Download}};
    for (const auto& page : pages) {
        QAction* a = programMenu_->addAction(page.text);
        a->setObjectName(page.text);
        // Each item captures its own address by value and opens it through the desktop service in
        // the context.
        connect(a, &QAction::triggered, this, [this, url = page.url] { ctx_.desktop.openUrl(url); });
    }
    programMenu_->addSeparator();
    QAction* quit = programMenu_->addAction(QStringLiteral("退出松果记账本"));
    quit->setObjectName(QStringLiteral("退出松果记账本"));
    // Quitting is left to whoever listens to exitRequested.
    connect(quit, &QAction::triggered, this, &MainWindow::exitRequested);
    programMenu_->setFont(QFont(QStringLiteral("微软雅黑")));
}

// Stretch factor 1 goes to the main text and the credit line and 0 to the totals and budget
// panels, so only the first two shrink when the bar is narrow.
void MainWindow::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("状态条1"));
    statusMain_ = new StatusPanel(QStringLiteral("欢迎使用《松果记账本》"), bar);
    statusMain_->setObjectName(QStringLiteral("状态栏1"));
    // The totals have a panel of their own that always takes their whole width; the caption and the credit
    // line give way to it.
    statusTotals_ = new TotalsPanel(bar);
    statusTotals_->setObjectName(QStringLiteral("状态栏合计"));
    const QString maker = QStringLiteral("松果记账本V5  由") + WebAddresses::Maker + QStringLiteral("出品");
    auto* credit = new StatusPanel(maker + QStringLiteral("  ") + WebAddresses::Home, bar);
    credit->setObjectName(QStringLiteral("状态栏2"));
    // Where the address does not fit, it stays in the tool tip rather than showing cut in two.
    credit->setShortText(maker);
    // Hidden until showBudget gives it non-empty text; keepWhole is set on it.
    statusBudget_ = new StatusPanel(QString(), bar);
    statusBudget_->setObjectName(QStringLiteral("状态栏预算"));
    statusBudget_->keepWhole(true);
    statusBudget_->hide();
    bar->addWidget(statusMain_, 1);
    bar->addWidget(statusTotals_, 0);
    bar->addWidget(statusBudget_, 0);
    bar->addWidget(credit, 1);
}

// A null totals string leaves the totals panel as it was, while an empty but non-null one clears
// it. For example, loadLedger's message keeps the old totals, and showFinishing's QString("")
// empties them.
void MainWindow::setStatus(const QString& text, const QString& totals)
{
    statusMain_->setFullText(text);
    if (totals.isNull())
        return;
    statusTotals_->setTotals(totals);
}

// Notices left by the last write take precedence: they are joined with "；", shown in red and then
// consumed. Without them, the budget status is computed on a worker from the read connection.
void MainWindow::showBudget()
{
    // Empty text hides the panel; over turns its text red.
    const auto show = [this](const QString& text, bool over) {
        statusBudget_->setFullText(text);
        statusBudget_->setStyleSheet(over ? QStringLiteral("color: #c00000;") : QString());
        statusBudget_->setVisible(!text.isEmpty());
    };
    if (!budgetNotices_.isEmpty()) {
        show(budgetNotices_.join(QStringLiteral("；")), true);
        budgetNotices_.clear();
        return;
    }
    // The worker gets pointers to the read database and clock and a copy of the book id, not the
    // window.
    Database* db = &ctx_.readDb;
    const qint64 bookId = ctx_.book.id;
    const Clock* clock = &ctx_.clock;
    runInBackground(
        ctx_.background, this, [db, bookId, clock] { return Budgets::statusText(*db, bookId, *clock); },
        [show](const QString& text) { show(text, text.contains(QStringLiteral("超出"))); }, AtExit::Drop);
}

void MainWindow::showPlanningMenu()
{
    if (QWidget* button = toolbar_->widgetForAction(actions_.planning))
        planningMenu_->popup(button->mapToGlobal(QPoint(0, button->height())));
}

// After the rules window finishes, the due entries are checked again so that new or changed rules
// take effect.
void MainWindow::openRecurringWindow()
{
    openRecurringRules(ctx_, this, [this] { checkRecurring(); });
}

// Both steps run on one worker: due entries are read through the read connection, and rules that
// record at once are stored through the account connection. If reading failed, nothing is stored
// and an empty StoredAtOnce is returned.
void MainWindow::checkRecurring()
{
    Database* read = &ctx_.readDb;
    Database* write = &ctx_.accountDb;
    const qint64 bookId = ctx_.book.id;
    const Clock* clock = &ctx_.clock;
    // Finding what is due and storing the rules that record at once are both the worker's.
    runInBackground(
        ctx_.background, this,
        [read, write, bookId, clock] {
            const Recurring::DueResult due = Recurring::due(*read, bookId, *clock);
            return std::pair{due, due.ok ? DueEntries::storeAtOnce(*write, bookId, clock->today(), due)
                                         : DueEntries::StoredAtOnce{}};
        },
        [this](const std::pair<Recurring::DueResult, DueEntries::StoredAtOnce>& result) {
            offerDue(result.first, result.second);
        },
        AtExit::Drop);
}

void MainWindow::offerDue(const Recurring::DueResult& due, const DueEntries::StoredAtOnce& atOnce)
{
    // For example, three entries stored at once are logged one by one. The budget notices then
    // start with "已自动记下 3 笔周期记账", and the reload lets showBudget show them.
    if (atOnce.stored.ok && atOnce.stored.stored > 0) {
        for (const QString& content : atOnce.stored.logContents)
            ctx_.writeLog(Recurring::LogItemStored, content);
        budgetNotices_ = atOnce.budgetNotices;
        budgetNotices_.prepend(QStringLiteral("已自动记下 %1 笔周期记账").arg(atOnce.stored.stored));
        reloadLedger();
    }
    const Recurring::DueResult confirm = DueEntries::needingConfirmation(due);
    // Nothing is asked when reading failed, when nothing needs confirming, or when a confirmation
    // window (found by object name) is already open. This can happen when the midnight timer fires
    // while one is showing.
    if (!due.ok || confirm.total == 0 || findChild<QDialog*>(QStringLiteral("确认周期记账窗口")))
        return;
    // However long the program was closed: one question with the count, never one a record.
    if (!ctx_.prompter.ask(Titles::Warning, QStringLiteral("有 %1 笔周期记账到期（%2），现在查看并确认吗？\n"
                                                           "选“否”将在下次登录时再提醒。")
                                                .arg(confirm.total)
                                                .arg(DueEntries::countsText(confirm))))
        return;
    // Once the confirmed entries are stored, their budget notices are kept for the next showBudget
    // and the list is reloaded.
    openDueEntries(ctx_, this, confirm, [this](const QStringList& notices) {
        budgetNotices_ = notices;
        reloadLedger();
    });
}

// A single-shot timer, made on the first call, that rearms itself each time it fires. It checks
// recurring entries five seconds after each midnight.
void MainWindow::armMidnight()
{
    if (!midnight_) {
        midnight_ = new QTimer(this);
        midnight_->setSingleShot(true);
        connect(midnight_, &QTimer::timeout, this, [this] {
            checkRecurring();
            armMidnight();
        });
    }
    const QDateTime now = ctx_.clock.now();
    // For example, at 08:00:00 this gives 57,605,000 ms, which is 16 hours and 5 seconds.
    const qint64 ms = now.msecsTo(QDateTime(now.date().addDays(1), QTime(0, 0, 5)));
    // The clamp keeps the wait between one minute and one day. At 23:59:30 the computed 35,000 ms
    // becomes 60,000, so the timer fires at 00:00:30.
    midnight_->start(int(std::clamp<qint64>(ms, 60'000, 24 * 3600 * 1000)));
}

void MainWindow::openBudgetWindow()
{
    // When the budget window finishes, showBudget runs again so the status panel shows the new
    // budgets.
    openBudgets(ctx_, this, [this] { showBudget(); });
}

void MainWindow::buildTray()
{
    // Without a system tray, tray_ stays null, and the destructor's delete does nothing.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    tray_ = new QSystemTrayIcon(Icons::app(), this);
    tray_->setToolTip(QStringLiteral("[ ") + ctx_.book.name + QStringLiteral(" ]的账本 松果记账本V5"));
    // A context-menu activation is ignored; any other activation restores, raises and focuses the
    // window.
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Context)
            return;
        showNormal();
        raise();
        activateWindow();
    });
    tray_->show();
}

void MainWindow::layoutSurface()
{
    // The list takes all the room that is left below the search bar.
    ui_.list->setGeometry(0, ListTop, surface_->width(), qMax(0, surface_->height() - ListTop));
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    layoutSurface();
}

QString MainWindow::statusText() const
{
    // The main panel's text followed by the totals, as one string.
    return statusMain_->fullText() + statusTotals_->fullText();
}

// Disabling the toolbar and surface keeps new actions from starting; the empty non-null totals
// clear the totals panel.
void MainWindow::showFinishing(const QString& text)
{
    setStatus(text, QString(""));
    toolbar_->setEnabled(false);
    surface_->setEnabled(false);
}

void MainWindow::openBook()
{
    ctx_.writeLog(QStringLiteral("登录账本"));
    // If the settings fail to load, the user is warned and the book still opens with the settings
    // as they are.
    if (!ctx_.loadSettings())
        ctx_.prompter.warn(Titles::Warning, Messages::SettingsLoadFailed);
    const QDate today = ctx_.clock.today();
    // The date range defaults to the first day of the current month at 00:00:00 through today at
    // 23:59:59.
    ui_.from->setDateTime(QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0, 0)));
    ui_.to->setDateTime(QDateTime(today, QTime(23, 59, 59)));
    // The login setting may map to no period, and then the list stays empty until the user loads
    // something.
    if (const auto period = LedgerFilters::periodFor(ctx_.settings.loadOnLogin))
        loadPeriod(*period);
}

void MainWindow::afterAddLoad()
{
    // Same as on login, but driven by the after-add setting; with no period, nothing reloads and
    // the saved notices wait for the next showBudget.
    if (const auto period = LedgerFilters::periodFor(ctx_.settings.loadAfterAdd))
        loadPeriod(*period);
}

void MainWindow::loadPeriod(Period period)
{
    loadLedger(LedgerFilters::period(period, ctx_.clock.today()));
}

void MainWindow::searchByKeyword()
{
    // The keyword's length is checked before any load starts.
    if (!LedgerQueries::keywordFits(ui_.keyword->text())) {
        ctx_.prompter.warn(Titles::Warning, LedgerQueries::KeywordTooLong);
        return;
    }
    // The mode list is 包含|不包含, so index 1 asks for records that do not contain the keyword.
    loadLedger(LedgerFilters::keyword(ui_.field->currentIndex(), ui_.mode->currentIndex() == 1, ui_.keyword->text()));
}

void MainWindow::searchByDateRange()
{
    // The keyword goes into the date filter too, so it gets the same length check.
    if (!LedgerQueries::keywordFits(ui_.keyword->text())) {
        ctx_.prompter.warn(Titles::Warning, LedgerQueries::KeywordTooLong);
        return;
    }
    // The combine list is 并且|或者, so index 1 joins the date range and the keyword with "or".
    loadLedger(LedgerFilters::dateRange(Timestamp::text(ui_.from->dateTime()), Timestamp::text(ui_.to->dateTime()),
                                        ui_.field->currentIndex(), ui_.mode->currentIndex() == 1, ui_.keyword->text(),
                                        ui_.combine->currentIndex() == 1));
}

void MainWindow::sortByHeader(int listColumn)
{
    // Column 0 is the hidden id column; before any load there is no filter to sort.
    if (listColumn < 1 || !filter_)
        return;
    LedgerFilter filter = *filter_;
    // List columns are shifted down by one for the filter: clicking 时间 (list column 2) passes 1.
    LedgerFilters::sortBy(filter, listColumn - 1);
    loadLedger(filter);
}

void MainWindow::reloadLedger()
{
    // Does nothing before the first load.
    if (filter_)
        loadLedger(*filter_);
}

// A load under way: its view once opened, so that a newer load can cancel it.
struct MainWindow::LoadJob {
    std::mutex mutex;
    std::shared_ptr<LedgerView> view;
    bool cancelled = false;

    void cancel()
    {
        std::lock_guard lock(mutex);
        cancelled = true;
        if (view)
            view->cancel();
    }
};

// What a load read on its worker: the view, its count and totals, and its first page.
struct MainWindow::Loaded {
    std::shared_ptr<LedgerView> view;
    LedgerViewSummary summary;
    LedgerPage first;
    // Set to "?" whenever a step fails without a message of its own, so a failure is always
    // non-empty.
    QString error;  // empty when the load succeeded
    // Copied from the view at the end of the work, so a cancel during any step is seen by the
    // handler.
    bool cancelled = false;
    bool counted = false;  // summary holds the count and totals
};

// Cancels the pending load and the running count. The shown view is cancelled only when it has no
// positions yet and no leased source holds viewLease_; a use_count of 1 means only this window
// holds the lease.
void MainWindow::cancelViewWork()
{
    if (loading_)
        loading_->cancel();
    loading_.reset();
    counter_.cancel();
    // The shown view's snapshot is stopped; once taken, the view runs nothing of its own and the rows shown
    // stay readable until the new ones replace them. Exports and deletions reading it keep it whole.
    if (view_ && !view_->hasPositions() && viewLease_.use_count() == 1)
        view_->cancel();
}

void MainWindow::loadLedger(const LedgerFilter& filter)
{
    // The totals of the rows still shown stay until the new rows replace them.
    setStatus(QStringLiteral("正在加载数据中，请稍等……"));
    // Earlier loads, counts and an unleased unpositioned view stop before this one starts.
    cancelViewWork();
    // Each handler compares its serial with loadSerial_, so only the newest load's result reaches
    // the list.
    const quint64 serial = ++loadSerial_;
    // Incremented for every load and decremented in every handler, including the handlers of stale
    // loads.
    ++pendingLoads_;
    auto job = std::make_shared<LoadJob>();
    loading_ = job;
    // The view reads through a connection of its own: the window thread never waits for it.
    const QString path = ctx_.accountDb.path();
    const qint64 bookId = ctx_.book.id;
    // At least one row is read, even when pageRows is 0.
    const int firstRows = std::max(pageOptions_.pageRows, 1);
    runInBackground(
        ctx_.background, this,
        [job, path, bookId, filter, firstRows] {
            auto loaded = std::make_shared<Loaded>();
            loaded->view = LedgerView::open(path, bookId, filter, &loaded->error, LedgerQueries::LoadChunkRows, false);
            if (!loaded->view) {
                // A failed open with no message still takes the failure path.
                if (loaded->error.isEmpty())
                    loaded->error = QStringLiteral("?");
                return loaded;
            }
            {
                // If cancel ran before the view existed, the view is cancelled here; otherwise the
                // stored view lets a later cancel reach it.
                std::lock_guard lock(job->mutex);
                job->view = loaded->view;
                if (job->cancelled)
                    loaded->view->cancel();
            }
            // A common keyword fills the first screen from the first records; the index's matches, which the
            // count and a rare keyword need, are gathered afterwards.
            const bool sorted = loaded->view->needsSorting();
            std::optional<LedgerPage> scanned;
            // The scan is tried only for a keyword filter on a view that needs no sorting.
            if (filter.hasKeyword() && !sorted)
                scanned = loaded->view->firstRowsByScan(firstRows, LedgerView::FirstScreenScanChunks, &loaded->error);
            // The index is switched on only when the scan found no screen and reported no error.
            if (filter.hasKeyword() && !scanned && loaded->error.isEmpty())
                loaded->view->useKeywordIndex();
            // Counted first only when the count is kept or the rows wait for a sorted copy anyway; otherwise the
            // first rows come before a count that may read millions of records.
            std::optional<LedgerViewSummary> summary =
                sorted ? loaded->view->summary(&loaded->error) : loaded->view->keptSummary(&loaded->error);
            loaded->counted = summary.has_value();
            // Without a summary and with no sorting needed, the list shows its first rows while
            // countLoaded counts.
            if (summary)
                loaded->summary = *summary;
            // A sorted copy comes first: the window shows that it is sorting meanwhile.
            else if (loaded->error.isEmpty() && sorted)
                loaded->error = QStringLiteral("?");
            if (scanned) {
                loaded->first = *scanned;
            } else if (loaded->error.isEmpty() && !loaded->view->needsSorting()) {
                if (const auto page = LedgerRows::viewSource(loaded->view)(0, firstRows))
                    loaded->first = *page;
                else
                    loaded->error = QStringLiteral("?");
            }
            loaded->cancelled = loaded->view->isCancelled();
            return loaded;
        },
        [this, serial, filter](const std::shared_ptr<Loaded>& loaded) {
            --pendingLoads_;
            // Only the newest load fills the list.
            if (serial != loadSerial_ || loaded->cancelled)
                return;
            if (!loaded->error.isEmpty()) {
                loading_.reset();
                setStatus(QStringLiteral("数据加载失败！请检查数据库是否可以读取。"));
                return;
            }
            // loading_ stays set while sorting or counting, so a newer load can still cancel this
            // one.
            if (loaded->view->needsSorting()) {
                sortLoaded(loaded, serial, filter);
                return;
            }
            if (!loaded->counted) {
                countLoaded(loaded, filter);
                return;
            }
            loading_.reset();
            showLoaded(*loaded, filter, Shown::Whole);
        },
        AtExit::Drop);
}

// Counts the view on counter_, which cancelViewWork also cancels. The middle callback shows the
// first rows as Shown::FirstRows. The last callback receives whether that happened: if so, the
// counted rows extend the shown list; otherwise the list is filled whole.
void MainWindow::countLoaded(const std::shared_ptr<Loaded>& loaded, const LedgerFilter& filter)
{
    counter_.run(
        ctx_.background, this,
        [loaded] {
            // A keyword count uses the keyword index, which the first-screen scan did not need.
            if (loaded->view->filter().hasKeyword())
                loaded->view->useKeywordIndex();
            if (const std::optional<LedgerViewSummary> summary = loaded->view->summary(&loaded->error))
                loaded->summary = *summary;
            else if (loaded->error.isEmpty())
                loaded->error = QStringLiteral("?");
            loaded->cancelled = loaded->view->isCancelled();
            return loaded;
        },
        [this, loaded, filter] { showLoaded(*loaded, filter, Shown::FirstRows); },
        [this, filter](const std::shared_ptr<Loaded>& counted, bool firstShown) {
            if (counted->cancelled)
                return;
            loading_.reset();
            if (!counted->error.isEmpty()) {
                setStatus(QStringLiteral("数据加载失败！请检查数据库是否可以读取。"));
                return;
            }
            showLoaded(*counted, filter, firstShown ? Shown::Counted : Shown::Whole);
        });
}

// Builds the view's sorted positions on a worker and then reads the first page; positionsPending_
// counts this work until its handler runs.
void MainWindow::sortLoaded(const std::shared_ptr<Loaded>& loaded, quint64 serial, const LedgerFilter& filter)
{
    setStatus(QStringLiteral("正在排序……【") + filter.caption + QStringLiteral("】"));
    ++positionsPending_;
    const int firstRows = std::max(pageOptions_.pageRows, 1);
    runInBackground(
        ctx_.background, this,
        [loaded, firstRows] {
            // A failed build leaves its own message in loaded->error; only a successful build goes
            // on to read the first page.
            if (!loaded->view->buildPositions(&loaded->error)) {
            } else if (const auto page = LedgerRows::viewSource(loaded->view)(0, firstRows)) {
                loaded->first = *page;
            } else {
                loaded->error = QStringLiteral("?");
            }
            loaded->cancelled = loaded->view->isCancelled();
            return loaded;
        },
        [this, serial, filter](const std::shared_ptr<Loaded>& sorted) {
            --positionsPending_;
            if (serial != loadSerial_ || sorted->cancelled)
                return;
            loading_.reset();
            if (!sorted->error.isEmpty()) {
                setStatus(QStringLiteral("数据加载失败！请检查数据库是否可以读取。"));
                return;
            }
            showLoaded(*sorted, filter, Shown::Whole);
        },
        AtExit::Drop);
}

void MainWindow::showLoaded(const Loaded& loaded, const LedgerFilter& filter, Shown shown)
{
    // Shown::Counted reuses the view and filter that the first rows already installed. Any other
    // mode replaces them, cancels the old view when no leased source holds it, and starts a fresh
    // lease.
    if (shown != Shown::Counted) {
        if (view_ && viewLease_.use_count() == 1)
            view_->cancel();
        filter_ = filter;
        view_ = loaded.view;
        viewLease_ = std::make_shared<int>(0);
    }
    // Until it is counted the list holds its first rows only.
    const qint64 count = shown == Shown::FirstRows ? loaded.first.size() : loaded.summary.count;
    auto rows =
        std::make_shared<LedgerRows>(ctx_.background, model_, int(count), LedgerRows::viewSource(view_), pageOptions_);
    // The first page is held at row 0, so the first screen needs no further read.
    rows->hold(0, loaded.first);
    rows_ = rows;
    counting_ = shown == Shown::FirstRows;
    // extendRows is used on a model that already shows this view's first rows; setRows replaces
    // whatever was shown.
    if (shown == Shown::Counted)
        model_->extendRows(rows_);
    else
        model_->setRows(rows_);
    // While counting, only the sort indicator and a status line change; totals, budget, recurring
    // checks and positions wait for the count.
    if (counting_) {
        model_->setSortIndicator(filter.headerSorted ? filter.sortedListColumn() : -1,
                                 filter.orderDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
        setStatus(QStringLiteral("正在统计记录数和合计……【") + filter.caption + QStringLiteral("】"));
        return;
    }
    // 序号 runs up to the count: the column widens to show its last number whole (eight digits at ten million).
    const int numberWidth = ui_.list->fontMetrics().horizontalAdvance(QString::number(loaded.summary.count)) +
                            2 * ui_.list->frameWidth() + 12;
    if (ui_.list->columnWidth(LedgerRows::NumberColumn) < numberWidth)
        ui_.list->setColumnWidth(LedgerRows::NumberColumn, numberWidth);
    model_->setSortIndicator(filter.headerSorted ? filter.sortedListColumn() : -1,
                             filter.orderDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    setStatus(QStringLiteral("数据载入完成！【") + filter.caption + QStringLiteral("】"),
              LedgerQueries::totalsLine(loaded.summary.income, loaded.summary.expense));
    showBudget();
    // Recurring entries are first checked after the first complete load, and from then on by the
    // midnight timer.
    if (!recurringChecked_) {
        recurringChecked_ = true;
        checkRecurring();
        armMidnight();
    }
    emit ledgerLoaded();
    // The ids of every position, so that rows far down come at once and actions name the rows shown now.
    buildPositions();
}

void MainWindow::buildPositions()
{
    // Nothing is done without a shown view or when its positions are already built.
    if (!view_ || view_->hasPositions())
        return;
    ++positionsPending_;
    runInBackground(
        ctx_.background, this, [view = view_] { return view->buildPositions(); }, [this](bool) { --positionsPending_; },
        AtExit::Drop);
}

LedgerRows::Source MainWindow::leasedSource() const
{
    // Each copy of the returned source holds a copy of viewLease_. While any copy lives, the lease
    // count exceeds 1, so cancelViewWork and showLoaded leave the view running.
    return [lease = viewLease_, source = rows_->source()](qint64 first, int count) { return source(first, count); };
}

// Turns the selection into sorted, merged, inclusive row ranges. For example, (5,7), (0,2) and
// (3,4) sort to (0,2), (3,4), (5,7) and merge into (0,7), because each range starts at most one
// row after the previous one ends.
MainWindow::Ranges MainWindow::selectedRanges() const
{
    Ranges ranges;
    for (const QItemSelectionRange& range : ui_.list->selectionModel()->selection())
        ranges.emplace_back(range.top(), range.bottom());
    std::sort(ranges.begin(), ranges.end());
    Ranges merged;
    for (const auto& range : ranges) {
        if (!merged.empty() && range.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    }
    return merged;
}

// Counts inclusive ranges: (0,7) and (10,10) give 9 rows.
qint64 MainWindow::rowsIn(const Ranges& ranges)
{
    qint64 n = 0;
    for (const auto& [first, last] : ranges)
        n += last - first + 1;
    return n;
}

void MainWindow::showSelectionStatistics()
{
    const Ranges ranges = selectedRanges();
    // Fewer than two selected rows only gives a warning.
    if (rowsIn(ranges) < 2) {
        ctx_.prompter.warn(Titles::Warning, LedgerQueries::TooFewSelected);
        return;
    }
    // Summed on a worker from the rows' pages: a selection may hold millions of rows.
    runInBackground(
        ctx_.background, this,
        [source = leasedSource(), ranges]() -> std::optional<QString> {
            qint64 count = 0;
            Money::Total income;
            Money::Total expense;
            for (const auto& [first, last] : ranges) {
                // Pages are read 4096 rows at a time through the leased source; an empty result
                // from readPages counts as a failed read and drops the whole statistic.
                const std::optional<bool> read = LedgerRows::readPages(source, first, last - first + 1, 4096,
                                                                       [&](qint64, const LedgerPage& page, int at) {
                                                                           // A row deleted since the snapshot has no
                                                                           // amounts any more.
                                                                           if (!page.gone(at)) {
                                                                               income.add(page.income(at));
                                                                               expense.add(page.expense(at));
                                                                               ++count;
                                                                           }
                                                                           return true;
                                                                       });
                if (!read)
                    return std::nullopt;
            }
            return LedgerQueries::selectionStatistics(count, income, expense);
        },
        [this](const std::optional<QString>& text) {
            if (text)
                ctx_.prompter.inform(QStringLiteral("统计已选"), *text);
            else
                ctx_.prompter.warn(Titles::Warning, QStringLiteral("数据加载失败！请检查数据库是否可以读取。"));
        },
        AtExit::Drop);
}

void MainWindow::addRecords()
{
    // The notices are kept for showBudget, which runs after the reload chosen by afterAddLoad.
    openAddRecords(ctx_, this, [this](const QStringList& notices) {
        budgetNotices_ = notices;
        afterAddLoad();
    });
}

void MainWindow::importStatement()
{
    openStatementImport(ctx_, this, [this](const QStringList& notices) {
        budgetNotices_ = notices;
        afterAddLoad();
    });
}

// Runs as the edit entry's ready check, so with nothing selected the password is never asked for.
bool MainWindow::hasRowToEdit() const
{
    if (selectedRanges().empty()) {
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("请先选择一个要修改的记录！"));
        return false;
    }
    return true;
}

void MainWindow::editSelected()
{
    const QModelIndex current = ui_.list->currentIndex();
    const Ranges ranges = selectedRanges();
    if (ranges.empty())
        return;
    // With several rows selected, the one with the focus is edited.
    int row = ranges.front().first;
    // The focused row is used only when it is part of the selection; otherwise the first selected
    // row is edited.
    if (current.isValid() && ui_.list->selectionModel()->isRowSelected(current.row(), {}))
        row = current.row();
    const auto edit = [this](const std::optional<LedgerRecord>& record) {
        if (!record) {
            // Deleted since the list was loaded: the list shows the book as it is now.
            ctx_.prompter.warn(Titles::Warning, QStringLiteral("请先选择一个要修改的记录！"));
            reloadLedger();
            return;
        }
        openEditRecord(ctx_, this, *record, [this](const QStringList& notices) {
            budgetNotices_ = notices;
            reloadLedger();
        });
    };
    // A held page gives the record at once; a row deleted since the snapshot gives none, and the
    // edit lambda then warns and reloads.
    if (rows_->holds(row)) {
        edit(rows_->record(row));
        return;
    }
    // A row whose page has gone from the cache: read it again, by its position in the same view.
    runInBackground(
        ctx_.background, this,
        [source = leasedSource(), row]() -> std::optional<LedgerRecord> {
            // One row is read at the same position through the leased view; an empty page counts
            // as deleted.
            const std::optional<LedgerPage> page = source(row, 1);
            if (!page || page->empty())
                return std::nullopt;
            return LedgerRows::record(*page, 0);
        },
        edit, AtExit::Drop);
}

bool MainWindow::canStartDelete() const
{
    // Runs as the delete entry's ready check, so a second delete while one runs is refused before
    // the password question.
    return !deleting_;
}

void MainWindow::deleteSelected()
{
    if (deleting_)
        return;
    // Counted from the merged ranges, so the number in the question matches the selected rows.
    const qint64 count = rowsIn(selectedRanges());
    if (count == 0) {
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("至少选择一个记录才能删除！"));
        return;
    }
    if (!ctx_.prompter.ask(Titles::Warning, QStringLiteral("您确定要删除选择好的这") + QString::number(count) +
                                                QStringLiteral("个记录吗？删除后无法恢复的！")))
        return;
    startDelete();
}

void MainWindow::startDelete()
{
    // The selection is read again after the question, and this is the selection that gets deleted.
    const Ranges ranges = selectedRanges();
    const qint64 selected = rowsIn(ranges);
    setStatus(QStringLiteral("正在删除中，请稍等……"));
    deleting_ = true;
    // Disabled until deleteFinished, which also clears deleting_.
    actions_.deleteRecords->setEnabled(false);
    // Shared with the finishing lambda so the elapsed seconds cover the worker's whole run.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    struct Deleted {
        bool ok = false;
        qint64 count = 0;
        QString error;
    };
    const auto finished = [this, timer](const Deleted& deleted) {
        deleteFinished(deleted.ok, deleted.count, double(timer->elapsed()) / 1000.0, deleted.error);
    };
    // While the list is counted it holds its first rows only: a selection of them all is not the whole view.
    if (selected == rows_->count() && view_ && !counting_) {
        // The whole view: deleted through its id snapshot, whatever was added since the load.
        runInBackground(
            ctx_.background, this,
            [view = view_, lease = viewLease_, selected] {
                Deleted deleted;
                // A snapshot taken after the book changed would not be the rows shown.
                if (!view->buildPositions(&deleted.error) || view->count() != selected)
                    return deleted;
                if (const std::optional<qint64> removed = view->removeAll(&deleted.error)) {
                    deleted.ok = true;
                    deleted.count = *removed;
                }
                return deleted;
            },
            finished);
        return;
    }
    // The chosen positions become ids: from the pages held when they hold them all, else on the worker through
    // the same view as the list.
    std::optional<QVector<qint64>> held;
    const PagedRows::Options& options = rows_->options();
    // Ids are taken from held pages only when the selection can fit in the page cache. With 100
    // page rows and 10 pages, that means up to 1000 rows; the first row not held drops the attempt
    // and the worker reads ids instead.
    if (selected <= qint64(options.pageRows) * options.maxPages) {
        held.emplace();
        for (const auto& [first, last] : ranges) {
            // The held check in the condition ends the loop at the first missing id.
            for (int row = first; held && row <= last; ++row) {
                if (const std::optional<qint64> id = rows_->id(row))
                    held->push_back(*id);
                else
                    held.reset();
            }
        }
    }
    Database* db = &ctx_.accountDb;
    const qint64 bookId = ctx_.book.id;
    runInBackground(
        ctx_.background, this,
        [source = held ? LedgerRows::Source() : leasedSource(), ranges, db, bookId, selected, held] {
            Deleted deleted;
            QVector<qint64> ids = held.value_or(QVector<qint64>());
            // With held ids, no ranges are read and the ids go straight to deleteRecords.
            for (const auto& [first, last] : held ? Ranges() : ranges) {
                const std::optional<bool> read = LedgerRows::readPages(source, first, last - first + 1, 4096,
                                                                       [&](qint64, const LedgerPage& page, int at) {
                                                                           ids << page.id(at);
                                                                           return true;
                                                                       });
                if (!read)
                    return deleted;
            }
            deleted.ok = LedgerQueries::deleteRecords(*db, bookId, ids, &deleted.error);
            // The count reported is the number selected, not a count returned by the database.
            deleted.count = selected;
            return deleted;
        },
        finished);
}

void MainWindow::deleteFinished(bool ok, qint64 count, double seconds, const QString& error)
{
    // Whatever the result, the delete action comes back and the list is reloaded.
    deleting_ = false;
    actions_.deleteRecords->setEnabled(true);
    if (!ok) {
        // Clears the main status text; the null totals leave the totals panel unchanged.
        setStatus(QString());
        ctx_.prompter.warn(Titles::Warning,
                           writeFailedMessage(QStringLiteral("删除记录失败，请检查是否被杀毒软件误拦截了？"), error));
        reloadLedger();
        return;
    }
    ctx_.prompter.inform(QStringLiteral("删除成功！"), QString::number(count) +
                                                           QStringLiteral(" 个记录已删除完毕！共耗时：") +
                                                           QString::number(seconds, 'f', 3) + QStringLiteral("秒"));
    ctx_.writeLog(QStringLiteral("删除记录"), LedgerQueries::deletedLogContent(int(count)));
    reloadLedger();
}

// The list uses a custom context menu that opens the record menu, so this handles right-clicks
// elsewhere on the window.
void MainWindow::contextMenuEvent(QContextMenuEvent* event)
{
    // The list has its own menu; everywhere else on the window the program menu.
    programMenu_->popup(event->globalPos());
    event->accept();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Whoever runs the program decides: minimise, exit, or ask. Nobody listening: the window just closes.
    bool mayClose = true;
    // A listener may clear mayClose through the pointer to keep the window open; with no listener
    // it stays true.
    emit closeRequested(&mayClose);
    if (mayClose)
        event->accept();
    else
        event->ignore();
}
