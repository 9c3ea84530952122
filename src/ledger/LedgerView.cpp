#include "ledger/LedgerView.h"

#include "ledger/LedgerColumns.h"
#include "storage/StagedInsert.h"

#include <sqlite3.h>

#include <QHash>

#include <algorithm>

namespace {

using LedgerQueries::OrderKey;

const QString ListColumns = QStringLiteral("id, addtime, lb, q1, q2, fl, ljr, bs");

// The columns of ListColumns in a result row, found once per statement; each row goes into a page as its bytes.
class RecordReader {
public:
    void read(const Row& row, LedgerPage& page)
    {
        if (!resolved_) {
            const char* names[] = {"id", "addtime", "lb", "q1", "q2", "fl", "ljr", "bs"};
            for (int i = 0; i < 8; ++i)
                c_[i] = row.index(names[i]);
            resolved_ = true;
        }
        page.append(row.integer(c_[0]), row.utf8(c_[1]), row.utf8(c_[2]), row.real(c_[3]), row.real(c_[4]),
                    row.utf8(c_[5]), row.utf8(c_[6]), row.utf8(c_[7]));
    }
    // The row's place in the time order, its time bound again with the type it was stored with.
    OrderKey timeKey(const Row& row) const
    {
        return {row.isText(c_[1]) ? QVariant(row.text(c_[1])) : row.value(c_[1]), row.integer(c_[0])};
    }
    // The time when it was not stored as text (its text is in the page otherwise).
    std::optional<QVariant> oddTime(const Row& row) const
    {
        return row.isText(c_[1]) ? std::nullopt : std::optional(row.value(c_[1]));
    }
    void nextStatement() { resolved_ = false; }

private:
    int c_[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    bool resolved_ = false;
};

}  // namespace

std::shared_ptr<LedgerView> LedgerView::open(const QString& path, qint64 bookId, const LedgerFilter& filter,
                                             QString* error, int chunkRows, bool matches)
{
    std::shared_ptr<LedgerView> view(new LedgerView(bookId, filter, chunkRows));
    if (!view->db_.open(path, error))
        return nullptr;
    // Checked every thousand steps of a statement: a cancelled view stops within a fraction of a millisecond.
    sqlite3_progress_handler(view->db_.handle(), 1000, &LedgerView::progress, view.get());
    if (matches && filter.hasKeyword())
        view->useKeywordIndex();
    return view;
}

LedgerView::LedgerView(qint64 bookId, const LedgerFilter& filter, int chunkRows)
    : bookId_(bookId), filter_(filter), chunkRows_(std::max(chunkRows, 1))
{
    const char* order = LedgerColumns::orderColumn(filter.orderColumn);
    if (qstrcmp(order, "id") == 0)
        order_ = Order::Id;
    else if (qstrcmp(order, "addtime") != 0)
        order_ = Order::Sorted;
}

LedgerView::~LedgerView() = default;

int LedgerView::progress(void* self)
{
    const auto* view = static_cast<const LedgerView*>(self);
    return view->cancelled_ && view->interruptible_ ? 1 : 0;
}

bool LedgerView::useKeywordIndex(QString* why)
{
    std::lock_guard build(buildMutex_);
    if (indexed_)
        return true;
    // A negated keyword keeps nearly every row: the index narrows nothing down.
    if (filter_.keywordNegated || KeywordIndex::prepare(db_, why) != KeywordIndex::Readiness::Ready)
        return false;
    const std::optional<KeywordIndex::Condition> indexed = KeywordIndex::condition(filter_);
    if (!indexed)
        return false;
    // The rows the keyword finds, found once: each chunk of a walk would otherwise search the index again. The
    // statement starts from the index's side (CROSS JOIN fixes the order): left to itself, SQLite would walk the
    // whole book and look each id up among the matches. Without 或者 every row of the view is a match, and the
    // matches keep what the order and the sums need, so that the book is read once, at the matches alone.
    const bool wholeView = !filter_.combineWithOr;
    QVariantList values{QVariant(indexed->match), QVariant(bookId_)};
    QString conditions;
    if (wholeView) {
        conditions = LedgerQueries::filterConditions(filter_, values);
    } else {
        conditions = QStringLiteral(" AND ") + indexed->column + QStringLiteral(" LIKE '%' || ? || '%'");
        values << filter_.keyword;
    }
    const QString orderColumn =
        wholeView ? QLatin1String(LedgerColumns::orderColumn(filter_.orderColumn)) : QStringLiteral("NULL");
    Outcome done = db_.execute(QStringLiteral("DROP TABLE IF EXISTS temp.ledger_matches"));
    if (done)
        done = db_.execute(QStringLiteral("CREATE TEMP TABLE ledger_matches (mid INTEGER PRIMARY KEY, k, q1, q2)"));
    if (done)
        done = db_.execute(QStringLiteral("INSERT INTO temp.ledger_matches SELECT id, ") + orderColumn +
                               QStringLiteral(", q1, q2 FROM (SELECT rowid AS r FROM kwi.ft WHERE ") + indexed->column +
                               QStringLiteral(" MATCH ?) CROSS JOIN main_tuvo ON id = r WHERE userid = ?") + conditions,
                           values);
    if (!done)
        return fail(why, done.error);
    indexed_ = KeywordIndex::Condition{QStringLiteral("id IN (SELECT mid FROM temp.ledger_matches)"), {}, {}, {}};
    if (!wholeView)
        return true;
    // The positions in the list's order: the matches sorted by their own copy of the order's values, which keep
    // their stored types and so sort as the book's would.
    const QString direction = filter_.orderDescending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    done = newPositions();
    if (done)
        done = db_.execute(QStringLiteral("INSERT INTO temp.ledger_positions (id) SELECT mid FROM temp.ledger_matches "
                                          "ORDER BY k") +
                           direction + QStringLiteral(", mid") + direction);
    fromMatches_ = true;
    return positionsTaken(done, why);
}

void LedgerView::cancel()
{
    cancelled_ = true;
}

bool LedgerView::fail(QString* error, const QString& why) const
{
    if (error)
        *error = cancelled_ ? Cancelled : why;
    return false;
}

Outcome LedgerView::walk(bool reverse, const std::optional<OrderKey>& after, const LedgerQueries::ChunkRunner& run,
                         qint64 rowsWanted, bool anyOrder, int limit, bool sums)
{
    // Rows wanted in no particular order (sums, a sorted copy) come along the time index.
    anyOrder = anyOrder || order_ == Order::Sorted;
    const bool byId = order_ == Order::Id && !anyOrder;
    const bool descending = anyOrder || filter_.orderDescending != reverse;
    LedgerQueries::WalkOptions options;
    options.firstChunkRows = rowsWanted > 0 ? int(std::min<qint64>(rowsWanted, chunkRows_)) : 0;
    options.limit = limit;
    options.wholeTimes = sums;
    options.indexed = indexed_;
    return LedgerQueries::walk(
        db_, bookId_, filter_, byId, descending, after, chunkRows_,
        [&](const QString& from, const QVariantList& values, bool& stop) {
            if (cancelled_) {
                Outcome cancelled;
                cancelled.error = Cancelled;
                return cancelled;
            }
            return run(from, values, stop);
        },
        options);
}

std::optional<LedgerViewSummary> LedgerView::summary(QString* error)
{
    return summarise(false, error);
}

std::optional<LedgerViewSummary> LedgerView::keptSummary(QString* error)
{
    return summarise(true, error);
}

std::optional<LedgerViewSummary> LedgerView::summarise(bool keptOnly, QString* error)
{
    LedgerViewSummary s;
    // A whole book's totals are kept beside it by the search index, taken in step here: no need to read the book.
    QVariantList none;
    const std::optional<KeywordIndex::BookTotals> kept =
        !fromMatches_ && LedgerQueries::filterConditions(filter_, none).isEmpty()
            ? KeywordIndex::bookTotals(db_, bookId_)
            : std::nullopt;
    if (kept) {
        s.count = kept->count;
        s.income = Money::Total::ofFen(kept->income);
        s.expense = Money::Total::ofFen(kept->expense);
    }
    auto add = [&](const QString& from, const QVariantList& values) {
        bool exact[2] = {true, true};
        Outcome read =
            db_.query(QStringLiteral("SELECT COUNT(*) AS n, fen_sum(q1) AS income, fen_sum(q2) AS expense ") + from,
                      values, [&](const Row& row) {
                          s.count += row.integer("n");
                          exact[0] = !row.isNull("income");
                          exact[1] = !row.isNull("expense");
                          if (exact[0])
                              s.income.addFen(row.integer("income"));
                          if (exact[1])
                              s.expense.addFen(row.integer("expense"));
                          return false;
                      });
        // A value with no fen (an old file's 1e308) or a sum past qint64: the chunk's amounts one by one.
        if (read && !(exact[0] && exact[1])) {
            read = db_.query(QStringLiteral("SELECT q1, q2 ") + from, values, [&](const Row& row) {
                if (!exact[0])
                    s.income.add(row.real(0));
                if (!exact[1])
                    s.expense.add(row.real(1));
                return true;
            });
        }
        return read;
    };
    if (keptOnly && !kept && !fromMatches_)
        return std::nullopt;
    Outcome done;
    done.ok = true;
    if (fromMatches_)
        done = add(QStringLiteral("FROM temp.ledger_matches"), {});
    else if (!kept)
        done = walk(
            false, std::nullopt,
            [&](const QString& from, const QVariantList& values, bool&) { return add(from, values); }, 0, true, 0,
            true);
    if (!done) {
        fail(error, done.error);
        return std::nullopt;
    }
    std::lock_guard lock(stateMutex_);
    if (!positionsReady_)
        count_ = s.count;
    return s;
}

std::optional<qint64> LedgerView::knownCount(QString* error)
{
    {
        std::lock_guard lock(stateMutex_);
        if (count_)
            return count_;
    }
    if (const std::optional<LedgerViewSummary> s = summary(error))
        return s->count;
    return std::nullopt;
}

std::optional<LedgerPage> LedgerView::readByKey(bool reverse, std::optional<OrderKey> after, qint64 skip, int count,
                                                KeyPair* ends, QString* error, int maxChunks, bool* overBudget)
{
    const bool timeKey = order_ == Order::Time;
    // Stepping over the rows before the page reads their keys alone.
    if (skip > 0) {
        qint64 skipped = 0;
        const Outcome stepped = walk(
            reverse, after,
            [&](const QString& from, const QVariantList& values, bool& stop) {
                return db_.query(QStringLiteral("SELECT addtime, id ") + from, values, [&](const Row& row) {
                    if (++skipped < skip)
                        return true;
                    after = OrderKey{timeKey ? row.value(0) : QVariant(), row.integer(1)};
                    stop = true;
                    return false;
                });
            },
            skip);
        if (!stepped) {
            fail(error, stepped.error);
            return std::nullopt;
        }
        if (skipped < skip)
            return LedgerPage();
    }
    LedgerPage out;
    out.reserve(count, size_t(count) * 64);
    std::optional<OrderKey> firstKey;
    // The last row's time when it was not stored as text; its text is in the page otherwise.
    std::optional<QVariant> lastTime;
    RecordReader reader;
    int chunks = 0;
    const Outcome read = walk(
        reverse, after,
        [&](const QString& from, const QVariantList& values, bool& stop) {
            if (maxChunks > 0 && chunks++ == maxChunks) {
                *overBudget = true;
                stop = true;
                Outcome ended;
                ended.ok = true;
                return ended;
            }
            reader.nextStatement();
            return db_.query(QStringLiteral("SELECT ") + ListColumns + QLatin1Char(' ') + from, values,
                             [&](const Row& row) {
                                 reader.read(row, out);
                                 if (timeKey) {
                                     if (!firstKey)
                                         firstKey = reader.timeKey(row);
                                     lastTime = reader.oddTime(row);
                                 } else if (!firstKey) {
                                     firstKey = OrderKey{QVariant(), out.id(0)};
                                 }
                                 if (out.size() < count)
                                     return true;
                                 stop = true;
                                 return false;
                             });
        },
        count, false, count);
    if (!read) {
        fail(error, read.error);
        return std::nullopt;
    }
    if (firstKey) {
        const int last = out.size() - 1;
        const OrderKey lastKey{timeKey ? lastTime.value_or(QVariant(out.text(last, LedgerPage::Time))) : QVariant(),
                               out.id(last)};
        *ends = {reverse ? lastKey : *firstKey, reverse ? *firstKey : lastKey};
    }
    if (reverse)
        out.reverse();
    return out;
}

std::optional<LedgerPage> LedgerView::firstRowsByScan(int count, int chunks, QString* error)
{
    if (cancelled_) {
        fail(error, Cancelled);
        return std::nullopt;
    }
    {
        std::lock_guard build(buildMutex_);
        if (indexed_ || positionsReady_ || order_ == Order::Sorted || count <= 0)
            return std::nullopt;
    }
    KeyPair ends;
    bool overBudget = false;
    std::optional<LedgerPage> read = readByKey(false, std::nullopt, 0, count, &ends, error, chunks, &overBudget);
    if (!read || overBudget)
        return std::nullopt;
    read->first = 0;
    if (!read->empty()) {
        std::lock_guard lock(stateMutex_);
        keys_[0] = ends.first;
        keys_[qint64(read->size()) - 1] = ends.second;
    }
    return read;
}

std::optional<LedgerPage> LedgerView::readByPosition(qint64 first, int count, QString* error)
{
    LedgerPage page;
    page.first = first;
    page.reserve(count, size_t(std::max(count, 0)) * 64);
    RecordReader reader;
    const Outcome read = db_.query(
        QStringLiteral("SELECT p.id AS snapshot_id, m.id AS id, m.addtime AS addtime, m.lb AS lb, m.q1 AS q1, "
                       "m.q2 AS q2, m.fl AS fl, m.ljr AS ljr, m.bs AS bs FROM temp.ledger_positions AS p "
                       "LEFT JOIN main_tuvo AS m ON m.id = p.id AND m.userid = ? "
                       "WHERE p.pos BETWEEN ? AND ? ORDER BY p.pos"),
        {QVariant(bookId_), QVariant(first + 1), QVariant(first + count)}, [&](const Row& row) {
            if (row.isNull(1))
                page.appendGone(row.integer(0));
            else
                reader.read(row, page);
            return true;
        });
    if (!read) {
        fail(error, read.error);
        return std::nullopt;
    }
    return page;
}

std::optional<LedgerPage> LedgerView::rows(qint64 first, int count, QString* error)
{
    if (cancelled_) {
        fail(error, Cancelled);
        return std::nullopt;
    }
    if (order_ == Order::Sorted && !positionsReady_ && !buildPositions(error))
        return std::nullopt;
    if (positionsReady_)
        return readByPosition(first, count, error);
    LedgerPage page;
    page.first = first;
    if (first < 0 || count <= 0)
        return page;
    // The nearest known key: the start of the view, a row a page read before, or the end. The first page and
    // a page next to one read before need no count.
    bool reverse = false;
    std::optional<OrderKey> after;
    qint64 skip = first;
    std::optional<qint64> total;
    {
        std::lock_guard lock(stateMutex_);
        total = count_;
        const auto before = keys_.find(first - 1);
        if (before != keys_.end()) {
            after = before->second;
            skip = 0;
        }
    }
    if (skip > 0 && !total) {
        total = knownCount(error);
        if (!total)
            return std::nullopt;
    }
    qint64 end = first + count;  // one past the page
    if (total) {
        if (first >= *total)
            return page;
        end = std::min(end, *total);
        count = int(end - first);
    }
    if (skip > 0) {
        std::lock_guard lock(stateMutex_);
        if (*total - end < skip) {
            reverse = true;
            skip = *total - end;
        }
        auto below = keys_.lower_bound(first);
        if (below != keys_.begin()) {
            --below;
            if (first - below->first - 1 < skip) {
                reverse = false;
                after = below->second;
                skip = first - below->first - 1;
            }
        }
        const auto above = keys_.lower_bound(end);
        if (above != keys_.end() && above->first - end < skip) {
            reverse = true;
            after = above->second;
            skip = above->first - end;
        }
    }
    KeyPair ends;
    std::optional<LedgerPage> read = readByKey(reverse, after, skip, count, &ends, error);
    if (!read)
        return std::nullopt;
    read->first = first;
    if (!read->empty()) {
        std::lock_guard lock(stateMutex_);
        if (reverse)
            read->first = end - qint64(read->size());
        keys_[read->first] = ends.first;
        keys_[read->first + qint64(read->size()) - 1] = ends.second;
    }
    return read;
}

bool LedgerView::buildPositions(QString* error)
{
    std::lock_guard build(buildMutex_);
    if (cancelled_)
        return fail(error, Cancelled);
    if (positionsReady_)
        return true;
    Outcome done = newPositions();
    if (done && order_ == Order::Sorted) {
        // Gathered in chunks with each value's stored type (the column has none), then sorted in the temporary
        // database alone exactly as the list statement would sort the book.
        const QString column = QLatin1String(LedgerColumns::orderColumn(filter_.orderColumn));
        const QString direction = filter_.orderDescending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
        done = db_.execute(QStringLiteral("DROP TABLE IF EXISTS temp.ledger_gathered"));
        if (done)
            done = db_.execute(QStringLiteral("CREATE TEMP TABLE ledger_gathered (k, id)"));
        if (done)
            done = walk(false, std::nullopt, [&](const QString& from, const QVariantList& values, bool&) {
                return StagedInsert::run(db_, QStringLiteral("temp.ledger_gathered"), 2,
                                         QStringLiteral("SELECT ") + column + QStringLiteral(", id ") + from, values);
            });
        if (done)
            done = db_.execute(QStringLiteral("INSERT INTO temp.ledger_positions (id) SELECT id FROM "
                                              "temp.ledger_gathered ORDER BY k") +
                               direction + QStringLiteral(", id") + direction);
        const Outcome dropped = db_.execute(QStringLiteral("DROP TABLE IF EXISTS temp.ledger_gathered"));
        if (done)
            done = dropped;
    } else if (done) {
        done = walk(false, std::nullopt, [&](const QString& from, const QVariantList& values, bool&) {
            return StagedInsert::run(db_, QStringLiteral("temp.ledger_positions (id)"), 1,
                                     QStringLiteral("SELECT id ") + from, values);
        });
    }
    return positionsTaken(done, error);
}

Outcome LedgerView::newPositions()
{
    const Outcome dropped = db_.execute(QStringLiteral("DROP TABLE IF EXISTS temp.ledger_positions"));
    if (!dropped)
        return dropped;
    return db_.execute(
        QStringLiteral("CREATE TEMP TABLE ledger_positions (pos INTEGER PRIMARY KEY, id INTEGER NOT NULL)"));
}

bool LedgerView::positionsTaken(Outcome done, QString* error)
{
    qint64 count = 0;
    if (done)
        done = db_.query(QStringLiteral("SELECT COUNT(*) FROM temp.ledger_positions"), {}, [&](const Row& row) {
            count = row.integer(0);
            return false;
        });
    if (!done)
        return fail(error, done.error);
    std::lock_guard lock(stateMutex_);
    count_ = count;
    positionsReady_ = true;
    return true;
}

std::optional<qint64> LedgerView::removeAll(QString* error)
{
    if (!buildPositions(error))
        return std::nullopt;
    std::lock_guard build(buildMutex_);
    qint64 count = 0;
    {
        std::lock_guard lock(stateMutex_);
        count = count_.value_or(0);
    }
    // Past the changes the keyword index takes in one by one it is built again anyway, so a change row per deleted
    // record (a third of the removal's work) buys nothing: the triggers are off on this connection while the rows
    // go, and the change log is emptied but for one fresh entry, which no index file knows, so that every index
    // of the book is built again before it is used. All in the removal's transaction.
    const bool quiet = count > KeywordIndex::MaxPendingChanges;
    bool logged = false;
    if (quiet) {
        const Outcome looked =
            db_.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"),
                      {QStringLiteral("search_changes")}, [&](const Row&) {
                          logged = true;
                          return false;
                      });
        if (!looked) {
            fail(error, looked.error);
            return std::nullopt;
        }
    }
    QVariantList conditionValues;
    // The text differs with the triggers off: a statement is compiled with the triggers of its time.
    const QString sql = QStringLiteral(
                            "DELETE FROM main_tuvo WHERE id IN (SELECT id FROM temp.ledger_positions "
                            "WHERE pos BETWEEN ? AND ?) AND userid = ?") +
                        LedgerQueries::filterConditions(filter_, conditionValues, indexed_) +
                        (quiet ? QStringLiteral(" /* without triggers */") : QString());
    qint64 removed = 0;
    // Cancelled between chunks only: the rollback itself must never be cut short.
    interruptible_ = false;
    if (quiet)
        sqlite3_db_config(db_.handle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    const Outcome done = db_.transaction([&] {
        for (qint64 low = 1; low <= count; low += chunkRows_) {
            if (cancelled_)
                return false;
            const Outcome chunk = db_.execute(
                sql, QVariantList{QVariant(low), QVariant(low + chunkRows_ - 1), QVariant(bookId_)} + conditionValues);
            if (!chunk)
                return false;
            removed += chunk.changes;
        }
        if (quiet && logged) {
            return db_.execute(QStringLiteral("DELETE FROM search_changes")).ok &&
                   db_.execute(QStringLiteral("INSERT INTO search_changes (id, mark) VALUES (NULL, random())")).ok;
        }
        return true;
    });
    if (quiet)
        sqlite3_db_config(db_.handle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
    interruptible_ = true;
    if (!done) {
        fail(error, done.error);
        return std::nullopt;
    }
    return removed;
}
