#include "app/AppContext.h"
#include "app/CommandLine.h"
#include "app/ProgramRoot.h"
#include "app/ui/QtDialogs.h"
#include "app/ui/Shell.h"
#include "common/Clock.h"
#include "common/ui/Icons.h"
#include "common/ui/QtDesktop.h"
#include "common/ui/QtPrompter.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QTranslator>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
    // The ASCII name names the user's data folder (~/.local/share/songguo) and matches songguo.desktop.
    QCoreApplication::setApplicationName(QStringLiteral("songguo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SONGGUO_VERSION));
    const QString userDataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine commandLine = parseCommandLine(arguments, QStringLiteral(SONGGUO_VERSION), userDataDir);
    if (commandLine.action != CommandLine::Action::Run) {
        std::fputs(commandLine.output.toLocal8Bit().constData(), commandLine.exitCode == 0 ? stdout : stderr);
        return commandLine.exitCode;
    }

    QApplication app(argc, argv);
    // Background work mostly waits for the disk, and a long piece (the search index's build, a big export)
    // must not leave the lists and charts queueing behind it on a two-core machine.
    QThreadPool::globalInstance()->setMaxThreadCount(std::max(QThread::idealThreadCount() * 2, 8));
    QGuiApplication::setDesktopFileName(QStringLiteral("songguo"));
    QApplication::setWindowIcon(Icons::app());
    // The shell ends the program itself: a window hidden in the tray must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    // Standard dialogs (files, fonts) in Chinese like the rest of the program.
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    SystemClock clock;
    QtPrompter prompter;
    QtDesktop desktop;
    QtDialogs dialogs;
    const RootChoice root = chooseProgramRoot({commandLine.home, qEnvironmentVariable("SONGGUO_HOME"),
                                               QCoreApplication::applicationDirPath(),
                                               QStringLiteral(SONGGUO_INSTALL_BINDIR), userDataDir});
    if (root.root.isEmpty()) {
        std::fputs((root.error + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
        prompter.warn(Titles::WarningPlain, root.error);
        return 1;
    }
    AppContext ctx(root.root, prompter, desktop, dialogs, clock);
    Shell shell(ctx);
    if (!shell.start())
        return 1;
    const int rc = app.exec();
    // Background work may still hold the databases; let it end before the context goes.
    QThreadPool::globalInstance()->waitForDone();
    return rc;
}
