#include "app/ui/ClosePrompt.h"

#include "common/ui/Icons.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

ClosePrompt::ClosePrompt(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("ClosePrompt"));
    setWindowTitle(QStringLiteral("关闭提示："));
    setFixedSize(ClientWidth, ClientHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(236, 236, 236));
    setPalette(pal);
    setAutoFillBackground(true);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("pictureLabel"));
    picture->setGeometry(24, 16, 128, 128);
    picture->setPixmap(Icons::appPixmap(128));

    auto* question = new QLabel(QStringLiteral("您点击了关闭按钮，您是想："), this);
    question->setObjectName(QStringLiteral("questionLabel"));
    question->setGeometry(168, 16, 224, 32);

    minimiseRadio_ = new QRadioButton(QStringLiteral("最小化到系统托盘区，不退出程序"), this);
    minimiseRadio_->setObjectName(QStringLiteral("minimiseRadio"));
    minimiseRadio_->setGeometry(212, 59, 296, 32);
    minimiseRadio_->setAccessibleName(QStringLiteral("最小化到系统托盘区，不退出程序"));

    exitRadio_ = new QRadioButton(QStringLiteral("退出程序"), this);
    exitRadio_->setObjectName(QStringLiteral("exitRadio"));
    exitRadio_->setGeometry(212, 99, 296, 32);
    exitRadio_->setAccessibleName(QStringLiteral("退出程序"));
    exitRadio_->setChecked(true);

    rememberCheck_ = new QCheckBox(QStringLiteral("不再提醒"), this);
    rememberCheck_->setObjectName(QStringLiteral("rememberCheck"));
    rememberCheck_->setGeometry(23, 180, 168, 24);
    rememberCheck_->setAccessibleName(QStringLiteral("不再提醒"));

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setGeometry(307, 160, 112, 48);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &ClosePrompt::confirm);

    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setGeometry(435, 160, 112, 48);
    // Escape and the title-bar button reject too: all three leave the answer at Cancel.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ClosePrompt::confirm()
{
    answer_.answer = minimiseRadio_->isChecked() ? CloseAnswer::Minimise : CloseAnswer::Exit;
    answer_.remember = rememberCheck_->isChecked();
    accept();
}
