#include "loans/ui/AddLoansWindow.h"

#include "app/AppContext.h"
#include "common/Clock.h"
#include "common/Desktop.h"
#include "common/LunarDate.h"
#include "common/Prompter.h"
#include "common/Timestamp.h"
#include "common/WebAddresses.h"
#include "common/ui/Background.h"
#include "common/ui/EntryGrid.h"
#include "common/ui/Form.h"
#include "common/ui/Icons.h"
#include "common/ui/ListEditorDialog.h"
#include "loans/LoanBook.h"
#include "loans/LoanTexts.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>

// ---- grid model

AddLoansModel::AddLoansModel(QObject* parent)
    : EntryGridModel(
          [] {
              QStringList titles;
              for (int column = 0; column < ColumnCount; ++column)
                  titles << columnName(column);
              return titles;
          }(),
          {Amount}, parent)
{
}

QString AddLoansModel::columnName(int column)
{
    static const char16_t* const names[] = {u"名字", u"订单号", u"类型", u"借款金额", u"收支账户", u"备注"};
    return column >= 0 && column < ColumnCount ? QString::fromUtf16(names[column]) : QString();
}

// ---- window

AddLoansWindow::AddLoansWindow(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("添加借款窗口"));
    setWindowTitle(QStringLiteral("添加新借款记录"));
    setWindowIcon(Icons::app());
    Form::fixSize(this, 800, 500, Form::Buttons::Minimize);
    Form::centreOnScreen(this);

    auto* dateCaption = new QLabel(QStringLiteral("借款日期："), this);
    dateCaption->setGeometry(8, 8, 72, 24);
    dateBox_ = new QDateEdit(ctx_.clock.now().date(), this);
    dateBox_->setObjectName(QStringLiteral("借款日期"));
    dateBox_->setAccessibleName(QStringLiteral("借款日期"));
    dateBox_->setGeometry(68, 8, 116, 24);
    dateBox_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dateBox_->setCalendarPopup(true);
    dateCaption->setBuddy(dateBox_);
    infoLabel_ = new QLabel(this);
    infoLabel_->setObjectName(QStringLiteral("信息标签"));
    infoLabel_->setGeometry(196, 8, 304, 24);
    auto showCaption = [this](QDate date) { infoLabel_->setText(LunarCaption::caption(date)); };
    connect(dateBox_, &QDateEdit::dateChanged, this, showCaption);
    showCaption(dateBox_->date());

    auto* link = new QLabel(
        QStringLiteral("<a href=\"%1\">%2软件中心</a>").arg(WebAddresses::Software, WebAddresses::Maker), this);
    link->setObjectName(QStringLiteral("超级链接框1"));
    link->setGeometry(576, 8, 208, 24);
    link->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    link->setToolTip(WebAddresses::Software);
    connect(link, &QLabel::linkActivated, this, [this](const QString& url) { ctx_.desktop.openUrl(url); });

    model_ = new AddLoansModel(this);
    delegate_ = new EntryGridDelegate(this);
    view_ = new EntryGridView(this);
    view_->setObjectName(QStringLiteral("高级表格1"));
    view_->setAccessibleName(QStringLiteral("借款记录"));
    view_->setGeometry(0, 40, 792, 360);
    view_->setModel(model_);
    view_->setItemDelegate(delegate_);
    const int widths[] = {100, 120, 70, 100, 130};
    for (int column = 0; column < int(std::size(widths)); ++column)
        view_->setColumnWidth(column, widths[column]);
    view_->horizontalHeader()->setStretchLastSection(true);
    delegate_->setChoices(AddLoansModel::Type, {LoanBook::Lent, LoanBook::Borrowed});

    auto* toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("工具条1"));
    toolBar->setGeometry(0, 407, 376, 60);
    toolBar->setMovable(false);
    toolBar->setIconSize(QSize(32, 32));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    auto addAction = [toolBar](const QString& text, const QString& glyph, const QColor& colour) {
        QAction* action = toolBar->addAction(Icons::glyph(glyph, colour), text);
        action->setObjectName(text);
        return action;
    };
    connect(addAction(QStringLiteral("计算器"), QStringLiteral("算"), QColor(70, 110, 180)), &QAction::triggered, this,
            [this] {
                if (!ctx_.desktop.startCalculator())
                    ctx_.prompter.warn(Titles::Warning, QStringLiteral("没有找到计算器程序！"));
            });
    toolBar->addSeparator();
    connect(addAction(QStringLiteral("收支账户管理"), QStringLiteral("账"), QColor(205, 133, 63)), &QAction::triggered,
            this, [this] { editList(OptionLists::List::Account); });
    connect(addAction(QStringLiteral("常用备注管理"), QStringLiteral("注"), QColor(0, 139, 139)), &QAction::triggered,
            this, [this] { editList(OptionLists::List::Note); });
    toolBar->addSeparator();
    connect(addAction(QStringLiteral("清空表格"), QStringLiteral("清"), QColor(200, 60, 60)), &QAction::triggered, this,
            &AddLoansWindow::clearGrid);

    continuous_ = new QCheckBox(QStringLiteral("连续记录"), this);
    continuous_->setObjectName(QStringLiteral("连续记录"));
    continuous_->setGeometry(545, 425, 96, 24);
    continuous_->setToolTip(QStringLiteral("保存后直接清空表格，继续录入"));

    saveButton_ =
        new QPushButton(Icons::glyph(QStringLiteral("存"), QColor(46, 139, 87)), QStringLiteral("确定添加"), this);
    saveButton_->setObjectName(QStringLiteral("确定添加"));
    saveButton_->setGeometry(654, 413, 136, 48);
    saveButton_->setIconSize(QSize(28, 28));
    // Enter belongs to the grid.
    saveButton_->setAutoDefault(false);
    connect(saveButton_, &QPushButton::clicked, this, &AddLoansWindow::save);

    setUp();
}

void AddLoansWindow::setUp()
{
    view_->cancelEditing();
    model_->reset(GridRows);
    readOptionLists();
    view_->setCurrentIndex(model_->index(0, 0));
    view_->scrollToTop();
    view_->setFocus();
}

void AddLoansWindow::readOptionLists()
{
    delegate_->setChoices(AddLoansModel::Account, OptionLists::read(ctx_.dataDir, OptionLists::List::Account));
    delegate_->setChoices(AddLoansModel::Note, OptionLists::read(ctx_.dataDir, OptionLists::List::Note));
}

void AddLoansWindow::save()
{
    if (saving_)
        return;
    view_->finishEditing();
    const QList<QStringList> texts = model_->texts();
    std::vector<LoanBook::LoanCells> cells;
    cells.reserve(size_t(texts.size()));
    for (const QStringList& t : texts)
        cells.push_back({t[0], t[1], t[2], t[3], t[4], t[5]});
    const QString problem = LoanBook::checkNewLoanCells(cells);
    if (!problem.isEmpty()) {
        ctx_.prompter.warn(Titles::Warning, problem);
        return;
    }
    QList<GridBatch::Column> columns;
    for (int c = 0; c < AddLoansModel::ColumnCount; ++c)
        columns << GridBatch::Column{AddLoansModel::columnName(c), c == AddLoansModel::Amount, false, {}};
    const GridBatch::Result batch = GridBatch::check(texts, columns);
    if (!batch.ok()) {
        view_->setCurrentIndex(model_->index(batch.badRow, batch.badColumn));
        view_->scrollTo(view_->currentIndex());
        ctx_.prompter.warn(Titles::Warning,
                           GridBatch::notAnAmountMessage(batch.badRow, AddLoansModel::columnName(batch.badColumn)));
        return;
    }
    if (batch.rows.isEmpty()) {
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("请先输入借款的项目再保存！"));
        return;
    }
    std::vector<LoanBook::LoanValues> rows;
    rows.reserve(size_t(batch.rows.size()));
    for (const GridBatch::Row& row : batch.rows) {
        LoanBook::LoanValues v;
        v.name = row.texts[AddLoansModel::Name];
        v.ddh = row.texts[AddLoansModel::Order];
        v.type = row.texts[AddLoansModel::Type];
        v.amountFen = row.fen[AddLoansModel::Amount];
        v.account = row.texts[AddLoansModel::Account];
        v.note = row.texts[AddLoansModel::Note];
        rows.push_back(v);
    }
    // The chosen day with the time of the save, so batches of one day keep their order.
    const QString jktime = Timestamp::text(QDateTime(dateBox_->date(), ctx_.clock.now().time()));
    Database* db = &ctx_.accountDb;
    const qint64 bookId = ctx_.book.id;
    saving_ = true;
    saveButton_->setEnabled(false);
    runInBackground(
        ctx_.background, this,
        [db, bookId, jktime, rows = std::move(rows)] { return LoanBook::addLoans(*db, bookId, jktime, rows); },
        [this](const LoanBook::AddLoansResult& added) {
            saving_ = false;
            saveButton_->setEnabled(true);
            if (!added) {
                ctx_.prompter.warn(Titles::Warning, added.error);
                return;
            }
            ctx_.writeLog(LoanTexts::ItemAdded, LoanBook::addedLogContent(added));
            emit loansAdded();
            if (continuous_->isChecked()) {
                setUp();
                return;
            }
            if (ctx_.prompter.ask(Titles::Success, LoanTexts::continueQuestion(added.count)))
                setUp();
            else
                QDialog::reject();
        });
}

void AddLoansWindow::clearGrid()
{
    if (!ctx_.prompter.ask(Titles::Warning, EntryGridView::ClearQuestion))
        return;
    setUp();
}

void AddLoansWindow::editList(OptionLists::List list)
{
    ListEditorDialog* editor = editOptionList(ctx_, this, list);
    connect(editor, &ListEditorDialog::saved, this, [this] {
        view_->finishEditing();
        readOptionLists();
    });
}

void AddLoansWindow::reject()
{
    if (saving_)
        return;
    // Esc from any control and the close button end here.
    if (!view_->mayDiscardEntries(ctx_.prompter))
        return;
    QDialog::reject();
}

void AddLoansWindow::closeEvent(QCloseEvent* event)
{
    if (saving_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
