#include "accounts/ui/AccountInfoDialog.h"

#include "accounts/AccountBooks.h"
#include "accounts/ui/PasswordBox.h"
#include "app/AppContext.h"
#include "common/Prompter.h"
#include "common/TextCodec.h"
#include "common/ui/Form.h"
#include "common/ui/Icons.h"
#include "storage/RememberedLogin.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

const QString AccountInfoDialog::LoginFileFailed =
    QStringLiteral("登录记录文件login.ini无法写入，账本信息没有修改！请检查data文件夹是否可写。");

AccountInfoDialog::AccountInfoDialog(AppContext& ctx, QWidget* parent, std::function<void()> changed)
    : QDialog(parent), ctx_(ctx), changed_(std::move(changed))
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
                      });
    u.question->addItems(AccountBooks::presetQuestions());
    u.question->setCurrentIndex(-1);
    for (QLineEdit* box : {u.current, u.newPassword, u.confirm})
        makePasswordBox(box);
    u.save->setDefault(true);
    connect(u.save, &QPushButton::clicked, this, &AccountInfoDialog::save);

    QString question, answer;
    const Outcome read = ctx_.accountDb.query(QStringLiteral("SELECT name, wt, da FROM admin_tuvo WHERE id = ?"),
                                              {ctx_.book.id}, [&](const Row& row) {
                                                  storedName_ = row.text("name");
                                                  question = row.text("wt");
                                                  answer = row.text("da");
                                                  return false;
                                              });
    if (!read)
        ctx_.prompter.warn(Titles::Warning, AccountMessages::ReadFailed);
    u.name->setText(storedName_);
    u.question->setCurrentText(question);
    u.answer->setText(answer);
}

bool AccountInfoDialog::save()
{
    const BookChange change{ui_.name->text(),    ui_.current->text(),         ui_.newPassword->text(),
                            ui_.confirm->text(), ui_.question->currentText(), ui_.answer->text()};
    if (const QString error = AccountBooks::checkChange(change); !error.isEmpty()) {
        ctx_.prompter.warn(Titles::Warning, error);
        return false;
    }
    AccountBooks books(ctx_.accountDb);
    switch (books.verifyPassword(ctx_.book.id, change.currentPassword)) {
    case CheckStatus::Ok:
        break;
    case CheckStatus::Wrong:
        ctx_.prompter.warn(Titles::Warning, AccountMessages::WrongCurrentPassword);
        return false;
    case CheckStatus::Failed:
        ctx_.prompter.warn(Titles::Warning, AccountMessages::ReadFailed);
        return false;
    }

    // A remembered login of this book follows the new name; when it held a token (记住密码) it gets a fresh
    // one, as the change drops the old. A login.ini of another book is left alone; a token decides between
    // books of one name that an earlier release may have stored.
    const RememberedLogin remembered = RememberedLogin::read(ctx_.dataDir);
    const bool hadToken =
        !remembered.token.isEmpty() && books.loginWithToken(remembered.name, remembered.token).book.id == ctx_.book.id;
    const bool namesThis =
        !remembered.name.isEmpty() && remembered.name == storedName_ && (remembered.token.isEmpty() || hadToken);
    const QString newName = change.name.trimmed();
    bool stopped = false;
    const auto proceed = [&](SaveStep step) {
        stopped = stopped || (saveSteps_ && !saveSteps_(step));
        return !stopped;
    };
    // The database goes first and login.ini follows: a login.ini left behind by a program ended in between
    // names a book or token no longer stored, and the start window offers no such login.
    const AccountBooks::ChangeResult result = books.changeBook(
        ctx_.book.id, change, hadToken, [&](const QString&) { return proceed(SaveStep::BeforeCommit); });
    if (stopped)
        return false;
    using Status = AccountBooks::ChangeResult::Status;
    if (result.status != Status::Ok) {
        ctx_.prompter.warn(Titles::Warning, result.status == Status::NameTaken ? AccountMessages::BookNameExists
                                                                               : AccountMessages::ChangeFailed);
        return false;
    }
    if (!proceed(SaveStep::Committed))
        return false;
    if (namesThis) {
        QString error;
        if (!RememberedLogin::write(ctx_.dataDir, {newName, result.token}, &error)) {
            qWarning("login.ini not written: %s", qPrintable(error));
            if (books.restoreBook(ctx_.book.id, result.previous)) {
                ctx_.prompter.warn(Titles::Warning, LoginFileFailed);
                return false;
            }
            // The change stands; login.ini, no longer matching, is simply not offered at the next start.
            qWarning("account change not undone");
        } else if (!proceed(SaveStep::FileWritten)) {
            return false;
        }
    }
    ctx_.book.name = newName;
    storedName_ = newName;
    ctx_.writeLog(QStringLiteral("修改设置"), QStringLiteral("修改账本信息"));
    ctx_.prompter.inform(Titles::Success, AccountMessages::Changed);
    if (changed_)
        changed_();
    accept();
    return true;
}
