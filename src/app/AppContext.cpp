#include "app/AppContext.h"

#include "app/Backup.h"
#include "common/Clock.h"
#include "formats/TableExport.h"
#include "ledger/KeywordIndex.h"
#include "storage/DataFiles.h"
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
    // Records and password hashes are nobody else's business, whichever folder holds them.
    DataFiles::createOwnerOnly();
    Backup::removeLeftovers(backupDir);
    // A failure to prepare shows up as a failure to open: the file is then missing.
    Schema::prepareAccountFile(dataDir, &error);
    Schema::prepareLogFile(dataDir, &error);
    DataFiles::makePrivate(dataDir);
    DataFiles::makePrivate(backupDir);
    removeLeftoversOfEndedCopies();
    const QString accountPath = dataDir + QLatin1Char('/') + QLatin1String(Schema::AccountFileName);
    // A file that is no account database, or another database, fails here before anything is written into it.
    // Background reads wait as long as a large commit may take rather than fail a list load.
    if (!accountDb.open(accountPath, &startError) || !Schema::isAccountDatabase(accountDb, &startError)) {
        shutDown();
        return StartResult::OpenFailed;
    }
    // A commit that copies the log into the book would make one save of the window thread wait for it.
    if (useWriteAheadLog(accountDb))
        accountDb.leaveCheckpointsToOthers();
    if (!Schema::upgrade(accountDb, &startError) || !readDb.open(accountPath, &startError, 60000)) {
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

void AppContext::removeLeftoversOfEndedCopies()
{
    running_.hold(dataDir);
    // Another copy at work may be using any of them.
    if (RunningCopies::othersRunning(dataDir, running_.lockPath()))
        return;
    const QString accountPath = dataDir + QLatin1Char('/') + QLatin1String(Schema::AccountFileName);
    DataFiles::dropForeignLog(accountPath);
    DataFiles::dropForeignLog(dataDir + QLatin1Char('/') + QLatin1String(Schema::LogFileName));
    KeywordIndex::removeLeftovers(accountPath);
    TableExport::removeLeftovers(xlsDir);
}

bool AppContext::useWriteAheadLog(Database& db)
{
    QString why;
    if (db.useWriteAheadLog(&why)) {
        DataFiles::recordLogOwner(db.path());
        return true;
    }
    qWarning("%s keeps its rollback journal: %s", qPrintable(db.path()), qPrintable(why));
    return false;
}

void AppContext::openLog()
{
    const QString path = dataDir + QLatin1Char('/') + QLatin1String(Schema::LogFileName);
    QString why;
    if (logDb.open(path, &why) && Schema::isLogDatabase(logDb, &why)) {
        useWriteAheadLog(logDb);
        if (Schema::upgradeLog(logDb, &why))
            return;
    }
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
    // The files alone hold every commit once the program has ended; closing the last connection would do it
    // too, but only when no reader of another window is left.
    checkpoint(accountDb);
    accountDb.close();
    checkpoint(logDb);
    logDb.close();
    running_.release();
}

void AppContext::checkpoint(Database& db)
{
    QString why;
    if (db.isOpen() && !db.checkpoint(&why))
        qWarning("%s: write-ahead log not emptied: %s", qPrintable(db.path()), qPrintable(why));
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
