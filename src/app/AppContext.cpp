#include "app/AppContext.h"

#include "storage/ProgramSettings.h"
#include "storage/Schema.h"

#include <QDir>

AppContext::AppContext(const QString& root_, Prompter& prompter_, Desktop& desktop_, Dialogs& dialogs_, Clock& clock_)
    : root(QDir(root_).absolutePath()),
      dataDir(root + QStringLiteral("/data")),
      backupDir(root + QStringLiteral("/data_bak")),
      xlsDir(root + QStringLiteral("/XLS")),
      prompter(prompter_),
      desktop(desktop_),
      dialogs(dialogs_),
      clock(clock_)
{
}

AppContext::~AppContext()
{
    shutDown();
}

AppContext::StartResult AppContext::startUp()
{
    QString error;
    // A failure to prepare shows up as a failure to open: the file is then missing.
    Schema::prepareAccountFile(dataDir, &error);
    log.setEnabled(ProgramSettings::readLogSwitch(dataDir));
    Schema::prepareLogFile(dataDir, &error);
    if (!accountDb.open(dataDir + QLatin1Char('/') + QLatin1String(Schema::AccountFileName), &startError) ||
        !logDb.open(dataDir + QLatin1Char('/') + QLatin1String(Schema::LogFileName), &startError)) {
        shutDown();
        return StartResult::OpenFailed;
    }
    // A file that is no database fails here, before any window works on it.
    if (!Schema::upgrade(accountDb, &error)) {
        startError = error;
        shutDown();
        return StartResult::OpenFailed;
    }
    return StartResult::Ok;
}

void AppContext::shutDown()
{
    accountDb.close();
    logDb.close();
}

void AppContext::writeLog(const QString& item, const QString& content)
{
    log.write(book.id, item, content);
}

void AppContext::setCurrentBook(qint64 id, const QString& name)
{
    book.id = id;
    book.name = name;
    settings = AccountSettings{};
}
