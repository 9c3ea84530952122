#include "app/AppContext.h"

#include "app/Backup.h"
#include "common/Clock.h"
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
    startError.clear();
    Backup::removeLeftovers(backupDir);
    // A failure to prepare shows up as a failure to open: the file is then missing.
    Schema::prepareAccountFile(dataDir, &error);
    log.setEnabled(ProgramSettings::readLogSwitch(dataDir));
    Schema::prepareLogFile(dataDir, &error);
    const QString accountPath = dataDir + QLatin1Char('/') + QLatin1String(Schema::AccountFileName);
    if (!accountDb.open(accountPath, &startError) ||
        !logDb.open(dataDir + QLatin1Char('/') + QLatin1String(Schema::LogFileName), &startError)) {
        shutDown();
        return StartResult::OpenFailed;
    }
    // Both files are checked before anything is written into either; a file that is no database, or another
    // database, fails here before any window works on it.
    if (!Schema::isLogDatabase(logDb, &startError) || !Schema::isAccountDatabase(accountDb, &startError) ||
        !Schema::upgrade(accountDb, &startError) || !Schema::upgradeLog(logDb, &startError)) {
        shutDown();
        return StartResult::OpenFailed;
    }
    // Background reads wait as long as a large commit may take rather than fail a list load.
    if (!readDb.open(accountPath, &startError, 60000)) {
        shutDown();
        return StartResult::OpenFailed;
    }
    return StartResult::Ok;
}

void AppContext::shutDown()
{
    // A worker may still be inside a statement; the databases close after it.
    background.waitForWorkers();
    readDb.close();
    accountDb.close();
    logDb.close();
}

void AppContext::writeLog(const QString& item, const QString& content)
{
    log.write(book.id, clock.now(), item, content);
}

void AppContext::setCurrentBook(qint64 id, const QString& name)
{
    book.id = id;
    book.name = name;
    settings = AccountSettings::unknown();
}

bool AppContext::loadSettings()
{
    std::optional<AccountSettings> stored = AccountSettings::read(accountDb, book.id);
    settings = stored ? *stored : AccountSettings::unknown();
    return stored.has_value();
}
