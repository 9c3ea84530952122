/*
 * Builds the ledger's main window in this order: toolbar, search bar, record list, menus, status
 * bar, then tray. After that it loads the period chosen in the settings. Toolbar buttons come from
 * a static entry table, and every click goes through runEntry. runEntry runs the entry's own
 * check, asks for the book password when the entry's settings switch is on, and then calls either
 * a member handler or a feature's entry point. Searches, header sorts and reloads each produce a
 * LedgerFilter for loadLedger, which reads on the background runner. Only the newest result fills
 * LedgerModel and becomes filter_, the base for later reloads and sorts. Deletes run in the
 * background on accountDb, with the delete action disabled until the result comes back.
 */
#include "ledger/ui/MainWindow.h"

#include "admin/ui/AdministrationEntry.h"
#include "app/AppContext.h"
#include "common/Clock.h"
#include "common/Desktop.h"
#include "common/Dialogs.h"
#include "common/OptionLists.h"
#include "common/Prompter.h"
#include "common/Timestamp.h"
#include "common/WebAddresses.h"
#include "common/ui/Background.h"
#include "common/ui/ExportList.h"
#include "common/ui/FreePrint.h"
#include "common/ui/Icons.h"
#include "common/ui/ListEditorDialog.h"
#include "common/ui/StatusPanels.h"
#include "ledger/LedgerColumns.h"
#include "ledger/LedgerQueries.h"
#include "ledger/ui/AddRecordsDialog.h"
#include "ledger/ui/EditRecordDialog.h"
#include "ledger/ui/LedgerModel.h"
#include "loans/ui/LoansEntry.h"
#include "reports/ui/ChartsEntry.h"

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
#include <QToolBar>
#include <QToolButton>

namespace {

// layoutSurface subtracts this height from its window-coordinate positions, so the toolbar must
// keep exactly this height.
constexpr int ToolbarHeight = 60;

// The ledger list forwards Delete and Enter to the window's commands.
class LedgerView : public QTableView {
public:
    using QTableView::QTableView;
    // Either callback may be empty; the key then gets QTableView's default handling.
    std::function<void()> onDelete;
    std::function<void()> onEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // A key with a callback is consumed here, so the view's own handling of Delete or Enter
        // never runs.
        if (event->key() == Qt::Key_Delete && onDelete) {
            onDelete();
            return;
        }
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onEdit) {
            onEdit();
            return;
        }
        QTableView::keyPressEvent(event);
    }
};

QPushButton* searchButton(QWidget* parent, const char* name)
{
    auto* b =
        new QPushButton(Icons::glyph(QStringLiteral("搜"), QColor(70, 130, 180), 16), QStringLiteral("搜索"), parent);
    b->setObjectName(QString::fromUtf8(name));
    return b;
}

QComboBox* listBox(QWidget* parent, const char* name, const QStringList& items, const QString& accessible)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromUtf8(name));
    box->addItems(items);
    box->setAccessibleName(accessible);
    return box;
}

}  // namespace

// Order matters here. buildToolbar creates periodMenu_ and the actions that buildMenus reuses in
// the record menu. layoutSurface needs every widget to exist and the window to have its geometry.
MainWindow::MainWindow(AppContext& ctx, QWidget* parent) : QMainWindow(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("主窗口"));
    setWindowTitle(caption());
    setWindowIcon(Icons::app());
    // The window is not deleted when it closes, because closeEvent may keep it open depending on
    // its listeners.
    setAttribute(Qt::WA_DeleteOnClose, false);

    surface_ = new QWidget(this);
    surface_->setObjectName(QStringLiteral("surface"));
    setCentralWidget(surface_);
    buildToolbar();
    buildSearchBar(surface_);
    buildList(surface_);
    buildMenus();
    buildStatusBar();
    setGeometry(50, 50, 1020, 700);
    layoutSurface();

    buildTray();
    ctx_.writeLog(QStringLiteral("登录账本"));
    // A failed settings load only warns; the window carries on with whatever ctx_.settings holds.
    if (!ctx_.loadSettings())
        ctx_.prompter.warn(Titles::Warning, Messages::SettingsLoadFailed);
    const QDate today = ctx_.clock.today();
    // The range starts as the current month up to now: the 1st of this month at 00:00:00 through
    // today at 23:59:59.
    fromEdit_->setDateTime(QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0, 0)));
    toEdit_->setDateTime(QDateTime(today, QTime(23, 59, 59)));
    // This comes after loadSettings because runInitialLoad reads loadOnLogin from the settings.
    runInitialLoad();
}

// tray_ stays null when no system tray exists, and deleting a null pointer does nothing.
MainWindow::~MainWindow()
{
    // The tray icon goes with the window.
    delete tray_;
}

// The toolbar, left to right. An entry without text is a separator; one without handler holds the place of a
// window still to come. The guard is the book's switch that asks for the password first.
struct MainWindow::ToolbarEntry {
    // A null text makes the entry a separator; the empty {} rows in the table leave every field
    // null.
    const char* text;
    const char* glyph;
    QColor colour;
    bool AccountSettings::*guard;
    // When open is also null, buildToolbar disables the action and runEntry does nothing.
    void (MainWindow::*handler)();
    // It runs before the password question, so a check that fails, such as no row selected, never
    // asks for the password.
    bool (MainWindow::*ready)() const;  // a check that comes before the password question
    // A feature's entry point, for windows that need nothing of the list: the row alone makes the button.
    void (*open)(AppContext&, QWidget*) = nullptr;
};

// The table is static, so the entry references captured by buildToolbar's lambdas stay valid for
// the whole program.
const std::vector<MainWindow::ToolbarEntry>& MainWindow::toolbarEntries()
{
    using S = AccountSettings;
    using W = MainWindow;
    // Fields are in the order text, glyph, colour, guard, handler, ready, open. The chart and loan
    // rows set only open.
    static const std::vector<ToolbarEntry> entries{
        {"添加收支", "添", QColor(46, 139, 87), nullptr, &W::addRecords, nullptr},
        {"修改记录", "改", QColor(70, 130, 180), &S::guardEdit, &W::editSelected, &W::hasRowToEdit},
        {},
        {"删除记录", "删", QColor(205, 92, 92), &S::guardDelete, &W::deleteSelected, &W::canStartDelete},
        {},
        {"查看方式", "看", QColor(106, 90, 205), nullptr, &W::showPeriodMenu, nullptr},
        {"收支图表", "图", QColor(255, 127, 80), &S::guardCompareChart, nullptr, nullptr, &openCompareCharts},
        {"项目图表", "项", QColor(199, 21, 133), &S::guardItemChart, nullptr, nullptr, &openItemChart},
        {"导出表格", "导", QColor(218, 165, 32), &S::guardExport, &W::exportShownList, nullptr},
        {},
        {"收支类别", "类", QColor(60, 179, 113), nullptr, &W::editCategories, nullptr},
        {"收支账户", "账", QColor(100, 149, 237), nullptr, &W::editAccounts, nullptr},
        {},
        {"高级设置", "设", QColor(119, 136, 153), nullptr, &W::openSettings, nullptr},
        {},
        {"打印本页", "印", QColor(72, 61, 139), &S::guardPrint, &W::printShownList, nullptr},
        {"借款管理", "借", QColor(184, 134, 11), nullptr, nullptr, nullptr, &openLoans},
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

    periodMenu_ = new QMenu(QStringLiteral("菜单一"), this);
    periodMenu_->setObjectName(QStringLiteral("菜单一"));
    for (const ToolbarEntry& entry : toolbarEntries()) {
        if (!entry.text) {
            toolbar_->addSeparator();
            continue;
        }
        const QString text = QString::fromUtf8(entry.text);
        QAction* a = toolbar_->addAction(Icons::glyph(QString::fromUtf8(entry.glyph), entry.colour), text);
        // The action's object name is its text, which is how toolbarAction finds it again later.
        a->setObjectName(text);
        a->setEnabled(entry.handler || entry.open);
        // Keys, double-clicks and the record menu all trigger this action, so they share
        // runEntry's checks.
        connect(a, &QAction::triggered, this, [this, &entry] { runEntry(entry); });
        // With InstantPopup, pressing the button shows the period menu at once, and Qt does not
        // trigger the button's own action.
        if (entry.handler == &MainWindow::showPeriodMenu) {
            a->setMenu(periodMenu_);
            if (auto* button = qobject_cast<QToolButton*>(toolbar_->widgetForAction(a)))
                button->setPopupMode(QToolButton::InstantPopup);
        }
    }
    // Cached so the delete path can disable the action while a delete runs. The record menu shares
    // this action, so it is disabled there too.
    deleteAction_ = toolbarAction(QStringLiteral("删除记录"));
}

QAction* MainWindow::toolbarAction(const QString& text) const
{
    // A text that is not in the entry table gives null, and callers use the result without
    // checking.
    return toolbar_->findChild<QAction*>(text, Qt::FindDirectChildrenOnly);
}

void MainWindow::runEntry(const ToolbarEntry& entry)
{
    if (!entry.handler && !entry.open)
        return;
    if (entry.ready && !(this->*entry.ready)())
        return;
    // The switch is read at the click, so a change in the settings counts at once.
    if (entry.guard && ctx_.settings.*entry.guard && !ctx_.dialogs.confirmBookPassword())
        return;
    // When an entry has open, open runs instead of handler.
    if (entry.open)
        entry.open(ctx_, this);
    else
        (this->*entry.handler)();
}

void MainWindow::showPeriodMenu()
{
    // The menu opens just below the button's lower-left corner. Nothing shows if the action has no
    // widget.
    if (QWidget* button = toolbar_->widgetForAction(toolbarAction(QStringLiteral("查看方式"))))
        periodMenu_->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void MainWindow::exportShownList()
{
    // Exports the rows the model holds now, in their loaded order, not the whole book.
    exportList(ctx_, this, LedgerModel::exportTable(model_->table()), [](const QString& path) { return path; });
}

void MainWindow::printShownList()
{
    openFreePrint(ctx_, this, LedgerModel::exportTable(model_->table()));
}

void MainWindow::openSettings()
{
    // A new book name shows in the caption at once.
    openAdvancedSettings(ctx_, this, [this] { setWindowTitle(caption()); });
}

QString MainWindow::caption() const
{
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

void MainWindow::buildSearchBar(QWidget* surface)
{
    searchLabel_ = new QLabel(QStringLiteral("根据："), surface);
    searchLabel_->setObjectName(QStringLiteral("透明标签1"));
    fieldBox_ = listBox(surface, "组合框1", LedgerColumns::searchFieldItems(), QStringLiteral("根据"));
    modeBox_ =
        listBox(surface, "组合框2", {QStringLiteral("包含"), QStringLiteral("不包含")}, QStringLiteral("包含方式"));
    keywordEdit_ = new QLineEdit(surface);
    keywordEdit_->setObjectName(QStringLiteral("编辑框1"));
    keywordEdit_->setAccessibleName(QStringLiteral("关键字"));
    keywordEdit_->setPlaceholderText(QStringLiteral("输入要搜索的内容"));
    // Pressing Enter in the keyword field runs the same search as the button.
    connect(keywordEdit_, &QLineEdit::returnPressed, this, &MainWindow::searchByKeyword);
    auto* kb = searchButton(surface, "超级按钮1");
    connect(kb, &QPushButton::clicked, this, &MainWindow::searchByKeyword);
    keywordButton_ = kb;
    combineBox_ =
        listBox(surface, "组合框3", {QStringLiteral("并且"), QStringLiteral("或者")}, QStringLiteral("并且或者"));
    fromLabel_ = new QLabel(QStringLiteral("时间从："), surface);
    fromLabel_->setObjectName(QStringLiteral("透明标签2"));
    toLabel_ = new QLabel(QStringLiteral("到"), surface);
    toLabel_->setObjectName(QStringLiteral("透明标签4"));
    // Both edits share the format and calendar popup. Their object and accessible names are set
    // afterwards.
    for (QDateTimeEdit** edit : {&fromEdit_, &toEdit_}) {
        *edit = new QDateTimeEdit(surface);
        (*edit)->setDisplayFormat(Timestamp::Format);
        (*edit)->setCalendarPopup(true);
    }
    fromEdit_->setObjectName(QStringLiteral("日期框1"));
    fromEdit_->setAccessibleName(QStringLiteral("时间从"));
    toEdit_->setObjectName(QStringLiteral("日期框2"));
    toEdit_->setAccessibleName(QStringLiteral("到"));
    auto* db = searchButton(surface, "超级按钮2");
    connect(db, &QPushButton::clicked, this, &MainWindow::searchByDateRange);
    dateButton_ = db;
}

void MainWindow::buildList(QWidget* surface)
{
    auto* view = new LedgerView(surface);
    // Keys and double-clicks take the toolbar's way, password question included.
    view->onDelete = [this] { toolbarAction(QStringLiteral("删除记录"))->trigger(); };
    view->onEdit = [this] { toolbarAction(QStringLiteral("修改记录"))->trigger(); };
    list_ = view;
    list_->setObjectName(QStringLiteral("超级列表框1"));
    list_->setAccessibleName(QStringLiteral("收支记录"));
    model_ = new LedgerModel(this);
    list_->setModel(model_);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setAlternatingRowColors(true);
    list_->setWordWrap(false);
    list_->setShowGrid(true);
    list_->verticalHeader()->hide();
    list_->verticalHeader()->setDefaultSectionSize(22);
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_->horizontalHeader()->setSectionsClickable(true);
    list_->horizontalHeader()->setHighlightSections(false);
    list_->horizontalHeader()->setStretchLastSection(true);
    // ColumnWidths is indexed by model column, the hidden id column included.
    for (int c = 0; c < LedgerModel::ColumnCount; ++c)
        list_->setColumnWidth(c, LedgerModel::ColumnWidths[c]);
    // The id column is hidden but still counts as section 0, which is why sortByHeader ignores
    // column 0.
    list_->setColumnHidden(0, true);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_->horizontalHeader(), &QHeaderView::sectionClicked, this, &MainWindow::sortByHeader);
    connect(list_, &QTableView::doubleClicked, this, [this] { toolbarAction(QStringLiteral("修改记录"))->trigger(); });
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = list_->indexAt(pos);
        // Right-clicking an unselected row selects that row alone. Right-clicking a row that is
        // already selected keeps a multi-row selection for the menu.
        if (index.isValid() && !list_->selectionModel()->isRowSelected(index.row(), {}))
            list_->selectRow(index.row());
        // The menu also opens over empty list space, where its actions' own checks warn about the
        // missing selection.
        recordMenu_->popup(list_->viewport()->mapToGlobal(pos));
    });
}

void MainWindow::buildMenus()
{
    // Both arrays hold seven items and are indexed by Period's value up to LastMonth. They must
    // follow Period's order and count.
    const QColor periodColours[] = {QColor(106, 90, 205), QColor(46, 139, 87),  QColor(70, 130, 180),
                                    QColor(218, 165, 32), QColor(255, 127, 80), QColor(60, 179, 113),
                                    QColor(119, 136, 153)};
    const char* periodGlyphs[] = {"全", "今", "昨", "7", "30", "本", "上"};
    for (int i = 0; i <= int(Period::LastMonth); ++i) {
        const Period p = Period(i);
        QAction* a = periodMenu_->addAction(Icons::glyph(QString::fromUtf8(periodGlyphs[i]), periodColours[i], 16),
                                            LedgerFilters::periodName(p));
        a->setObjectName(LedgerFilters::periodName(p));
        connect(a, &QAction::triggered, this, [this, p] { loadPeriod(p); });
    }

    recordMenu_ = new QMenu(QStringLiteral("菜单二"), this);
    recordMenu_->setObjectName(QStringLiteral("菜单二"));
    // Empty strings mark separators. The other items are the toolbar's own actions, so they share
    // enabling and the password guard.
    for (const char* name : {"添加收支", "修改记录", "", "删除记录", ""}) {
        if (!*name)
            recordMenu_->addSeparator();
        else
            recordMenu_->addAction(toolbarAction(QString::fromUtf8(name)));
    }
    QAction* stats =
        recordMenu_->addAction(Icons::glyph(QStringLiteral("统"), QColor(72, 61, 139)), QStringLiteral("统计已选"));
    stats->setObjectName(QStringLiteral("统计已选"));
    connect(stats, &QAction::triggered, this, &MainWindow::showSelectionStatistics);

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
        // The URL is captured by value, so the lambda does not depend on the pages array, which is
        // local to this function.
        connect(a, &QAction::triggered, this, [this, url = page.url] { ctx_.desktop.openUrl(url); });
    }
    programMenu_->addSeparator();
    QAction* quit = programMenu_->addAction(QStringLiteral("退出松果记账本"));
    quit->setObjectName(QStringLiteral("退出松果记账本"));
    // The window only emits exitRequested; the listener decides how the program ends.
    connect(quit, &QAction::triggered, this, &MainWindow::exitRequested);
    for (QMenu* m : {periodMenu_, recordMenu_, programMenu_})
        m->setFont(QFont(QStringLiteral("微软雅黑")));
}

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
    auto* credit = new StatusPanel(
        QStringLiteral("松果记账本V5  由") + WebAddresses::Maker + QStringLiteral("出品  ") + WebAddresses::Home, bar);
    credit->setObjectName(QStringLiteral("状态栏2"));
    // The caption and credit panels stretch with factor 1, while the totals panel's factor of 0
    // keeps its natural width.
    bar->addWidget(statusMain_, 1);
    bar->addWidget(statusTotals_, 0);
    bar->addWidget(credit, 1);
}

// A null totals string leaves the totals panel as it is. An empty but non-null one clears it, as
// showFinishing's QString("") does.
void MainWindow::setStatus(const QString& text, const QString& totals)
{
    statusMain_->setFullText(text);
    if (totals.isNull())
        return;
    statusTotals_->setTotals(totals);
}

void MainWindow::buildTray()
{
    // When no tray is available, tray_ stays null and no icon is made.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    tray_ = new QSystemTrayIcon(Icons::app(), this);
    tray_->setToolTip(QStringLiteral("[ ") + ctx_.book.name + QStringLiteral(" ]的账本 松果记账本V5"));
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A context activation, such as a right-click, is ignored; any other activation brings the
        // window back to the front.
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
    // Design positions are window coordinates; the surface starts below the toolbar.
    const int dy = -ToolbarHeight;
    searchLabel_->setGeometry(4, 65 + dy, 40, 24);
    fieldBox_->setGeometry(38, 65 + dy, 104, 24);
    modeBox_->setGeometry(143, 65 + dy, 60, 24);
    keywordEdit_->setGeometry(204, 65 + dy, 240, 24);
    keywordButton_->setGeometry(448, 65 + dy, 60, 24);
    combineBox_->setGeometry(512, 65 + dy, 56, 24);
    fromLabel_->setGeometry(572, 65 + dy, 46, 24);
    fromEdit_->setGeometry(618, 65 + dy, 155, 24);
    toLabel_->setGeometry(777, 65 + dy, 24, 24);
    toEdit_->setGeometry(795, 65 + dy, 155, 24);
    dateButton_->setGeometry(952, 64 + dy, 60, 24);
    // The list takes all the room that is left.
    const int top = 96 + dy;
    list_->setGeometry(0, top, surface_->width(), qMax(0, surface_->height() - top));
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The layout is recomputed after the base resize, so it uses the surface's new size.
    layoutSurface();
}

QString MainWindow::statusText() const
{
    // The full caption, not what a narrow panel may currently show, followed by the totals text.
    return statusMain_->fullText() + statusTotals_->text();
}

void MainWindow::showFinishing(const QString& text)
{
    // An empty but non-null totals string clears the totals. Disabling the toolbar and surface
    // stops any further commands.
    setStatus(text, QString(""));
    toolbar_->setEnabled(false);
    surface_->setEnabled(false);
}

void MainWindow::runInitialLoad()
{
    // periodFor gives no value for a setting that means no load; the list then stays empty until a
    // search.
    if (const auto period = LedgerFilters::periodFor(ctx_.settings.loadOnLogin))
        loadPeriod(*period);
}

void MainWindow::afterAddLoad()
{
    // Called after each stored batch of the add dialog; the dialog's budget notices are not used
    // here.
    if (const auto period = LedgerFilters::periodFor(ctx_.settings.loadAfterAdd))
        loadPeriod(*period);
}

void MainWindow::loadPeriod(Period period)
{
    loadLedger(LedgerFilters::period(period, ctx_.clock.today()));
}

void MainWindow::searchByKeyword()
{
    // Both searches check the keyword's length first. The date search also filters by the keyword,
    // so it checks it too.
    if (!LedgerQueries::keywordFits(keywordEdit_->text())) {
        ctx_.prompter.warn(Titles::Warning, LedgerQueries::KeywordTooLong);
        return;
    }
    // Index 1 of the mode box is 不包含, so true asks for records that do not contain the keyword.
    loadLedger(LedgerFilters::keyword(fieldBox_->currentIndex(), modeBox_->currentIndex() == 1, keywordEdit_->text()));
}

void MainWindow::searchByDateRange()
{
    if (!LedgerQueries::keywordFits(keywordEdit_->text())) {
        ctx_.prompter.warn(Titles::Warning, LedgerQueries::KeywordTooLong);
        return;
    }
    // Index 1 of the combine box is 或者, so true joins the date and keyword conditions with or
    // instead of and.
    loadLedger(LedgerFilters::dateRange(Timestamp::text(fromEdit_->dateTime()), Timestamp::text(toEdit_->dateTime()),
                                        fieldBox_->currentIndex(), modeBox_->currentIndex() == 1, keywordEdit_->text(),
                                        combineBox_->currentIndex() == 1));
}

void MainWindow::sortByHeader(int listColumn)
{
    // Column 0 is the hidden id column, and before the first load there is no filter to sort.
    // listColumn - 1 converts to LedgerColumns numbering.
    if (listColumn < 1 || !filter_)
        return;
    // The change is made on a copy, so filter_ only takes the new order if the load succeeds and
    // showLoaded runs.
    LedgerFilter filter = *filter_;
    LedgerFilters::sortBy(filter, listColumn - 1);
    loadLedger(filter);
}

void MainWindow::reloadLedger()
{
    if (filter_)
        loadLedger(*filter_);
}

void MainWindow::loadLedger(const LedgerFilter& filter)
{
    // The totals of the rows still shown stay until the new rows replace them.
    setStatus(QStringLiteral("正在加载数据中，请稍等……"));
    // Every load gets a new serial. If two loads overlap, only the result whose serial still
    // matches loadSerial_ is shown.
    const quint64 serial = ++loadSerial_;
    // Stale and failed loads are counted too, since the decrement runs before the serial check.
    ++pendingLoads_;
    // The read connection: the window thread keeps accountDb to itself while a long list loads.
    Database* db = &ctx_.readDb;
    const qint64 bookId = ctx_.book.id;
    // The filter is captured by value for both the task and the result, so later changes in the
    // window do not reach them.
    runInBackground(
        ctx_.background, this, [db, bookId, filter] { return LedgerQueries::load(*db, bookId, filter); },
        [this, serial, filter](std::shared_ptr<const LedgerTable> table) {
            --pendingLoads_;
            // Only the newest load fills the list.
            if (serial != loadSerial_)
                return;
            // A null table means the read failed. The old rows and filter_ stay, and only the
            // status changes.
            if (!table) {
                setStatus(QStringLiteral("数据加载失败！请检查数据库是否可以读取。"));
                return;
            }
            showLoaded(table, filter);
        },
        AtExit::Drop);
}

void MainWindow::showLoaded(const std::shared_ptr<const LedgerTable>& table, const LedgerFilter& filter)
{
    // filter_ changes only here, so reloads and sorts always start from the last filter whose rows
    // were shown.
    filter_ = filter;
    model_->setTable(table);
    if (filter.headerSorted)
        model_->setSortIndicator(filter.sortedListColumn(), filter.orderDescending);
    else
        model_->clearSortIndicator();
    setStatus(QStringLiteral("数据载入完成！【") + filter.caption + QStringLiteral("】"),
              LedgerQueries::totalsLine(*table));
    emit ledgerLoaded();
}

QVector<int> MainWindow::selectedRows() const
{
    QVector<int> rows;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows())
        rows << index.row();
    // Sorted because selectedRows follows selection order. IDs and statistics then come in list
    // order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void MainWindow::showSelectionStatistics()
{
    const auto table = model_->table();
    const QVector<int> rows = selectedRows();
    // Fewer than two selected rows gives a warning. The task captures the table pointer, so it
    // keeps working on these rows even if a new load replaces the model's table.
    if (!table || rows.size() < 2) {
        ctx_.prompter.warn(Titles::Warning, LedgerQueries::TooFewSelected);
        return;
    }
    runInBackground(
        ctx_.background, this, [table, rows] { return LedgerQueries::selectionStatistics(*table, rows); },
        [this](const QString& text) { ctx_.prompter.inform(QStringLiteral("统计已选"), text); }, AtExit::Drop);
}

void MainWindow::addRecords()
{
    auto* dialog = new AddRecordsDialog(ctx_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &AddRecordsDialog::recordsAdded, this, &MainWindow::afterAddLoad);
    dialog->open();
}

bool MainWindow::hasRowToEdit() const
{
    // The warning comes from here, and runEntry simply stops on false.
    if (!model_->table() || selectedRows().isEmpty()) {
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("请先选择一个要修改的记录！"));
        return false;
    }
    return true;
}

void MainWindow::editSelected()
{
    const auto table = model_->table();
    const QModelIndex current = list_->currentIndex();
    const QVector<int> rows = selectedRows();
    if (!table || rows.isEmpty())
        return;
    // With several rows selected, the one with the focus is edited.
    const int row = current.isValid() && rows.contains(current.row()) ? current.row() : rows.first();
    // row indexes the table captured above, the same one the selection refers to.
    auto* dialog = new EditRecordDialog(ctx_, table->record(row), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &EditRecordDialog::saved, this, &MainWindow::reloadLedger);
    dialog->open();
}

bool MainWindow::canStartDelete() const
{
    return !deleting_;
}

void MainWindow::deleteSelected()
{
    // A second delete cannot start while one is running, whether through the action or a direct
    // call.
    if (deleting_)
        return;
    const auto table = model_->table();
    const QVector<int> rows = selectedRows();
    if (!table || rows.isEmpty()) {
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("至少选择一个记录才能删除！"));
        return;
    }
    const int n = int(rows.size());
    if (!ctx_.prompter.ask(Titles::Warning, QStringLiteral("您确定要删除选择好的这") + QString::number(n) +
                                                QStringLiteral("个记录吗？删除后无法恢复的！")))
        return;
    QVector<qint64> ids;
    ids.reserve(n);
    // Rows become IDs now, on the window thread, from the table that was shown when the user
    // confirmed.
    for (int row : rows)
        ids << table->id(row);
    setStatus(QStringLiteral("正在删除中，请稍等……"));
    deleting_ = true;
    deleteAction_->setEnabled(false);
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    // Deletes write through accountDb, unlike loads, which read through readDb.
    Database* db = &ctx_.accountDb;
    const qint64 bookId = ctx_.book.id;
    runInBackground(
        ctx_.background, this, [db, bookId, ids] { return LedgerQueries::deleteRecords(*db, bookId, ids); },
        [this, n, timer](bool ok) {
            // The state is reset before either outcome, so a failed delete also frees the action
            // again.
            deleting_ = false;
            deleteAction_->setEnabled(true);
            if (!ok) {
                // A null totals string leaves the old totals showing next to the cleared caption.
                setStatus(QString());
                ctx_.prompter.warn(Titles::Warning, QStringLiteral("删除记录失败，请检查是否被杀毒软件误拦截了？"));
                reloadLedger();
                return;
            }
            // The time covers setup and the background delete until this callback; 1234 ms is
            // shown as "1.234".
            const double seconds = double(timer->elapsed()) / 1000.0;
            ctx_.prompter.inform(QStringLiteral("删除成功！"),
                                 QString::number(n) + QStringLiteral(" 个记录已删除完毕！共耗时：") +
                                     QString::number(seconds, 'f', 3) + QStringLiteral("秒"));
            ctx_.writeLog(QStringLiteral("删除记录"), LedgerQueries::deletedLogContent(n));
            reloadLedger();
        });
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event)
{
    // The list has its own menu; everywhere else on the window the program menu.
    programMenu_->popup(event->globalPos());
    // Accepting the event keeps it from going on to the parent widgets.
    event->accept();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Whoever runs the program decides: minimise, exit, or ask. Nobody listening: the window just closes.
    bool mayClose = true;
    // A listener sets mayClose to false to keep the window open, for example when it minimises
    // instead.
    emit closeRequested(&mayClose);
    if (mayClose)
        event->accept();
    else
        event->ignore();
}
