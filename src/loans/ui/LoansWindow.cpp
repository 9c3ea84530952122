#include "loans/ui/LoansWindow.h"

#include "app/AppContext.h"
#include "common/Clock.h"
#include "common/Prompter.h"
#include "common/ui/Background.h"
#include "common/ui/ExportList.h"
#include "common/ui/Form.h"
#include "common/ui/Icons.h"
#include "common/ui/ListColumns.h"
#include "common/ui/StatusPanels.h"
#include "loans/LoanTexts.h"
#include "loans/ui/AddLoansWindow.h"
#include "loans/ui/EditLoanDialog.h"
#include "loans/ui/LoansModel.h"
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
constexpr int ListTop = 70;
constexpr int StatusHeight = 20;

QPushButton* makeButton(QWidget* parent, const QString& text, const QString& glyph, const QColor& colour,
                        const QRect& rect, int iconSize = 28)
{
    auto* button = new QPushButton(Icons::glyph(glyph, colour, iconSize), text, parent);
    button->setObjectName(text);
    button->setGeometry(rect);
    button->setIconSize(QSize(iconSize, iconSize));
    return button;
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

    connect(makeButton(this, QStringLiteral("添加新借款"), QStringLiteral("借"), QColor(46, 139, 87),
                       QRect(8, 8, 125, 55), 32),
            &QPushButton::clicked, this, &LoansWindow::addLoans);
    connect(makeButton(this, QStringLiteral("修改借款信息"), QStringLiteral("改"), QColor(70, 110, 180),
                       QRect(144, 13, 125, 45)),
            &QPushButton::clicked, this, &LoansWindow::editLoan);
    connect(makeButton(this, QStringLiteral("还款信息登记"), QStringLiteral("还"), QColor(205, 133, 63),
                       QRect(280, 13, 125, 45)),
            &QPushButton::clicked, this, &LoansWindow::registerRepayment);

    const QDate today = ctx_.clock.now().date();
    dateRadio_ = new QRadioButton(QStringLiteral("根据借款日期从"), this);
    dateRadio_->setObjectName(QStringLiteral("日期单选框"));
    dateRadio_->setGeometry(414, 9, 112, 24);
    dateRadio_->setChecked(true);
    auto makeDateBox = [this](const QString& name, const QRect& rect, QDate date) {
        auto* box = new QDateEdit(date, this);
        box->setObjectName(name);
        box->setAccessibleName(name);
        box->setGeometry(rect);
        box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        box->setCalendarPopup(true);
        box->installEventFilter(this);
        return box;
    };
    fromBox_ = makeDateBox(QStringLiteral("起始日期"), QRect(526, 9, 112, 24), QDate(today.year(), today.month(), 1));
    auto* to = new QLabel(QStringLiteral("到"), this);
    to->setGeometry(643, 11, 32, 16);
    toBox_ = makeDateBox(QStringLiteral("结束日期"), QRect(662, 9, 112, 24), today);
    keywordRadio_ = new QRadioButton(QStringLiteral("名字、订单号、收支账户、备注的关键字："), this);
    keywordRadio_->setObjectName(QStringLiteral("关键字单选框"));
    keywordRadio_->setGeometry(414, 37, 256, 24);
    keywordBox_ = new QLineEdit(this);
    keywordBox_->setObjectName(QStringLiteral("关键字"));
    keywordBox_->setAccessibleName(QStringLiteral("关键字"));
    keywordBox_->setGeometry(660, 37, 114, 24);
    keywordBox_->installEventFilter(this);
    connect(keywordBox_, &QLineEdit::returnPressed, this, &LoansWindow::search);
    connect(makeButton(this, QStringLiteral("搜索"), QStringLiteral("搜"), QColor(70, 130, 180), QRect(779, 13, 72, 45),
                       20),
            &QPushButton::clicked, this, &LoansWindow::search);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("筛选面板"));
    panel->setGeometry(863, 3, 132, 65);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    lentBox_ = new QCheckBox(LoanBook::Lent, panel);
    lentBox_->setObjectName(LoanBook::Lent);
    lentBox_->setGeometry(7, 13, 48, 16);
    lentBox_->setChecked(true);
    borrowedBox_ = new QCheckBox(LoanBook::Borrowed, panel);
    borrowedBox_->setObjectName(LoanBook::Borrowed);
    borrowedBox_->setGeometry(7, 36, 48, 16);
    borrowedBox_->setChecked(true);
    const struct {
        const char16_t* text;
        int top;
        void (LoansWindow::*slot)();
    } views[] = {{u"所有", 5, &LoansWindow::showAll},
                 {u"未还清", 25, &LoansWindow::showNotCleared},
                 {u"已还清", 46, &LoansWindow::showCleared}};
    for (const auto& v : views) {
        auto* button = new QPushButton(QString::fromUtf16(v.text), panel);
        button->setObjectName(QString::fromUtf16(v.text));
        button->setGeometry(63, v.top, 64, 16);
        connect(button, &QPushButton::clicked, this, v.slot);
    }

    model_ = new LoansModel(this);
    list_ = new QTableView(this);
    list_->setObjectName(QStringLiteral("借款列表"));
    list_->setAccessibleName(QStringLiteral("借款记录"));
    list_->setModel(model_);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setShowGrid(true);
    list_->setWordWrap(false);
    list_->verticalHeader()->hide();
    list_->verticalHeader()->setDefaultSectionSize(22);
    list_->setColumnHidden(LoansModel::IdColumn, true);
    for (int c = 0; c < int(LoanTexts::LoanColumns.size()); ++c) {
        const LoanTexts::Column& column = LoanTexts::LoanColumns[size_t(c)];
        list_->setColumnWidth(c + 1,
                              column.timestamp ? ListColumns::timestampWidth(list_, column.width) : column.width);
    }
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->horizontalHeader()->setSectionsClickable(true);
    list_->horizontalHeader()->setSortIndicatorShown(false);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        sortOrder_ =
            column == sortColumn_ && sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        sortColumn_ = column;
        model_->sortBy(column, sortOrder_);
    });
    connect(list_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            registerRepayment();
    });

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("菜单一"));
    QAction* del =
        menu_->addAction(Icons::glyph(QStringLiteral("删"), QColor(200, 60, 60), 16), QStringLiteral("删除记录"));
    del->setObjectName(QStringLiteral("删除记录"));
    connect(del, &QAction::triggered, this, &LoansWindow::deleteLoan);
    menu_->addSeparator();
    QAction* exp =
        menu_->addAction(Icons::glyph(QStringLiteral("导"), QColor(46, 139, 87), 16), QStringLiteral("导出表格"));
    exp->setObjectName(QStringLiteral("导出表格"));
    connect(exp, &QAction::triggered, this, &LoansWindow::exportLoans);
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (list_->indexAt(at).isValid())
            menu_->popup(list_->viewport()->mapToGlobal(at));
    });

    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("状态栏"));
    statusBar_->setSizeGripEnabled(false);
    // The totals always show whole, then the reminder that loans stay out of the ledger; the caption of the list
    // takes the room left and is the first to give way.
    panel1_ = new StatusPanel(LoanTexts::WelcomeStatus, statusBar_);
    panel1_->setObjectName(QStringLiteral("状态栏1"));
    totals_ = new TotalsPanel(statusBar_);
    totals_->setObjectName(QStringLiteral("状态栏合计"));
    panel2_ = new StatusPanel(LoanTexts::LedgerApartStatus, statusBar_);
    panel2_->setObjectName(QStringLiteral("状态栏2"));
    panel2_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    statusBar_->addWidget(panel1_, 1);
    statusBar_->addWidget(totals_);
    statusBar_->addWidget(panel2_);

    showAll();
}

void LoansWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    list_->setGeometry(0, ListTop, width(), height() - ListTop - StatusHeight - 2);
    statusBar_->setGeometry(0, height() - StatusHeight, width(), StatusHeight);
}

bool LoansWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Going into a search's box means that search.
    if (event->type() == QEvent::FocusIn) {
        if (watched == keywordBox_)
            keywordRadio_->setChecked(true);
        else if (watched == fromBox_ || watched == toBox_)
            dateRadio_->setChecked(true);
    }
    return QWidget::eventFilter(watched, event);
}

void LoansWindow::showAll()
{
    load(LoanFilters::status(LoanView::All, lentBox_->isChecked(), borrowedBox_->isChecked()));
}

void LoansWindow::showNotCleared()
{
    load(LoanFilters::status(LoanView::NotCleared, lentBox_->isChecked(), borrowedBox_->isChecked()));
}

void LoansWindow::showCleared()
{
    load(LoanFilters::status(LoanView::Cleared, lentBox_->isChecked(), borrowedBox_->isChecked()));
}

void LoansWindow::search()
{
    if (keywordRadio_->isChecked())
        load(LoanFilters::keyword(keywordBox_->text(), lentBox_->isChecked(), borrowedBox_->isChecked()));
    else
        load(
            LoanFilters::dateRange(fromBox_->date(), toBox_->date(), lentBox_->isChecked(), borrowedBox_->isChecked()));
}

void LoansWindow::reloadLoans()
{
    load(filter_);
}

void LoansWindow::load(const LoanFilter& filter)
{
    filter_ = filter;
    const int number = ++loadNumber_;
    loading_ = true;
    Database* db = &ctx_.accountDb;
    const qint64 bookId = ctx_.book.id;
    runInBackground(
        ctx_.background, this, [db, bookId, filter] { return LoanBook::loadLoans(*db, bookId, filter); },
        [this, number, filter](const LoanBook::LoanListResult& result) {
            // A slower earlier load never overwrites a later one.
            if (number != loadNumber_)
                return;
            loading_ = false;
            if (!result) {
                ctx_.prompter.warn(Titles::Warning, result.error);
                emit loaded();
                return;
            }
            const qint64 selectedId = [this] {
                const auto loan = selectedLoan({});
                return loan ? loan->id : 0;
            }();
            model_->setList(result.list);
            if (sortColumn_ > 0)
                model_->sortBy(sortColumn_, sortOrder_);
            for (int row = 0; row < model_->rowCount(); ++row) {
                if (selectedId && model_->loan(row)->id == selectedId) {
                    list_->selectRow(row);
                    break;
                }
            }
            panel1_->setFullText(filter.caption + QStringLiteral("，") + LoanTexts::Loaded);
            totals_->setTotals(LoanTexts::totalsText(result.list->totals));
            emit loaded();
        },
        AtExit::Drop);
}

std::optional<LoanBook::Loan> LoansWindow::selectedLoan(const QString& noneMessage) const
{
    const QModelIndexList rows = list_->selectionModel()->selectedRows();
    const LoanBook::Loan* loan = rows.isEmpty() ? nullptr : model_->loan(rows.first().row());
    if (!loan) {
        if (!noneMessage.isEmpty())
            ctx_.prompter.warn(Titles::Warning, noneMessage);
        return std::nullopt;
    }
    return *loan;
}

void LoansWindow::addLoans()
{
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
    auto* dialog = new RepaymentDialog(ctx_, *loan, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &RepaymentDialog::repaymentsChanged, this, &LoansWindow::reloadLoans);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
}

void LoansWindow::deleteLoan()
{
    const auto loan = selectedLoan({});
    if (!loan)
        return;
    if (!ctx_.prompter.ask(Titles::Warning, LoanTexts::deleteQuestion(*loan)))
        return;
    const LoanBook::DeleteLoanResult result = LoanBook::deleteLoan(ctx_.accountDb, ctx_.book.id, loan->id);
    if (!result) {
        ctx_.prompter.warn(Titles::Warning, result.error);
        return;
    }
    ctx_.writeLog(LoanTexts::ItemDeleted, LoanBook::deletedLogContent(*loan));
    reloadLoans();
}

void LoansWindow::exportLoans()
{
    exportList(ctx_, this, model_->exportTable(),
               [](const QString& path) { return QStringLiteral("导出借款表格：") + path; });
}
