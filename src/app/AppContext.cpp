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
    unusableLogFile.clear();
    log.setUsable(true);
    Backup::removeLeftovers(backupDir);
    // A failure to prepare shows up as a failure to open: the file is then missing.
    Schema::prepareAccountFile(dataDir, &error);
    Schema::prepareLogFile(dataDir, &error);
    const QString accountPath = dataDir + QLatin1Char('/') + QLatin1String(Schema::AccountFileName);
    // A file that is no account database, or another database, fails here before anything is written into it.
    // Background reads wait as long as a large commit may take rather than fail a list load.
    if (!accountDb.open(accountPath, &startError) || !Schema::isAccountDatabase(accountDb, &startError) ||
        !Schema::upgrade(accountDb, &startError) || !readDb.open(accountPath, &startError, 60000)) {
        shutDown();
        return StartResult::OpenFailed;
    }
    // The program's writes go through accountDb. The search index's triggers make each insert, update or
    // delete keep a statement journal; in a file it cost eight times the row's own write.
    accountDb.execute(QStringLiteral("PRAGMA temp_store = MEMORY"));
    // A settings save that was cut off before set.ini was written is completed first.
    const std::optional<bool> pending = ProgramSettings::finishPendingSave(accountDb, dataDir);
    log.setEnabled(pending ? *pending : ProgramSettings::readLogSwitch(dataDir));
    openLog();
    return StartResult::Ok;
}

void AppContext::openLog()
{
    const QString path = dataDir + QLatin1Char('/') + QLatin1String(Schema::LogFileName);
    QString why;
    if (logDb.open(path, &why) && Schema::isLogDatabase(logDb, &why) && Schema::upgradeLog(logDb, &why))
        return;
    // The books do not need the log: the program goes on without it and never writes into a file it cannot
    // read as its log (another program's database, a damaged or empty file).
    logDb.close();
    log.setUsable(false);
    unusableLogFile = path;
    qWarning("log file not used: %s", qPrintable(why));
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
