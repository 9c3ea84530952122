#include "app/AppContext.h"
#include "app/ui/QtDialogs.h"
#include "app/ui/Shell.h"
#include "common/Clock.h"
#include "common/ui/Icons.h"
#include "common/ui/QtDesktop.h"
#include "common/ui/QtPrompter.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QThreadPool>
#include <QTranslator>

namespace {

// --home DIR, then SONGGUO_HOME, then the folder of the program file.
QString programRoot(const QApplication& app)
{
    QCommandLineParser parser;
    const QCommandLineOption home(QStringLiteral("home"), QStringLiteral("程序根目录"), QStringLiteral("DIR"));
    parser.addOption(home);
    parser.parse(app.arguments());
    if (parser.isSet(home))
        return parser.value(home);
    const QString env = qEnvironmentVariable("SONGGUO_HOME");
    if (!env.isEmpty())
        return env;
    return QCoreApplication::applicationDirPath();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("松果记账本"));
    QApplication::setApplicationVersion(QStringLiteral("5.0"));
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
    AppContext ctx(programRoot(app), prompter, desktop, dialogs, clock);
    dialogs.attach(ctx);
    Shell shell(ctx);
    if (!shell.start())
        return 1;
    const int rc = app.exec();
    // Background work may still hold the databases; let it end before the context goes.
    QThreadPool::globalInstance()->waitForDone();
    return rc;
}
