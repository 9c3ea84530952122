/*
 * Edits one loan in a fixed-size dialog. The constructor places the widgets and fills them from
 * its own copy of the loan. It connects the date to the lunar label, the "…" button to the account
 * list editor, and the save button to save(). readAccounts rebuilds the account choices from the
 * stored option list and keeps the current choice. save checks the required fields and the amount,
 * then rebuilds the loan time and values so that untouched fields go back unchanged. It writes
 * them with LoanBook::updateLoan on the calling thread, then logs, emits loanChanged, informs the
 * user and closes with accept.
 */
#include "loans/ui/EditLoanDialog.h"

#include "app/AppContext.h"
#include "common/LunarDate.h"
#include "common/Money.h"
#include "common/OptionLists.h"
#include "common/Prompter.h"
#include "common/ui/Form.h"
#include "common/ui/Icons.h"
#include "common/ui/ListEditorDialog.h"
#include "loans/LoanTexts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

const QString NotAnAmount = QStringLiteral("“借款金额”不是有效的金额，请改正后再保存。");
const QString Saved = QStringLiteral("借款信息修改成功！");

}  // namespace

QString lunarMonthDay(QDate date)
{
    const std::optional<LunarDate> lunar = LunarDate::fromDate(date);
    // Joins the month and day names with a space, or gives an empty string when fromDate has no
    // lunar date.
    return lunar ? lunar->monthName() + u' ' + lunar->dayName() : QString();
}

EditLoanDialog::EditLoanDialog(AppContext& ctx, const LoanBook::Loan& loan, QWidget* parent)
    : QDialog(parent), ctx_(ctx), loan_(loan)
{
    setObjectName(QStringLiteral("修改借款信息窗口"));
    setWindowTitle(QStringLiteral("修改借款信息"));
    setWindowIcon(Icons::app());
    Form::fixSize(this, 342, 528);
    Form::centreOnScreen(this);

    Form::place(this,
                {
                    {&ui_.name, "名字", Form::Kind::Edit, {80, 13, 184, 32}, "", "名字"},
                    {&ui_.nameCaption, "", Form::Kind::Label, {5, 13, 72, 24}, "名字："},
                    {&ui_.date, "借款日期", Form::Kind::DateEdit, {85, 51, 115, 24}, "", "借款日期"},
                    {&ui_.dateCaption, "", Form::Kind::Label, {5, 51, 72, 24}, "借款日期："},
                    {&ui_.lunar, "农历标签", Form::Kind::Label, {208, 51, 120, 24}},
                    {&ui_.order, "订单号", Form::Kind::Edit, {80, 85, 184, 32}, "", "订单号"},
                    {&ui_.orderCaption, "", Form::Kind::Label, {5, 89, 72, 24}, "订单号："},
                    {&ui_.lent, "借出", Form::Kind::RadioButton, {80, 127, 56, 24}, "借出"},
                    {&ui_.borrowed, "借入", Form::Kind::RadioButton, {147, 127, 48, 24}, "借入"},
                    {&ui_.typeCaption, "", Form::Kind::Label, {5, 127, 72, 24}, "类型："},
                    {&ui_.amount, "借款金额", Form::Kind::Edit, {80, 161, 184, 32}, "", "借款金额"},
                    {&ui_.amountCaption, "", Form::Kind::Label, {5, 165, 72, 24}, "借款金额："},
                    {&ui_.account, "收支账户", Form::Kind::List, {80, 206, 215, 20}, "", "收支账户"},
                    {&ui_.accountCaption, "", Form::Kind::Label, {5, 203, 72, 24}, "收支账户："},
                    // Too small for its caption: the caption is its name and tip.
                    {&ui_.manageAccounts, "管理收支账户", Form::Kind::Button, {305, 205, 20, 20}, "…", "管理收支账户"},
                    {&ui_.note, "备注", Form::Kind::TextEdit, {80, 241, 245, 156}, "", "备注"},
                    {&ui_.noteCaption, "", Form::Kind::Label, {5, 245, 72, 24}, "备注："},
                    {&ui_.save, "保存修改", Form::Kind::Button, {101, 423, 133, 48}, "保存修改"},
                });
    ui_.nameCaption->setBuddy(ui_.name);
    ui_.dateCaption->setBuddy(ui_.date);
    ui_.orderCaption->setBuddy(ui_.order);
    ui_.typeCaption->setBuddy(ui_.lent);
    ui_.amountCaption->setBuddy(ui_.amount);
    ui_.accountCaption->setBuddy(ui_.account);
    ui_.noteCaption->setBuddy(ui_.note);
    ui_.manageAccounts->setToolTip(QStringLiteral("管理收支账户"));
    ui_.note->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ui_.note->setTabChangesFocus(true);
    ui_.save->setAutoDefault(false);

    ui_.name->setText(loan_.name);
    // If the first ten characters of jktime do not parse as yyyy-MM-dd, the editor shows today;
    // save then no longer matches the stored day and treats the day as changed.
    const QDate date = QDate::fromString(loan_.jktime.left(10), QStringLiteral("yyyy-MM-dd"));
    ui_.date->setDate(date.isValid() ? date : QDate::currentDate());
    ui_.order->setText(loan_.ddh);
    (loan_.isLent() ? ui_.lent : ui_.borrowed)->setChecked(true);
    // The amount is shown as the formatted stored amount; save compares against this same text to
    // tell an untouched amount.
    ui_.amount->setText(Money::formatFen(loan_.amountFen));
    ui_.note->setPlainText(loan_.note);

    connect(ui_.date, &QDateEdit::dateChanged, this, &EditLoanDialog::showLunar);
    connect(ui_.manageAccounts, &QPushButton::clicked, this, [this] {
        ListEditorDialog* editor = editOptionList(ctx_, this, OptionLists::List::Account);
        // A connection is made on each editor the button opens, so after that editor saves, the
        // account choices are read again.
        connect(editor, &ListEditorDialog::saved, this, &EditLoanDialog::readAccounts);
    });
    connect(ui_.save, &QPushButton::clicked, this, &EditLoanDialog::save);

    // The loan's account is put in first so that readAccounts finds it as the current text and
    // keeps it selected.
    ui_.account->addItem(loan_.account);
    readAccounts();
    showLunar();
}

void EditLoanDialog::readAccounts()
{
    // The current choice is taken before clear(), which empties the box and its current text.
    const QString chosen = ui_.account->currentText();
    ui_.account->clear();
    QStringList items = OptionLists::read(ctx_.dataDir, OptionLists::List::Account);
    // The loan's own account stays choosable even when the list no longer holds it.
    if (!chosen.isEmpty() && !items.contains(chosen))
        items.prepend(chosen);
    ui_.account->addItems(items);
    // An empty chosen text is not added, so the selection is whatever findText gives for it, -1
    // (none) when no item matches.
    ui_.account->setCurrentIndex(ui_.account->findText(chosen));
}

void EditLoanDialog::showLunar()
{
    ui_.lunar->setText(lunarMonthDay(ui_.date->date()));
}

void EditLoanDialog::save()
{
    const QString name = ui_.name->text().trimmed();
    const QString amountText = ui_.amount->text().trimmed();
    const QString account = ui_.account->currentText().trimmed();
    // The texts are trimmed first, so a field holding only spaces counts as missing.
    if (name.isEmpty() || amountText.isEmpty() || account.isEmpty()) {
        ctx_.prompter.warn(Titles::Warning, LoanTexts::EditRequired);
        return;
    }
    // No value means the text is not an amount; focus goes back to the amount field so it can be
    // corrected.
    const std::optional<qint64> fen = Money::parse(amountText);
    if (!fen) {
        ctx_.prompter.warn(Titles::Warning, NotAnAmount);
        ui_.amount->setFocus();
        return;
    }
    // An untouched day keeps the stored text whole, time of day included.
    const QString storedDay = loan_.jktime.left(10);
    const QString day = ui_.date->date().toString(QStringLiteral("yyyy-MM-dd"));
    // When the day changes, the new day is joined with mid(10, 9), the nine characters after the
    // date; for a stored "yyyy-MM-dd hh:mm:ss" that is " hh:mm:ss", so the time of day is kept.
    const QString jktime = day == storedDay ? loan_.jktime : day + loan_.jktime.mid(10, 9);

    LoanBook::LoanValues values;
    // A field left alone goes back exactly as it was read.
    auto kept = [](const QString& typed, const QString& stored) { return typed == stored ? stored : typed.trimmed(); };
    values.name = kept(ui_.name->text(), loan_.name);
    values.ddh = kept(ui_.order->text(), loan_.ddh);
    values.type = ui_.lent->isChecked() ? LoanBook::Lent : LoanBook::Borrowed;
    // An amount whose text still equals the formatted stored amount keeps the stored fen; any
    // other text uses the parsed value.
    values.amountFen = amountText == Money::formatFen(loan_.amountFen) ? loan_.amountFen : *fen;
    // The account is always the trimmed current choice; it does not go through kept.
    values.account = account;
    values.note = kept(ui_.note->toPlainText(), loan_.note);
    const LoanBook::UpdateLoanResult result =
        LoanBook::updateLoan(ctx_.accountDb, ctx_.book.id, loan_.id,
                             jktime.size() == 19 ? jktime : day + QStringLiteral(" 00:00:00"), values);
    // On failure the dialog stays open with the user's edits and shows the error.
    if (!result) {
        ctx_.prompter.warn(Titles::Warning, result.error);
        return;
    }
    // The log, the signal and the message come only after the update is stored.
    ctx_.writeLog(LoanTexts::ItemEdited, LoanBook::updatedLogContent(result));
    emit loanChanged();
    ctx_.prompter.inform(Titles::Success, Saved);
    accept();
}
