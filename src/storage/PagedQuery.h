#pragma once

#include "storage/Database.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

// One list statement, SELECT … FROM table WHERE scope AND key in its range AND filter ORDER BY key DESC, id DESC
// (rows whose key is NULL last, by id descending, when no range is given), read a page at a time on a connection
// of its own rather than held whole.
//
// Until the id snapshot (the ids of every row by position, in a temporary table) is built, pages come by key:
// the first and the last page at once, a page next to one read before from that page's key, any other by
// stepping over keys from the nearest known one. Afterwards every page comes from the snapshot, so a position
// keeps its id whatever a second program changes; a row deleted since shows as gone in its own place.
//
// No statement visits more than chunkRows entries of the index on (scope columns, key): between two statements
// the file is free for a writer. The blocking calls belong on worker threads; cancel() works from any thread.
class PagedQuery {
public:
    struct Shape {
        QString table;
        QStringList columns;  // read from FirstColumn on, in this order
        QString key;          // the order column
        QString scope;        // equalities an index on (…, key) serves: "userid = ?"; never a bound of the key
        QVariantList scopeValues;
        // The key's range, both ends inclusive, compared with the values as stored; none: open. An end goes to the
        // index only where a chunk has no bound of its own: as a second bound there, the index could take it
        // instead and read every chunk from the range's end.
        std::optional<QVariant> keyMin;
        std::optional<QVariant> keyMax;
        QString filter;  // further conditions, " AND (…)", or empty
        QVariantList filterValues;
        // An order no index gives: the rows sorted by this expression (fixed text), rows of equal value in the
        // key order. Empty: the key order. A sorted view reads every page from its snapshot, built first.
        QString sortBy;
        bool sortDescending = false;
    };

    // A page's rows start with two columns of the query's own; the shape's columns follow from here.
    static constexpr int FirstColumn = 2;

    static std::shared_ptr<PagedQuery> open(const QString& path, Shape shape, QString* error = nullptr,
                                            int chunkRows = 10000);
    ~PagedQuery();
    PagedQuery(const PagedQuery&) = delete;
    PagedQuery& operator=(const PagedQuery&) = delete;

    inline static const QString Cancelled = QStringLiteral("已取消");
    // Stops the running work and every later call, which then fail with Cancelled. Any thread.
    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }
    bool hasPositions() const { return positionsReady_; }
    // Whether the rows wait for the sorted snapshot.
    bool needsSorting() const { return !shape_.sortBy.isEmpty(); }

    // Runs "SELECT select FROM …" over the rows of the view, once per chunk: select is a list of aggregates
    // (with its own values bound first) that the caller adds up over the chunks.
    bool aggregate(const QString& select, const QVariantList& selectValues,
                   const std::function<void(const Row&)>& onChunk, QString* error = nullptr);
    // The number of rows: counted once (or told by setCount), then the snapshot's, which a second program's
    // changes in between may have made differ.
    std::optional<qint64> count(QString* error = nullptr);
    void setCount(qint64 count);

    // The rows at positions first to first + count - 1 (fewer at the end), in order: onRow gets the row, or
    // null and the id of a row gone since the snapshot. The position of the first row read, or none on failure.
    using RowSink = std::function<void(const Row* row, qint64 goneId)>;
    std::optional<qint64> rows(qint64 first, int count, const RowSink& onRow, QString* error = nullptr);
    // Takes the id snapshot (sorted, for a sorted view). Once is enough.
    bool buildPositions(QString* error = nullptr);

private:
    struct Key {
        QVariant value;  // invalid for a NULL key
        qint64 id = 0;
    };
    using Runner = std::function<Outcome(const QString& from, const QVariantList& values, bool& stop)>;

    PagedQuery(Shape shape, int chunkRows);
    static int progress(void* self);
    bool fail(QString* error, const QString& why) const;
    // The rows after `after` in the view's order (reversed when reverse), chunk by chunk; limit, when given,
    // is all the rows the caller takes.
    // chunkRows, when given, replaces the query's. With wholeRows and no filter, a chunk that ends before the
    // view does is not run: its rows, all of the view, are added to *wholeRows.
    Outcome walk(bool reverse, const std::optional<Key>& after, const Runner& run, int limit = 0, int chunkRows = 0,
                 qint64* wholeRows = nullptr);
    // The key of the row `steps` rows after `after` (reverse: before); none past the end.
    std::optional<std::optional<Key>> stepKey(bool reverse, const std::optional<Key>& after, qint64 steps,
                                              QString* error);
    std::optional<qint64> readByPosition(qint64 first, int count, const RowSink& onRow, QString* error);

    const Shape shape_;
    const int chunkRows_;
    Database db_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> positionsReady_{false};
    std::mutex buildMutex_;
    mutable std::mutex stateMutex_;
    std::optional<qint64> count_;
    std::map<qint64, Key> keys_;  // keys of rows read, by position
};
