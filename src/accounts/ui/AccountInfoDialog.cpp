/*
 * Edits the open book's name, security question and answer, and takes the current and a new
 * password, saving through AccountSession off the window thread. save checks what needs no
 * database, sets the checking state and runs session.change in the background; saved clears that
 * state and shows the outcome. While checking_ is set, the save button is off and reject does
 * nothing, so the window stays open until the save it started has ended.
 */
#include "accounts/ui/AccountInfoDialog.h"

#include "accounts/AccountBooks.h"
#include "app/AppContext.h"
#include "common/Prompter.h"
#include "common/ui/Background.h"
#include "common/ui/Form.h"
#include "common/ui/Icons.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

AccountInfoDialog::AccountInfoDialog(AppContext& ctx, QWidget* parent, std::function<void()> changed)
    : QDialog(parent), ctx_(ctx), session_(ctx.accountDb, ctx.dataDir), changed_(std::move(changed))
{
    setWindowTitle(QStringLiteral("修改账本信息"));
    setWindowIcon(Icons::app());
    Form::fixSize(this, 278, 321);

    using K = Form::Kind;
    Ui& u = ui_;
    Form::place(this, {
                          {&u.nameLabel, "透明标签3", K::Label, {8, 8, 56, 24}, "账 户 名："},
                          {&u.name, "编辑框2", K::Edit, {72, 8, 192, 25}, "", "账户名"},
                          {&u.currentLabel, "透明标签1", K::Label, {8, 41, 56, 24}, "原 密 码："},
                          {&u.current, "编辑框1", K::PasswordEdit, {72, 41, 192, 25}, "", "原密码"},
                          {&u.newLabel, "透明标签4", K::Label, {8, 74, 56, 24}, "新的密码："},
                          {&u.newPassword, "编辑框3", K::PasswordEdit, {72, 74, 192, 25}, "", "新的密码"},
                          {&u.confirmLabel, "透明标签5", K::Label, {8, 107, 56, 24}, "确认密码："},
                          {&u.confirm, "编辑框4", K::PasswordEdit, {72, 107, 192, 25}, "", "确认密码"},
                          {&u.questionLabel, "透明标签6", K::Label, {8, 140, 56, 24}, "密保问题："},
                          {&u.question, "组合框2", K::EditableList, {72, 143, 192, 25}, "", "密保问题"},
                          {&u.answerLabel, "透明标签7", K::Label, {8, 177, 56, 24}, "密保答案："},
                          {&u.answer, "编辑框5", K::Edit, {72, 177, 192, 25}, "", "密保答案"},
                          {&u.save, "超级按钮1", K::Button, {60, 224, 152, 56}, "确定修改"},
                          {&u.checking, "checkingLabel", K::Label, {8, 288, 262, 24}, "正在验证密码……"},
                      });
    u.checking->setAlignment(Qt::AlignCenter);
    u.checking->hide();
    u.question->addItems(AccountBooks::presetQuestions());
    // No preset is chosen before the stored question is put in below. As the list is editable, a
    // question that is not among the presets still shows.
    u.question->setCurrentIndex(-1);
    u.save->setDefault(true);
    connect(u.save, &QPushButton::clicked, this, &AccountInfoDialog::save);

    // Read at once when the window is built. If the read fails, the warning shows and the fields
    // take whatever details holds.
    const AccountBooks::Details details = session_.details(ctx_.book.id);
    if (!details.read)
        ctx_.prompter.warn(Titles::Warning, AccountMessages::ReadFailed);
    u.name->setText(details.name);
    u.question->setCurrentText(details.question);
    u.answer->setText(details.answer);
}

void AccountInfoDialog::setChecking(bool on)
{
    checking_ = on;
    ui_.save->setEnabled(!on);
    ui_.checking->setVisible(on);
}

void AccountInfoDialog::reject()
{
    // A save under way ends with its message and log entry; the window stays for them.
    if (!checking_)
        QDialog::reject();
}

void AccountInfoDialog::save()
{
    // Enter on the default button can reach here while a save runs; this guard keeps to one save
    // at a time.
    if (checking_)
        return;
    const BookChange change{ui_.name->text(),    ui_.current->text(),         ui_.newPassword->text(),
                            ui_.confirm->text(), ui_.question->currentText(), ui_.answer->text()};
    // What needs no database is told at once.
    if (const QString error = AccountBooks::checkChange(change); !error.isEmpty()) {
        ctx_.prompter.warn(Titles::Warning, error);
        return;
    }
    setChecking(true);
    // The work gets copies of everything it needs: a copy of the session, the book id, the change
    // and saveSteps_ as they are at the click. A later setSaveSteps or a change to ctx_.book does
    // not reach a save that is already running.
    runInBackground(
        ctx_.background, this,
        [session = session_, id = ctx_.book.id, change, steps = saveSteps_] {
            return session.change(id, change, steps);
        },
        [this](const AccountSession::ChangeResult& result) { saved(result); });
}

void AccountInfoDialog::saved(const AccountSession::ChangeResult& result)
{
    setChecking(false);
    using Status = AccountSession::ChangeResult::Status;
    // Stopped comes only from saveSteps_ returning false. Nothing is shown and the window stays
    // open.
    if (result.status == Status::Stopped)
        return;
    // A refused change keeps every field as typed, so the user can correct it and save again.
    if (result.status == Status::Refused) {
        ctx_.prompter.warn(Titles::Warning, result.message);
        return;
    }
    // ctx_.book.name is set before changed_ runs, so the caller reads the new name there. accept
    // comes last.
    ctx_.book.name = result.name;
    ctx_.writeLog(QStringLiteral("修改设置"), QStringLiteral("修改账本信息"));
    ctx_.prompter.inform(Titles::Success, AccountMessages::Changed);
    if (changed_)
        changed_();
    accept();
}
