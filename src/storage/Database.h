#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One row of a query result. Columns are read by name; NULL reads as "" or 0.
class Row {
public:
    explicit Row(sqlite3_stmt* stmt);
    int index(const char* name) const;  // -1 when the result has no such column
    QString text(const char* name) const { return text(index(name)); }
    qint64 integer(const char* name) const { return integer(index(name)); }
    double real(const char* name) const { return real(index(name)); }
    bool isNull(const char* name) const { return isNull(index(name)); }
    QString text(int column) const;
    QByteArrayView utf8(int column) const;  // valid until the next row
    qint64 integer(int column) const;
    double real(int column) const;
    bool isNull(int column) const;
    bool isText(int column) const;
    // The value with its storage class (NULL, integer, real, text or blob), so that binding it again compares
    // and orders exactly as the stored value does.
    QVariant value(int column) const;

private:
    sqlite3_stmt* stmt_;
    mutable std::vector<QByteArray> names_;
};

// What one statement or transaction did, taken under the connection's lock, so that no statement of another
// thread can come between a statement and its outcome.
struct Outcome {
    bool ok = false;
    QString error;        // SQLite's message when not ok
    qint64 changes = 0;   // rows changed by an INSERT, UPDATE or DELETE
    qint64 insertId = 0;  // rowid of the row an INSERT added
    bool busy = false;    // failed because another connection was writing the file all the while
    explicit operator bool() const { return ok; }
};

// The error text of a statement that found the file held by another writer for longer than it waits: our own
// work, never a fault of the disk or another program. It begins every such Outcome::error.
inline const QString BusyError = QStringLiteral("账本正在被另一项操作写入，请稍后再试。");
inline bool isBusyError(const QString& error)
{
    return error.startsWith(BusyError);
}
// A window's failure message for a write that failed with error: the message as it is, or, when the file was
// busy with our own work, its first clause ("保存失败") with the reason instead of a guess at the cause.
inline QString writeFailedMessage(const QString& message, const QString& error)
{
    if (!isBusyError(error))
        return message;
    return message.section(QStringLiteral("，"), 0, 0) + QStringLiteral("：") + BusyError;
}

// A connection to one database file. Every connection knows two functions for sums in fen: fen(x), the fen of a
// stored amount as Money::toFen gives it (NULL when it gives none), and the aggregate fen_sum(x), their sum, NULL
// when some value has no fen or the sum leaves qint64. Statements of one connection never interleave: each statement,
// a query read to its end, or a whole transaction holds the connection's lock.
class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // How a connection is kept to one thread at a time: SQLite's own lock on every call of its API (the handle
    // may be used directly, on any thread), or this object's lock alone (every use goes through this object; a
    // list reading a million rows pays for SQLite's lock on each cell).
    enum class Locking { SQLite, ThisObject };
    // Opens an existing file read-write; never creates one. A statement that finds the file locked by another
    // connection waits up to busyTimeoutMs for it.
    bool open(const QString& path, QString* error = nullptr, int busyTimeoutMs = 3000,
              Locking locking = Locking::SQLite);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    QString path() const { return path_; }

    Outcome execute(const QString& sql, const QVariantList& values = {});
    // Runs a statement and calls onRow for each result row; returning false from onRow stops early.
    Outcome query(const QString& sql, const QVariantList& values, const std::function<bool(const Row&)>& onRow);
    // Runs work inside one transaction: committed when work returns true, rolled back otherwise. A failure
    // carries the error of the statement inside work that failed last.
    // Immediate takes the write lock of every database of the connection at once (a save); Deferred only reads
    // until its first write, and writes only what it writes to: a worker filling a file of its own from an
    // attached book must never hold the book's write lock.
    enum class Begin { Immediate, Deferred };
    Outcome transaction(const std::function<bool()>& work, Begin begin = Begin::Immediate);

    // Switches the file to write-ahead-log mode, where readers never block the writer nor the writer readers,
    // with every commit synced. Where the log cannot work (a read-only medium, a share whose locks fail) the
    // file keeps its rollback journal and false is returned: the connection goes on working either way.
    bool useWriteAheadLog(QString* why = nullptr);
    bool inWriteAheadLog();
    // Whether a database in folder can work with a write-ahead log, tried on a file of its own (walProbePath).
    static bool folderTakesWriteAheadLog(const QString& folder, QString* why = nullptr);
    static QString walProbePath(const QString& folder);
    // Copies the log into the file. Whole: waits for readers and empties the log, so that the file alone holds
    // every commit (before a backup, at exit); false when a reader still needs part of the log. Otherwise copies
    // what no reader needs, waiting for nobody (a worker keeping the log short).
    enum class Checkpoint { Whole, Passive };
    bool checkpoint(QString* why = nullptr, Checkpoint mode = Checkpoint::Whole);
    // A connection whose commits never copy the log into the file themselves (the window thread's): a worker
    // does it with a passive checkpoint.
    bool leaveCheckpointsToOthers();

    // Writes a copy of the whole database into a new file at path through SQLite's online backup, under the
    // connection's lock: the copy holds every committed row and is a consistent database. Never overwrites.
    Outcome backupTo(const QString& path);

    // For work that must hold the connection across several calls of the SQLite C API (a backup).
    std::recursive_mutex& mutex() const { return mutex_; }
    sqlite3* handle() const { return db_; }

private:
    class StatementGuard;
    sqlite3_stmt* prepare(const QString& sql, const QVariantList& values, Outcome& outcome);
    // Puts a statement that ran back into the cache, ready for the next call with the same text.
    void release(const QString& sql, sqlite3_stmt* stmt);
    Outcome failed(const QString& error);
    Outcome failedStatement();  // SQLite's error of the statement that just failed
    void clearCache();

    static int waitWhileBusy(void* self, int attempts);

    sqlite3* db_ = nullptr;
    int busyTimeoutMs_ = 3000;
    qint64 busySinceMs_ = 0;  // when the statement now waiting first found the file locked
    // Statements prepared once and run many times (a batch of 20,000 rows): preparing costs more than
    // inserting. Oldest first.
    std::vector<std::pair<QString, sqlite3_stmt*>> cache_;
    QString path_;
    QString transactionError_;  // the last failure inside the running transaction
    mutable std::recursive_mutex mutex_;
    int transactionDepth_ = 0;
};
