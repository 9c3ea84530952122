#pragma once

#include <QLineEdit>

// Password boxes show "*" for every character, whatever the style would draw.
inline void makePasswordBox(QLineEdit* edit)
{
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
}
