/*
 * Builds the close question as a fixed-size dialog. Form::place positions each widget by hand, and
 * each entry gives the pointer to fill, an object name, a kind, a rectangle and its texts.
 * Pressing 确定 runs confirm(), which records the radio choice and the remember box into answer_ and
 * then accepts. The cancel button, Escape and the title-bar button leave answer_ as it was
 * constructed.
 */
#include "app/ui/ClosePrompt.h"

#include "common/ui/Form.h"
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
    // The client area is fixed at 562×222; the header's outer 568×250 adds room for the frame.
    setFixedSize(ClientWidth, ClientHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(236, 236, 236));
    setPalette(pal);
    // Without auto-fill, the grey window colour set above would not be painted behind the widgets.
    setAutoFillBackground(true);

    using K = Form::Kind;
    Form::place(this, {
                          {&ui_.picture, "pictureLabel", K::Label, {24, 16, 128, 128}},
                          {{}, "questionLabel", K::Label, {168, 16, 224, 32}, "您点击了关闭按钮，您是想："},
                          {&ui_.minimise,
                           "minimiseRadio",
                           K::RadioButton,
                           {212, 59, 296, 32},
                           "最小化到系统托盘区，不退出程序",
                           "最小化到系统托盘区，不退出程序"},
                          {&ui_.exit, "exitRadio", K::RadioButton, {212, 99, 296, 32}, "退出程序", "退出程序"},
                          {&ui_.remember, "rememberCheck", K::CheckBox, {23, 180, 168, 24}, "不再提醒", "不再提醒"},
                          {&ui_.ok, "okButton", K::Button, {307, 160, 112, 48}, "确定"},
                          {&ui_.cancel, "cancelButton", K::Button, {435, 160, 112, 48}, "取消"},
                      });
    ui_.picture->setPixmap(Icons::appPixmap(128));
    // Exit starts checked, so pressing 确定 at once answers Exit.
    ui_.exit->setChecked(true);
    // Being the default button, 确定 also answers the Enter key.
    ui_.ok->setDefault(true);

    connect(ui_.ok, &QPushButton::clicked, this, &ClosePrompt::confirm);
    // Escape and the title-bar button reject too: all three leave the answer at Cancel.
    connect(ui_.cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ClosePrompt::confirm()
{
    // Minimise is chosen only when its radio button is on; any other state counts as Exit.
    answer_.answer = ui_.minimise->isChecked() ? CloseAnswer::Minimise : CloseAnswer::Exit;
    answer_.remember = ui_.remember->isChecked();
    accept();
}
