#include "app/Backup.h"
#include "common/OptionLists.h"
#include "ledger/KeywordIndex.h"
#include "ledger/LedgerQueries.h"
#include "storage/AccountSettings.h"
#include "storage/RememberedLogin.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// integrity_check's answer and the number of ledger rows of a database file.
QPair<QString, int> check(const QString& path)
{
    QPair<QString, int> out{QStringLiteral("cannot open"), -1};
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW)
            out.first = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM main_tuvo", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW)
            out.second = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

}  // namespace

class AppContextTest : public QObject {
    Q_OBJECT
private slots:
    void backupsAreWholeWhileBatchesCommit();
    void windowThreadReadsWhileAListReadIsHeld();
    void cleanUpWaitsForWorkers();
    void filesAreTheOwnersAlone();
    void restoredBookNeverTakesAnotherFilesLog();
    void leftoversOfEndedCopiesGoAtStart();
    void folderWithoutSharedMemoryKeepsTheJournal();
};

// Batches of 50 rows commit one after another on a worker while backups are taken: each backup is a sound
// database holding whole batches only, the ones committed before it began.
void AppContextTest::backupsAreWholeWhileBatchesCommit()
{
    TestEnv env;
    Database& db = env.ctx->accountDb;
    std::atomic<int> committed{0};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop) {
            const bool ok = db.transaction([&] {
                                  for (int i = 0; i < 50; ++i)
                                      insertLedgerRow(db, 1, {QStringLiteral("2026-12-13 10:00:00")});
                                  return true;
                              }).ok;
            if (ok)
                ++committed;
        }
    });
    QStringList made;
    for (int n = 0; n < 6; ++n) {
        while (committed < n)
            std::this_thread::yield();
        QString error;
        made << Backup::makeBackup(db, env.ctx->backupDir, env.clock.now(), &error);
        QVERIFY2(!made.last().isEmpty(), qPrintable(error));
    }
    stop = true;
    writer.join();

    QCOMPARE(QDir(env.ctx->backupDir).entryList({QStringLiteral("*.tuvo")}, QDir::Files).size(), 6);
    QCOMPARE(QDir(env.ctx->backupDir).entryList({QStringLiteral("*.part*")}, QDir::Files), QStringList());
    int previous = 0;
    for (const QString& path : made) {
        const auto [integrity, rows] = check(path);
        QCOMPARE(integrity, QStringLiteral("ok"));
        QCOMPARE(rows % 50, 0);
        QVERIFY(rows >= previous);
        previous = rows;
    }
    // After the last batch, a backup holds every row.
    const QString last = Backup::makeBackup(db, env.ctx->backupDir, env.clock.now());
    QCOMPARE(check(last).second, committed * 50);
}

// A list read on the read connection that stays inside its statement keeps neither the account connection's
// lock nor the file from the window thread's reads.
void AppContextTest::windowThreadReadsWhileAListReadIsHeld()
{
    TestEnv env;
    const qint64 book = env.addBook(QStringLiteral("甲"));
    AccountSettings guarded;
    guarded.guardDelete = true;
    QVERIFY(AccountSettings::write(env.ctx->accountDb, book, guarded));
    for (int i = 0; i < 3; ++i)
        insertLedgerRow(env.ctx->accountDb, book, {QStringLiteral("2026-12-13 10:00:00")});

    std::mutex m;
    std::condition_variable cv;
    bool inside = false, release = false;
    std::thread reader([&] {
        env.ctx->readDb.query(QStringLiteral("SELECT id FROM main_tuvo"), {}, [&](const Row&) {
            std::unique_lock lock(m);
            inside = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
            return true;
        });
    });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return inside; });
    }
    const std::optional<AccountSettings> read = AccountSettings::read(env.ctx->accountDb, book);
    const int rows = env.count(env.ctx->accountDb, QStringLiteral("SELECT COUNT(*) FROM main_tuvo"));
    // Saves too: the window thread waits for another writer at most, never for a reader.
    AccountSettings closing = guarded;
    closing.closeChoice = CloseChoice::Exit;
    QString error;
    const bool written = AccountSettings::write(env.ctx->accountDb, book, closing, &error);
    const bool added = LedgerQueries::addRecords(env.ctx->accountDb, book, QStringLiteral("2026-12-13 11:00:00"),
                                                 {{QStringLiteral("餐饮"), 0, 12, {}, {}, {}}}, &error);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    reader.join();
    QVERIFY(read);
    QCOMPARE(*read, guarded);
    QCOMPARE(rows, 3);
    QVERIFY2(written && added, qPrintable(error));
    QCOMPARE(AccountSettings::read(env.ctx->accountDb, book)->closeChoice, CloseChoice::Exit);
}

// The clean-up closes the databases only after a worker still inside a statement has returned.
void AppContextTest::cleanUpWaitsForWorkers()
{
    TestEnv env;
    BackgroundWork::Ticket worker = env.ctx->background.startWorker();
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        env.ctx->shutDown();
        closed = true;
    });
    // The worker's statement still succeeds; the databases are open until its ticket is given back.
    QVERIFY(env.ctx->readDb.query(QStringLiteral("SELECT 1 AS x"), {}, [](const Row&) { return true; }));
    QVERIFY(!closed);
    worker.reset();
    closer.join();
    QVERIFY(closed);
    QVERIFY(!env.ctx->readDb.isOpen() && !env.ctx->accountDb.isOpen());
}

namespace {
QFile::Permissions modeOf(const QString& path)
{
    return QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}
constexpr QFile::Permissions PrivateFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions PrivateFolder = PrivateFile | QFile::ExeOwner;
}  // namespace

// Whatever folder holds the books, what the program makes there is its user's alone; the folder the user chose
// keeps its own mode, and files an earlier release left readable to all are closed.
void AppContextTest::filesAreTheOwnersAlone()
{
    TestEnv env(false);
    constexpr QFile::Permissions open =
        PrivateFolder | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(env.root(), open));
    const QString data = env.root() + QStringLiteral("/data");
    QVERIFY(QDir().mkpath(data));
    QVERIFY(QFile::setPermissions(data, open));
    QFile older(data + QStringLiteral("/set.ini"));
    QVERIFY(older.open(QIODevice::WriteOnly));
    older.close();
    QVERIFY(QFile::setPermissions(older.fileName(), PrivateFile | QFile::ReadGroup | QFile::ReadOther));

    QCOMPARE(env.ctx->startUp(), AppContext::StartResult::Ok);
    const qint64 book = env.addBook(QStringLiteral("甲"));
    env.login(book, QStringLiteral("甲"));
    QVERIFY(RememberedLogin::write(env.ctx->dataDir, {QStringLiteral("甲"), {}}));
    QVERIFY(OptionLists::writeText(env.ctx->dataDir, OptionLists::List::Note, QStringLiteral("午饭")));
    const QString backup = Backup::makeBackup(env.ctx->accountDb, env.ctx->backupDir, env.clock.now());
    QVERIFY(!backup.isEmpty());
    QVERIFY(KeywordIndex::build(env.ctx->accountDb.path()));

    QCOMPARE(modeOf(env.root()), open);
    for (const QString& folder : {data, env.ctx->backupDir})
        QCOMPARE(modeOf(folder), PrivateFolder);
    const QStringList files = QDir(data).entryList(QDir::Files | QDir::Hidden | QDir::System);
    QVERIFY(files.contains(QStringLiteral("zb.tuvo-wal")));
    for (const QString& name : files + QStringList{backup})
        QVERIFY2(modeOf(QDir(data).absoluteFilePath(name)) == PrivateFile, qPrintable(name));
}

// The program was ended mid-run, leaving a write-ahead log; then the user put a backup in place of the book, as
// the restore note says. The log belongs to the file it replaced and is never applied to the backup; a log of
// the book itself is.
void AppContextTest::restoredBookNeverTakesAnotherFilesLog()
{
    TestEnv env;
    Database& db = env.ctx->accountDb;
    const QString book = db.path();
    for (int i = 0; i < 3; ++i)
        insertLedgerRow(db, 1, {QStringLiteral("2026-12-13 10:00:00")});
    const QString backup = Backup::makeBackup(db, env.ctx->backupDir, env.clock.now());
    for (int i = 0; i < 5; ++i)
        insertLedgerRow(db, 1, {QStringLiteral("2026-12-13 11:00:00")});
    // What a kill leaves on the disk: the file as last checkpointed and the log of the commits since.
    const QByteArray file = readFileBytes(book);
    const QByteArray log = readFileBytes(book + QStringLiteral("-wal"));
    QVERIFY(!log.isEmpty());
    env.ctx->shutDown();
    QVERIFY(!QFile::exists(book + QStringLiteral("-wal")));
    auto put = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);  // the same file, written over
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    };

    QVERIFY(put(book, file) && put(book + QStringLiteral("-wal"), log));
    QCOMPARE(env.ctx->startUp(), AppContext::StartResult::Ok);
    QCOMPARE(env.count(env.ctx->accountDb, QStringLiteral("SELECT COUNT(*) AS n FROM main_tuvo")), 8);
    env.ctx->shutDown();

    QVERIFY(QFile::remove(book));
    QVERIFY(QFile::copy(backup, book));
    QVERIFY(put(book + QStringLiteral("-wal"), log));
    QCOMPARE(env.ctx->startUp(), AppContext::StartResult::Ok);
    QCOMPARE(env.count(env.ctx->accountDb, QStringLiteral("SELECT COUNT(*) AS n FROM main_tuvo")), 3);
    env.ctx->shutDown();
    QCOMPARE(check(book), qMakePair(QStringLiteral("ok"), 3));
}

// A copy of the program killed mid-way leaves a half-built search index and an export's temporary file; the next
// start removes them, but not while another copy runs, whose build or export they may be.
void AppContextTest::leftoversOfEndedCopiesGoAtStart()
{
    TestEnv running;
    const QString building = KeywordIndex::pathFor(running.ctx->accountDb.path()) + QStringLiteral(".building");
    const QString exportTemp = running.ctx->xlsDir + QStringLiteral("/.账目.xls.0123abcd.tmp");
    QVERIFY(QDir().mkpath(running.ctx->xlsDir));
    const QString kept = running.ctx->xlsDir + QStringLiteral("/账目.xls");
    for (const QString& path : {building, exportTemp, kept}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    AppContext second(running.root(), running.prompter, running.desktop, running.dialogs, running.clock);
    QCOMPARE(second.startUp(), AppContext::StartResult::Ok);
    QVERIFY(QFile::exists(building) && QFile::exists(exportTemp));
    second.shutDown();
    running.ctx->shutDown();

    QCOMPARE(running.ctx->startUp(), AppContext::StartResult::Ok);
    QVERIFY(!QFile::exists(building));
    QVERIFY(!QFile::exists(exportTemp));
    QVERIFY(QFile::exists(kept));
}

// A folder where the log's shared memory cannot be made (here a folder stands in its way, as a share's failing
// locks would): the book keeps its rollback journal and every save works, rather than a book that reads but can
// never be written again.
void AppContextTest::folderWithoutSharedMemoryKeepsTheJournal()
{
    TestEnv env(false);
    const QString data = env.root() + QStringLiteral("/data");
    QVERIFY(QDir().mkpath(Database::walProbePath(data) + QStringLiteral("-shm")));
    QCOMPARE(env.ctx->startUp(), AppContext::StartResult::Ok);
    QVERIFY(!env.ctx->accountDb.inWriteAheadLog());
    const qint64 book = env.addBook(QStringLiteral("甲"));
    QVERIFY(LedgerQueries::addRecords(env.ctx->accountDb, book, QStringLiteral("2026-12-13 11:00:00"),
                                      {{QStringLiteral("餐饮"), 0, 12, {}, {}, {}}}));
    QCOMPARE(env.count(env.ctx->accountDb, QStringLiteral("SELECT COUNT(*) FROM main_tuvo")), 1);
    QVERIFY(!QFile::exists(data + QStringLiteral("/zb.tuvo-walowner")));
    env.ctx->shutDown();
    QCOMPARE(check(data + QStringLiteral("/zb.tuvo")), qMakePair(QStringLiteral("ok"), 1));
}

QTEST_GUILESS_MAIN(AppContextTest)
#include "tst_appcontext.moc"
