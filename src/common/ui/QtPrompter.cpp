/*
 * Implements Prompter with modal Qt message boxes and the standard file and font dialogs. Each is
 * parented to the application's active window, so it appears over the window in use, or has no
 * parent when no window is active. The buttons' labels are set here instead of using the standard
 * buttons.
 */
#include "common/ui/QtPrompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace {

QWidget* owner()
{
    return QApplication::activeWindow();
}

void tell(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    // With NoButton, the only button is the one added below, so its label is this code's own.
    QMessageBox box(icon, title, text, QMessageBox::NoButton, owner());
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.exec();
}

}  // namespace

void QtPrompter::warn(const QString& title, const QString& text)
{
    tell(QMessageBox::Warning, title, text);
}

void QtPrompter::inform(const QString& title, const QString& text)
{
    tell(QMessageBox::Information, title, text);
}

bool QtPrompter::ask(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, owner());
    QPushButton* yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    // Escape or closing the box counts as the no button, so true comes back only when yes was
    // clicked.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

QString QtPrompter::saveFileName(const QString& title, const QString& filter, const QString& suggested)
{
    QString chosenFilter;
    QString path = QFileDialog::getSaveFileName(owner(), title, suggested, filter, &chosenFilter);
    // Not every platform dialog adds the chosen type's extension to a bare name.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) {
        // The first "*.ext" in the chosen filter gives the extension. With "Tables (*.csv *.txt)"
        // chosen, "report" becomes "report.csv".
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(chosenFilter);
        if (m.hasMatch())
            path += QLatin1Char('.') + m.captured(1);
    }
    return path;
}

QStringList QtPrompter::openFileNames(const QString& title, const QString& filter)
{
    return QFileDialog::getOpenFileNames(owner(), title, QString(), filter);
}

QString QtPrompter::chooseFont(const QString& initial)
{
    QFont font = QApplication::font();
    // The initial text has the form "family,points" and is split at the last comma. "Serif, 12"
    // gives Serif at 12 pt. A size of zero or one that does not parse keeps the application font's
    // size.
    const int comma = initial.lastIndexOf(QLatin1Char(','));
    if (comma > 0) {
        font.setFamily(initial.left(comma).trimmed());
        const int points = initial.mid(comma + 1).trimmed().toInt();
        if (points > 0)
            font.setPointSize(points);
    } else if (!initial.trimmed().isEmpty()) {
        font.setFamily(initial.trimmed());
    }
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, owner(), QStringLiteral("字体"));
    // Cancelling returns an empty string.
    if (!ok)
        return {};
    // When pointSize() gives no positive whole size, the fractional point size is rounded instead.
    const int points = chosen.pointSize() > 0 ? chosen.pointSize() : qRound(chosen.pointSizeF());
    return chosen.family() + QLatin1Char(',') + QString::number(points);
}
