/*
 * Wraps one SQLite connection for the rest of the program. open() adds the fen and fen_sum money
 * functions and a busy handler that retries every millisecond up to a timeout. execute() and
 * query() take prepared statements from a small cache, bind QVariant values and step them under a
 * StatementGuard; query() hands each row to a handler as a Row. transaction() begins, commits or
 * rolls back around a callback and folds nested calls into the outer one. The remaining methods
 * switch the file to write-ahead logging, checkpoint it and copy it to a backup; most lock mutex_,
 * and some call others that lock it again.
 */
#include "storage/Database.h"

#include "common/Money.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtNumeric>

#include <sqlite3.h>

#include <chrono>

Row::Row(sqlite3_stmt* stmt) : stmt_(stmt) {}

// Column names are read once per Row, on the first look-up, and then matched without regard to
// case. An unknown name gives -1, which every accessor below treats as a missing value.
int Row::index(const char* name) const
{
    const int n = sqlite3_column_count(stmt_);
    if (names_.empty()) {
        names_.reserve(n);
        for (int i = 0; i < n; ++i)
            names_.emplace_back(sqlite3_column_name(stmt_, i));
    }
    for (int i = 0; i < n; ++i) {
        if (names_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString Row::text(int column) const
{
    if (column < 0)
        return {};
    // sqlite3_column_text is called before sqlite3_column_bytes, so the byte count is that of the
    // UTF-8 text. A NULL column gives a null pointer and so an empty string.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (!p)
        return {};
    return QString::fromUtf8(p, sqlite3_column_bytes(stmt_, column));
}

QByteArrayView Row::utf8(int column) const
{
    if (column < 0)
        return {};
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (!p)
        return {};
    // The view points into the statement's own memory and is valid only until the next step or
    // reset.
    return QByteArrayView(p, sqlite3_column_bytes(stmt_, column));
}

qint64 Row::integer(int column) const
{
    // A missing column reads as 0; otherwise SQLite converts text or NULL the way it does for any
    // int64 read.
    return column < 0 ? 0 : sqlite3_column_int64(stmt_, column);
}

double Row::real(int column) const
{
    return column < 0 ? 0.0 : sqlite3_column_double(stmt_, column);
}

bool Row::isNull(int column) const
{
    return column < 0 || sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

bool Row::isText(int column) const
{
    return column >= 0 && sqlite3_column_type(stmt_, column) == SQLITE_TEXT;
}

QVariant Row::value(int column) const
{
    if (column < 0)
        return {};
    // The variant takes the value's stored type. NULL and a missing column both give an invalid
    // QVariant.
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt_, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt_, column));
    case SQLITE_TEXT:
        return QVariant(text(column));
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
        return QVariant(QByteArray(p, sqlite3_column_bytes(stmt_, column)));
    }
    default:
        return {};
    }
}

namespace {

// fen(x): the fen of a stored amount as Money::toFen gives it; NULL when it gives none. The value is read as a
// double the way a list reads it, so NULL counts as 0.
void fenFunction(sqlite3_context* context, int, sqlite3_value** args)
{
    if (const std::optional<qint64> fen = Money::toFen(sqlite3_value_double(args[0])))
        sqlite3_result_int64(context, *fen);
    else
        sqlite3_result_null(context);
}

// sqlite3_aggregate_context zeroes this on the first row. Once inexact is set, every later row
// does nothing.
struct FenSum {
    qint64 fen;
    bool inexact;
};

// fen_sum(x): the sum of fen(x) over the rows; NULL when a value has no fen or the sum leaves qint64, so that
// the caller can add such rows one by one as Money::Total does.
void fenSumStep(sqlite3_context* context, int, sqlite3_value** args)
{
    // A null context means the memory could not be had, and the row is skipped.
    auto* sum = static_cast<FenSum*>(sqlite3_aggregate_context(context, sizeof(FenSum)));
    if (!sum || sum->inexact)
        return;
    const std::optional<qint64> fen = Money::toFen(sqlite3_value_double(args[0]));
    // qAddOverflow stores the wrapped sum and reports the overflow. The flag then makes the final
    // result NULL, so the wrapped value is never returned: the largest qint64 plus 1 sets inexact.
    if (!fen || qAddOverflow(sum->fen, *fen, &sum->fen))
        sum->inexact = true;
}

void fenSumFinal(sqlite3_context* context)
{
    // Size 0 looks up the context without making one. Over no rows there is none, and the sum is
    // 0.
    const auto* sum = static_cast<FenSum*>(sqlite3_aggregate_context(context, 0));
    if (sum && sum->inexact)
        sqlite3_result_null(context);
    else
        sqlite3_result_int64(context, sum ? sum->fen : 0);
}

bool addMoneyFunctions(sqlite3* db)
{
    // DETERMINISTIC lets SQLite reuse results for equal arguments and use the functions in
    // indexes. INNOCUOUS declares that they have no side effects.
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    return sqlite3_create_function_v2(db, "fen", 1, flags, nullptr, fenFunction, nullptr, nullptr, nullptr) ==
               SQLITE_OK &&
           sqlite3_create_function_v2(db, "fen_sum", 1, flags, nullptr, nullptr, fenSumStep, fenSumFinal, nullptr) ==
               SQLITE_OK;
}

}  // namespace

Database::~Database()
{
    close();
}

bool Database::open(const QString& path, QString* error, int busyTimeoutMs, Locking locking)
{
    std::lock_guard lock(mutex_);
    // close() runs first, so reopening an open object drops the old connection and its cached
    // statements.
    close();
    path_ = path;
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // A missing file or a directory in its place is an open failure, never a new file.
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("文件不存在：") + path);
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE, a missing file fails here too. Locking::SQLite has SQLite
    // serialise use of the connection; otherwise SQLite's per-connection mutex is left out.
    const int rc = sqlite3_open_v2(
        path.toUtf8().constData(), &db,
        SQLITE_OPEN_READWRITE | (locking == Locking::SQLite ? SQLITE_OPEN_FULLMUTEX : SQLITE_OPEN_NOMUTEX), nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 normally returns a handle even on failure, and that handle carries the
        // message and still has to be closed.
        const QString why = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close(db);
        return fail(why);
    }
    if (!addMoneyFunctions(db)) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return fail(why);
    }
    busyTimeoutMs_ = busyTimeoutMs;
    // The handler gets this Database so it can read busyTimeoutMs_ and busySinceMs_.
    sqlite3_busy_handler(db, &Database::waitWhileBusy, this);
    // With extended result codes, failedStatement masks the low byte to recognise every kind of
    // busy.
    sqlite3_extended_result_codes(db, 1);
    db_ = db;
    return true;
}

// Waits in steps of a millisecond, so that a statement goes on as soon as another connection lets go of the
// file (a chunk of a list load ends, a commit is done) rather than sleeping on in ever longer steps.
int Database::waitWhileBusy(void* self, int attempts)
{
    auto* db = static_cast<Database*>(self);
    const qint64 now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    // attempts is 0 on the first call for each locking event, which restarts the clock. With a
    // 5000 ms timeout, the handler returns 0 once 5000 ms have passed, and the statement fails as
    // busy.
    if (attempts == 0)
        db->busySinceMs_ = now;
    if (now - db->busySinceMs_ >= db->busyTimeoutMs_)
        return 0;
    sqlite3_sleep(1);
    return 1;
}

void Database::close()
{
    std::lock_guard lock(mutex_);
    // Cached statements are finalized before the connection is closed; otherwise sqlite3_close_v2
    // keeps the connection open until they are.
    clearCache();
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    // Resetting the depth keeps a reopened connection from treating its first transaction as
    // nested.
    transactionDepth_ = 0;
}

Outcome Database::failed(const QString& error)
{
    Outcome o;
    o.error = error;
    // Inside a transaction the error is kept, so transaction() can report the statement that
    // failed.
    o.busy = isBusyError(error);
    if (transactionDepth_ > 0)
        transactionError_ = error;
    return o;
}

Outcome Database::failedStatement()
{
    const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
    // The low byte of an extended code is its primary code, so every SQLITE_BUSY variant counts as
    // busy. Its message gets BusyError in front, and isBusyError can then recognise it.
    if ((sqlite3_extended_errcode(db_) & 0xff) == SQLITE_BUSY)
        return failed(BusyError + QStringLiteral("（") + message + QStringLiteral("）"));
    return failed(message);
}

sqlite3_stmt* Database::prepare(const QString& sql, const QVariantList& values, Outcome& outcome)
{
    if (!db_) {
        outcome = failed(QStringLiteral("数据库未打开"));
        return nullptr;
    }
    sqlite3_stmt* stmt = nullptr;
    // Taken out of the cache while it runs, so a statement nested in a query's rows gets its own.
    for (auto it = cache_.rbegin(); it != cache_.rend(); ++it) {
        if (it->first == sql) {
            stmt = it->second;
            cache_.erase(std::next(it).base());
            break;
        }
    }
    if (!stmt) {
        const QByteArray text = sql.toUtf8();
        // SQLITE_PREPARE_PERSISTENT tells SQLite that the statement will be kept and reused.
        if (sqlite3_prepare_v3(db_, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
            SQLITE_OK) {
            outcome = failedStatement();
            sqlite3_finalize(stmt);
            return nullptr;
        }
    }
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values.at(i);
        int rc = SQLITE_OK;
        // A null QVariant binds SQL NULL; parameters are numbered from 1.
        if (v.isNull()) {
            rc = sqlite3_bind_null(stmt, i + 1);
        } else {
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::ULongLong:
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(stmt, i + 1, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, because the local QByteArray ends
                // with this case.
                rc = sqlite3_bind_blob(stmt, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray s = v.toString().toUtf8();
                // Any other type, QString included, is bound as the text QVariant::toString gives
                // it.
                rc = sqlite3_bind_text(stmt, i + 1, s.constData(), int(s.size()), SQLITE_TRANSIENT);
            }
            }
        }
        if (rc != SQLITE_OK) {
            outcome = failed(QString::fromUtf8(sqlite3_errmsg(db_)));
            // A statement that failed to bind is finalized rather than returned to the cache.
            sqlite3_finalize(stmt);
            return nullptr;
        }
    }
    return stmt;
}

void Database::release(const QString& sql, sqlite3_stmt* stmt)
{
    constexpr size_t CacheSize = 16;
    // After the reset and the cleared bindings, the cached statement holds no state or values from
    // this run.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    // At 16 entries the oldest released statement is finalized first. The same SQL can appear more
    // than once, once for each copy that was in use at the same time.
    if (cache_.size() >= CacheSize) {
        sqlite3_finalize(cache_.front().second);
        cache_.erase(cache_.begin());
    }
    cache_.emplace_back(sql, stmt);
}

void Database::clearCache()
{
    for (const auto& entry : cache_)
        sqlite3_finalize(entry.second);
    cache_.clear();
}

// Owns a running statement: whatever way the caller leaves (an early stop, a failure, an exception thrown by
// a row handler), the statement is reset and goes back to the cache, or is finalized after a failure.
class Database::StatementGuard {
public:
    StatementGuard(Database& db, const QString& sql, sqlite3_stmt* stmt) : db_(db), sql_(sql), stmt_(stmt) {}
    ~StatementGuard()
    {
        if (!stmt_)
            return;
        if (broken_)
            sqlite3_finalize(stmt_);
        else
            db_.release(sql_, stmt_);
    }
    StatementGuard(const StatementGuard&) = delete;
    StatementGuard& operator=(const StatementGuard&) = delete;
    void markBroken() { broken_ = true; }

private:
    Database& db_;
    // This is a reference to the caller's SQL string, which lives longer than the guard in execute
    // and query.
    const QString& sql_;
    sqlite3_stmt* stmt_;
    bool broken_ = false;
};

Outcome Database::execute(const QString& sql, const QVariantList& values)
{
    std::lock_guard lock(mutex_);
    Outcome outcome;
    sqlite3_stmt* stmt = prepare(sql, values, outcome);
    if (!stmt)
        return outcome;
    StatementGuard guard(*this, sql, stmt);
    int rc;
    // Any result rows are stepped through and dropped; only SQLITE_DONE counts as success.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        guard.markBroken();
        return failedStatement();
    }
    outcome.ok = true;
    // changes and insertId are what SQLite reports for this connection right after the step.
    outcome.changes = sqlite3_changes64(db_);
    outcome.insertId = sqlite3_last_insert_rowid(db_);
    return outcome;
}

Outcome Database::query(const QString& sql, const QVariantList& values, const std::function<bool(const Row&)>& onRow)
{
    std::lock_guard lock(mutex_);
    Outcome outcome;
    sqlite3_stmt* stmt = prepare(sql, values, outcome);
    if (!stmt)
        return outcome;
    StatementGuard guard(*this, sql, stmt);
    Row row(stmt);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // A handler returning false ends the query early, and this still counts as success; the
        // guard resets the statement.
        if (!onRow(row)) {
            outcome.ok = true;
            return outcome;
        }
    }
    if (rc != SQLITE_DONE) {
        guard.markBroken();
        return failedStatement();
    }
    outcome.ok = true;
    return outcome;
}

Outcome Database::transaction(const std::function<bool()>& work, Begin begin)
{
    std::lock_guard lock(mutex_);
    // A nested call runs work() inside the outer transaction. A false result carries the last
    // statement error recorded since the outer transaction began.
    if (transactionDepth_ > 0) {
        // Nested: the outer transaction decides.
        ++transactionDepth_;
        Outcome outcome;
        outcome.ok = work();
        --transactionDepth_;
        if (!outcome.ok)
            outcome.error = transactionError_;
        return outcome;
    }
    // BEGIN IMMEDIATE takes the write lock at once, so a busy failure shows up here rather than at
    // the first write.
    Outcome begun = execute(begin == Begin::Immediate ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    if (!begun)
        return begun;
    // The error is cleared after BEGIN, so only failures inside work() are reported.
    transactionError_.clear();
    ++transactionDepth_;
    bool ok = false;
    try {
        ok = work();
    } catch (...) {
        --transactionDepth_;
        execute(QStringLiteral("ROLLBACK"));
        throw;
    }
    --transactionDepth_;
    Outcome outcome;
    if (ok) {
        Outcome committed = execute(QStringLiteral("COMMIT"));
        if (committed)
            return committed;
        outcome.error = committed.error;
    } else {
        // work() returning false without a failed statement gives 事务已取消.
        outcome.error = transactionError_.isEmpty() ? QStringLiteral("事务已取消") : transactionError_;
    }
    // A false work() and a failed COMMIT both end here; the ROLLBACK's own result is not checked.
    execute(QStringLiteral("ROLLBACK"));
    return outcome;
}

bool Database::useWriteAheadLog(QString* why)
{
    std::lock_guard lock(mutex_);
    auto fail = [&](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (!db_)
        return fail(QStringLiteral("数据库未打开"));
    // Where the log's shared memory cannot be made (a share whose locks fail), a file switched to the log reads
    // but refuses every write, and cannot be switched back: the folder is tried on a file of its own first.
    QString probeWhy;
    // The probe runs only when the file is not yet in WAL mode.
    if (!inWriteAheadLog() && !folderTakesWriteAheadLog(QFileInfo(path_).absolutePath(), &probeWhy))
        return fail(probeWhy);
    QString mode;
    const Outcome set = query(QStringLiteral("PRAGMA journal_mode = WAL"), {}, [&](const Row& row) {
        mode = row.text(0);
        return false;
    });
    // Every commit reaches the disk before it is reported, as with the rollback journal.
    execute(QStringLiteral("PRAGMA synchronous = FULL"));
    if (!set)
        return fail(set.error);
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("journal mode ") + mode);
    // The log needs its shared-memory file beside the book: where that cannot be made, the first read fails
    // and the file goes back to its rollback journal.
    const Outcome read =
        query(QStringLiteral("SELECT count(*) FROM sqlite_master"), {}, [](const Row&) { return false; });
    if (!read) {
        execute(QStringLiteral("PRAGMA journal_mode = DELETE"));
        return fail(read.error);
    }
    return true;
}

QString Database::walProbePath(const QString& folder)
{
    // The process id keeps the probe file of one running copy apart from another's.
    return folder + QStringLiteral("/.wal-probe-") + QString::number(QCoreApplication::applicationPid());
}

bool Database::folderTakesWriteAheadLog(const QString& folder, QString* why)
{
    const QString path = walProbePath(folder);
    auto removeProbe = [&] {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(path + QLatin1String(suffix));
    };
    // Leftovers of an earlier probe with the same pid are removed first, so the probe starts with
    // a new file.
    removeProbe();
    sqlite3* probe = nullptr;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &probe, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    QString mode;
    if (rc == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(probe, "PRAGMA journal_mode = WAL", -1, &st, nullptr);
        if (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            mode = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    // The probe writes only after it has really switched to wal, because that write is what needs
    // the shared memory.
    if (rc == SQLITE_OK && mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0)
        rc = sqlite3_exec(probe, "CREATE TABLE probe (x); INSERT INTO probe VALUES (1)", nullptr, nullptr, nullptr);
    // The message is read before closing, while the handle still holds it.
    const QString error = probe ? QString::fromUtf8(sqlite3_errmsg(probe)) : QStringLiteral("out of memory");
    sqlite3_close(probe);
    removeProbe();
    if (rc == SQLITE_OK && mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0)
        return true;
    // When the probe opened but stayed in another mode, that mode is reported, for example
    // "journal mode delete".
    if (why)
        *why = rc == SQLITE_OK ? QStringLiteral("journal mode ") + mode : error;
    return false;
}

bool Database::inWriteAheadLog()
{
    QString mode;
    query(QStringLiteral("PRAGMA journal_mode"), {}, [&](const Row& row) {
        mode = row.text(0);
        return false;
    });
    return mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
}

bool Database::leaveCheckpointsToOthers()
{
    // A value of 0 turns off this connection's automatic checkpoints; this method does not take
    // mutex_.
    return sqlite3_wal_autocheckpoint(db_, 0) == SQLITE_OK;
}

bool Database::checkpoint(QString* why, Checkpoint mode)
{
    std::lock_guard lock(mutex_);
    if (!db_)
        return false;
    int log = 0, copied = 0;
    const int rc = sqlite3_wal_checkpoint_v2(
        db_, nullptr, mode == Checkpoint::Whole ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE, &log,
        &copied);
    // A passive checkpoint counts as done whatever it copied. A whole one counts only when log is
    // 0 or -1, which SQLite gives for a file not in WAL mode.
    if (rc == SQLITE_OK && (mode == Checkpoint::Passive || log <= 0))
        return true;
    // For example, "120 of 300 pages copied" when the truncating checkpoint could not finish.
    if (why)
        *why = rc == SQLITE_OK ? QStringLiteral("%1 of %2 pages copied").arg(copied).arg(log)
                               : QString::fromUtf8(sqlite3_errmsg(db_));
    return false;
}

Outcome Database::backupTo(const QString& path)
{
    std::lock_guard lock(mutex_);
    if (!db_)
        return failed(QStringLiteral("数据库未打开"));
    // The method refuses to overwrite, so an existing file is never replaced by a copy.
    if (QFileInfo::exists(path))
        return failed(QStringLiteral("文件已存在：") + path);
    sqlite3* target = nullptr;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    QString error;
    if (rc == SQLITE_OK) {
        sqlite3_backup* backup = sqlite3_backup_init(target, "main", db_, "main");
        if (backup) {
            // All pages in one step: the source stays read-locked from the first page to the last.
            rc = sqlite3_backup_step(backup, -1);
            const int finished = sqlite3_backup_finish(backup);
            // A successful step returns SQLITE_DONE, and finish's code then decides; a failed step
            // keeps its own code.
            if (rc == SQLITE_DONE)
                rc = finished;
            // The copy carries the book's write-ahead-log mode; a backup stays one plain file that opens
            // without making a log beside it, wherever it is read.
            if (rc == SQLITE_OK)
                rc = sqlite3_exec(target, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
        } else {
            rc = sqlite3_errcode(target);
        }
        if (rc != SQLITE_OK)
            error = QString::fromUtf8(sqlite3_errmsg(target));
    } else {
        error = target ? QString::fromUtf8(sqlite3_errmsg(target)) : QStringLiteral("out of memory");
    }
    // A failing close changes the outcome only when everything before it succeeded.
    if (sqlite3_close(target) != SQLITE_OK && rc == SQLITE_OK) {
        rc = SQLITE_ERROR;
        error = QStringLiteral("无法关闭备份文件");
    }
    if (rc != SQLITE_OK)
        return failed(error.isEmpty() ? QString::fromUtf8(sqlite3_errstr(rc)) : error);
    Outcome done;
    done.ok = true;
    return done;
}
