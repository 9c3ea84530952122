#include "loans/ui/RepaymentDialog.h"

#include "app/AppContext.h"
#include "common/Clock.h"
#include "common/Money.h"
#include "common/OptionLists.h"
#include "common/Prompter.h"
#include "common/Timestamp.h"
#include "common/ui/Background.h"
#include "common/ui/Form.h"
#include "common/ui/Icons.h"
#include "common/ui/ListColumns.h"
#include "common/ui/ListEditorDialog.h"
#include "loans/LoanTexts.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

using LoanBook::Repayment;

// The loan's repayments, newest first: the hidden id column, then the visible columns.
class RepaymentsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(std::vector<Repayment> rows)
    {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    const Repayment* repayment(int row) const
    {
        return row >= 0 && row < int(rows_.size()) ? &rows_[size_t(row)] : nullptr;
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : 1 + int(LoanTexts::RepaymentColumns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const Repayment* r = repayment(index.row());
        if (!r)
            return {};
        if (role == Qt::DisplayRole)
            return index.column() == 0 ? QString::number(r->id)
                                       : LoanTexts::repaymentCell(*r, index.row() + 1, index.column() - 1);
        if (role == Qt::TextAlignmentRole && index.column() > 0)
            return int(align(index.column()));
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
            return {};
        if (role == Qt::DisplayRole)
            return section == 0 ? QStringLiteral("id")
                                : QString::fromUtf8(LoanTexts::RepaymentColumns[size_t(section - 1)].title);
        if (role == Qt::TextAlignmentRole && section > 0)
            return int(align(section));
        return {};
    }

private:
    static Qt::Alignment align(int column)
    {
        switch (LoanTexts::RepaymentColumns[size_t(column - 1)].align) {
        case LoanTexts::Align::Left:
            return Qt::AlignLeft | Qt::AlignVCenter;
        case LoanTexts::Align::Right:
            return Qt::AlignRight | Qt::AlignVCenter;
        case LoanTexts::Align::Centre:
            break;
        }
        return Qt::AlignCenter;
    }

    std::vector<Repayment> rows_;
};

namespace {

const QString NotAnAmount = QStringLiteral("“还款金额”不是有效的金额，请改正后再保存。");

QLabel* label(QWidget* parent, const QString& text, const QRect& rect, const QString& name = {})
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(rect);
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

}  // namespace

RepaymentDialog::RepaymentDialog(AppContext& ctx, const LoanBook::Loan& loan, QWidget* parent)
    : QDialog(parent), ctx_(ctx), loan_(loan), owedFen_(loan.owedFen)
{
    setObjectName(QStringLiteral("登记还款信息窗口"));
    setWindowTitle(QStringLiteral("登记还款信息"));
    setWindowIcon(Icons::app());
    Form::fixSize(this, 873, 579);
    Form::centreOnScreen(this);

    auto* info = new QGroupBox(QStringLiteral("基本信息"), this);
    info->setObjectName(QStringLiteral("基本信息"));
    info->setGeometry(8, 8, 848, 104);
    const struct {
        const char16_t* caption;
        QRect captionRect;
        const char16_t* name;
        QRect valueRect;
        QString value;
    } values[] = {
        {u"名 字：", {32, 25, 60, 24}, u"名字值", {104, 25, 144, 24}, loan_.name},
        {u"订单号：", {32, 60, 60, 24}, u"订单号值", {104, 60, 144, 24}, loan_.ddh},
        {u"借款日期：", {280, 25, 60, 24}, u"借款日期值", {351, 25, 160, 24}, loan_.jktime},
        {u"借款金额：", {280, 60, 60, 24}, u"借款金额值", {351, 60, 160, 24}, Money::formatFen(loan_.amountFen)},
        {u"收支账户：", {540, 25, 60, 24}, u"收支账户值", {608, 25, 208, 24}, loan_.account},
        {u"备注：", {540, 60, 60, 24}, u"备注值", {608, 54, 224, 36}, loan_.note},
    };
    for (const auto& v : values) {
        label(info, QString::fromUtf16(v.caption), v.captionRect);
        QLabel* value = label(info, v.value, v.valueRect, QString::fromUtf16(v.name));
        value->setToolTip(v.value);
        noteLabel_ = value;
    }
    // The note may be longer than two lines: a press shows it whole.
    noteLabel_->setWordWrap(true);
    noteLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    noteLabel_->installEventFilter(this);

    registerGroup_ = new QGroupBox(this);
    registerGroup_->setObjectName(QStringLiteral("还款登记"));
    registerGroup_->setGeometry(8, 129, 848, 143);
    QLabel* dateCaption = label(registerGroup_, QStringLiteral("还款日期："), {32, 23, 60, 24});
    dateBox_ = new QDateEdit(ctx_.clock.now().date(), registerGroup_);
    dateBox_->setObjectName(QStringLiteral("还款日期"));
    dateBox_->setGeometry(104, 23, 120, 24);
    dateBox_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dateBox_->setCalendarPopup(true);
    dateCaption->setBuddy(dateBox_);
    label(registerGroup_, {}, {232, 23, 224, 24}, QStringLiteral("信息标签"));
    QLabel* amountCaption = label(registerGroup_, QStringLiteral("还款金额："), {32, 59, 60, 24});
    amountBox_ = new QLineEdit(registerGroup_);
    amountBox_->setObjectName(QStringLiteral("还款金额"));
    amountBox_->setAccessibleName(QStringLiteral("还款金额"));
    amountBox_->setGeometry(104, 59, 120, 24);
    amountBox_->setAlignment(Qt::AlignCenter);
    amountCaption->setBuddy(amountBox_);
    remainingLabel_ = label(registerGroup_, {}, {232, 59, 224, 24}, QStringLiteral("剩余标签"));
    connect(amountBox_, &QLineEdit::textChanged, this, &RepaymentDialog::showRemaining);
    QLabel* accountCaption = label(registerGroup_, QStringLiteral("收支账户："), {32, 97, 60, 24});
    accountBox_ = new QComboBox(registerGroup_);
    accountBox_->setObjectName(QStringLiteral("收支账户"));
    accountBox_->setAccessibleName(QStringLiteral("收支账户"));
    accountBox_->setGeometry(104, 99, 272, 20);
    accountCaption->setBuddy(accountBox_);
    auto* manage = new QPushButton(registerGroup_);
    manage->setObjectName(QStringLiteral("管理收支账户"));
    manage->setToolTip(QStringLiteral("管理收支账户"));
    manage->setGeometry(384, 99, 20, 20);
    connect(manage, &QPushButton::clicked, this, [this] {
        ListEditorDialog* editor = editOptionList(ctx_, this, OptionLists::List::Account);
        connect(editor, &ListEditorDialog::saved, this, &RepaymentDialog::readAccounts);
    });
    QLabel* noteCaption = label(registerGroup_, QStringLiteral("还款备注："), {464, 23, 60, 24});
    noteBox_ = new QPlainTextEdit(registerGroup_);
    noteBox_->setObjectName(QStringLiteral("还款备注"));
    noteBox_->setAccessibleName(QStringLiteral("还款备注"));
    noteBox_->setGeometry(464, 52, 224, 75);
    noteBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    noteBox_->setTabChangesFocus(true);
    noteCaption->setBuddy(noteBox_);
    saveButton_ = new QPushButton(Icons::glyph(QStringLiteral("还"), QColor(46, 139, 87)), QStringLiteral("确定还款"),
                                  registerGroup_);
    saveButton_->setObjectName(QStringLiteral("确定还款"));
    saveButton_->setGeometry(713, 63, 120, 64);
    saveButton_->setIconSize(QSize(28, 28));
    saveButton_->setAutoDefault(false);
    connect(saveButton_, &QPushButton::clicked, this, &RepaymentDialog::registerRepayment);

    listGroup_ = new QGroupBox(this);
    listGroup_->setObjectName(QStringLiteral("还款记录"));
    listGroup_->setGeometry(8, 288, 848, 248);
    model_ = new RepaymentsModel(this);
    list_ = new QTableView(listGroup_);
    list_->setObjectName(QStringLiteral("还款列表"));
    list_->setAccessibleName(QStringLiteral("还款记录"));
    list_->setGeometry(8, 24, 832, 214);
    list_->setModel(model_);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    list_->verticalHeader()->setDefaultSectionSize(22);
    list_->setWordWrap(false);
    list_->setColumnHidden(0, true);
    for (int c = 0; c < int(LoanTexts::RepaymentColumns.size()); ++c) {
        const LoanTexts::Column& column = LoanTexts::RepaymentColumns[size_t(c)];
        list_->setColumnWidth(c + 1,
                              column.timestamp ? ListColumns::timestampWidth(list_, column.width) : column.width);
    }
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("菜单一"));
    QAction* cancel =
        menu_->addAction(Icons::glyph(QStringLiteral("消"), QColor(200, 60, 60), 16), QStringLiteral("取消还款"));
    cancel->setObjectName(QStringLiteral("取消还款"));
    connect(cancel, &QAction::triggered, this, &RepaymentDialog::cancelRepayment);
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (list_->indexAt(at).isValid())
            menu_->popup(list_->viewport()->mapToGlobal(at));
    });

    readAccounts();
    const int own = accountBox_->findText(loan_.account);
    accountBox_->setCurrentIndex(own);
    showState();
    loadRepayments();
    amountBox_->setFocus();
}

RepaymentDialog::~RepaymentDialog() = default;

bool RepaymentDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == noteLabel_ && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !loan_.note.isEmpty()) {
        ctx_.prompter.inform(QStringLiteral("备注"), loan_.note);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void RepaymentDialog::readAccounts()
{
    const QString chosen = accountBox_->currentText();
    accountBox_->clear();
    accountBox_->addItems(OptionLists::read(ctx_.dataDir, OptionLists::List::Account));
    accountBox_->setCurrentIndex(accountBox_->findText(chosen));
}

void RepaymentDialog::showState()
{
    registerGroup_->setTitle(LoanTexts::registerCaption(owedFen_));
    showRemaining();
}

void RepaymentDialog::showRemaining()
{
    const QString text = amountBox_->text().trimmed();
    const std::optional<qint64> fen = text.isEmpty() ? std::nullopt : Money::parse(text);
    remainingLabel_->setText(fen ? LoanTexts::remainingAfter(owedFen_, *fen) : LoanTexts::remainingText(owedFen_));
}

void RepaymentDialog::loadRepayments()
{
    const int number = ++loadNumber_;
    loading_ = true;
    Database* db = &ctx_.accountDb;
    const qint64 bookId = ctx_.book.id;
    const qint64 loanId = loan_.id;
    runInBackground(
        ctx_.background, this, [db, bookId, loanId] { return LoanBook::loadRepayments(*db, bookId, loanId); },
        [this, number](const LoanBook::RepaymentsResult& result) {
            if (number != loadNumber_)
                return;
            loading_ = false;
            if (!result) {
                ctx_.prompter.warn(Titles::Warning, result.error);
                emit loaded();
                return;
            }
            model_->setRows(result.rows);
            listGroup_->setTitle(LoanTexts::repaymentsCaption(int(result.rows.size()), result.sumFen));
            // The stored amount wins over what this window counted: another window may have changed it.
            owedFen_ = result.owedFen;
            showState();
            emit loaded();
        },
        AtExit::Drop);
}

void RepaymentDialog::registerRepayment()
{
    const QString text = amountBox_->text().trimmed();
    std::optional<qint64> fen;
    if (!text.isEmpty()) {
        fen = Money::parse(text);
        if (!fen) {
            ctx_.prompter.warn(Titles::Warning, NotAnAmount);
            amountBox_->setFocus();
            return;
        }
    }
    const QString account = accountBox_->currentIndex() < 0 ? QString() : accountBox_->currentText();
    const LoanBook::RepaymentCheck check = LoanBook::checkRepayment(fen, account, owedFen_);
    if (check == LoanBook::RepaymentCheck::OverAmount) {
        if (!ctx_.prompter.ask(Titles::Warning, LoanTexts::OverAmountQuestion))
            return;
    } else if (check != LoanBook::RepaymentCheck::Ok) {
        ctx_.prompter.warn(Titles::Warning, LoanTexts::checkMessage(check));
        return;
    }
    const QString hktime = Timestamp::text(QDateTime(dateBox_->date(), ctx_.clock.now().time()));
    const LoanBook::RepaymentResult result = LoanBook::registerRepayment(
        ctx_.accountDb, ctx_.book.id, loan_.id, hktime, *fen, account, noteBox_->toPlainText().trimmed());
    if (!result) {
        ctx_.prompter.warn(Titles::Warning, result.error);
        return;
    }
    ctx_.writeLog(LoanTexts::ItemRepaid, LoanBook::repaidLogContent(result.repayment));
    owedFen_ = result.owedFen;
    amountBox_->clear();
    noteBox_->clear();
    showState();
    loadRepayments();
    emit repaymentsChanged();
}

void RepaymentDialog::cancelRepayment()
{
    const QModelIndexList rows = list_->selectionModel()->selectedRows();
    const Repayment* chosen = rows.isEmpty() ? nullptr : model_->repayment(rows.first().row());
    if (!chosen)
        return;
    const Repayment repayment = *chosen;
    if (!ctx_.prompter.ask(Titles::Warning, LoanTexts::cancelQuestion(repayment)))
        return;
    const LoanBook::RepaymentResult result =
        LoanBook::cancelRepayment(ctx_.accountDb, ctx_.book.id, loan_.id, repayment.id);
    if (!result) {
        ctx_.prompter.warn(Titles::Warning, result.error);
        return;
    }
    ctx_.writeLog(LoanTexts::ItemCancelled, LoanBook::cancelledLogContent(result.repayment));
    owedFen_ = result.owedFen;
    showState();
    loadRepayments();
    emit repaymentsChanged();
}
