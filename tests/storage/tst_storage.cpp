#include "accounts/AccountBooks.h"
#include "common/TextCodec.h"
#include "storage/AccountSettings.h"
#include "storage/Database.h"
#include "storage/IniFile.h"
#include "storage/ProgramSettings.h"
#include "storage/RememberedLogin.h"
#include "storage/Schema.h"
#include "storage/StagedInsert.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

// Declared type per column, as the schema reports it.
QStringList columns(Database& db, const QString& table)
{
    QStringList out;
    db.query(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {table}, [&](const Row& r) {
        out << r.text("name") + QLatin1Char(' ') + r.text("type");
        return true;
    });
    return out;
}

QStringList indexes(Database& db)
{
    QStringList out;
    // Indexes with NULL sql are the ones SQLite creates itself for UNIQUE or PRIMARY KEY
    // constraints, so only declared indexes are listed, sorted by name for comparison.
    db.query(
        QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"),
        {}, [&](const Row& r) {
            out << r.text("name");
            return true;
        });
    return out;
}

int pragmaInt(Database& db, const char* pragma)
{
    int v = -1;
    db.query(QStringLiteral("PRAGMA ") + QLatin1String(pragma), {}, [&](const Row& r) {
        v = int(r.integer(0));
        return false;
    });
    return v;
}

QByteArray sha(const QString& path)
{
    return QCryptographicHash::hash(readFileBytes(path), QCryptographicHash::Sha256);
}

// A database as an earlier release wrote it: no ljr, no sorali_set, no loan tables.
void writeOldRelease(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // Two rows: the doubled quote stores 早饭's, and the second row's bs is NULL. Both are checked
    // after the upgrade.
    sqlite3_exec(db,
                 "CREATE TABLE main_tuvo (id INTEGER PRIMARY KEY UNIQUE, addtime DATETIME, lb VARCHAR (30), q1 DOUBLE, "
                 "q2 DOUBLE, fl VARCHAR (50), bs TEXT, userid INT);"
                 "CREATE TABLE admin_tuvo (id INTEGER PRIMARY KEY UNIQUE, name VARCHAR (20), pass VARCHAR (35), "
                 "wt VARCHAR (30), da VARCHAR (30));"
                 "INSERT INTO admin_tuvo VALUES (1, '老账本', 'x', '问', '答');"
                 "INSERT INTO main_tuvo VALUES (1, '2020-01-02 03:04:05', '餐饮', 0, 12.5, '现金', '早饭''s', 1);"
                 "INSERT INTO main_tuvo VALUES (2, '2020-01-03 03:04:05', '工资', 3000, 0, '银行', NULL, 1);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

}  // namespace

class StorageTest : public QObject {
    Q_OBJECT
private slots:
    void busyBookIsSaidToBeBusy();
    void firstStartBuildsBothFilesWithTheSchema();
    void secondStartLeavesTheFileByteForByte();
    void upgradeKeepsOldRows();
    void logMissingIsWrittenAloneAccountUntouched();
    void openFailures_data();
    void openFailures();
    void otherFilesAreRefusedUntouched_data();
    void otherFilesAreRefusedUntouched();
    void unusableLogLeavesTheLogOffUntouched_data();
    void unusableLogLeavesTheLogOffUntouched();
    void textsRoundTripExactly();
    void transactionIsAllOrNothing();
    void stagedInsertHoldsTheFileOnlyToRead();
    void outcomesBelongToTheirStatement();
    void throwingRowHandlerLeavesTheConnectionUsable();
    void iniRoundTripAndJunk();
    void programSettingsSwitch();
    void accountSettingsRowsAndDefaults();
    void failedSettingsReadIsNeverWritten_data();
    void failedSettingsReadIsNeverWritten();
    void rememberedLoginNeverHoldsPassword();
    void operationLogSwitchAndFailure();
};

void StorageTest::firstStartBuildsBothFilesWithTheSchema()
{
    TestEnv env;
    // A first start with no data folder writes both files.
    QVERIFY(QFileInfo(env.root() + "/data/zb.tuvo").isFile());
    QVERIFY(QFileInfo(env.root() + "/data/log").isFile());
    Database& db = env.ctx->accountDb;
    // main_tuvo ends with ljr, the column the upgrade adds to older files.
    QCOMPARE(columns(db, "main_tuvo"),
             QStringList({"id INTEGER", "addtime DATETIME", "lb VARCHAR (30)", "q1 DOUBLE", "q2 DOUBLE",
                          "fl VARCHAR (50)", "bs TEXT", "userid INT", "ljr varchar(30)"}));
    QCOMPARE(columns(db, "admin_tuvo"), QStringList({"id INTEGER", "name VARCHAR (20)", "pass VARCHAR (35)",
                                                     "wt VARCHAR (30)", "da VARCHAR (30)"}));
    QCOMPARE(columns(db, "sorali_set"), QStringList({"id INTEGER", "userid INT", "name VARCHAR(30)", "nl TEXT"}));
    QCOMPARE(columns(db, "jk_main"),
             QStringList({"id INTEGER", "userid INT", "name VARCHAR(30)", "jktime DATETIME", "ddh VARCHAR(50)",
                          "lc VARCHAR(10)", "qqqq1 DOUBLE", "qqqq2 DOUBLE", "fl VARCHAR(50)", "bs TEXT"}));
    QCOMPARE(columns(db, "hk_list"), QStringList({"id INTEGER", "userid INT", "name VARCHAR(30)", "jkid INT",
                                                  "hktime DATETIME", "hkqqqq DOUBLE", "fl VARCHAR(50)", "bs TEXT"}));
    QVERIFY(indexes(db).contains("admin1"));
    QVERIFY(indexes(db).contains("admin3"));
    QCOMPARE(columns(env.ctx->logDb, "log_sorali"),
             QStringList({"id INTEGER", "addtime DATETIME", "name VARCHAR (20)", "nl VARCHAR (100)", "userid INT"}));
    // The template's three indexes, and the upgrade's indexes of one book's listings.
    QCOMPARE(indexes(env.ctx->logDb), QStringList({"fang", "good", "log_user_item_time", "log_user_time", "tuvo"}));
    QVERIFY(indexes(db).contains("hk_user_loan"));
    QVERIFY(indexes(db).contains("main_user_time_amounts"));
    QVERIFY(indexes(db).contains("jk_user_time"));
    QVERIFY(indexes(db).contains("jk_user_time_amounts"));
    // Both files use 4096-byte pages and UTF-8.
    for (Database* d : {&env.ctx->accountDb, &env.ctx->logDb}) {
        QCOMPARE(pragmaInt(*d, "page_size"), 4096);
        QString enc;
        d->query("PRAGMA encoding", {}, [&](const Row& r) {
            enc = r.text(0);
            return false;
        });
        QCOMPARE(enc, QString("UTF-8"));
    }
    // No leftovers from writing the templates; beside each database its write-ahead log, the log's shared memory
    // and which file the log belongs to, and the lock of the running program.
    QStringList files = QDir(env.root() + "/data").entryList(QDir::Files | QDir::Hidden);
    // Exactly one lock named .running-<digits>.lock exists. It is removed from the list so the
    // remaining names compare as an exact list.
    QCOMPARE(files.filter(QRegularExpression("^\\.running-\\d+\\.lock$")).size(), 1);
    files.removeIf([](const QString& name) { return name.startsWith(".running-"); });
    QCOMPARE(files, QStringList({"log", "log-shm", "log-wal", "log-walowner", "zb.tuvo", "zb.tuvo-shm", "zb.tuvo-wal",
                                 "zb.tuvo-walowner"}));
}

void StorageTest::secondStartLeavesTheFileByteForByte()
{
    TestEnv env;
    env.addBook("甲");
    env.ctx->shutDown();
    // The hash is taken after shutDown with a book written; a second start and shutdown must leave
    // every byte as it was.
    const QByteArray before = sha(env.root() + "/data/zb.tuvo");
    QCOMPARE(env.ctx->startUp(), AppContext::StartResult::Ok);
    env.ctx->shutDown();
    QCOMPARE(sha(env.root() + "/data/zb.tuvo"), before);
}

void StorageTest::upgradeKeepsOldRows()
{
    // With false, the context is not started, so the old file is in place before the first
    // startUp.
    TestEnv env(false);
    QDir().mkpath(env.root() + "/data");
    writeOldRelease(env.root() + "/data/zb.tuvo");
    QCOMPARE(env.ctx->startUp(), AppContext::StartResult::Ok);
    Database& db = env.ctx->accountDb;
    // The upgrade adds ljr and creates the three missing tables with all their columns.
    QVERIFY(columns(db, "main_tuvo").contains("ljr varchar(30)"));
    QCOMPARE(columns(db, "jk_main").size(), 10);
    QCOMPARE(columns(db, "hk_list").size(), 8);
    QCOMPARE(columns(db, "sorali_set").size(), 4);
    QStringList rows;
    int nullHandlers = 0;
    db.query("SELECT * FROM main_tuvo ORDER BY id", {}, [&](const Row& r) {
        rows << QStringList{r.text("id"), r.text("addtime"), r.text("lb"),     r.text("q1"), r.text("q2"),
                            r.text("fl"), r.text("bs"),      r.text("userid"), r.text("ljr")}
                    .join('|');
        // Both old rows get a NULL ljr.
        nullHandlers += r.isNull("ljr");
        return true;
    });
    QCOMPARE(nullHandlers, 2);
    // q1 values 0 and 3000 read back as 0.0 and 3000.0 from the DOUBLE column, and the NULL bs
    // reads as empty text.
    QCOMPARE(rows, QStringList({"1|2020-01-02 03:04:05|餐饮|0.0|12.5|现金|早饭's|1|",
                                "2|2020-01-03 03:04:05|工资|3000.0|0.0|银行||1|"}));
    env.ctx->shutDown();
    // Once upgraded, a further start leaves the file exactly as it is.
    const QByteArray after = sha(env.root() + "/data/zb.tuvo");
    QCOMPARE(env.ctx->startUp(), AppContext::StartResult::Ok);
    env.ctx->shutDown();
    QCOMPARE(sha(env.root() + "/data/zb.tuvo"), after);
}

void StorageTest::logMissingIsWrittenAloneAccountUntouched()
{
    TestEnv env;
    env.addBook("甲");
    env.ctx->shutDown();
    const QByteArray before = sha(env.root() + "/data/zb.tuvo");
    // Only the log is removed; writing it again must not touch the account file.
    QFile::remove(env.root() + "/data/log");
    QCOMPARE(env.ctx->startUp(), AppContext::StartResult::Ok);
    QVERIFY(QFileInfo(env.root() + "/data/log").isFile());
    env.ctx->shutDown();
    QCOMPARE(sha(env.root() + "/data/zb.tuvo"), before);
}

void StorageTest::openFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("garbage file") << "garbage";
    QTest::newRow("folder in place of zb.tuvo") << "folder";
    QTest::newRow("data folder not writable") << "readonly";
}

void StorageTest::openFailures()
{
    QFETCH(QString, kind);
    TestEnv env(false);
    const QString data = env.root() + "/data";
    QByteArray garbage(5000, 'x');
    if (kind == "garbage") {
        QDir().mkpath(data);
        QFile f(data + "/zb.tuvo");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    } else if (kind == "folder") {
        QDir().mkpath(data + "/zb.tuvo");
    } else {
        // Running as root ignores the folder's permissions, so this case could not fail and is
        // skipped.
        if (getuid() == 0)
            QSKIP("root writes into read-only folders");
        QDir().mkpath(data);
        // The owner may list and enter the folder but cannot create files in it.
        QFile::setPermissions(data, QFile::ReadOwner | QFile::ExeOwner);
    }
    QCOMPARE(env.ctx->startUp(), AppContext::StartResult::OpenFailed);
    QVERIFY(!env.ctx->accountDb.isOpen());
    // A refused file keeps its bytes, and a folder in its place stays a folder.
    if (kind == "garbage")
        QCOMPARE(readFileBytes(data + "/zb.tuvo"), garbage);
    if (kind == "folder")
        QVERIFY(QFileInfo(data + "/zb.tuvo").isDir());
}

void StorageTest::otherFilesAreRefusedUntouched_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");  // why the start failed, as the start-up error reads
    // The first three kinds have no admin_tuvo table and fail alike; the narrow one fails by
    // naming the pass column it lacks.
    const QString noBooks = QStringLiteral("账本数据库缺少表 admin_tuvo");
    QTest::newRow("empty zb.tuvo") << "empty" << noBooks;
    QTest::newRow("log copied over zb.tuvo") << "log" << noBooks;
    QTest::newRow("another program's database as zb.tuvo") << "foreign" << noBooks;
    QTest::newRow("account tables without their columns")
        << "narrow" << QStringLiteral("账本数据库的表 admin_tuvo 缺少列 pass");
}

namespace {

// Real files of both kinds, made once, with a book in the account database.
QString realDataFolder()
{
    // Static, so the folder lives for the whole run and only the first caller makes it.
    static TestEnv real;
    // Adds a book and shuts down before any copy is taken from the folder.
    static const bool made = [] {
        real.addBook("甲");
        real.ctx->shutDown();
        return true;
    }();
    return made ? real.root() + "/data" : QString();
}

// Puts a file that is not the database it should be at path: empty, a copy of the other database, another
// program's database, or one with the account tables but without their columns.
void writeOtherFile(const QString& path, const QString& kind)
{
    const QString source = realDataFolder();
    if (kind == "empty") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (kind == "log" || kind == "account") {
        // Copies one real file under the other's name.
        QVERIFY(QFile::copy(source + (kind == "log" ? "/log" : "/zb.tuvo"), path));
    } else if (kind == "garbage") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'x'));
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else {
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        // Builds an SQLite file of another shape: a notes table for foreign, two narrow account
        // tables for narrow, and for any other kind (the log test's narrowlog) a log table without
        // nl.
        const char* sql = kind == "foreign"  ? "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT);"
                                               "INSERT INTO notes (body) VALUES ('mine');"
                          : kind == "narrow" ? "CREATE TABLE main_tuvo (id INTEGER PRIMARY KEY, lb TEXT);"
                                               "CREATE TABLE admin_tuvo (id INTEGER PRIMARY KEY, name TEXT);"
                                             // A log table of an unknown shape: no content column.
                                             : "CREATE TABLE log_sorali (id INTEGER PRIMARY KEY, addtime DATETIME, "
                                               "name VARCHAR (20), userid INT);"
                                               "INSERT INTO log_sorali (name, userid) VALUES ('x', 1);";
        QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
}

}  // namespace

// A file SQLite opens but that is not the account database gets the open-failure and keeps every byte:
// nothing is created in it, so the account data of a mixed-up folder is never written into the wrong file.
void StorageTest::otherFilesAreRefusedUntouched()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    const QString source = realDataFolder();
    QVERIFY(!source.isEmpty());
    TestEnv env(false);
    const QString data = env.root() + "/data";
    QVERIFY(QDir().mkpath(data));
    // A good log sits beside it, so only the account file is wrong.
    QVERIFY(QFile::copy(source + "/log", data + "/log"));
    writeOtherFile(data + "/zb.tuvo", kind);
    const QByteArray accountBefore = sha(data + "/zb.tuvo");
    const QByteArray logBefore = sha(data + "/log");

    QCOMPARE(env.ctx->startUp(), AppContext::StartResult::OpenFailed);
    QCOMPARE(env.ctx->startError, error);
    // Neither database stays open after the refusal.
    QVERIFY(!env.ctx->accountDb.isOpen());
    QVERIFY(!env.ctx->logDb.isOpen());
    QCOMPARE(sha(data + "/zb.tuvo"), accountBefore);
    QCOMPARE(sha(data + "/log"), logBefore);
    // Only the two files remain: no write-ahead log, shared memory, owner file or lock is left in
    // the folder.
    QCOMPARE(QDir(data).entryList(QDir::Files | QDir::Hidden), QStringList({"log", "zb.tuvo"}));
}

void StorageTest::unusableLogLeavesTheLogOffUntouched_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("zero bytes") << "empty";
    QTest::newRow("garbage") << "garbage";
    QTest::newRow("zb.tuvo copied over log") << "account";
    QTest::newRow("another program's database") << "foreign";
    QTest::newRow("log table without its content column") << "narrowlog";
    QTest::newRow("folder in place of log") << "folder";
}

// The books do not depend on the log: the program starts with the log off, names the file, and never writes
// into it, even with the switch on and operations that would log.
void StorageTest::unusableLogLeavesTheLogOffUntouched()
{
    QFETCH(QString, kind);
    const QString source = realDataFolder();
    QVERIFY(!source.isEmpty());
    TestEnv env(false);
    const QString data = env.root() + "/data";
    QVERIFY(QDir().mkpath(data));
    QVERIFY(QFile::copy(source + "/zb.tuvo", data + "/zb.tuvo"));
    // The log switch is written as on before the start.
    QVERIFY(ProgramSettings::writeLogSwitch(data, true));
    writeOtherFile(data + "/log", kind);
    const QByteArray logBefore = sha(data + "/log");

    QCOMPARE(env.ctx->startUp(), AppContext::StartResult::Ok);
    // The start succeeds with the log off and names the file it could not use.
    QCOMPARE(env.ctx->unusableLogFile, data + "/log");
    QVERIFY(!env.ctx->logDb.isOpen());
    QVERIFY(!env.ctx->log.usable());
    // The stored switch stays as it is, for a later start with a good file.
    QVERIFY(env.ctx->log.enabled());
    AccountBooks books(env.ctx->accountDb);
    QCOMPARE(books.names(), QStringList{"甲"});
    // The books work as usual: list them, log in, and write two entries that would normally be
    // logged.
    const qint64 id = books.login("甲", "pw").book.id;
    QVERIFY(id > 0);
    env.login(id, "甲");
    env.ctx->writeLog("登录账本");
    env.ctx->writeLog("修改设置", "修改超级设置");
    env.ctx->shutDown();

    // The log file or folder is unchanged; set.ini and the account file's walowner are the only
    // other entries.
    QCOMPARE(sha(data + "/log"), logBefore);
    QCOMPARE(QFileInfo(data + "/log").isDir(), kind == "folder");
    QCOMPARE(QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"log", "set.ini", "zb.tuvo", "zb.tuvo-walowner"}));

    // A good file at the next start brings the log back.
    QVERIFY(kind == "folder" ? QDir(data + "/log").removeRecursively() : QFile::remove(data + "/log"));
    QCOMPARE(env.ctx->startUp(), AppContext::StartResult::Ok);
    QVERIFY(env.ctx->unusableLogFile.isEmpty());
    QVERIFY(env.ctx->log.usable());
    env.ctx->writeLog("登录账本");
    QCOMPARE(env.count(env.ctx->logDb, "SELECT COUNT(*) FROM log_sorali"), 1);
}

void StorageTest::textsRoundTripExactly()
{
    TestEnv env;
    Database& db = env.ctx->accountDb;
    // Quotes, a statement-like tail with a comment marker, characters outside the Basic
    // Multilingual Plane and a half-width character, all bound as one parameter.
    const QString tricky = QStringLiteral("它's \"引号\" '); DROP TABLE main_tuvo; -- 😀𠀀 ｱ");
    const Outcome inserted =
        db.execute("INSERT INTO main_tuvo (lb, bs, userid) VALUES (?, ?, ?)", {tricky, QString(), 7});
    QVERIFY(inserted);
    const qint64 id = inserted.insertId;
    QString lb;
    QByteArray raw;
    // bs starts as "x", so a row that never arrived would show.
    QString bs = "x";
    db.query("SELECT lb, bs, CAST(lb AS BLOB) AS rawlb FROM main_tuvo WHERE id = ?", {id}, [&](const Row& r) {
        lb = r.text("lb");
        // The bytes cast to BLOB must equal the text's UTF-8, so nothing is re-encoded on the way
        // in.
        raw = r.utf8(r.index("rawlb")).toByteArray();
        bs = r.text("bs");
        return true;
    });
    QCOMPARE(bs, QString(""));
    QCOMPARE(lb, tricky);
    QCOMPARE(raw, tricky.toUtf8());
    // Still one row: the text stayed a value and never ran as a statement.
    QCOMPARE(env.count(db, "SELECT COUNT(*) FROM main_tuvo"), 1);
}

namespace {

// A second connection's write, tried without waiting each time a row reaches the copy.
struct WriteProbe {
    // A second connection, opened with no busy wait.
    Database* writer = nullptr;
    // Counts the copied rows: one try per row.
    int tried = 0;
    // Counts the writes the second connection refused.
    int refused = 0;
};

void probeWrite(sqlite3_context* context, int, sqlite3_value**)
{
    // Called by the trigger for each row that reaches the copy. It tries one insert through the
    // other connection, counts a refusal, and returns NULL.
    auto* probe = static_cast<WriteProbe*>(sqlite3_user_data(context));
    ++probe->tried;
    if (!probe->writer->execute(QStringLiteral("INSERT INTO marks (n) VALUES (?)"), {probe->tried}))
        ++probe->refused;
    sqlite3_result_null(context);
}

}  // namespace

// The rows reach the temporary table in the order read, each with its stored type, while another connection can
// still write the file (a single INSERT … SELECT holds it, and that write fails at once); a failed copy leaves
// nothing behind for the next.
void StorageTest::stagedInsertHoldsTheFileOnlyToRead()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.db"));
    // Creates the empty file that both connections then open.
    QVERIFY(QFile(path).open(QIODevice::WriteOnly));
    Database reader;
    Database writer;
    QVERIFY(reader.open(path));
    // Opened with 0 where busyBookIsSaidToBeBusy passes 50, so a write that is kept out fails at
    // once and counts as refused.
    QVERIFY(writer.open(path, nullptr, 0));
    QVERIFY(reader.execute(QStringLiteral("CREATE TABLE book (id INTEGER PRIMARY KEY, v)")));
    QVERIFY(reader.execute(QStringLiteral("CREATE TABLE marks (n)")));
    // One value of each storage class, including text that looks like a number, stored at ids 1 to
    // 6.
    const QVariantList values{QStringLiteral("十"),     qint64(10), QStringLiteral("10"), 2.5, QVariant(),
                              QByteArray("\x01\x02", 2)};
    for (const QVariant& v : values)
        QVERIFY(reader.execute(QStringLiteral("INSERT INTO book (v) VALUES (?)"), {v}));

    WriteProbe probe{&writer};
    // Registers probe_write on the reader, with the probe as its user data.
    QCOMPARE(sqlite3_create_function_v2(reader.handle(), "probe_write", 0, SQLITE_UTF8, &probe, probeWrite, nullptr,
                                        nullptr, nullptr),
             SQLITE_OK);
    QVERIFY(reader.execute(QStringLiteral("CREATE TEMP TABLE copy (v, id)")));
    // The trigger fires once for each row inserted into the copy.
    QVERIFY(reader.execute(
        QStringLiteral("CREATE TEMP TRIGGER copied AFTER INSERT ON copy BEGIN SELECT probe_write(); END")));

    const QString select = QStringLiteral("SELECT v, id FROM book WHERE id > ? ORDER BY id DESC");
    // A SELECT naming a column that book lacks must fail and leave the copy empty for the rounds
    // below.
    QVERIFY(!StagedInsert::run(reader, QStringLiteral("temp.copy"), 2, QStringLiteral("SELECT nothing FROM book"), {}));
    for (int round = 0; round < 2; ++round)
        QVERIFY(StagedInsert::run(reader, QStringLiteral("temp.copy"), 2, select, {qint64(1)}));
    // Five probed rows per round, and no write was refused while the copy ran.
    QCOMPARE(probe.tried, 2 * 5);
    QCOMPARE(probe.refused, 0);

    QStringList copied;
    QVERIFY(reader.query(QStringLiteral("SELECT id, typeof(v) AS t, quote(v) AS q FROM temp.copy ORDER BY rowid"), {},
                         [&](const Row& r) {
                             copied << QStringLiteral("%1 %2 %3").arg(r.integer("id")).arg(r.text("t"), r.text("q"));
                             return true;
                         }));
    const QStringList once{QStringLiteral("6 blob X'0102'"), QStringLiteral("5 null NULL"),
                           QStringLiteral("4 real 2.5"), QStringLiteral("3 text '10'"), QStringLiteral("2 integer 10")};
    // typeof and quote show that each value kept its stored class: the text '10' stays text next
    // to the integer 10.
    QCOMPARE(copied, once + once);
}

void StorageTest::transactionIsAllOrNothing()
{
    TestEnv env;
    Database& db = env.ctx->accountDb;
    // The first insert works and the second fails, so the lambda returns false and the whole
    // transaction rolls back.
    const Outcome failed = db.transaction([&] {
        return db.execute("INSERT INTO main_tuvo (lb, userid) VALUES ('a', 1)") &&
               db.execute("INSERT INTO no_such_table VALUES (1)");
    });
    QVERIFY(!failed);
    QVERIFY(failed.error.contains("no_such_table"));
    QCOMPARE(env.count(db, "SELECT COUNT(*) FROM main_tuvo"), 0);
    // A transaction that commits keeps its row.
    QVERIFY(db.transaction([&] { return db.execute("INSERT INTO main_tuvo (lb, userid) VALUES ('a', 1)").ok; }));
    QCOMPARE(env.count(db, "SELECT COUNT(*) FROM main_tuvo"), 1);
}

void StorageTest::outcomesBelongToTheirStatement()
{
    // Another thread inserting all the while must never hand this thread its row id or its error.
    TestEnv env;
    Database& db = env.ctx->accountDb;
    std::atomic<bool> stop{false};
    // A second thread inserts through the same Database for the whole loop.
    std::thread other([&] {
        while (!stop)
            db.execute("INSERT INTO main_tuvo (lb, userid) VALUES ('other', 2)");
    });
    int wrong = 0;
    for (int i = 0; i < 60; ++i) {
        // The row read back by insertId must carry this iteration's name, and changes must be
        // exactly 1.
        const Outcome added = db.execute("INSERT INTO admin_tuvo (name, pass) VALUES (?, 'x')", {QString::number(i)});
        QString name;
        db.query("SELECT name FROM admin_tuvo WHERE id = ?", {added.insertId}, [&](const Row& r) {
            name = r.text("name");
            return false;
        });
        wrong += (!added || added.changes != 1 || name != QString::number(i)) ? 1 : 0;
        // A failing statement must report its own error.
        const Outcome bad = db.execute("INSERT INTO no_such_table VALUES (1)");
        wrong += (bad || !bad.error.contains("no_such_table")) ? 1 : 0;
    }
    stop = true;
    other.join();
    QCOMPARE(wrong, 0);
}

void StorageTest::throwingRowHandlerLeavesTheConnectionUsable()
{
    TestEnv env;
    Database& db = env.ctx->accountDb;
    // Two rows, so the callback throws with a row still to come.
    insertLedgerRow(db, 1, {"2026-01-01 00:00:00"});
    insertLedgerRow(db, 1, {"2026-01-02 00:00:00"});
    const QString sql = "SELECT addtime FROM main_tuvo ORDER BY id";
    bool thrown = false;
    try {
        db.query(sql, {}, [](const Row&) -> bool { throw std::runtime_error("stop"); });
    } catch (const std::runtime_error&) {
        thrown = true;
    }
    QVERIFY(thrown);
    // A statement left mid-step would keep a read open and hand the next caller its second row.
    QStringList times;
    QVERIFY(db.query(sql, {}, [&](const Row& r) {
        times << r.text("addtime");
        return true;
    }));
    QCOMPARE(times, QStringList({"2026-01-01 00:00:00", "2026-01-02 00:00:00"}));
    // A write transaction on the same connection also goes through.
    QVERIFY(db.transaction([&] { return db.execute("DELETE FROM main_tuvo").ok; }));
}

void StorageTest::iniRoundTripAndJunk()
{
    IniFile ini;
    // One value holds a character outside the Basic Multilingual Plane, which GB18030 can encode.
    ini.setValue("松果记账本", "m6", "是");
    ini.setValue("账本账户", "账本", "𠀀家庭");
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    QVERIFY(ini.write(buf));
    // GB18030 with CR LF, byte-identical to GBK for GBK characters.
    QVERIFY(buf.data().startsWith(QByteArray("[\xcb\xc9\xb9\xfb\xbc\xc7\xd5\xcb\xb1\xbe]\r\nm6=\xca\xc7\r\n")));
    // Parsing the written bytes gives both values back.
    const IniFile back = IniFile::parse(buf.data());
    QCOMPARE(back.value("松果记账本", "m6"), QString("是"));
    QCOMPARE(back.value("账本账户", "账本"), QString("𠀀家庭"));

    // Junk, a UTF-8 file and binary noise give defaults, never a crash.
    for (const QByteArray& junk :
         {QByteArray("\xff\xfe\x00garbage=\n[[[\n=x"), QByteArray("[松果记账本]\nm6=是\n"), QByteArray(3000, '\x81')}) {
        const IniFile j = IniFile::parse(junk);
        QVERIFY(j.value("松果记账本", "m6") != QString("是"));
    }
    // A write that the device refuses is reported.
    QFile closed;
    // A QFile that was never opened refuses the write.
    QVERIFY(!ini.write(closed));
}

void StorageTest::programSettingsSwitch()
{
    QTemporaryDir dir;
    // With no set.ini, the switch reads as off.
    QVERIFY(!ProgramSettings::readLogSwitch(dir.path()));
    QVERIFY(ProgramSettings::writeLogSwitch(dir.path(), true));
    QVERIFY(ProgramSettings::readLogSwitch(dir.path()));
    // The file holds exactly the section and key, in GB18030 with CR LF.
    QCOMPARE(readFileBytes(dir.path() + "/set.ini"),
             *TextCodec::toGb18030(QStringLiteral("[松果记账本]\r\nm6=是\r\n")));
    QFile::remove(dir.path() + "/set.ini");
    // Removing the file turns the switch off again.
    QVERIFY(!ProgramSettings::readLogSwitch(dir.path()));
}

void StorageTest::accountSettingsRowsAndDefaults()
{
    TestEnv env;
    Database& db = env.ctx->accountDb;
    // Book 1 has no settings row yet, so read returns the defaults.
    const AccountSettings defaults = *AccountSettings::read(db, 1);
    QCOMPARE(defaults.gridRows, 50);
    QCOMPARE(defaults.loadOnLogin, LoadChoice::Today);
    QCOMPARE(defaults.loadAfterAdd, LoadChoice::Today);
    QCOMPARE(defaults.closeChoice, CloseChoice::Ask);
    QVERIFY(!defaults.backupOnClose && !defaults.guardEdit && !defaults.lockAddTime);

    AccountSettings s;
    s.gridRows = 30000;
    s.loadOnLogin = LoadChoice::Nothing;
    s.loadAfterAdd = LoadChoice::ThisMonth;
    s.guardDelete = s.guardPrint = s.lockAddTime = s.backupOnClose = true;
    s.closeChoice = CloseChoice::MinimiseToTray;
    QVERIFY(AccountSettings::write(db, 1, s));
    // Written twice, yet still one tuvo_set row for the book.
    QVERIFY(AccountSettings::write(db, 1, s));
    QCOMPARE(env.count(db, "SELECT COUNT(*) FROM sorali_set WHERE userid = 1 AND name = 'tuvo_set'"), 1);
    AccountSettings back = *AccountSettings::read(db, 1);
    // 30000 rows written reads back as 20000. The compare sets it back so that every other field
    // must match exactly.
    QCOMPARE(back.gridRows, 20000);
    back.gridRows = 30000;
    QCOMPARE(back, s);
    // Another book keeps its defaults.
    QCOMPARE(*AccountSettings::read(db, 2), AccountSettings{});
    // A partial or damaged text falls back key by key.
    const AccountSettings partial = AccountSettings::fromText("加载方式=a\n表格行数=abc\n关闭方式=??");
    QCOMPARE(partial.loadOnLogin, LoadChoice::All);
    QCOMPARE(partial.gridRows, 50);
    QCOMPARE(partial.closeChoice, CloseChoice::Ask);
}

void StorageTest::failedSettingsReadIsNeverWritten_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("settings table renamed") << "renamed";
    QTest::newRow("rollback journal locked by another program") << "locked";
}

// Defaults standing in for a row that could not be read would switch the book's guards off once saved.
void StorageTest::failedSettingsReadIsNeverWritten()
{
    QFETCH(QString, how);
    TestEnv env;
    Database& db = env.ctx->accountDb;
    AccountSettings guarded;
    // Guards on and a non-default load choice, so a loss to defaults would show.
    guarded.guardDelete = guarded.guardExport = true;
    guarded.loadOnLogin = LoadChoice::All;
    QVERIFY(AccountSettings::write(db, 1, guarded));

    sqlite3* other = nullptr;
    if (how == "renamed") {
        // The settings table no longer exists under its name, so the read fails.
        QVERIFY(db.execute("ALTER TABLE sorali_set RENAME TO kept_set"));
    } else {
        // With its rollback journal, as on a share where the write-ahead log cannot work, a writer keeps readers
        // out.
        env.ctx->readDb.close();
        QVERIFY(db.execute("PRAGMA journal_mode = DELETE"));
        QVERIFY(!db.inWriteAheadLog());
        QCOMPARE(sqlite3_open((env.root() + "/data/zb.tuvo").toUtf8().constData(), &other), SQLITE_OK);
        // A raw connection takes an exclusive lock, which in rollback-journal mode keeps readers
        // out.
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        // A 50 ms wait makes the blocked read give up quickly.
        sqlite3_busy_timeout(db.handle(), 50);
    }
    QString error;
    QVERIFY(!AccountSettings::read(db, 1, &error));
    QVERIFY(!error.isEmpty());

    // The context keeps the settings unknown: every guard on, and nothing of them is ever written.
    env.ctx->setCurrentBook(1, "甲");
    // loadSettings fails and leaves the settings unknown, with every guard on.
    QVERIFY(!env.ctx->loadSettings());
    QVERIFY(!env.ctx->settings.known);
    QVERIFY(env.ctx->settings.guardEdit && env.ctx->settings.guardDelete && env.ctx->settings.guardCompareChart &&
            env.ctx->settings.guardItemChart && env.ctx->settings.guardExport && env.ctx->settings.guardPrint);
    // Lifts the cause, so the write below could reach the file.
    if (other) {
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    } else {
        QVERIFY(db.execute("ALTER TABLE kept_set RENAME TO sorali_set"));
    }
    env.ctx->settings.closeChoice = CloseChoice::Exit;
    // Even then, settings that were never read are not written, and the stored row keeps the
    // guarded values.
    QVERIFY(!AccountSettings::write(db, 1, env.ctx->settings));
    QCOMPARE(*AccountSettings::read(db, 1), guarded);
    QCOMPARE(env.count(db, "SELECT COUNT(*) FROM sorali_set"), 1);
}

void StorageTest::rememberedLoginNeverHoldsPassword()
{
    QTemporaryDir dir;
    // An empty folder gives an empty name.
    QCOMPARE(RememberedLogin::read(dir.path()).name, QString());
    QVERIFY(RememberedLogin::write(dir.path(), {"家庭'\"", "TOKEN35"}));
    RememberedLogin back = RememberedLogin::read(dir.path());
    QCOMPARE(back.name, QString("家庭'\""));
    QCOMPARE(back.token, QString("TOKEN35"));
    // Writing an empty token clears it, and the file no longer holds the old token's text.
    QVERIFY(RememberedLogin::write(dir.path(), {"家庭'\"", {}}));
    back = RememberedLogin::read(dir.path());
    QCOMPARE(back.token, QString());
    QVERIFY(!readFileBytes(dir.path() + "/login.ini").contains("TOKEN35"));
}

void StorageTest::operationLogSwitchAndFailure()
{
    TestEnv env;
    env.ctx->setCurrentBook(3, "甲");
    // The log switch starts off, so nothing is written.
    env.ctx->writeLog("登录账本");
    QCOMPARE(env.count(env.ctx->logDb, "SELECT COUNT(*) FROM log_sorali"), 0);
    env.ctx->log.setEnabled(true);
    env.ctx->writeLog("添加收支", "共 3 笔，+30元，-5元");
    QString row, added;
    env.ctx->logDb.query("SELECT * FROM log_sorali", {}, [&](const Row& r) {
        row = r.text("name") + '|' + r.text("nl") + '|' + r.text("userid");
        added = r.text("addtime");
        return true;
    });
    // The program's clock, as the log viewer's date filters compare it.
    QCOMPARE(added, QString("2026-12-13 10:30:00"));
    QCOMPARE(row, QString("添加收支|共 3 笔，+30元，-5元|3"));
    // Moving the test clock changes the time of the next entry.
    env.clock.set(QDateTime(QDate(2027, 1, 2), QTime(0, 0, 5)));
    env.ctx->writeLog("删除记录", "共删除了1个记录");
    QCOMPARE(env.count(env.ctx->logDb, "SELECT COUNT(*) FROM log_sorali WHERE addtime = '2027-01-02 00:00:05'"), 1);
    // A closed log database is silently skipped.
    env.ctx->logDb.close();
    env.ctx->writeLog("关闭账本");
}

// A save kept out by another writer for longer than it waits fails as busy, and the window's message says so in
// place of the guess at antivirus software; any other failure keeps the message as it is.
void StorageTest::busyBookIsSaidToBeBusy()
{
    TestEnv env;
    Database other;
    QVERIFY(other.open(env.ctx->accountDb.path()));
    // The other connection holds the write lock with BEGIN IMMEDIATE.
    QVERIFY(other.execute("BEGIN IMMEDIATE"));
    Database window;
    // This connection waits only 50 ms before giving up.
    QVERIFY(window.open(env.ctx->accountDb.path(), nullptr, 50));
    const Outcome kept = window.execute("INSERT INTO sorali_set (userid, name, nl) VALUES (1, 'x', 'y')");
    // The outcome is flagged busy, and isBusyError recognises its error text.
    QVERIFY(!kept && kept.busy);
    QVERIFY(isBusyError(kept.error));
    // For a busy error, the given message is replaced by the busy one.
    QCOMPARE(writeFailedMessage("保存失败，请检查是否被杀毒软件误拦截了？", kept.error),
             QString("保存失败：账本正在被另一项操作写入，请稍后再试。"));
    // With the lock released, an unrelated failure is not busy and keeps the given message.
    QVERIFY(other.execute("ROLLBACK"));
    const Outcome wrong = window.execute("INSERT INTO no_such_table VALUES (1)");
    QVERIFY(!wrong && !wrong.busy);
    QCOMPARE(writeFailedMessage("保存失败，请检查是否被杀毒软件误拦截了？", wrong.error),
             QString("保存失败，请检查是否被杀毒软件误拦截了？"));
}

QTEST_GUILESS_MAIN(StorageTest)
#include "tst_storage.moc"
