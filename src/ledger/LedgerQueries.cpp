#include "ledger/LedgerQueries.h"

#include "common/Money.h"
#include "ledger/LedgerColumns.h"
#include "storage/Database.h"

#include <algorithm>
#include <functional>
#include <mutex>

namespace LedgerQueries {

namespace {

const QString ListColumns = QStringLiteral("id, addtime, lb, q1, q2, fl, ljr, bs");

// Adds the rows of one statement to the table; columns are found by name once per statement.
class RowSink {
public:
    explicit RowSink(LedgerTableBuilder& builder) : builder_(builder) {}
    Outcome read(Database& db, const QString& sql, const QVariantList& values)
    {
        bool resolved = false;
        return db.query(sql, values, [&](const Row& row) {
            if (!resolved) {
                c_[0] = row.index("id");
                c_[1] = row.index("addtime");
                c_[2] = row.index("lb");
                c_[3] = row.index("q1");
                c_[4] = row.index("q2");
                c_[5] = row.index("fl");
                c_[6] = row.index("ljr");
                c_[7] = row.index("bs");
                resolved = true;
            }
            builder_.add(row.integer(c_[0]), row.utf8(c_[1]), row.utf8(c_[2]), row.real(c_[3]), row.real(c_[4]),
                         row.utf8(c_[5]), row.utf8(c_[6]), row.utf8(c_[7]));
            return true;
        });
    }

private:
    LedgerTableBuilder& builder_;
    int c_[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

// The time order, read along the index on (userid, addtime) in chunks. A chunk runs from the last entry of the
// one before to the entry chunkRows further on, found first by a walk over the index alone; so no statement
// visits more than chunkRows entries, however few of them the filter keeps. The rows with a time come in
// (addtime, id) order, those without one (NULL, which sorts first) by id; each chunk binds the key it
// starts from with its stored type, so that a chunk continues exactly where the one before ended.
Outcome walkByTime(Database& db, qint64 bookId, const LedgerFilter& filter, bool desc,
                   const std::optional<OrderKey>& after, int chunkRows, const WalkOptions& options,
                   const ChunkRunner& run)
{
    const int limit = options.limit;
    QVariantList conditionValues;
    const QString conditions = filterConditions(filter, conditionValues, options.indexed);
    const QString dir = desc ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    const QString later = desc ? QStringLiteral(" < ") : QStringLiteral(" > ");
    const QString upTo = desc ? QStringLiteral(" >= ") : QStringLiteral(" <= ");
    // A date range joined by 并且 bounds the walk too; a row without a time never falls in one.
    QString range;
    QVariantList rangeValues;
    const bool keyword = filter.hasKeyword() && LedgerColumns::searchColumn(filter.keywordField);
    if (!filter.combineWithOr || !keyword) {
        if (filter.dateFrom) {
            range += QStringLiteral(" AND addtime >= ?");
            rangeValues << *filter.dateFrom;
        }
        if (filter.dateTo) {
            range += QStringLiteral(" AND addtime <= ?");
            rangeValues << *filter.dateTo;
        }
    }
    bool stop = false;
    int chunk = options.firstChunkRows;

    auto segment = [&](bool timed, QVariantList from) -> Outcome {
        const bool wholeTimes = timed && options.wholeTimes;
        if (wholeTimes && from.size() == 2)
            from.removeLast();
        const QString key = wholeTimes ? QStringLiteral("addtime")
                            : timed    ? QStringLiteral("(addtime, id)")
                                       : QStringLiteral("id");
        const QString scope = QStringLiteral(" FROM main_tuvo WHERE userid = ? AND addtime IS ") +
                              (timed ? QStringLiteral("NOT NULL") : QStringLiteral("NULL")) + range;
        const QString order = timed ? QStringLiteral(" ORDER BY addtime") + dir + QStringLiteral(", id") + dir
                                    : QStringLiteral(" ORDER BY id") + dir;
        const QString marker = timed && !wholeTimes ? QStringLiteral("(?, ?)") : QStringLiteral("?");
        // Without a keyword every entry of the range is a row of the view: a LIMIT bounds the statement alone.
        if (limit > 0 && !keyword) {
            QVariantList values{QVariant(bookId)};
            values << rangeValues;
            QString fromCondition;
            if (!from.isEmpty()) {
                fromCondition = QStringLiteral(" AND ") + key + later + marker;
                values << from;
            }
            return run(scope.mid(1) + fromCondition + conditions + order + QStringLiteral(" LIMIT ?"),
                       values + conditionValues + QVariantList{limit}, stop);
        }
        for (;;) {
            QVariantList values{QVariant(bookId)};
            values << rangeValues;
            QString fromCondition;
            if (!from.isEmpty()) {
                fromCondition = QStringLiteral(" AND ") + key + later + marker;
                values << from;
            }
            QVariantList to;
            const Outcome walked = db.query(QStringLiteral("SELECT addtime, id") + scope + fromCondition + order +
                                                QStringLiteral(" LIMIT 1 OFFSET ?"),
                                            values + QVariantList{chunk - 1}, [&](const Row& row) {
                                                if (timed)
                                                    to << row.value(row.index("addtime"));
                                                if (!wholeTimes)
                                                    to << QVariant(row.integer("id"));
                                                return false;
                                            });
            if (!walked)
                return walked;
            QString toCondition;
            if (!to.isEmpty()) {
                toCondition = QStringLiteral(" AND ") + key + upTo + marker;
                values << to;
            }
            const Outcome read =
                run(scope.mid(1) + fromCondition + toCondition + conditions + order, values + conditionValues, stop);
            if (!read || stop || to.isEmpty())
                return read;
            from = to;
            chunk = int(std::min<qint64>(qint64(chunk) * 2, chunkRows));
        }
    };
    // NULL sorts below every time: first in ascending order, last in descending order.
    const bool untimedPossible = range.isEmpty();
    const bool segments[2] = {desc, !desc};  // timed?
    bool started = !after;
    Outcome done;
    done.ok = true;
    for (const bool timed : segments) {
        if (!timed && !untimedPossible)
            continue;
        QVariantList from;
        if (!started) {
            // The key lies in this segment or a later one.
            if (after->time.isValid() != timed)
                continue;
            from = timed ? QVariantList{after->time, QVariant(after->id)} : QVariantList{QVariant(after->id)};
            started = true;
        }
        done = segment(timed, from);
        if (!done || stop)
            break;
    }
    return done;
}

// The id order, in chunks of chunkRows consecutive ids: a chunk visits no more rows than that.
Outcome walkById(Database& db, qint64 bookId, const LedgerFilter& filter, bool desc,
                 const std::optional<OrderKey>& after, int chunkRows, const WalkOptions& options,
                 const ChunkRunner& run)
{
    const qint64 firstChunkRows = options.firstChunkRows;
    QVariantList conditionValues;
    const QString conditions = filterConditions(filter, conditionValues, options.indexed);
    qint64 low = 0, high = -1;
    const Outcome bounds =
        // Two lookups at the ends of the table: min() and max() in one statement would read every row.
        db.query(
            QStringLiteral("SELECT (SELECT min(id) FROM main_tuvo) AS low, (SELECT max(id) FROM main_tuvo) AS high"),
            {}, [&](const Row& row) {
                if (!row.isNull("low")) {
                    low = row.integer("low");
                    high = row.integer("high");
                }
                return false;
            });
    if (after) {
        if (desc)
            high = std::min(high, after->id - 1);
        else
            low = std::max(low, after->id + 1);
    }
    if (!bounds || high < low)
        return bounds;
    // The table scanned by rowid: an index would lead the statement away from the chunk's id range.
    const QString from = QStringLiteral("FROM main_tuvo NOT INDEXED WHERE id BETWEEN ? AND ? AND userid = ?") +
                         conditions + (desc ? QStringLiteral(" ORDER BY id DESC") : QStringLiteral(" ORDER BY id ASC"));
    Outcome done;
    done.ok = true;
    bool stop = false;
    qint64 chunk = firstChunkRows;
    while (done && !stop && low <= high) {
        const qint64 first = desc ? std::max(low, high - chunk + 1) : low;
        const qint64 last = desc ? high : std::min(high, low + chunk - 1);
        done = run(from, QVariantList{QVariant(first), QVariant(last), QVariant(bookId)} + conditionValues, stop);
        if (desc)
            high = first - 1;
        else
            low = last + 1;
        chunk = std::min<qint64>(chunk * 2, chunkRows);
    }
    return done;
}

// The orders no index gives (a header click on 类别, 收入 and the rest): the rows are gathered chunk by chunk,
// in time order, into a private temporary database of the connection, which SQLite then sorts exactly as one
// statement on main_tuvo would; that sort touches only the temporary database, so the file is free meanwhile.
// The columns have no type, so every value keeps its stored type and sorts as it did. Detaching throws the
// temporary database away at once, however many rows it held.
Outcome readSorted(Database& db, RowSink& sink, qint64 bookId, const LedgerFilter& filter, const char* order,
                   int chunkRows, const std::optional<KeywordIndex::Condition>& indexed)
{
    // The temporary database belongs to the connection: one load at a time fills and reads it.
    std::lock_guard lock(db.mutex());
    Outcome done = db.execute(QStringLiteral("ATTACH DATABASE '' AS ledger_sort"));
    if (!done)
        return done;
    done = db.execute(QStringLiteral("PRAGMA ledger_sort.journal_mode = OFF"));
    if (done)
        done = db.execute(QStringLiteral("CREATE TABLE ledger_sort.list (") + ListColumns + QLatin1Char(')'));
    if (done)
        done = walkByTime(db, bookId, filter, true, std::nullopt, chunkRows, WalkOptions{chunkRows, 0, false, indexed},
                          [&](const QString& from, const QVariantList& values, bool&) {
                              return db.execute(QStringLiteral("INSERT INTO ledger_sort.list SELECT ") + ListColumns +
                                                    QLatin1Char(' ') + from,
                                                values);
                          });
    if (done) {
        const QString direction = filter.orderDescending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
        done = sink.read(db,
                         QStringLiteral("SELECT ") + ListColumns + QStringLiteral(" FROM ledger_sort.list ORDER BY ") +
                             QLatin1String(order) + direction + QStringLiteral(", id") + direction,
                         {});
    }
    const Outcome detached = db.execute(QStringLiteral("DETACH DATABASE ledger_sort"));
    return done ? detached : done;
}

}  // namespace

QString filterConditions(const LedgerFilter& filter, QVariantList& values,
                         const std::optional<KeywordIndex::Condition>& indexed)
{
    QStringList conditions;
    if (filter.dateFrom && filter.dateTo) {
        conditions << QStringLiteral("addtime BETWEEN ? AND ?");
        values << *filter.dateFrom << *filter.dateTo;
    } else if (filter.dateFrom) {
        conditions << QStringLiteral("addtime >= ?");
        values << *filter.dateFrom;
    } else if (filter.dateTo) {
        conditions << QStringLiteral("addtime <= ?");
        values << *filter.dateTo;
    }
    const char* searchColumn = filter.hasKeyword() ? LedgerColumns::searchColumn(filter.keywordField) : nullptr;
    if (searchColumn && indexed) {
        conditions << indexed->sql;
        values << indexed->values;
    } else if (searchColumn) {
        // The keyword's own % and _ keep their LIKE meaning; a NULL column matches neither test.
        conditions << QLatin1String(searchColumn) + (filter.keywordNegated ? QStringLiteral(" NOT LIKE '%' || ? || '%'")
                                                                           : QStringLiteral(" LIKE '%' || ? || '%'"));
        values << filter.keyword;
    }
    if (conditions.isEmpty())
        return {};
    return QStringLiteral(" AND (") +
           conditions.join(filter.combineWithOr ? QStringLiteral(" OR ") : QStringLiteral(" AND ")) + QLatin1Char(')');
}

Outcome walk(Database& db, qint64 bookId, const LedgerFilter& filter, bool byId, bool descending,
             const std::optional<OrderKey>& after, int chunkRows, const ChunkRunner& run, const WalkOptions& options)
{
    chunkRows = std::max(chunkRows, 1);
    WalkOptions o = options;
    o.firstChunkRows = o.firstChunkRows > 0 ? std::min(o.firstChunkRows, chunkRows) : chunkRows;
    return byId ? walkById(db, bookId, filter, descending, after, chunkRows, o, run)
                : walkByTime(db, bookId, filter, descending, after, chunkRows, o, run);
}

Statement listStatement(qint64 bookId, const LedgerFilter& filter,
                        const std::optional<KeywordIndex::Condition>& indexed)
{
    Statement st;
    st.sql = QStringLiteral("SELECT ") + ListColumns + QStringLiteral(" FROM main_tuvo WHERE userid = ?");
    st.values << QVariant(bookId);
    st.sql += filterConditions(filter, st.values, indexed);

    const char* order = LedgerColumns::orderColumn(filter.orderColumn);
    const QString direction = filter.orderDescending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    st.sql += QStringLiteral(" ORDER BY ") + QLatin1String(order) + direction;
    // Rows with equal keys (a batch shares its time) keep one order from load to load.
    if (qstrcmp(order, "id") != 0)
        st.sql += QStringLiteral(", id") + direction;
    return st;
}

std::shared_ptr<const LedgerTable> load(Database& db, qint64 bookId, const LedgerFilter& filter, QString* error,
                                        int chunkRows, const std::optional<KeywordIndex::Condition>& indexed)
{
    LedgerTableBuilder builder;
    RowSink sink(builder);
    const char* order = LedgerColumns::orderColumn(filter.orderColumn);
    chunkRows = std::max(chunkRows, 1);
    const bool byTime = qstrcmp(order, "addtime") == 0;
    Outcome ok;
    if (byTime || qstrcmp(order, "id") == 0) {
        WalkOptions options;
        options.indexed = indexed;
        ok = walk(
            db, bookId, filter, !byTime, filter.orderDescending, std::nullopt, chunkRows,
            [&](const QString& from, const QVariantList& values, bool&) {
                return sink.read(db, QStringLiteral("SELECT ") + ListColumns + QLatin1Char(' ') + from, values);
            },
            options);
    } else {
        ok = readSorted(db, sink, bookId, filter, order, chunkRows, indexed);
    }
    if (!ok) {
        if (error)
            *error = ok.error;
        return nullptr;
    }
    return builder.finish();
}

bool keywordFits(const QString& keyword)
{
    // UTF-8 takes at most three bytes for each UTF-16 unit: most keywords need no conversion to tell.
    return keyword.size() * 3 <= MaxKeywordBytes || keyword.toUtf8().size() <= MaxKeywordBytes;
}

QString totalsLine(const LedgerTable& table)
{
    return totalsLine(table.incomeTotal(), table.expenseTotal());
}

QString totalsLine(const Money::Total& income, const Money::Total& expense)
{
    return QStringLiteral("当前记录总收入：") + income.text() + QStringLiteral(" 元，总支出：") + expense.text() +
           QStringLiteral(" 元，结余：") + (income - expense).text() + QStringLiteral(" 元");
}

QString selectionStatistics(const LedgerTable& table, const QVector<int>& rows)
{
    Money::Total income;
    Money::Total expense;
    int count = 0;
    for (const int row : rows) {
        if (row < 0 || row >= table.size())
            continue;
        income.add(table.income(row));
        expense.add(table.expense(row));
        ++count;
    }
    return selectionStatistics(count, income, expense);
}

QString selectionStatistics(qint64 count, const Money::Total& income, const Money::Total& expense)
{
    if (count < 2)
        return TooFewSelected;
    return QStringLiteral("选择的 ") + QString::number(count) + QStringLiteral(" 行账目中，总收入：") + income.text() +
           QStringLiteral("元，总支出：") + expense.text() + QStringLiteral("元，结余：") + (income - expense).text() +
           QStringLiteral("元");
}

bool addRecords(Database& db, qint64 bookId, const QString& addtime, const QVector<NewRecord>& records, QString* error)
{
    static const QString sql = QStringLiteral(
        "INSERT INTO main_tuvo (addtime, lb, q1, q2, fl, bs, userid, ljr) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    const Outcome done = db.transaction([&] {
        for (const NewRecord& r : records) {
            if (!db.execute(sql,
                            {addtime, r.category, r.income, r.expense, r.account, r.note, QVariant(bookId), r.handler}))
                return false;
        }
        return true;
    });
    if (!done && error)
        *error = done.error;
    return done.ok;
}

bool updateRecord(Database& db, qint64 bookId, const LedgerRecord& record, QString* error)
{
    QString failure;
    const Outcome done = db.transaction([&] {
        const Outcome updated =
            db.execute(QStringLiteral("UPDATE main_tuvo SET addtime = ?, lb = ?, q1 = ?, q2 = ?, fl = ?, bs = ?, "
                                      "ljr = ? WHERE id = ? AND userid = ?"),
                       {record.addtime, record.category, record.income, record.expense, record.account, record.note,
                        record.handler, QVariant(record.id), QVariant(bookId)});
        if (updated && updated.changes != 1)
            failure = QStringLiteral("记录不存在");
        return updated && updated.changes == 1;
    });
    if (!done && error)
        *error = failure.isEmpty() ? done.error : failure;
    return done.ok;
}

bool deleteRecords(Database& db, qint64 bookId, const QVector<qint64>& ids, QString* error)
{
    static const QString sql = QStringLiteral("DELETE FROM main_tuvo WHERE id = ? AND userid = ?");
    const Outcome done = db.transaction([&] {
        for (const qint64 id : ids) {
            if (!db.execute(sql, {QVariant(id), QVariant(bookId)}))
                return false;
        }
        return true;
    });
    if (!done && error)
        *error = done.error;
    return done.ok;
}

QString addedLogContent(int count, const Money::Total& income, const Money::Total& expense)
{
    return QStringLiteral("共 ") + QString::number(count) + QStringLiteral(" 笔，+") + income.text() +
           QStringLiteral("元，-") + expense.text() + QStringLiteral("元");
}

QString editedLogContent(const LedgerRecord& before, const LedgerRecord& after)
{
    return QStringLiteral("原收入：") + Money::format(before.income) + QStringLiteral("元，改成收入：") +
           Money::format(after.income) + QStringLiteral("元；原支出：") + Money::format(before.expense) +
           QStringLiteral("元，改成支出：") + Money::format(after.expense) + QStringLiteral("元");
}

QString deletedLogContent(int count)
{
    return QStringLiteral("共删除了") + QString::number(count) + QStringLiteral("个记录");
}

}  // namespace LedgerQueries
