#pragma once

#include <QString>
#include <QTest>
#include <QWidget>

// The child of the given object name; a missing one ends the test program with its name.
template <typename T = QWidget>
T* child(const QObject& parent, const QString& name)
{
    T* w = parent.findChild<T*>(name);
    if (!w)
        qFatal("no child %s", qPrintable(name));
    return w;
}

template <typename T = QWidget>
T* child(const QObject& parent, const char* name)
{
    return child<T>(parent, QString::fromUtf8(name));
}

// Types like a keyboard or an input method would, one character at a time; keyClicks takes Latin-1 only.
void typeText(QWidget* widget, const QString& text);
