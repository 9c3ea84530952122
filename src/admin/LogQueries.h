#pragma once

#include "storage/Schema.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

class Database;
class PagedQuery;

// The log viewer's listings of one book's operation log. Safe on a worker thread.
namespace LogQueries {

inline const QString AllItems = QStringLiteral("所有");
// The item list: AllItems, then the items in the viewer's order.
const QStringList& itemChoices();

// Status bar texts.
inline const QString Reading = QStringLiteral("正在读取日志中……");
inline const QString Finished = QStringLiteral("日志读取完成！");
// The first entries are shown; the listing is still being counted.
inline const QString Counting = QStringLiteral("正在统计日志条数……");
inline const QString AllDescription = QStringLiteral("所有日志");

// Lets the listing of one book read its rows in order without sorting the whole log; the log's upgrade adds it.
inline const QString UserTimeIndex = QString::fromLatin1(Schema::LogUserTimeIndex);

struct LogFilter {
    // Whole days, both inclusive; none for 所有日志. A first day after the last lists nothing.
    std::optional<QDate> first;
    std::optional<QDate> last;
    QString item;     // AllItems or empty: every item; otherwise name equal to it
    QString keyword;  // empty: no condition; otherwise contained in nl, every character literally
};
LogFilter allEntries();
LogFilter search(QDate first, QDate last, const QString& item, const QString& keyword);
// AllDescription, or "筛选：2026-01-01 至 2026-12-31 项目：所有 内容：keyword".
QString description(const LogFilter& filter);

// The listing statement, for load() and the benchmarks: newest first, fixed text, every value bound.
struct Statement {
    QString sql;
    QVariantList values;
};
Statement listStatement(qint64 bookId, const LogFilter& filter);

// The entries of one listing, held compactly: the few items pooled, time and content back to back as
// UTF-8 in one buffer. A million entries take about 32 bytes each plus their texts.
class LogTable {
public:
    int size() const { return int(entries_.size()); }
    qint64 id(int row) const { return entries_[size_t(row)].id; }
    QString time(int row) const;
    QString item(int row) const { return items_.at(int(entries_[size_t(row)].item)); }
    QString content(int row) const;
    // Memory held by the entries and their texts.
    qint64 bytes() const;

    void append(qint64 id, QByteArrayView time, QByteArrayView item, QByteArrayView content);
    void reserve(int rows, qint64 textBytes);
    void squeeze();

private:
    struct Entry {
        qint64 id;
        qint64 text;  // offset of the time in texts_; the content follows it
        quint32 timeLength;
        quint32 contentLength;
        quint32 item;
    };
    std::vector<Entry> entries_;
    QByteArray texts_;
    std::vector<QByteArray> itemBytes_;
    QStringList items_;
    quint32 lastItem_ = 0;
};

struct Loaded {
    bool ok = false;
    QString error;
    std::shared_ptr<const LogTable> table;  // set when ok
};
Loaded load(Database& logDb, qint64 bookId, const LogFilter& filter);

// Consecutive entries of a listing from position first on. An entry gone since the view took its id snapshot
// keeps its place and its id, with empty texts, and is named in gone.
struct LogPage {
    qint64 first = 0;
    LogTable table;
    std::vector<int> gone;  // rows of table, ascending
};

// One listing read a page at a time (see PagedQuery) on a connection of its own, never held whole. The
// blocking calls belong on workers; cancel() works from any thread.
class LogView {
public:
    static std::shared_ptr<LogView> open(const QString& path, qint64 bookId, const LogFilter& filter,
                                         QString* error = nullptr, int chunkRows = 10000);
    ~LogView();

    const LogFilter& filter() const { return filter_; }
    // The number of entries, counted by an aggregate.
    std::optional<qint64> count(QString* error = nullptr);
    // The entries at positions first to first + count - 1 (fewer at the end), in the listing's order.
    std::optional<LogPage> rows(qint64 first, int count, QString* error = nullptr);
    // Takes the id snapshot: from then on a position keeps its entry.
    bool buildPositions(QString* error = nullptr);
    void cancel();

private:
    LogView(const LogFilter& filter, std::shared_ptr<PagedQuery> query);

    const LogFilter filter_;
    std::shared_ptr<PagedQuery> query_;
};

}  // namespace LogQueries
