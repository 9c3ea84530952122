/*
 * Sends keys in UI tests to wherever the platform would route them, as keyTarget decides for each
 * event; editsCell checks a view's current cell, its open editor and that route together.
 */
#include "support/ui/UiSupport.h"

#include <QAbstractItemView>
#include <QApplication>

void typeText(QWidget* widget, const QString& text)
{
    // Each character is its own click with Key_unknown, so only its text reaches the widget.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

QWidget* keyTarget()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    return QApplication::focusWidget();
}

void typeKeys(const QString& text)
{
    for (const QChar c : text) {
        // Asked again for each character, since a keystroke may open or close a pop-up.
        QWidget* target = keyTarget();
        // On failure QVERIFY returns from this function, so the later characters are not sent.
        QVERIFY(target);
        typeText(target, QString(c));
    }
}

void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = keyTarget();
    QVERIFY(target);
    QTest::keyClick(target, key, modifiers);
}

bool editsCell(QAbstractItemView* view, int row, int column)
{
    const QModelIndex cell = view->model()->index(row, column);
    if (view->currentIndex() != cell) {
        qWarning("the current cell is %d,%d, not %d,%d", view->currentIndex().row(), view->currentIndex().column(), row,
                 column);
        return false;
    }
    QWidget* editor = view->indexWidget(cell);
    if (!editor) {
        qWarning("the editor of %d,%d is not open", row, column);
        return false;
    }
    QWidget* target = keyTarget();
    // A focused child inside the editor also counts as the editor.
    if (target != editor && !editor->isAncestorOf(target)) {
        qWarning("the keys go to %s, not to the editor of %d,%d",
                 target ? target->metaObject()->className() : "nothing", row, column);
        return false;
    }
    return true;
}
