#include "accounts/ui/VerifyDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "accounts/AccountBooks.h"
#include "accounts/ui/PasswordBox.h"
#include "app/AppContext.h"
#include "common/Prompter.h"
#include "common/ui/Icons.h"

namespace {
// 463x91 outside with a thin frame and one title bar, as for the start window.
constexpr QSize ClientSize(456, 65);
}  // namespace

VerifyDialog::VerifyDialog(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx)
{
    setWindowTitle(QStringLiteral("账本身份验证"));
    setWindowIcon(Icons::app());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(ClientSize);

    auto* label = new QLabel(QStringLiteral("请输入账本密码："), this);
    label->setObjectName(QStringLiteral("透明标签1"));
    label->setGeometry(8, 16, 128, 32);

    passwordEdit_ = new QLineEdit(this);
    passwordEdit_->setObjectName(QStringLiteral("编辑框1"));
    makePasswordBox(passwordEdit_);
    passwordEdit_->setAlignment(Qt::AlignCenter);
    QFont font = passwordEdit_->font();
    font.setPixelSize(16);
    passwordEdit_->setFont(font);
    passwordEdit_->setGeometry(133, 16, 224, 32);
    passwordEdit_->setAccessibleName(QStringLiteral("请输入账本密码"));
    label->setBuddy(passwordEdit_);

    // The default button makes Enter in the password box unlock.
    auto* button = new QPushButton(QStringLiteral("解 锁"), this);
    button->setObjectName(QStringLiteral("超级按钮1"));
    button->setGeometry(368, 16, 80, 32);
    button->setDefault(true);
    connect(button, &QPushButton::clicked, this, &VerifyDialog::unlock);

    passwordEdit_->setFocus();
}

void VerifyDialog::unlock()
{
    switch (AccountBooks(ctx_.accountDb).verifyPassword(ctx_.book.id, passwordEdit_->text())) {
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
    passwordEdit_->selectAll();
    passwordEdit_->setFocus();
}
