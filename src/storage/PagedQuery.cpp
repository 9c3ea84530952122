#include "storage/PagedQuery.h"

#include "storage/StagedInsert.h"

#include <sqlite3.h>

#include <algorithm>

std::shared_ptr<PagedQuery> PagedQuery::open(const QString& path, Shape shape, QString* error, int chunkRows)
{
    std::shared_ptr<PagedQuery> query(new PagedQuery(std::move(shape), chunkRows));
    // Every statement of the query holds db_'s lock: SQLite's on each cell read would only cost time.
    if (!query->db_.open(path, error, 3000, Database::Locking::ThisObject))
        return nullptr;
    // Checked every thousand steps of a statement: a cancelled query stops within a fraction of a millisecond.
    sqlite3_progress_handler(query->db_.handle(), 1000, &PagedQuery::progress, query.get());
    return query;
}

PagedQuery::PagedQuery(Shape shape, int chunkRows) : shape_(std::move(shape)), chunkRows_(std::max(chunkRows, 1)) {}

PagedQuery::~PagedQuery() = default;

int PagedQuery::progress(void* self)
{
    return static_cast<const PagedQuery*>(self)->cancelled_ ? 1 : 0;
}

namespace {

QString unordered(const QString& from)
{
    return from.left(from.lastIndexOf(QLatin1String(" ORDER BY ")));
}

}  // namespace

bool PagedQuery::fail(QString* error, const QString& why) const
{
    if (error)
        *error = cancelled_ ? Cancelled : why;
    return false;
}

// Rows with a key come first, (key, id) descending, then those without one by id: each chunk binds the key it
// starts from with its stored type, so that it continues exactly where the one before ended. A chunk runs from
// there to the entry chunkRows further on, found first by a walk over the index alone.
Outcome PagedQuery::walk(bool reverse, const std::optional<Key>& after, const Runner& run, int limit, int chunkRows,
                         qint64* wholeRows)
{
    const QString dir = reverse ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
    const QString& k = shape_.key;
    // A bound past `bound`: the index seeks to the key; the row test compares +key, which has no affinity, so
    // that no row's text is tried as a number and values of every type compare as ORDER BY sorts them.
    auto past = [&](bool keyed, bool inclusive, const QVariantList& bound, QVariantList& values) {
        const bool below = !reverse != inclusive;  // the rows wanted lie below the bound
        const QString lt = below ? QStringLiteral(" < ") : QStringLiteral(" > ");
        const QString idTest =
            QStringLiteral("id") + lt.trimmed() + (inclusive ? QStringLiteral("= ?") : QStringLiteral(" ?"));
        if (!keyed) {
            values << bound.last();
            return QStringLiteral(" AND ") + idTest;
        }
        values << bound.first() << bound.first() << bound.first() << bound.last();
        return QStringLiteral(" AND ") + k + lt.trimmed() + QStringLiteral("= ? AND (+") + k + lt +
               QStringLiteral("? OR (+") + k + QStringLiteral(" = ? AND ") + idTest + QStringLiteral("))");
    };
    // The range's ends in a keyed statement: a row test on a side a chunk's own bound holds, else the index's bound.
    // SQLite takes "IS NOT NULL" for a lower bound too, so it is written only where nothing else bounds the key from
    // below: with two bounds on one side the index may seek by the wrong one and read every chunk from an end.
    auto range = [&](bool fromBound, bool toBound, QVariantList& values) {
        QString sql;
        const auto end = [&](const std::optional<QVariant>& value, const QString& op, bool bound) {
            if (!value)
                return;
            sql += (bound ? QStringLiteral(" AND +") : QStringLiteral(" AND ")) + k + op;
            values << *value;
        };
        const bool lowBound = reverse ? fromBound : toBound;
        end(shape_.keyMax, QStringLiteral(" <= ?"), reverse ? toBound : fromBound);
        end(shape_.keyMin, QStringLiteral(" >= ?"), lowBound);
        if (!lowBound && !shape_.keyMin)
            sql += QStringLiteral(" AND ") + k + QStringLiteral(" IS NOT NULL");
        return sql;
    };
    bool stop = false;
    if (chunkRows <= 0)
        chunkRows = chunkRows_;
    int chunk = limit > 0 ? std::min(limit, chunkRows) : chunkRows;

    auto segment = [&](bool keyed, QVariantList from) -> Outcome {
        const QString scope = QStringLiteral(" FROM ") + shape_.table + QStringLiteral(" WHERE ") + shape_.scope +
                              (keyed ? QString() : QStringLiteral(" AND ") + k + QStringLiteral(" IS NULL"));
        const auto ends = [&](bool fromBound, bool toBound, QVariantList& values) {
            return keyed ? range(fromBound, toBound, values) : QString();
        };
        const QString order = keyed ? QStringLiteral(" ORDER BY ") + k + dir + QStringLiteral(", id") + dir
                                    : QStringLiteral(" ORDER BY id") + dir;
        // Without a filter every entry is a row of the view: a LIMIT bounds the statement alone.
        if (limit > 0 && shape_.filter.isEmpty()) {
            QVariantList values = shape_.scopeValues;
            if (keyed && !from.isEmpty()) {
                // The rows sharing the bound's key, then those past it: each part is a range of the index, so no
                // row is tested on its own.
                const QString lt = reverse ? QStringLiteral(" > ") : QStringLiteral(" < ");
                values << from.first() << from.last();
                QString ties = scope.mid(1) + QStringLiteral(" AND ") + k + QStringLiteral(" = ? AND id") + lt +
                               QStringLiteral("?") + range(true, true, values);
                values << limit;
                const Outcome tiesRead = run(ties + order + QStringLiteral(" LIMIT ?"), values, stop);
                if (!tiesRead || stop)
                    return tiesRead;
                QVariantList pastValues = shape_.scopeValues;
                pastValues << from.first();
                const QString pastTies = scope.mid(1) + QStringLiteral(" AND ") + k + lt + QStringLiteral("?") +
                                         range(true, false, pastValues);
                pastValues << limit;
                return run(pastTies + order + QStringLiteral(" LIMIT ?"), pastValues, stop);
            }
            QString condition = from.isEmpty() ? QString() : past(keyed, false, from, values);
            condition += ends(!from.isEmpty(), false, values);
            values << limit;
            return run(scope.mid(1) + condition + order + QStringLiteral(" LIMIT ?"), values, stop);
        }
        for (;;) {
            QVariantList fromValues;
            const QString condition = from.isEmpty() ? QString() : past(keyed, false, from, fromValues);
            QVariantList values = shape_.scopeValues + fromValues;
            const QString open = ends(!from.isEmpty(), false, values);
            QVariantList to;
            const Outcome found = db_.query(QStringLiteral("SELECT ") + k + QStringLiteral(", id") + scope + condition +
                                                open + order + QStringLiteral(" LIMIT 1 OFFSET ?"),
                                            values + QVariantList{chunk - 1}, [&](const Row& row) {
                                                to << row.value(0) << QVariant(row.integer(1));
                                                return false;
                                            });
            if (!found)
                return found;
            if (wholeRows && !to.isEmpty() && shape_.filter.isEmpty()) {
                *wholeRows += chunk;
                from = to;
                chunk = int(std::min<qint64>(qint64(chunk) * 2, chunkRows));
                continue;
            }
            values = shape_.scopeValues + fromValues;
            QString bounds = to.isEmpty() ? QString() : past(keyed, true, to, values);
            bounds += ends(!from.isEmpty(), !to.isEmpty(), values);
            const Outcome read =
                run(scope.mid(1) + condition + bounds + shape_.filter + order, values + shape_.filterValues, stop);
            if (!read || stop || to.isEmpty())
                return read;
            from = to;
            chunk = int(std::min<qint64>(qint64(chunk) * 2, chunkRows));
        }
    };
    const bool segments[2] = {!reverse, reverse};  // keyed?
    bool started = !after;
    Outcome done;
    done.ok = true;
    for (const bool keyed : segments) {
        // A row without a key lies in no range.
        if (!keyed && (shape_.keyMin || shape_.keyMax))
            continue;
        QVariantList from;
        if (!started) {
            // The key lies in this segment or a later one.
            if (after->value.isValid() != keyed)
                continue;
            from = keyed ? QVariantList{after->value, QVariant(after->id)} : QVariantList{QVariant(after->id)};
            started = true;
        }
        if (cancelled_) {
            done.ok = false;
            done.error = Cancelled;
            return done;
        }
        done = segment(keyed, from);
        if (!done || stop)
            break;
    }
    return done;
}

bool PagedQuery::aggregate(const QString& select, const QVariantList& selectValues,
                           const std::function<void(const Row&)>& onChunk, QString* error)
{
    const Outcome done = walk(
        false, std::nullopt,
        [&](const QString& from, const QVariantList& values, bool&) {
            // Sums need no order: without it an index holding the summed columns serves them alone.
            return db_.query(QStringLiteral("SELECT ") + select + QLatin1Char(' ') + unordered(from),
                             selectValues + values, [&](const Row& row) {
                                 onChunk(row);
                                 return false;
                             });
        },
        0);
    return done ? true : fail(error, done.error);
}

std::optional<qint64> PagedQuery::count(QString* error)
{
    {
        std::lock_guard lock(stateMutex_);
        if (count_)
            return count_;
    }
    // Without a filter every index entry is a row: the count steps over the index alone, in longer chunks,
    // each still holding the file for a few milliseconds only.
    const bool indexOnly = shape_.filter.isEmpty();
    qint64 n = 0;
    const Outcome done = walk(
        false, std::nullopt,
        [&](const QString& from, const QVariantList& values, bool&) {
            return db_.query(QStringLiteral("SELECT count(*) ") + unordered(from), values, [&](const Row& row) {
                n += row.integer(0);
                return false;
            });
        },
        0, indexOnly ? chunkRows_ * 16 : chunkRows_, &n);
    if (!done) {
        fail(error, done.error);
        return std::nullopt;
    }
    setCount(n);
    return n;
}

void PagedQuery::setCount(qint64 count)
{
    std::lock_guard lock(stateMutex_);
    if (!positionsReady_)
        count_ = count;
}

std::optional<std::optional<PagedQuery::Key>> PagedQuery::stepKey(bool reverse, const std::optional<Key>& after,
                                                                  qint64 steps, QString* error)
{
    qint64 stepped = 0;
    std::optional<Key> key;
    const Outcome done = walk(
        reverse, after,
        [&](const QString& from, const QVariantList& values, bool& stop) {
            return db_.query(QStringLiteral("SELECT ") + shape_.key + QStringLiteral(", id ") + from, values,
                             [&](const Row& row) {
                                 if (++stepped < steps)
                                     return true;
                                 key = Key{row.value(0), row.integer(1)};
                                 stop = true;
                                 return false;
                             });
        },
        steps <= chunkRows_ ? int(steps) : 0);
    if (!done) {
        fail(error, done.error);
        return std::nullopt;
    }
    return key;
}

std::optional<qint64> PagedQuery::rows(qint64 first, int count, const RowSink& onRow, QString* error)
{
    if (cancelled_) {
        fail(error, Cancelled);
        return std::nullopt;
    }
    if (needsSorting() && !buildPositions(error))
        return std::nullopt;
    if (positionsReady_)
        return readByPosition(first, count, onRow, error);
    if (first < 0 || count <= 0)
        return first;
    // The key of the row before the page: known (the start, or a page read before), or stepped to from the
    // nearest known key, the end included.
    std::optional<Key> after;
    bool known = first == 0;
    {
        std::lock_guard lock(stateMutex_);
        const auto before = keys_.find(first - 1);
        if (before != keys_.end()) {
            after = before->second;
            known = true;
        }
    }
    if (!known) {
        const std::optional<qint64> total = this->count(error);
        if (!total)
            return std::nullopt;
        if (first >= *total)
            return first;
        const qint64 target = first - 1;
        bool reverse = false;
        std::optional<Key> from;
        qint64 steps = first;
        if (*total - target < steps) {
            reverse = true;
            steps = *total - target;
        }
        {
            std::lock_guard lock(stateMutex_);
            auto above = keys_.upper_bound(target);
            if (above != keys_.end() && above->first - target < steps) {
                reverse = true;
                from = above->second;
                steps = above->first - target;
            }
            if (above != keys_.begin()) {
                --above;
                if (target - above->first < steps) {
                    reverse = false;
                    from = above->second;
                    steps = target - above->first;
                }
            }
        }
        const std::optional<std::optional<Key>> stepped = stepKey(reverse, from, steps, error);
        if (!stepped)
            return std::nullopt;
        if (!*stepped)
            return first;  // the view has fewer rows now
        after = **stepped;
    }
    QString select = QStringLiteral("SELECT ") + shape_.key + QStringLiteral(", id");
    for (const QString& column : shape_.columns)
        select += QStringLiteral(", ") + column;
    select += QLatin1Char(' ');
    int read = 0;
    Key firstKey;
    qint64 lastId = 0;
    const Outcome done = walk(
        false, after,
        [&](const QString& from, const QVariantList& values, bool& stop) {
            return db_.query(select + from, values, [&](const Row& row) {
                // Only the first row's key is taken here: making each row's would cost more than reading it.
                if (read == 0)
                    firstKey = Key{row.value(0), row.integer(1)};
                lastId = row.integer(1);
                onRow(&row, 0);
                if (++read < count)
                    return true;
                stop = true;
                return false;
            });
        },
        count);
    // The last row's key, looked up by its id. A row deleted meanwhile leaves it unknown: the next page then
    // steps from an earlier key.
    std::optional<Key> lastKey;
    if (done && read > 0) {
        const Outcome keyRead = db_.query(QStringLiteral("SELECT ") + shape_.key + QStringLiteral(" FROM ") +
                                              shape_.table + QStringLiteral(" WHERE id = ?"),
                                          {QVariant(lastId)}, [&](const Row& row) {
                                              lastKey = Key{row.value(0), lastId};
                                              return false;
                                          });
        if (!keyRead)
            lastKey.reset();
    }
    if (!done) {
        fail(error, done.error);
        return std::nullopt;
    }
    std::lock_guard lock(stateMutex_);
    if (read > 0) {
        keys_[first] = firstKey;
        if (lastKey)
            keys_[first + read - 1] = *lastKey;
    }
    // The page reached the end: a count would only read it all again (for a rare search, the whole range).
    if (read < count && !count_ && !positionsReady_)
        count_ = first + read;
    return first;
}

std::optional<qint64> PagedQuery::readByPosition(qint64 first, int count, const RowSink& onRow, QString* error)
{
    QString select = QStringLiteral("SELECT p.id, m.id");
    for (const QString& column : shape_.columns)
        select += QStringLiteral(", m.") + column;
    const Outcome done =
        db_.query(select + QStringLiteral(" FROM temp.paged_positions AS p LEFT JOIN ") + shape_.table +
                      QStringLiteral(" AS m ON m.id = p.id WHERE p.pos BETWEEN ? AND ? ORDER BY p.pos"),
                  {QVariant(first + 1), QVariant(first + count)}, [&](const Row& row) {
                      if (row.isNull(1))
                          onRow(nullptr, row.integer(0));
                      else
                          onRow(&row, 0);
                      return true;
                  });
    if (!done) {
        fail(error, done.error);
        return std::nullopt;
    }
    return first;
}

bool PagedQuery::buildPositions(QString* error)
{
    std::lock_guard build(buildMutex_);
    if (cancelled_)
        return fail(error, Cancelled);
    if (positionsReady_)
        return true;
    Outcome done = db_.execute(QStringLiteral("DROP TABLE IF EXISTS temp.paged_positions"));
    if (done)
        done = db_.execute(
            QStringLiteral("CREATE TEMP TABLE paged_positions (pos INTEGER PRIMARY KEY, id INTEGER NOT NULL)"));
    if (done && needsSorting()) {
        // Gathered in the key order chunk by chunk, so that the file is held only briefly; then sorted within the
        // temporary file, ties kept in the order gathered.
        done = db_.execute(QStringLiteral("DROP TABLE IF EXISTS temp.paged_gathered"));
        if (done)
            done = db_.execute(QStringLiteral("CREATE TEMP TABLE paged_gathered (k, id INTEGER NOT NULL)"));
        if (done)
            done = walk(false, std::nullopt, [&](const QString& from, const QVariantList& values, bool&) {
                return StagedInsert::run(db_, QStringLiteral("temp.paged_gathered (k, id)"), 2,
                                         QStringLiteral("SELECT ") + shape_.sortBy + QStringLiteral(", id ") + from,
                                         values);
            });
        if (done)
            done =
                db_.execute(QStringLiteral("INSERT INTO temp.paged_positions (id) SELECT id FROM "
                                           "temp.paged_gathered ORDER BY k") +
                            (shape_.sortDescending ? QStringLiteral(" DESC") : QString()) + QStringLiteral(", rowid"));
        if (done)
            done = db_.execute(QStringLiteral("DROP TABLE temp.paged_gathered"));
    } else if (done) {
        done = walk(false, std::nullopt, [&](const QString& from, const QVariantList& values, bool&) {
            return StagedInsert::run(db_, QStringLiteral("temp.paged_positions (id)"), 1,
                                     QStringLiteral("SELECT id ") + from, values);
        });
    }
    qint64 n = 0;
    if (done)
        done = db_.query(QStringLiteral("SELECT count(*) FROM temp.paged_positions"), {}, [&](const Row& row) {
            n = row.integer(0);
            return false;
        });
    if (!done)
        return fail(error, done.error);
    std::lock_guard lock(stateMutex_);
    count_ = n;
    positionsReady_ = true;
    return true;
}
