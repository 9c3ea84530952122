#include "storage/Database.h"

#include <QFileInfo>

#include <sqlite3.h>

Row::Row(sqlite3_stmt* stmt) : stmt_(stmt) {}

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
    return QByteArrayView(p, sqlite3_column_bytes(stmt_, column));
}

qint64 Row::integer(int column) const
{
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

Database::~Database()
{
    close();
}

bool Database::open(const QString& path)
{
    std::lock_guard lock(mutex_);
    close();
    path_ = path;
    // A missing file or a directory in its place is an open failure, never a new file.
    if (!QFileInfo(path).isFile()) {
        lastError_ = QStringLiteral("文件不存在：") + path;
        return false;
    }
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        lastError_ = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 3000);
    sqlite3_extended_result_codes(db, 1);
    db_ = db;
    return true;
}

void Database::close()
{
    std::lock_guard lock(mutex_);
    clearCache();
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    transactionDepth_ = 0;
}

sqlite3_stmt* Database::prepare(const QString& sql, const QVariantList& values)
{
    if (!db_) {
        lastError_ = QStringLiteral("数据库未打开");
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
        if (sqlite3_prepare_v3(db_, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
            SQLITE_OK) {
            lastError_ = QString::fromUtf8(sqlite3_errmsg(db_));
            sqlite3_finalize(stmt);
            return nullptr;
        }
    }
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values.at(i);
        int rc = SQLITE_OK;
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
            default: {
                const QByteArray s = v.toString().toUtf8();
                rc = sqlite3_bind_text(stmt, i + 1, s.constData(), int(s.size()), SQLITE_TRANSIENT);
            }
            }
        }
        if (rc != SQLITE_OK) {
            lastError_ = QString::fromUtf8(sqlite3_errmsg(db_));
            sqlite3_finalize(stmt);
            return nullptr;
        }
    }
    return stmt;
}

void Database::release(const QString& sql, sqlite3_stmt* stmt)
{
    constexpr size_t CacheSize = 16;
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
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

bool Database::fail(sqlite3_stmt* stmt)
{
    lastError_ = QString::fromUtf8(sqlite3_errmsg(db_));
    sqlite3_finalize(stmt);
    return false;
}

bool Database::execute(const QString& sql, const QVariantList& values)
{
    std::lock_guard lock(mutex_);
    sqlite3_stmt* stmt = prepare(sql, values);
    if (!stmt)
        return false;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        return fail(stmt);
    release(sql, stmt);
    return true;
}

bool Database::query(const QString& sql, const QVariantList& values, const std::function<bool(const Row&)>& onRow)
{
    std::lock_guard lock(mutex_);
    sqlite3_stmt* stmt = prepare(sql, values);
    if (!stmt)
        return false;
    Row row(stmt);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (!onRow(row)) {
            release(sql, stmt);
            return true;
        }
    }
    if (rc != SQLITE_DONE)
        return fail(stmt);
    release(sql, stmt);
    return true;
}

bool Database::transaction(const std::function<bool()>& work)
{
    std::lock_guard lock(mutex_);
    if (transactionDepth_ > 0) {
        // Nested: the outer transaction decides.
        ++transactionDepth_;
        const bool ok = work();
        --transactionDepth_;
        return ok;
    }
    if (!execute(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    ++transactionDepth_;
    const bool ok = work();
    --transactionDepth_;
    if (ok && execute(QStringLiteral("COMMIT")))
        return true;
    const QString error = lastError_;
    execute(QStringLiteral("ROLLBACK"));
    lastError_ = error;
    return false;
}

qint64 Database::lastInsertId() const
{
    std::lock_guard lock(mutex_);
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

qint64 Database::changes() const
{
    std::lock_guard lock(mutex_);
    return db_ ? sqlite3_changes64(db_) : 0;
}

QString Database::lastError() const
{
    std::lock_guard lock(mutex_);
    return lastError_;
}
