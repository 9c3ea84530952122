#include "storage/Schema.h"

#include "storage/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <sqlite3.h>

namespace {

const char* const AccountTemplate[] = {
    "CREATE TABLE main_tuvo (id INTEGER PRIMARY KEY UNIQUE, addtime DATETIME, lb VARCHAR (30), q1 DOUBLE, "
    "q2 DOUBLE, fl VARCHAR (50), bs TEXT, userid INT, ljr varchar(30))",
    "CREATE TABLE admin_tuvo (id INTEGER PRIMARY KEY UNIQUE, name VARCHAR (20), pass VARCHAR (35), "
    "wt VARCHAR (30), da VARCHAR (30))",
    "CREATE TABLE sorali_set (id INTEGER PRIMARY KEY, userid INT, name VARCHAR(30), nl TEXT)",
    "CREATE INDEX admin3 ON main_tuvo (addtime, lb, q1, q2, fl, userid)",
    "CREATE INDEX admin1 ON admin_tuvo (name, pass)",
};

const char* const LogTemplate[] = {
    "CREATE TABLE log_sorali (id INTEGER PRIMARY KEY UNIQUE, addtime DATETIME DEFAULT (datetime('now', "
    "'localtime')), name VARCHAR (20), nl VARCHAR (100), userid INT)",
    "CREATE INDEX good ON log_sorali (addtime)",
    "CREATE INDEX tuvo ON log_sorali (id, name, nl)",
    "CREATE INDEX fang ON log_sorali (userid)",
};

bool setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

bool buildFile(const QString& path, Schema::Template which, QString* error)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
        sqlite3_close(db);
        return setError(error, msg);
    }
    QString failure;
    auto run = [&](const char* sql) {
        char* msg = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
            failure = QString::fromUtf8(msg ? msg : "");
            sqlite3_free(msg);
            return false;
        }
        return true;
    };
    bool ok = run("PRAGMA page_size = 4096") && run("PRAGMA encoding = 'UTF-8'") && run("BEGIN");
    if (which == Schema::Template::Account) {
        for (const char* sql : AccountTemplate)
            ok = ok && run(sql);
    } else {
        for (const char* sql : LogTemplate)
            ok = ok && run(sql);
    }
    ok = ok && run("COMMIT");
    if (sqlite3_close(db) != SQLITE_OK)
        ok = false;
    return ok || setError(error, failure);
}

// The names of a table's columns, lower case; empty when there is no such table (a view does not count).
// False when the file cannot be read.
bool tableColumns(Database& db, const QString& table, QStringList* columns)
{
    columns->clear();
    return db
        .query(QStringLiteral("SELECT c.name AS name FROM sqlite_master AS t, pragma_table_info(t.name) AS c "
                              "WHERE t.type = 'table' AND t.name = ? COLLATE NOCASE"),
               {table},
               [&](const Row& row) {
                   *columns << row.text("name").toLower();
                   return true;
               })
        .ok;
}

struct TableShape {
    const char* table;
    bool required;
    const char* columns[20];
};

// The columns each table has had since the first release; ljr came later and is added by the upgrade.
const TableShape AccountTables[] = {
    {"admin_tuvo", true, {"id", "name", "pass", "wt", "da"}},
    {"main_tuvo", true, {"id", "addtime", "lb", "q1", "q2", "fl", "bs", "userid"}},
    {"sorali_set", false, {"id", "userid", "name", "nl"}},
    {"jk_main", false, {"id", "userid", "name", "jktime", "ddh", "lc", "qqqq1", "qqqq2", "fl", "bs"}},
    {"hk_list", false, {"id", "userid", "name", "jkid", "hktime", "hkqqqq", "fl", "bs"}},
    {"budgets", false, {"id", "userid", "lb", "kind", "month", "once", "fen"}},
    {"recurring_rules", false, {"id",       "userid",    "lb",        "kind",     "fen",     "fl",     "ljr",
                                "bs",       "start",     "frequency", "weekdays", "month",   "day",    "end_kind",
                                "end_date", "end_count", "paused",    "confirm",  "created", "settled"}},
    {"recurring_done", false, {"id", "userid", "rule_id", "occurrence", "record_id", "skipped"}},
};
const TableShape LogTables[] = {
    {"log_sorali", true, {"id", "addtime", "name", "nl", "userid"}},
};

template <size_t N>
bool hasShape(Database& db, const TableShape (&tables)[N], const char* what, QString* error)
{
    // The names are UTF-8 source text: the description is Chinese.
    const QString file = QString::fromUtf8(what);
    for (const TableShape& shape : tables) {
        const QString table = QString::fromUtf8(shape.table);
        QStringList columns;
        if (!tableColumns(db, table, &columns))
            return setError(error, file + QStringLiteral("无法读取"));
        if (columns.isEmpty()) {
            if (shape.required)
                return setError(error, file + QStringLiteral("缺少表 ") + table);
            continue;
        }
        for (const char* column : shape.columns) {
            if (column && !columns.contains(QString::fromUtf8(column)))
                return setError(error, file + QStringLiteral("的表 ") + table + QStringLiteral(" 缺少列 ") +
                                           QString::fromUtf8(column));
        }
    }
    return true;
}

bool columnExists(Database& db, const QString& table, const QString& column)
{
    QStringList columns;
    return tableColumns(db, table, &columns) && columns.contains(column.toLower());
}

bool tableExists(Database& db, const QString& table, bool* ok)
{
    bool found = false;
    *ok = db.query(QStringLiteral("SELECT 1 AS x FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"),
                   {table},
                   [&](const Row&) {
                       found = true;
                       return false;
                   })
              .ok;
    return found;
}

}  // namespace

namespace Schema {

bool writeTemplate(Template which, const QString& path, QString* error)
{
    if (QFileInfo::exists(path))
        return true;
    const QFileInfo info(path);
    const QString temp = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') +
                         QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp");
    if (!buildFile(temp, which, error)) {
        QFile::remove(temp);
        QFile::remove(temp + QStringLiteral("-journal"));
        return false;
    }
    // rename() refuses to replace an existing file, so a file that appeared meanwhile is kept.
    if (!QFile::rename(temp, path)) {
        QFile::remove(temp);
        return QFileInfo::exists(path) || setError(error, QStringLiteral("无法写入：") + path);
    }
    return true;
}

bool prepareAccountFile(const QString& dataDir, QString* error)
{
    if (!QDir().mkpath(dataDir))
        return setError(error, QStringLiteral("无法创建数据文件夹：") + dataDir);
    return writeTemplate(Template::Account, dataDir + QLatin1Char('/') + QLatin1String(AccountFileName), error);
}

bool prepareLogFile(const QString& dataDir, QString* error)
{
    return writeTemplate(Template::Log, dataDir + QLatin1Char('/') + QLatin1String(LogFileName), error);
}

bool isAccountDatabase(Database& db, QString* error)
{
    return hasShape(db, AccountTables, "账本数据库", error);
}

bool isLogDatabase(Database& db, QString* error)
{
    return hasShape(db, LogTables, "日志数据库", error);
}

bool upgrade(Database& db, QString* error)
{
    // Any other file (an empty one, the log database, another program's database) is left byte for byte.
    if (!isAccountDatabase(db, error))
        return false;
    bool ok = true;
    QString failure;
    auto run = [&](const QString& sql) {
        const Outcome done = db.execute(sql);
        if (!done && failure.isEmpty())
            failure = done.error;
        return done.ok;
    };
    // Step 1: the handler column, on a table from an earlier release.
    if (!columnExists(db, QStringLiteral("main_tuvo"), QStringLiteral("ljr")))
        ok = run(QStringLiteral("ALTER TABLE main_tuvo ADD COLUMN ljr varchar(30)")) && ok;
    struct Step {
        const char* table;
        const char* sql;
    };
    const Step steps[] = {
        {"sorali_set", "CREATE TABLE sorali_set (id INTEGER PRIMARY KEY, userid INT, name VARCHAR(30), nl TEXT)"},
        {"jk_main",
         "CREATE TABLE jk_main (id INTEGER PRIMARY KEY, userid INT, name VARCHAR(30), jktime DATETIME, "
         "ddh VARCHAR(50), lc VARCHAR(10), qqqq1 DOUBLE, qqqq2 DOUBLE, fl VARCHAR(50), bs TEXT)"},
        {"hk_list",
         "CREATE TABLE hk_list (id INTEGER PRIMARY KEY, userid INT, name VARCHAR(30), jkid INT, hktime DATETIME, "
         "hkqqqq DOUBLE, fl VARCHAR(50), bs TEXT)"},
        // Monthly budgets: lb '' is the whole book; kind 0 spending, 1 an income target; month "yyyy-MM"; once 1
        // for that month alone, else from that month on; fen NULL for no budget. Earlier releases never read it.
        {"budgets",
         "CREATE TABLE budgets (id INTEGER PRIMARY KEY, userid INTEGER NOT NULL, lb TEXT NOT NULL, "
         "kind INTEGER NOT NULL, month TEXT NOT NULL, once INTEGER NOT NULL, fen INTEGER, "
         "UNIQUE (userid, lb, kind, month, once))"},
        // Recurring rules: kind as in budgets; start 'yyyy-MM-dd HH:mm:ss' wall-clock; frequency 0 daily, 1 weekly
        // (weekdays: bit 1 Monday … bit 7 Sunday), 2 monthly (day), 3 yearly (month, day), 4 yearly by the lunar
        // calendar (month, day); end_kind 0 never, 1 through end_date 'yyyy-MM-dd', 2 after end_count times;
        // settled: no occurrence at or before it is offered again. Earlier releases never read either table.
        {"recurring_rules",
         "CREATE TABLE recurring_rules (id INTEGER PRIMARY KEY, userid INTEGER NOT NULL, lb TEXT NOT NULL, "
         "kind INTEGER NOT NULL, fen INTEGER NOT NULL, fl TEXT NOT NULL, ljr TEXT NOT NULL, bs TEXT NOT NULL, "
         "start TEXT NOT NULL, frequency INTEGER NOT NULL, weekdays INTEGER NOT NULL, month INTEGER NOT NULL, "
         "day INTEGER NOT NULL, end_kind INTEGER NOT NULL, end_date TEXT, end_count INTEGER, "
         "paused INTEGER NOT NULL, confirm INTEGER NOT NULL, created TEXT NOT NULL, settled TEXT)"},
        // The occurrences a rule has had, each once: the record it made, or none when it was skipped.
        {"recurring_done",
         "CREATE TABLE recurring_done (id INTEGER PRIMARY KEY, userid INTEGER NOT NULL, rule_id INTEGER NOT NULL, "
         "occurrence TEXT NOT NULL, record_id INTEGER, skipped INTEGER NOT NULL, UNIQUE (rule_id, occurrence))"},
    };
    for (const Step& step : steps) {
        bool existsOk = true;
        if (!tableExists(db, QString::fromUtf8(step.table), &existsOk) && existsOk)
            ok = run(QString::fromUtf8(step.sql)) && ok;
        ok = ok && existsOk;
    }
    // The ledger list reads one book in time order: this index gives it that order without a sort.
    ok = run(QStringLiteral("CREATE INDEX IF NOT EXISTS main_user_time ON main_tuvo (userid, addtime)")) && ok;
    // The count and totals of a book or a date range: summed from this index alone, never from the rows.
    ok = run(QStringLiteral(
             "CREATE INDEX IF NOT EXISTS main_user_time_amounts ON main_tuvo (userid, addtime, q1, q2)")) &&
         ok;
    // The loans list reads one book newest first, a page at a time: this index gives that order without a sort.
    ok = run(QStringLiteral("CREATE INDEX IF NOT EXISTS jk_user_time ON jk_main (userid, jktime)")) && ok;
    // Its count and four totals: summed from this index alone, never from the rows.
    ok = run(QStringLiteral(
             "CREATE INDEX IF NOT EXISTS jk_user_time_amounts ON jk_main (userid, jktime, lc, qqqq1, qqqq2)")) &&
         ok;
    // A loan's repayments, read when its window opens and checked before it is deleted.
    ok = run(QStringLiteral("CREATE INDEX IF NOT EXISTS hk_user_loan ON hk_list (userid, jkid)")) && ok;
    if (!ok && error)
        *error = failure;
    return ok;
}

bool upgradeLog(Database& db, QString* error)
{
    if (!isLogDatabase(db, error))
        return false;
    // The log viewer lists one book newest first: without it every listing sorts the whole log. A search for one
    // item reads that item's entries alone.
    Outcome done = db.execute(QString::fromUtf8(LogUserTimeIndex));
    if (done)
        done = db.execute(QString::fromUtf8(LogUserItemTimeIndex));
    if (!done && error)
        *error = done.error;
    return done.ok;
}

}  // namespace Schema
