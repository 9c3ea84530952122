#include "ledger/ui/AddRecordsDialog.h"

#include "app/AppContext.h"
#include "common/Clock.h"
#include "common/Desktop.h"
#include "common/GridBatch.h"
#include "common/LunarDate.h"
#include "common/Prompter.h"
#include "common/Timestamp.h"
#include "common/WebAddresses.h"
#include "common/ui/Background.h"
#include "common/ui/EntryGrid.h"
#include "common/ui/Form.h"
#include "common/ui/Icons.h"
#include "common/ui/ListEditorDialog.h"
#include "common/ui/RecordTimeBox.h"
#include "ledger/LedgerQueries.h"
#include "ledger/ui/AddRecordsModel.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

namespace {

// Grid columns and the option list that feeds their drop-downs.
struct ListColumn {
    int column;
    OptionLists::List list;
};
constexpr ListColumn ListColumns[] = {
    {AddRecordsModel::Category, OptionLists::List::Category},
    {AddRecordsModel::Account, OptionLists::List::Account},
    {AddRecordsModel::Handler, OptionLists::List::Handler},
    {AddRecordsModel::Note, OptionLists::List::Note},
};

}  // namespace

AddRecordsDialog::AddRecordsDialog(AppContext& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx), timeLocked_(ctx.settings.lockAddTime)
{
    setObjectName(QStringLiteral("添加收支窗口"));
    setWindowTitle(QStringLiteral("添加新收支记录"));
    setWindowIcon(Icons::app());
    Form::fixSize(this, 800, 500, Form::Buttons::Minimize);

    auto* timeCaption = new QLabel(QStringLiteral("记录时间："), this);
    timeCaption->setObjectName(QStringLiteral("透明标签1"));
    timeCaption->setGeometry(8, 8, 72, 24);

    timeEdit_ = new RecordTimeBox(this);
    timeEdit_->setObjectName(QStringLiteral("日期框1"));
    timeEdit_->setGeometry(68, 8, 164, 24);
    timeCaption->setBuddy(timeEdit_);

    timeLabel_ = new QLabel(QStringLiteral("123"), this);
    timeLabel_->setObjectName(QStringLiteral("透明标签3"));
    timeLabel_->setGeometry(69, 8, 160, 24);

    captionLabel_ = new QLabel(this);
    captionLabel_->setObjectName(QStringLiteral("透明标签2"));
    captionLabel_->setGeometry(240, 8, 304, 24);

    auto* link =
        new QLabel(QStringLiteral("<a href=\"%1\">访问松果记账本官方网站</a>").arg(WebAddresses::Software), this);
    link->setObjectName(QStringLiteral("超级链接框1"));
    link->setGeometry(576, 8, 208, 24);
    link->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    link->setTextFormat(Qt::RichText);
    link->setOpenExternalLinks(false);
    link->setToolTip(WebAddresses::Software);
    connect(link, &QLabel::linkActivated, this, [this](const QString& url) { ctx_.desktop.openUrl(url); });

    model_ = new AddRecordsModel(this);
    delegate_ = new EntryGridDelegate(this);
    view_ = new EntryGridView(this);
    view_->setObjectName(QStringLiteral("高级表格1"));
    view_->setGeometry(0, 40, 792, 360);
    view_->setAccessibleName(QStringLiteral("收支记录"));
    view_->setModel(model_);
    view_->setItemDelegate(delegate_);
    const int widths[] = {120, 90, 90, 120, 100};
    for (int column = 0; column < int(std::size(widths)); ++column)
        view_->setColumnWidth(column, widths[column]);
    view_->horizontalHeader()->setStretchLastSection(true);

    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("工具条1"));
    toolBar_->setGeometry(8, 407, 528, 60);
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setIconSize(QSize(32, 32));
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    auto addAction = [this](const QString& text, const QString& glyph, const QColor& colour) {
        QAction* action = toolBar_->addAction(Icons::glyph(glyph, colour), text);
        action->setObjectName(text);
        return action;
    };
    connect(addAction(QStringLiteral("计算器"), QStringLiteral("算"), QColor(70, 110, 180)), &QAction::triggered, this,
            &AddRecordsDialog::startCalculator);
    toolBar_->addSeparator();
    const struct {
        const char16_t* text;
        const char16_t* glyph;
        QColor colour;
        OptionLists::List list;
    } editors[] = {
        {u"收支类别管理", u"类", QColor(46, 139, 87), OptionLists::List::Category},
        {u"收支账户管理", u"账", QColor(205, 133, 63), OptionLists::List::Account},
        {u"经手人管理", u"人", QColor(106, 90, 205), OptionLists::List::Handler},
        {u"常用备注管理", u"注", QColor(0, 139, 139), OptionLists::List::Note},
    };
    for (const auto& e : editors) {
        const OptionLists::List list = e.list;
        connect(addAction(QString::fromUtf16(e.text), QString::fromUtf16(e.glyph), e.colour), &QAction::triggered, this,
                [this, list] { editList(list); });
    }
    toolBar_->addSeparator();
    connect(addAction(QStringLiteral("清空表格"), QStringLiteral("清"), QColor(200, 60, 60)), &QAction::triggered, this,
            &AddRecordsDialog::clearGrid);

    continuous_ = new QCheckBox(QStringLiteral("连续记账"), this);
    continuous_->setObjectName(QStringLiteral("选择框1"));
    continuous_->setGeometry(545, 425, 96, 24);
    continuous_->setAccessibleName(QStringLiteral("连续记账"));
    continuous_->setToolTip(QStringLiteral("保存后直接清空表格，继续录入"));

    saveButton_ =
        new QPushButton(Icons::glyph(QStringLiteral("存"), QColor(46, 139, 87)), QStringLiteral("确定添加"), this);
    saveButton_->setObjectName(QStringLiteral("超级按钮1"));
    saveButton_->setGeometry(654, 413, 136, 48);
    saveButton_->setIconSize(QSize(28, 28));
    // Enter belongs to the grid; it must never press this button by way of the dialog's default.
    saveButton_->setAutoDefault(false);
    connect(saveButton_, &QPushButton::clicked, this, &AddRecordsDialog::save);

    connect(timeEdit_, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& at) {
        if (at.date() != captionDate_)
            requestCaption(at.date());
    });

    if (timeLocked_) {
        // The lock gives every saved row the time of the save; the label shows that time running.
        timeEdit_->hide();
        ticker_ = new QTimer(this);
        ticker_->setInterval(1000);
        connect(ticker_, &QTimer::timeout, this, &AddRecordsDialog::showRecordTime);
        ticker_->start();
    } else {
        timeLabel_->hide();
    }

    timeEdit_->setDateTime(ctx_.clock.now());
    setUp();
    showRecordTime();
}

void AddRecordsDialog::setUp()
{
    view_->cancelEditing();
    model_->reset(qBound(1, ctx_.settings.gridRows, AccountSettings::MaxGridRows));
    readOptionLists();
    view_->setCurrentIndex(model_->index(0, 0));
    view_->scrollToTop();
    view_->setFocus();
}

void AddRecordsDialog::readOptionLists()
{
    for (const ListColumn& c : ListColumns)
        delegate_->setChoices(c.column, OptionLists::read(ctx_.dataDir, c.list));
}

void AddRecordsDialog::showRecordTime()
{
    if (!timeLocked_)
        return;
    const QDateTime now = ctx_.clock.now();
    timeLabel_->setText(Timestamp::text(now));
    if (now.date() != captionDate_)
        requestCaption(now.date());
}

void AddRecordsDialog::requestCaption(QDate date)
{
    captionDate_ = date;
    const int request = ++captionRequest_;
    runInBackground(
        ctx_.background, this, [date] { return LunarCaption::caption(date); },
        [this, request](const QString& text) {
            // A later change of the date wins over a slower earlier answer.
            if (request == captionRequest_)
                captionLabel_->setText(text);
        },
        AtExit::Drop);
}

void AddRecordsDialog::save()
{
    if (saving_)
        return;
    view_->finishEditing();
    const GridBatch::Result batch = GridBatch::check(model_->texts(), AddRecordsModel::batchColumns());
    if (!batch.ok()) {
        view_->setCurrentIndex(model_->index(batch.badRow, batch.badColumn));
        view_->scrollTo(view_->currentIndex());
        ctx_.prompter.warn(Titles::Warning,
                           GridBatch::notAnAmountMessage(batch.badRow, AddRecordsModel::columnName(batch.badColumn)));
        return;
    }
    if (batch.rows.isEmpty()) {
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("请先输入收支的项目再保存！"));
        return;
    }

    QVector<NewRecord> records;
    records.reserve(batch.rows.size());
    for (const GridBatch::Row& row : batch.rows) {
        NewRecord r;
        r.category = row.texts[AddRecordsModel::Category];
        r.income = Money::fromFen(row.fen[AddRecordsModel::Income]);
        r.expense = Money::fromFen(row.fen[AddRecordsModel::Expense]);
        r.account = row.texts[AddRecordsModel::Account];
        r.handler = row.texts[AddRecordsModel::Handler];
        r.note = row.texts[AddRecordsModel::Note];
        records << r;
    }
    const QString addtime = timeLocked_ ? Timestamp::text(ctx_.clock.now()) : timeEdit_->timestampText();
    const int count = int(records.size());
    const Money::Total income = batch.sum(AddRecordsModel::Income);
    const Money::Total expense = batch.sum(AddRecordsModel::Expense);
    Database* db = &ctx_.accountDb;
    const qint64 bookId = ctx_.book.id;

    saving_ = true;
    saveButton_->setEnabled(false);
    runInBackground(
        ctx_.background, this,
        [db, bookId, addtime, records = std::move(records)] {
            return LedgerQueries::addRecords(*db, bookId, addtime, records);
        },
        [this, count, income, expense](bool ok) { saved(ok, count, income, expense); });
}

void AddRecordsDialog::saved(bool ok, int count, const Money::Total& income, const Money::Total& expense)
{
    saving_ = false;
    saveButton_->setEnabled(true);
    if (!ok) {
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("保存失败，请检查是否被杀毒软件误拦截了？"));
        return;
    }
    ctx_.writeLog(QStringLiteral("添加收支"), LedgerQueries::addedLogContent(count, income, expense));
    emit recordsAdded();

    // 连续记账: straight on to the next batch, keeping the chosen record time.
    if (continuous_->isChecked()) {
        setUp();
        return;
    }
    if (ctx_.prompter.ask(Titles::Success,
                          QStringLiteral("已保存成功 %1 个记录，是否继续添加新收支记录？").arg(count))) {
        setUp();
        timeEdit_->setDateTime(ctx_.clock.now());
    } else {
        accept();
    }
}

void AddRecordsDialog::clearGrid()
{
    if (!ctx_.prompter.ask(Titles::Warning, EntryGridView::ClearQuestion))
        return;
    view_->cancelEditing();
    model_->clearCells();
    view_->setCurrentIndex(model_->index(0, 0));
}

void AddRecordsDialog::startCalculator()
{
    if (!ctx_.desktop.startCalculator())
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("没有找到计算器程序！"));
}

void AddRecordsDialog::editList(OptionLists::List list)
{
    ListEditorDialog* editor = editOptionList(ctx_, this, list);
    connect(editor, &ListEditorDialog::saved, this, [this, list] {
        // A drop-down open on the changed list would lose what was typed into it.
        view_->finishEditing();
        for (const ListColumn& c : ListColumns) {
            if (c.list == list)
                delegate_->setChoices(c.column, OptionLists::read(ctx_.dataDir, list));
        }
    });
}

void AddRecordsDialog::reject()
{
    // Closing during a save would lose its log entry and the reload of the main list.
    if (saving_)
        return;
    // Esc from any control and the close button end here.
    if (!view_->mayDiscardEntries(ctx_.prompter))
        return;
    QDialog::reject();
}

void AddRecordsDialog::closeEvent(QCloseEvent* event)
{
    if (saving_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
