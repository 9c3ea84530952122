/*
 * Opens URLs through the desktop's handler and starts a calculator: calc.exe on Windows, and
 * elsewhere the first of a fixed list of programs found on the search path.
 */
#include "common/ui/QtDesktop.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

bool QtDesktop::openUrl(const QString& url)
{
    // fromUserInput turns a bare host name or local path into a full URL.
    return QDesktopServices::openUrl(QUrl::fromUserInput(url));
}

bool QtDesktop::startCalculator()
{
#ifdef Q_OS_WIN
    return QProcess::startDetached(QStringLiteral("calc.exe"), {});
#else
    for (const char* name : {"gnome-calculator", "kcalc", "mate-calc", "galculator", "xcalc"}) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!program.isEmpty())
            return QProcess::startDetached(program, {});
    }
    return false;
#endif
}
