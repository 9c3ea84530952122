/*
 * Shows one loan's details, takes a new repayment for it, and lists the loan's past repayments
 * with a menu to cancel one. owedFen_ is the owed amount the window works from. It starts from the
 * loan, is replaced by the result of each register or cancel, and is replaced again by the stored
 * value whenever loadRepayments lands. Each change runs its database call on the GUI thread, logs
 * it, reloads the list in the background, and emits repaymentsChanged. The remaining-amount label
 * follows the amount box as the user types.
 */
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

namespace {

// Shown only for non-empty text that Money::parse rejects; an empty box is left to checkRepayment.
const QString NotAnAmount = QStringLiteral("“还款金额”不是有效的金额，请改正后再保存。");

}  // namespace

RepaymentDialog::RepaymentDialog(AppContext& ctx, const LoanBook::Loan& loan, QWidget* parent)
    : QDialog(parent), ctx_(ctx), loan_(loan), owedFen_(loan.owedFen)
{
    setObjectName(QStringLiteral("登记还款信息窗口"));
    setWindowTitle(QStringLiteral("登记还款信息"));
    setWindowIcon(Icons::app());
    Form::fixSize(this, 873, 579);
    Form::centreOnScreen(this);

    Form::place(
        this,
        {
            {&ui_.info, "基本信息", Form::Kind::GroupBox, {8, 8, 848, 104}, "基本信息"},
            {{}, "", Form::Kind::Label, {32, 25, 60, 24}, "名 字：", nullptr, &ui_.info},
            {&ui_.name, "名字值", Form::Kind::Label, {104, 25, 144, 24}, "", nullptr, &ui_.info},
            {{}, "", Form::Kind::Label, {32, 60, 60, 24}, "订单号：", nullptr, &ui_.info},
            {&ui_.order, "订单号值", Form::Kind::Label, {104, 60, 144, 24}, "", nullptr, &ui_.info},
            {{}, "", Form::Kind::Label, {280, 25, 60, 24}, "借款日期：", nullptr, &ui_.info},
            {&ui_.date, "借款日期值", Form::Kind::Label, {351, 25, 160, 24}, "", nullptr, &ui_.info},
            {{}, "", Form::Kind::Label, {280, 60, 60, 24}, "借款金额：", nullptr, &ui_.info},
            {&ui_.amount, "借款金额值", Form::Kind::Label, {351, 60, 160, 24}, "", nullptr, &ui_.info},
            {{}, "", Form::Kind::Label, {540, 25, 60, 24}, "收支账户：", nullptr, &ui_.info},
            {&ui_.account, "收支账户值", Form::Kind::Label, {608, 25, 208, 24}, "", nullptr, &ui_.info},
            {{}, "", Form::Kind::Label, {540, 60, 60, 24}, "备注：", nullptr, &ui_.info},
            {&ui_.note, "备注值", Form::Kind::Label, {608, 54, 224, 36}, "", nullptr, &ui_.info},
            {&ui_.registerGroup, "还款登记", Form::Kind::GroupBox, {8, 129, 848, 143}},
            {&ui_.repaidOnCaption, "", Form::Kind::Label, {32, 23, 60, 24}, "还款日期：", nullptr, &ui_.registerGroup},
            {&ui_.repaidOn, "还款日期", Form::Kind::DateEdit, {104, 23, 120, 24}, "", nullptr, &ui_.registerGroup},
            {{}, "信息标签", Form::Kind::Label, {232, 23, 224, 24}, "", nullptr, &ui_.registerGroup},
            {&ui_.repaidCaption, "", Form::Kind::Label, {32, 59, 60, 24}, "还款金额：", nullptr, &ui_.registerGroup},
            {&ui_.repaid, "还款金额", Form::Kind::Edit, {104, 59, 120, 24}, "", "还款金额", &ui_.registerGroup},
            {&ui_.remaining, "剩余标签", Form::Kind::Label, {232, 59, 224, 24}, "", nullptr, &ui_.registerGroup},
            {&ui_.repayAccountCaption,
             "",
             Form::Kind::Label,
             {32, 97, 60, 24},
             "收支账户：",
             nullptr,
             &ui_.registerGroup},
            {&ui_.repayAccount, "收支账户", Form::Kind::List, {104, 99, 272, 20}, "", "收支账户", &ui_.registerGroup},
            {&ui_.manageAccounts,
             "管理收支账户",
             Form::Kind::Button,
             {384, 99, 20, 20},
             "",
             nullptr,
             &ui_.registerGroup},
            {&ui_.repayNoteCaption,
             "",
             Form::Kind::Label,
             {464, 23, 60, 24},
             "还款备注：",
             nullptr,
             &ui_.registerGroup},
            {&ui_.repayNote, "还款备注", Form::Kind::TextEdit, {464, 52, 224, 75}, "", "还款备注", &ui_.registerGroup},
            {&ui_.save, "确定还款", Form::Kind::Button, {713, 63, 120, 64}, "确定还款", nullptr, &ui_.registerGroup},
            {&ui_.listGroup, "还款记录", Form::Kind::GroupBox, {8, 288, 848, 248}},
            {&ui_.list, "还款列表", Form::Kind::Table, {8, 24, 832, 214}, "", "还款记录", &ui_.listGroup},
        });
    using Value = std::pair<QLabel*, QString>;
    // Each read-only value also becomes its tool tip, so a cut-off value can be read by hovering.
    for (const auto& [label, value] :
         {Value{ui_.name, loan_.name}, Value{ui_.order, loan_.ddh}, Value{ui_.date, loan_.jktime},
          Value{ui_.amount, Money::formatFen(loan_.amountFen)}, Value{ui_.account, loan_.account},
          Value{ui_.note, loan_.note}}) {
        label->setText(value);
        label->setToolTip(value);
    }
    // The note may be longer than two lines: a press shows it whole.
    ui_.note->setWordWrap(true);
    ui_.note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // With the filter installed, a left press on the note opens the whole note.
    ui_.note->installEventFilter(this);

    ui_.repaidOn->setDate(ctx_.clock.now().date());
    ui_.repaidOnCaption->setBuddy(ui_.repaidOn);
    ui_.repaid->setAlignment(Qt::AlignCenter);
    ui_.repaidCaption->setBuddy(ui_.repaid);
    ui_.repayAccountCaption->setBuddy(ui_.repayAccount);
    ui_.manageAccounts->setToolTip(QStringLiteral("管理收支账户"));
    ui_.repayNote->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next field instead of typing a tab character into the note.
    ui_.repayNote->setTabChangesFocus(true);
    ui_.repayNoteCaption->setBuddy(ui_.repayNote);
    ui_.save->setIcon(Icons::glyph(QStringLiteral("还"), QColor(46, 139, 87)));
    ui_.save->setIconSize(QSize(28, 28));
    // Keeps the save button from becoming the dialog's default when it takes focus.
    ui_.save->setAutoDefault(false);
    // Each edit of the amount box redraws the remaining amount.
    connect(ui_.repaid, &QLineEdit::textChanged, this, &RepaymentDialog::showRemaining);
    connect(ui_.manageAccounts, &QPushButton::clicked, this, [this] {
        // The account list is read again only when the editor saves.
        ListEditorDialog* editor = editOptionList(ctx_, this, OptionLists::List::Account);
        connect(editor, &ListEditorDialog::saved, this, &RepaymentDialog::readAccounts);
    });
    connect(ui_.save, &QPushButton::clicked, this, &RepaymentDialog::registerRepayment);

    model_ = LoanRows::repaymentsList(ui_.list, this);
    // Empty until loadRepayments lands, so a cancel before then finds no row.
    rows_ = std::make_shared<LoanRows::Repayments>(std::vector<Repayment>{});
    menu_ = LoanRows::rowMenu(ui_.list, this);
    connect(LoanRows::addEntry(menu_, QStringLiteral("取消还款"), QStringLiteral("消"), QColor(200, 60, 60)),
            &QAction::triggered, this, &RepaymentDialog::cancelRepayment);

    // Accounts are read before the loan's own account is looked up. If that account is no longer
    // listed, findText gives -1 and nothing is selected, which registerRepayment then treats as no
    // account.
    readAccounts();
    const int own = ui_.repayAccount->findText(loan_.account);
    ui_.repayAccount->setCurrentIndex(own);
    showState();
    // Runs in the background, so the form can be used before the list arrives.
    loadRepayments();
    ui_.repaid->setFocus();
}

RepaymentDialog::~RepaymentDialog() = default;

bool RepaymentDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui_.note && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !loan_.note.isEmpty()) {
        ctx_.prompter.inform(QStringLiteral("备注"), loan_.note);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void RepaymentDialog::readAccounts()
{
    // The current choice is kept by its text across the reload. If the edited list no longer has
    // it, the index becomes -1 and nothing is chosen.
    const QString chosen = ui_.repayAccount->currentText();
    ui_.repayAccount->clear();
    ui_.repayAccount->addItems(OptionLists::read(ctx_.dataDir, OptionLists::List::Account));
    ui_.repayAccount->setCurrentIndex(ui_.repayAccount->findText(chosen));
}

void RepaymentDialog::showState()
{
    ui_.registerGroup->setTitle(LoanTexts::registerCaption(owedFen_));
    showRemaining();
}

void RepaymentDialog::showRemaining()
{
    const QString text = ui_.repaid->text().trimmed();
    // An empty box and text that fails to parse both fall back to the plain owed amount. For
    // example, typing "abc" shows remainingText(owedFen_), exactly as an empty box does.
    const std::optional<qint64> fen = text.isEmpty() ? std::nullopt : Money::parse(text);
    ui_.remaining->setText(fen ? LoanTexts::remainingAfter(owedFen_, *fen) : LoanTexts::remainingText(owedFen_));
}

void RepaymentDialog::loadRepayments()
{
    loading_ = true;
    // Only the database pointer and two ids go to the worker, not this.
    Database* db = &ctx_.accountDb;
    const qint64 bookId = ctx_.book.id;
    const qint64 loanId = loan_.id;
    load_.run(
        ctx_.background, this, [db, bookId, loanId] { return LoanBook::loadRepayments(*db, bookId, loanId); },
        [this](const LoanBook::RepaymentsResult& result) {
            // loading_ is cleared and loaded is emitted on failure as well as on success.
            loading_ = false;
            if (!result) {
                ctx_.prompter.warn(Titles::Warning, result.error);
                emit loaded();
                return;
            }
            // rows_ is replaced by a new object, not changed in place.
            rows_ = std::make_shared<const LoanRows::Repayments>(result.rows);
            model_->setRows(rows_);
            // The caption shows the number of rows and the sum stored with them.
            ui_.listGroup->setTitle(LoanTexts::repaymentsCaption(int(result.rows.size()), result.sumFen));
            // The stored amount wins over what this window counted: another window may have changed it.
            owedFen_ = result.owedFen;
            showState();
            emit loaded();
        });
}

void RepaymentDialog::registerRepayment()
{
    const QString text = ui_.repaid->text().trimmed();
    std::optional<qint64> fen;
    // An empty box goes on as no amount for checkRepayment to judge; only non-empty text that
    // fails to parse stops here.
    if (!text.isEmpty()) {
        fen = Money::parse(text);
        if (!fen) {
            ctx_.prompter.warn(Titles::Warning, NotAnAmount);
            ui_.repaid->setFocus();
            return;
        }
    }
    // With no selected entry (index -1), the account is an empty QString, whatever text the box
    // shows.
    const QString account = ui_.repayAccount->currentIndex() < 0 ? QString() : ui_.repayAccount->currentText();
    const LoanBook::RepaymentCheck check = LoanBook::checkRepayment(fen, account, owedFen_);
    // Paying more than is owed goes ahead only after the user confirms; any other failed check
    // stops with its own message.
    if (check == LoanBook::RepaymentCheck::OverAmount) {
        if (!ctx_.prompter.ask(Titles::Warning, LoanTexts::OverAmountQuestion))
            return;
    } else if (check != LoanBook::RepaymentCheck::Ok) {
        ctx_.prompter.warn(Titles::Warning, LoanTexts::checkMessage(check));
        return;
    }
    // The date comes from the date box and the time of day from the clock. Registering at 14:05
    // with yesterday's date stores yesterday at 14:05.
    const QString hktime = Timestamp::text(QDateTime(ui_.repaidOn->date(), ctx_.clock.now().time()));
    const LoanBook::RepaymentResult result = LoanBook::registerRepayment(
        ctx_.accountDb, ctx_.book.id, loan_.id, hktime, *fen, account, ui_.repayNote->toPlainText().trimmed());
    if (!result) {
        ctx_.prompter.warn(Titles::Warning, result.error);
        return;
    }
    ctx_.writeLog(LoanTexts::ItemRepaid, LoanBook::repaidLogContent(result.repayment));
    // The figure from the database call replaces the window's own, before the reload brings the
    // stored one.
    owedFen_ = result.owedFen;
    // Inputs are cleared only after success, so a failed save keeps what the user typed.
    ui_.repaid->clear();
    ui_.repayNote->clear();
    showState();
    loadRepayments();
    // The loans window connects this to reloadLoans.
    emit repaymentsChanged();
}

void RepaymentDialog::cancelRepayment()
{
    const QModelIndexList rows = ui_.list->selectionModel()->selectedRows();
    // Nothing selected, or a row with no repayment behind it, returns silently.
    const Repayment* chosen = rows.isEmpty() ? nullptr : rows_->repayment(rows.first().row());
    if (!chosen)
        return;
    // Copied before asking: if a load lands while the question is open, rows_ is replaced and
    // chosen could point into the released list.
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
    // The same refresh as after registering: the owed figure, the captions, the list, then the
    // loans window.
    owedFen_ = result.owedFen;
    showState();
    loadRepayments();
    emit repaymentsChanged();
}
