#pragma once

#include "common/Money.h"
#include "ledger/KeywordIndex.h"
#include "ledger/LedgerFilter.h"
#include "ledger/LedgerPage.h"
#include "ledger/LedgerQueries.h"
#include "ledger/LedgerTable.h"
#include "storage/Database.h"

#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// The record count and totals of a view, as the full load gives them.
struct LedgerViewSummary {
    qint64 count = 0;
    Money::Total income;
    Money::Total expense;
};

// One filter of one book as a list shows it, read a page at a time rather than held whole. It reads through a
// connection of its own, so that its temporary tables and its cancelling touch no other work.
//
// The blocking calls (summary, rows, buildPositions, removeAll) belong on worker threads; any number of them may
// run at once, each waiting only for the statement of another, never for its whole work. cancel() may be called
// from any thread. The window side holds the view by shared_ptr and keeps the pages it has read.
//
// Positions: until the id snapshot (the ids of every row of the view by position, in a temporary table) is
// built, pages come by key: the first and the last page at once, a page next to one already read from that
// page's key, other pages by stepping from the nearest known key. Afterwards every page comes from the
// snapshot, so a position keeps its id whatever a second program changes. Orders no index gives (a header
// sort on 类别, 收入, …) read every page from the snapshot: the first page waits for it to be sorted.
class LedgerView {
public:
    // The view of filter in book bookId of the file at path. chunkRows bounds the index entries any one
    // statement visits, so that the file is never held against a writer for long.
    // matches: a keyword view gathers the index's matches at once (see useKeywordIndex); without, the caller
    // may first try firstRowsByScan and gather them afterwards.
    static std::shared_ptr<LedgerView> open(const QString& path, qint64 bookId, const LedgerFilter& filter,
                                            QString* error = nullptr, int chunkRows = LedgerQueries::LoadChunkRows,
                                            bool matches = true);
    ~LedgerView();
    LedgerView(const LedgerView&) = delete;
    LedgerView& operator=(const LedgerView&) = delete;

    qint64 bookId() const { return bookId_; }
    const LedgerFilter& filter() const { return filter_; }
    // Whether the rows wait for a sorted copy: the status bar says it is sorting meanwhile.
    bool needsSorting() const { return order_ == Order::Sorted; }
    bool hasPositions() const { return positionsReady_; }
    // The number of rows: the summary's until the snapshot is taken, then the snapshot's, which a second
    // program's changes in between may have made differ. None before either.
    std::optional<qint64> count() const
    {
        std::lock_guard lock(stateMutex_);
        return count_;
    }

    // Stops the running work of the view and every later call, which then fail with Cancelled. Any thread.
    void cancel();
    bool isCancelled() const { return cancelled_; }
    inline static const QString Cancelled = QStringLiteral("已取消");

    // Lets the keyword test go through the search index beside the book file when it is in step with the book:
    // the rows it finds are taken once, as of now, like the id snapshot. False (the LIKE test stays) for a
    // negated keyword, a keyword the index cannot narrow down, or an index that is missing or out of step.
    // open() calls it for a keyword filter; without an or-joined date range the snapshot is taken from the
    // matches at once.
    bool useKeywordIndex(QString* why = nullptr);

    // The count and the totals, from aggregate statements in fen.
    std::optional<LedgerViewSummary> summary(QString* error = nullptr);
    // The same only when it needs no read of the view's records (the search index keeps a whole book's, a keyword
    // view's come from its matches); none otherwise, and the list shows its first rows before it counts.
    std::optional<LedgerViewSummary> keptSummary(QString* error = nullptr);
    // The rows at positions first to first + count - 1 (fewer at the end of the view), in the view's order.
    std::optional<LedgerPage> rows(qint64 first, int count, QString* error = nullptr);
    // The first count rows of a keyword view by the LIKE test itself, when they lie within the first chunks chunks
    // of the walk: a common keyword fills a screen long before the matches of a whole book are gathered. None,
    // without an error, when they do not (a rare keyword: the index's matches are the way) or when the view
    // already goes through the index.
    std::optional<LedgerPage> firstRowsByScan(int count, int chunks, QString* error = nullptr);
    // How far a list looks for its first screen that way: chunks that grow to LoadChunkRows, about 75,000
    // records, a few milliseconds.
    static constexpr int FirstScreenScanChunks = 12;
    // Takes the id snapshot; for the orders no index gives, the sorted copy. Once is enough.
    bool buildPositions(QString* error = nullptr);
    // The rows of the snapshot (taken now when missing) that still match the filter, deleted in one
    // transaction: all or none. Rows added since the snapshot stay. The number deleted.
    std::optional<qint64> removeAll(QString* error = nullptr);

private:
    enum class Order { Time, Id, Sorted };
    LedgerView(qint64 bookId, const LedgerFilter& filter, int chunkRows);

    static int progress(void* self);
    bool fail(QString* error, const QString& why) const;
    // The rows of the view in its order (reversed when reverse) after `after`; in the time order when anyOrder.
    // rowsWanted sizes the first chunk; limit, when given, is all the rows the caller takes; sums need no order
    // within a chunk.
    Outcome walk(bool reverse, const std::optional<LedgerQueries::OrderKey>& after,
                 const LedgerQueries::ChunkRunner& run, qint64 rowsWanted = 0, bool anyOrder = false, int limit = 0,
                 bool sums = false);
    std::optional<qint64> knownCount(QString* error);
    std::optional<LedgerViewSummary> summarise(bool keptOnly, QString* error);
    using KeyPair = std::pair<LedgerQueries::OrderKey, LedgerQueries::OrderKey>;
    // Up to count rows after `after` in the view's order (reversed when reverse), past skip rows, returned in the
    // view's order; ends gets the keys of the first and the last.
    // maxChunks, when above 0, ends the read after that many chunks of the walk, setting *overBudget when the page
    // was not complete by then.
    std::optional<LedgerPage> readByKey(bool reverse, std::optional<LedgerQueries::OrderKey> after, qint64 skip,
                                        int count, KeyPair* ends, QString* error, int maxChunks = 0,
                                        bool* overBudget = nullptr);
    std::optional<LedgerPage> readByPosition(qint64 first, int count, QString* error);
    // An empty id snapshot in place of any earlier one.
    Outcome newPositions();
    // Once the snapshot is filled (done): its count becomes the view's and pages come from it.
    bool positionsTaken(Outcome done, QString* error);

    const qint64 bookId_;
    const LedgerFilter filter_;
    const int chunkRows_;
    Order order_ = Order::Time;
    std::optional<KeywordIndex::Condition> indexed_;
    Database db_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> positionsReady_{false};
    std::atomic<bool> interruptible_{true};  // false while a removal must end by its own rollback
    bool fromMatches_ = false;  // the snapshot was taken from the index's matches: the sums come from it too

    std::mutex buildMutex_;  // one snapshot build (or removal) at a time
    mutable std::mutex stateMutex_;
    std::optional<qint64> count_;                     // the summary's, then the snapshot's
    std::map<qint64, LedgerQueries::OrderKey> keys_;  // keys of rows read, by position
};
