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

// Where the keyboard's keys go, as the platform delivers them: to an open pop-up's focus first, else to the focus.
QWidget* keyTarget();

// Types as an input method would, one character at a time, wherever the keys go by then.
void typeKeys(const QString& text);

// One key, wherever the keys go by then. Shift+Tab comes as Qt::Key_Backtab with the Shift modifier.
void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

class QAbstractItemView;

// Whether the view edits the cell, with the keyboard's keys going to its editor; says why not.
bool editsCell(QAbstractItemView* view, int row, int column);
