#include "accounts/ui/VerifyDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "accounts/AccountSession.h"
#include "app/AppContext.h"
#include "common/Prompter.h"
#include "common/ui/Background.h"
#include "common/ui/Form.h"
#include "common/ui/Icons.h"

namespace {
// 463x91 outside with a thin frame and one title bar, as for the start window.
constexpr QSize ClientSize(456, 65);
}  // namespace

VerifyDialog::VerifyDialog(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx)
{
    setWindowTitle(QStringLiteral("账本身份验证"));
    setWindowIcon(Icons::app());
    Form::fixSize(this, ClientSize.width(), ClientSize.height());

    using K = Form::Kind;
    Ui& u = ui_;
    // The checking note sits under the password box, in the strip the frame leaves free.
    Form::place(this, {
                          {&u.label, "透明标签1", K::Label, {8, 16, 128, 32}, "请输入账本密码："},
                          {&u.password, "编辑框1", K::PasswordEdit, {133, 16, 224, 32}, "", "请输入账本密码"},
                          {&u.unlock, "超级按钮1", K::Button, {368, 16, 80, 32}, "解 锁"},
                          {&u.checking, "checkingLabel", K::Label, {133, 48, 224, 17}, "正在验证密码……"},
                      });
    u.label->setBuddy(u.password);
    u.password->setAlignment(Qt::AlignCenter);
    QFont font = u.password->font();
    font.setPixelSize(16);
    u.password->setFont(font);
    u.checking->setAlignment(Qt::AlignCenter);
    u.checking->hide();

    // The default button makes Enter in the password box unlock.
    u.unlock->setDefault(true);
    connect(u.unlock, &QPushButton::clicked, this, &VerifyDialog::unlock);

    u.password->setFocus();
}

void VerifyDialog::setChecking(bool on)
{
    checking_ = on;
    ui_.unlock->setEnabled(!on);
    ui_.checking->setVisible(on);
}

void VerifyDialog::unlock()
{
    if (checking_)
        return;
    setChecking(true);
    // Nothing is written: a window closed meanwhile simply drops the answer.
    runInBackground(
        ctx_.background, this,
        [session = AccountSession(ctx_.accountDb, ctx_.dataDir), id = ctx_.book.id, password = ui_.password->text()] {
            return session.verify(id, password);
        },
        [this](CheckStatus status) {
            setChecking(false);
            switch (status) {
            case CheckStatus::Ok:
                accept();
                return;
            case CheckStatus::Wrong:
                ctx_.prompter.warn(QStringLiteral("密码输入错误！"), QStringLiteral("请想好密码后再重新输入！"));
                break;
            case CheckStatus::Failed:
                ctx_.prompter.warn(Titles::Warning, AccountMessages::ReadFailed);
                break;
            }
            ui_.password->selectAll();
            ui_.password->setFocus();
        },
        AtExit::Drop);
}
