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

QLabel* caption(QWidget* parent, const QString& text, const QRect& rect, QWidget* buddy)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(rect);
    l->setBuddy(buddy);
    return l;
}

}  // namespace

QString lunarMonthDay(QDate date)
{
    const std::optional<LunarDate> lunar = LunarDate::fromDate(date);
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

    auto named = [](QWidget* w, const QString& name, const QRect& rect) {
        w->setObjectName(name);
        w->setAccessibleName(name);
        w->setGeometry(rect);
    };
    nameBox_ = new QLineEdit(loan_.name, this);
    named(nameBox_, QStringLiteral("名字"), {80, 13, 184, 32});
    caption(this, QStringLiteral("名字："), {5, 13, 72, 24}, nameBox_);

    const QDate date = QDate::fromString(loan_.jktime.left(10), QStringLiteral("yyyy-MM-dd"));
    dateBox_ = new QDateEdit(date.isValid() ? date : QDate::currentDate(), this);
    named(dateBox_, QStringLiteral("借款日期"), {85, 51, 115, 24});
    dateBox_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dateBox_->setCalendarPopup(true);
    caption(this, QStringLiteral("借款日期："), {5, 51, 72, 24}, dateBox_);
    lunarLabel_ = new QLabel(this);
    lunarLabel_->setObjectName(QStringLiteral("农历标签"));
    lunarLabel_->setGeometry(208, 51, 120, 24);
    connect(dateBox_, &QDateEdit::dateChanged, this, &EditLoanDialog::showLunar);

    orderBox_ = new QLineEdit(loan_.ddh, this);
    named(orderBox_, QStringLiteral("订单号"), {80, 85, 184, 32});
    caption(this, QStringLiteral("订单号："), {5, 89, 72, 24}, orderBox_);

    lentRadio_ = new QRadioButton(LoanBook::Lent, this);
    lentRadio_->setObjectName(LoanBook::Lent);
    lentRadio_->setGeometry(80, 127, 56, 24);
    borrowedRadio_ = new QRadioButton(LoanBook::Borrowed, this);
    borrowedRadio_->setObjectName(LoanBook::Borrowed);
    borrowedRadio_->setGeometry(147, 127, 48, 24);
    caption(this, QStringLiteral("类型："), {5, 127, 72, 24}, lentRadio_);
    (loan_.isLent() ? lentRadio_ : borrowedRadio_)->setChecked(true);

    amountBox_ = new QLineEdit(Money::formatFen(loan_.amountFen), this);
    named(amountBox_, QStringLiteral("借款金额"), {80, 161, 184, 32});
    caption(this, QStringLiteral("借款金额："), {5, 165, 72, 24}, amountBox_);

    accountBox_ = new QComboBox(this);
    named(accountBox_, QStringLiteral("收支账户"), {80, 206, 215, 20});
    caption(this, QStringLiteral("收支账户："), {5, 203, 72, 24}, accountBox_);
    // Too small for its caption: the caption is its name and tip.
    auto* manage = new QPushButton(QStringLiteral("…"), this);
    manage->setAccessibleName(QStringLiteral("管理收支账户"));
    manage->setObjectName(QStringLiteral("管理收支账户"));
    manage->setGeometry(305, 205, 20, 20);
    manage->setToolTip(QStringLiteral("管理收支账户"));
    connect(manage, &QPushButton::clicked, this, [this] {
        ListEditorDialog* editor = editOptionList(ctx_, this, OptionLists::List::Account);
        connect(editor, &ListEditorDialog::saved, this, &EditLoanDialog::readAccounts);
    });

    noteBox_ = new QPlainTextEdit(loan_.note, this);
    named(noteBox_, QStringLiteral("备注"), {80, 241, 245, 156});
    noteBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    noteBox_->setTabChangesFocus(true);
    caption(this, QStringLiteral("备注："), {5, 245, 72, 24}, noteBox_);

    auto* saveButton = new QPushButton(QStringLiteral("保存修改"), this);
    saveButton->setObjectName(QStringLiteral("保存修改"));
    saveButton->setGeometry(101, 423, 133, 48);
    saveButton->setAutoDefault(false);
    connect(saveButton, &QPushButton::clicked, this, &EditLoanDialog::save);

    accountBox_->addItem(loan_.account);
    readAccounts();
    showLunar();
}

void EditLoanDialog::readAccounts()
{
    const QString chosen = accountBox_->currentText();
    accountBox_->clear();
    QStringList items = OptionLists::read(ctx_.dataDir, OptionLists::List::Account);
    // The loan's own account stays choosable even when the list no longer holds it.
    if (!chosen.isEmpty() && !items.contains(chosen))
        items.prepend(chosen);
    accountBox_->addItems(items);
    accountBox_->setCurrentIndex(accountBox_->findText(chosen));
}

void EditLoanDialog::showLunar()
{
    lunarLabel_->setText(lunarMonthDay(dateBox_->date()));
}

void EditLoanDialog::save()
{
    const QString name = nameBox_->text().trimmed();
    const QString amountText = amountBox_->text().trimmed();
    const QString account = accountBox_->currentText().trimmed();
    if (name.isEmpty() || amountText.isEmpty() || account.isEmpty()) {
        ctx_.prompter.warn(Titles::Warning, LoanTexts::EditRequired);
        return;
    }
    const std::optional<qint64> fen = Money::parse(amountText);
    if (!fen) {
        ctx_.prompter.warn(Titles::Warning, NotAnAmount);
        amountBox_->setFocus();
        return;
    }
    // An untouched day keeps the stored text whole, time of day included.
    const QString storedDay = loan_.jktime.left(10);
    const QString day = dateBox_->date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString jktime = day == storedDay ? loan_.jktime : day + loan_.jktime.mid(10, 9);

    LoanBook::LoanValues values;
    // A field left alone goes back exactly as it was read.
    auto kept = [](const QString& typed, const QString& stored) { return typed == stored ? stored : typed.trimmed(); };
    values.name = kept(nameBox_->text(), loan_.name);
    values.ddh = kept(orderBox_->text(), loan_.ddh);
    values.type = lentRadio_->isChecked() ? LoanBook::Lent : LoanBook::Borrowed;
    values.amountFen = amountText == Money::formatFen(loan_.amountFen) ? loan_.amountFen : *fen;
    values.account = account;
    values.note = kept(noteBox_->toPlainText(), loan_.note);
    const LoanBook::UpdateLoanResult result =
        LoanBook::updateLoan(ctx_.accountDb, ctx_.book.id, loan_.id,
                             jktime.size() == 19 ? jktime : day + QStringLiteral(" 00:00:00"), values);
    if (!result) {
        ctx_.prompter.warn(Titles::Warning, result.error);
        return;
    }
    ctx_.writeLog(LoanTexts::ItemEdited, LoanBook::updatedLogContent(result));
    emit loanChanged();
    ctx_.prompter.inform(Titles::Success, Saved);
    accept();
}
