/*
 * Builds the loans window from a fixed design layout, then keeps its list filled through load.
 * Each filter button or search sets a LoanFilter; load opens a LoanListView for it and reads the
 * first page in the background. When the view needs sorting, the summary is read together with the
 * rows. Otherwise counter_ counts after the first rows, so they can appear before the totals.
 * showLoaded and showRows install paged rows in model_, while chosen_ keeps the selected loan by
 * value so edit, repayment and delete act on it even after positions shift. The add, edit and
 * repayment windows trigger reloadLoans after their changes.
 */
#include "loans/ui/LoansWindow.h"

#include "app/AppContext.h"
#include "common/Clock.h"
#include "common/Prompter.h"
#include "common/ui/Background.h"
#include "common/ui/CountAfterRows.h"
#include "common/ui/ExportList.h"
#include "common/ui/Form.h"
#include "common/ui/Icons.h"
#include "common/ui/ListColumns.h"
#include "common/ui/StatusPanels.h"
#include "loans/LoanTexts.h"
#include "loans/ui/AddLoansWindow.h"
#include "loans/ui/EditLoanDialog.h"
#include "loans/ui/RepaymentDialog.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>

namespace {

constexpr int DesignWidth = 1005;
constexpr int DesignHeight = 650;
// The list sits between the ListTop strip of controls and the StatusHeight bar, with 2 pixels to
// spare between them.
constexpr int ListTop = 70;
constexpr int StatusHeight = 20;

// A button's glyph in front of its caption.
void decorate(QPushButton* button, const QString& glyph, const QColor& colour, int size = 28)
{
    button->setIcon(Icons::glyph(glyph, colour, size));
    button->setIconSize(QSize(size, size));
}

}  // namespace

LoansWindow::LoansWindow(AppContext& ctx, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint),
      ctx_(ctx)
{
    setObjectName(QStringLiteral("借还款管理窗口"));
    setWindowTitle(QStringLiteral("【松果记账本】 借还款管理"));
    setWindowIcon(Icons::app());
    // The list takes whatever room a maximised window gives; the window never gets smaller than designed.
    setMinimumSize(DesignWidth, DesignHeight);
    resize(DesignWidth, DesignHeight);
    Form::centreOnScreen(this);

    Form::place(
        this,
        {
            {&ui_.add, "添加新借款", Form::Kind::Button, {8, 8, 125, 55}, "添加新借款"},
            {&ui_.edit, "修改借款信息", Form::Kind::Button, {144, 13, 125, 45}, "修改借款信息"},
            {&ui_.repay, "还款信息登记", Form::Kind::Button, {280, 13, 125, 45}, "还款信息登记"},
            {&ui_.dateRadio, "日期单选框", Form::Kind::RadioButton, {414, 9, 112, 24}, "根据借款日期从"},
            {&ui_.from, "起始日期", Form::Kind::DateEdit, {526, 9, 112, 24}, "", "起始日期"},
            {{}, "", Form::Kind::Label, {643, 11, 32, 16}, "到"},
            {&ui_.to, "结束日期", Form::Kind::DateEdit, {662, 9, 112, 24}, "", "结束日期"},
            {&ui_.keywordRadio,
             "关键字单选框",
             Form::Kind::RadioButton,
             {414, 37, 256, 24},
             "名字、订单号、收支账户、备注的关键字："},
            {&ui_.keyword, "关键字", Form::Kind::Edit, {660, 37, 114, 24}, "", "关键字"},
            {&ui_.search, "搜索", Form::Kind::Button, {779, 13, 72, 45}, "搜索"},
            {&ui_.panel, "筛选面板", Form::Kind::Custom, {863, 3, 132, 65}},
            {&ui_.lent, "借出", Form::Kind::CheckBox, {7, 13, 48, 16}, "借出", nullptr, &ui_.panel},
            {&ui_.borrowed, "借入", Form::Kind::CheckBox, {7, 36, 48, 16}, "借入", nullptr, &ui_.panel},
            {&ui_.all, "所有", Form::Kind::Button, {63, 5, 64, 16}, "所有", nullptr, &ui_.panel},
            {&ui_.notCleared, "未还清", Form::Kind::Button, {63, 25, 64, 16}, "未还清", nullptr, &ui_.panel},
            {&ui_.cleared, "已还清", Form::Kind::Button, {63, 46, 64, 16}, "已还清", nullptr, &ui_.panel},
            // The list and the status bar follow the window's size.
            {&ui_.list,
             "借款列表",
             Form::Kind::Table,
             {0, ListTop, DesignWidth, DesignHeight - ListTop - StatusHeight - 2},
             "",
             "借款记录"},
            {&ui_.statusBar, "状态栏", Form::Kind::Custom, {0, DesignHeight - StatusHeight, DesignWidth, StatusHeight}},
        });
    decorate(ui_.add, QStringLiteral("借"), QColor(46, 139, 87), 32);
    decorate(ui_.edit, QStringLiteral("改"), QColor(70, 110, 180));
    decorate(ui_.repay, QStringLiteral("还"), QColor(205, 133, 63));
    decorate(ui_.search, QStringLiteral("搜"), QColor(70, 130, 180), 20);
    // Dates come from the context's clock. The default range runs from the first of the current
    // month to today; on the 17th, for example, it covers the 1st to the 17th.
    const QDate today = ctx_.clock.now().date();
    ui_.from->setDate(QDate(today.year(), today.month(), 1));
    ui_.to->setDate(today);
    ui_.dateRadio->setChecked(true);
    // Focus in any of these boxes checks its radio button through eventFilter, so search() uses
    // the box the user last went into.
    for (QWidget* box :
         {static_cast<QWidget*>(ui_.from), static_cast<QWidget*>(ui_.to), static_cast<QWidget*>(ui_.keyword)})
        box->installEventFilter(this);
    ui_.panel->setFrameShape(QFrame::Panel);
    ui_.panel->setFrameShadow(QFrame::Sunken);
    // Both types start ticked, so the first showAll asks for lent and borrowed loans alike.
    ui_.lent->setChecked(true);
    ui_.borrowed->setChecked(true);

    connect(ui_.add, &QPushButton::clicked, this, &LoansWindow::addLoans);
    connect(ui_.edit, &QPushButton::clicked, this, &LoansWindow::editLoan);
    connect(ui_.repay, &QPushButton::clicked, this, &LoansWindow::registerRepayment);
    connect(ui_.keyword, &QLineEdit::returnPressed, this, &LoansWindow::search);
    connect(ui_.search, &QPushButton::clicked, this, &LoansWindow::search);
    connect(ui_.all, &QPushButton::clicked, this, &LoansWindow::showAll);
    connect(ui_.notCleared, &QPushButton::clicked, this, &LoansWindow::showNotCleared);
    connect(ui_.cleared, &QPushButton::clicked, this, &LoansWindow::showCleared);

    model_ = LoanRows::loansList(ui_.list, this);
    // An empty PagedLoans (zero rows, empty first page) gives rows_ a value before the first load
    // lands, so sortBy, selection handling and export have something to work on.
    rows_ = std::make_shared<LoanRows::PagedLoans>(ctx_.background, model_, 0, PagedRows::Page(), nullptr);
    model_->setRows(rows_);
    connect(ui_.list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &LoansWindow::noteSelection);
    // A row chosen before its page came in is known once the page lands.
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] {
        if (!chosen_)
            noteSelection();
    });
    ui_.list->horizontalHeader()->setSectionsClickable(true);
    ui_.list->horizontalHeader()->setSortIndicatorShown(false);
    connect(ui_.list->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // A click on the column already sorted ascending turns it descending; any other click
        // sorts ascending. sortColumn_ starts at -1, so the first click is always ascending.
        sortBy(column,
               column == sortColumn_ && sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
    connect(ui_.list, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // Only a double click on a row, not on empty space, opens the repayment dialog.
        if (index.isValid())
            registerRepayment();
    });

    menu_ = LoanRows::rowMenu(ui_.list, this);
    connect(LoanRows::addEntry(menu_, QStringLiteral("删除记录"), QStringLiteral("删"), QColor(200, 60, 60)),
            &QAction::triggered, this, &LoansWindow::deleteLoan);
    menu_->addSeparator();
    connect(LoanRows::addEntry(menu_, QStringLiteral("导出表格"), QStringLiteral("导"), QColor(46, 139, 87)),
            &QAction::triggered, this, &LoansWindow::exportLoans);

    // The status bar has to exist before showAll, because load and showLoaded write to panel1_ and
    // totals_.
    setUpStatusBar();
    showAll();
}

void LoansWindow::setUpStatusBar()
{
    ui_.statusBar->setSizeGripEnabled(false);
    // The caption of the list always shows whole; the totals, then the reminder that loans stay out of the
    // ledger, give way to it and say themselves whole in their tool tips.
    panel1_ = new StatusPanel(LoanTexts::WelcomeStatus, ui_.statusBar);
    panel1_->setObjectName(QStringLiteral("状态栏1"));
    panel1_->keepWhole();
    totals_ = new TotalsPanel(ui_.statusBar);
    totals_->setObjectName(QStringLiteral("状态栏合计"));
    totals_->mayBeCut();
    panel2_ = new StatusPanel(LoanTexts::LedgerApartStatus, ui_.statusBar);
    panel2_->setObjectName(QStringLiteral("状态栏2"));
    panel2_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Only panel2_ gets stretch 1, so it alone takes the spare width.
    ui_.statusBar->addWidget(panel1_);
    ui_.statusBar->addWidget(totals_);
    ui_.statusBar->addWidget(panel2_, 1);
}

void LoansWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // This is the design layout's formula with the current size: at 1200×800 the list gets
    // 0,70,1200,708 and the status bar starts at y 780.
    ui_.list->setGeometry(0, ListTop, width(), height() - ListTop - StatusHeight - 2);
    ui_.statusBar->setGeometry(0, height() - StatusHeight, width(), StatusHeight);
}

bool LoansWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Going into a search's box means that search.
    if (event->type() == QEvent::FocusIn) {
        if (watched == ui_.keyword)
            ui_.keywordRadio->setChecked(true);
        else if (watched == ui_.from || watched == ui_.to)
            ui_.dateRadio->setChecked(true);
    }
    // The event is passed on, not consumed, so the box still takes the focus.
    return QWidget::eventFilter(watched, event);
}

void LoansWindow::showAll()
{
    load(LoanFilters::status(LoanView::All, ui_.lent->isChecked(), ui_.borrowed->isChecked()));
}

void LoansWindow::showNotCleared()
{
    load(LoanFilters::status(LoanView::NotCleared, ui_.lent->isChecked(), ui_.borrowed->isChecked()));
}

void LoansWindow::showCleared()
{
    load(LoanFilters::status(LoanView::Cleared, ui_.lent->isChecked(), ui_.borrowed->isChecked()));
}

void LoansWindow::search()
{
    // Only the checked radio decides which search runs; the other box's content is ignored.
    if (ui_.keywordRadio->isChecked())
        load(LoanFilters::keyword(ui_.keyword->text(), ui_.lent->isChecked(), ui_.borrowed->isChecked()));
    else
        load(
            LoanFilters::dateRange(ui_.from->date(), ui_.to->date(), ui_.lent->isChecked(), ui_.borrowed->isChecked()));
}

void LoansWindow::reloadLoans()
{
    // filter_ holds the last filter loaded, so a reload keeps the user's view. Because load reads
    // sortColumn_ and sortOrder_, the sort is kept too.
    load(filter_);
}

LoansWindow::~LoansWindow()
{
    // Background jobs hold the view by shared pointer, so it can outlive the window; it is
    // cancelled as the window goes.
    if (view_)
        view_->cancel();
}

namespace {

struct FirstScreen {
    // ok stays false on every early return, which is how the worker reports a failed summary or
    // page read.
    bool ok = false;
    QString error;
    std::optional<LoanListSummary> summary;  // none while the rows come before their count
    PagedRows::Page rows;
};

// The count job's answer: a summary, or none together with an error.
struct Counted {
    QString error;
    std::optional<LoanListSummary> summary;
};

}  // namespace

void LoansWindow::load(const LoanFilter& filter)
{
    // filter_ is set before anything can fail, so reloadLoans retries this filter even after a
    // failed open.
    filter_ = filter;
    // loading_ stays true until a counted summary arrives or the load fails. sortBy relies on it
    // to avoid sorting in place while rows are still coming.
    loading_ = true;
    // The previous count and view are cancelled before the new view opens.
    counter_.cancel();
    if (view_)
        view_->cancel();
    // Model column 1 (序号) maps to sort column 0, as no sort (-1) does. Higher columns drop the
    // hidden id; for example, model column 6 becomes 5.
    const LoanSort sort{sortColumn_ > 1 ? sortColumn_ - 1 : 0, sortOrder_ == Qt::DescendingOrder};
    QString error;
    std::shared_ptr<LoanListView> view =
        LoanListView::open(ctx_.accountDb.path(), ctx_.book.id, filter, &error, paging_.chunkRows, sort);
    view_ = view;
    if (!view) {
        // With no view, no new job follows, so the pending first-screen job is cancelled here.
        load_.cancel();
        loadFailed(error);
        return;
    }
    // A sorted copy comes first anyway: it is counted with it. Otherwise the first rows come before a count
    // that may read every loan of the book.
    const bool sorted = view->needsSorting();
    if (sorted)
        panel1_->setFullText(filter.caption + QStringLiteral("，") + LoanTexts::Sorting);
    const int pageRows = paging_.pageRows;
    load_.run(
        ctx_.background, this,
        [view, pageRows, sorted] {
            FirstScreen out;
            if (sorted) {
                // In the sorted case the summary comes first, so a successful result always holds
                // both the count and the rows.
                out.summary = view->summary(&out.error);
                if (!out.summary)
                    return out;
            }
            const std::optional<LoanPage> page = view->rows(0, pageRows, &out.error);
            if (!page)
                return out;
            // Rows are converted into the Page form PagedLoans takes here, on the worker, not on
            // the GUI thread.
            for (int r = 0; r < page->size(); ++r)
                out.rows.push_back(LoanRows::PagedLoans::rowOf(*page, r));
            out.ok = true;
            return out;
        },
        [this, view, filter](const FirstScreen& first) {
            if (!first.ok) {
                loadFailed(first.error);
                return;
            }
            // A summary already present means the sorted case: everything is counted and there is
            // nothing to extend.
            if (first.summary) {
                showLoaded(view, filter, first.rows, first.summary, false);
                return;
            }
            // Unsorted case: the count runs as a second job, and the first rows may show uncounted
            // meanwhile.
            counter_.run(
                ctx_.background, this,
                [view] {
                    Counted out;
                    out.summary = view->summary(&out.error);
                    return out;
                },
                [this, view, filter, rows = first.rows] { showLoaded(view, filter, rows, std::nullopt, false); },
                [this, view, filter, rows = first.rows](const Counted& counted, bool firstShown) {
                    // firstShown is passed on as extend. When the uncounted rows are already on
                    // screen, the counted list extends them instead of replacing them.
                    if (!counted.summary)
                        loadFailed(counted.error);
                    else
                        showLoaded(view, filter, rows, counted.summary, firstShown);
                });
        });
}

void LoansWindow::loadFailed(const QString& error)
{
    // The detail goes to the log; the user sees only the generic message.
    qWarning("loans not read: %s", qPrintable(error));
    loading_ = false;
    ctx_.prompter.warn(Titles::Warning, LoanTexts::LoadFailed);
    // loaded is emitted on failure too, so anything waiting for a load is released.
    emit loaded();
}

void LoansWindow::showLoaded(const std::shared_ptr<LoanListView>& view, const LoanFilter& filter,
                             const PagedRows::Page& first, const std::optional<LoanListSummary>& summary, bool extend)
{
    PagedRows::Options options;
    options.pageRows = paging_.pageRows;
    options.maxPages = paging_.maxPages;
    // Until it is counted the list holds its first rows only.
    const qint64 count = summary ? summary->count : qint64(first.size());
    auto rows =
        std::make_shared<LoanRows::PagedLoans>(ctx_.background, model_, int(count), first,
                                               LoanRows::PagedLoans::sourceOf(view), options, !view->needsSorting());
    if (extend) {
        // The selection and the scrolling of the first rows stay.
        rows_ = std::move(rows);
        model_->extendRows(rows_);
    } else {
        showRows(std::move(rows));
    }
    // While the count is still to come, loading_ stays true and loaded is not emitted.
    if (!summary) {
        panel1_->setFullText(filter.caption + QStringLiteral("，") + LoanTexts::Counting);
        totals_->setTotals(LoanTexts::TotalsCounting);
        return;
    }
    loading_ = false;
    panel1_->setFullText(filter.caption + QStringLiteral("，") + LoanTexts::Loaded);
    totals_->setTotals(LoanTexts::totalsText(summary->totals));
    emit loaded();
    // The id snapshot, so that a position keeps its loan whatever a second program changes.
    if (!view->needsSorting() && summary->count > qint64(first.size()))
        runInBackground(
            ctx_.background, this, [view] { view->buildPositions(); }, [] {}, AtExit::Drop);
}

void LoansWindow::sortBy(int column, Qt::SortOrder order)
{
    // The id column cannot be sorted. Otherwise the choice is recorded first, so a fallback load
    // uses it.
    if (column <= LoanRows::IdColumn)
        return;
    sortColumn_ = column;
    sortOrder_ = order;
    // A load under way would show its rows in the order it was started with: it is started again.
    std::shared_ptr<LoanRows::PagedLoans> held = loading_ ? nullptr : rows_->sorted(column, order);
    // A null result (not every row held, or a load still running) falls back to a full load, which
    // passes the new sort through LoanSort.
    if (held) {
        showRows(std::move(held));
        return;
    }
    load(filter_);
}

void LoansWindow::showRows(std::shared_ptr<LoanRows::PagedLoans> rows)
{
    // The chosen id is read before chosen_ is reset below.
    const std::optional<qint64> chosenId = chosen_ ? std::optional<qint64>(chosen_->id) : std::nullopt;
    rows_ = std::move(rows);
    model_->setRows(rows_);
    chosen_.reset();
    ui_.list->clearSelection();
    // Only the first rows are searched: a loan at row 300 with 256 first rows stays unselected.
    // selectRow fires selectionChanged, whose noteSelection sets chosen_ again.
    for (int row = 0; chosenId && row < rows_->firstRows(); ++row) {
        // Column 0 of a row's values is compared with the loan id.
        if (rows_->values(row)->value(0).toLongLong() == *chosenId) {
            ui_.list->selectRow(row);
            break;
        }
    }
}

void LoansWindow::noteSelection()
{
    const QModelIndexList rows = ui_.list->selectionModel()->selectedRows();
    // rows_->loan gives none while the row's page is still being read; the dataChanged hook calls
    // this again once the page lands.
    chosen_ = rows.isEmpty() ? std::nullopt : rows_->loan(rows.first().row());
}

std::optional<LoanBook::Loan> LoansWindow::selectedLoan(const QString& noneMessage) const
{
    const QModelIndexList rows = ui_.list->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        // An empty message means no warning, which is how deleteLoan calls this.
        if (!noneMessage.isEmpty())
            ctx_.prompter.warn(Titles::Warning, noneMessage);
        return std::nullopt;
    }
    if (chosen_)
        return chosen_;
    // A loan gone since the list's snapshot; a row whose page is still on its way is not chosen yet.
    if (rows_->values(rows.first().row()))
        ctx_.prompter.warn(Titles::Warning, LoanTexts::LoanGone);
    return std::nullopt;
}

void LoansWindow::addLoans()
{
    // Only one add window exists at a time: an open one is brought forward, and its loansAdded
    // connection is made once, when it is created.
    auto* window = findChild<AddLoansWindow*>();
    if (!window) {
        window = new AddLoansWindow(ctx_, this);
        window->setAttribute(Qt::WA_DeleteOnClose);
        connect(window, &AddLoansWindow::loansAdded, this, &LoansWindow::reloadLoans);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void LoansWindow::editLoan()
{
    const auto loan = selectedLoan(LoanTexts::SelectToEdit);
    if (!loan)
        return;
    // Window-modal and deleted on close; a saved change reloads the list through loanChanged.
    auto* dialog = new EditLoanDialog(ctx_, *loan, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &EditLoanDialog::loanChanged, this, &LoansWindow::reloadLoans);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
}

void LoansWindow::registerRepayment()
{
    const auto loan = selectedLoan(LoanTexts::SelectToRepay);
    if (!loan)
        return;
    // Same pattern as editLoan; each registered or cancelled repayment reloads the list.
    auto* dialog = new RepaymentDialog(ctx_, *loan, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &RepaymentDialog::repaymentsChanged, this, &LoansWindow::reloadLoans);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
}

void LoansWindow::deleteLoan()
{
    // With no message, nothing chosen makes the menu entry do nothing silently.
    const auto loan = selectedLoan({});
    if (!loan)
        return;
    // Declining the question leaves everything unchanged.
    if (!ctx_.prompter.ask(Titles::Warning, LoanTexts::deleteQuestion(*loan)))
        return;
    // The loan is deleted by its id within the current book, wherever its row sits now.
    const LoanBook::DeleteLoanResult result = LoanBook::deleteLoan(ctx_.accountDb, ctx_.book.id, loan->id);
    if (!result) {
        ctx_.prompter.warn(Titles::Warning, result.error);
        return;
    }
    // Logged only after a successful delete. The reload then reuses the same filter and sort.
    ctx_.writeLog(LoanTexts::ItemDeleted, LoanBook::deletedLogContent(*loan));
    reloadLoans();
}

void LoansWindow::exportLoans()
{
    // When counter_ refuses (it is handed the prompter to tell the user), nothing is exported.
    if (counter_.refuse(ctx_.prompter))
        return;
    exportList(ctx_, this, rows_->exportTable(),
               [](const QString& path) { return QStringLiteral("导出借款表格：") + path; });
}
