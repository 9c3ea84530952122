/*
 * Keeps a paged list's state in one shared State: the held pages with last-use stamps, the queue
 * of pages asked for, and the pages being read. A cell lookup through pageOf either finds its
 * row's page or asks for it. ask queues the page newest first, with the next page behind the
 * others; pump starts reads up to maxReads. landed stores a page that came in, pushing out the
 * least recently used page, and tells the model which rows changed. A read holds only a weak
 * pointer to State, so a rows object destroyed mid-read is never touched. readAll and exportTable
 * instead read rows blocking, chunk by chunk.
 */
#include "common/ui/PagedRows.h"

#include "common/ui/Background.h"

#include <QPointer>

#include <algorithm>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

struct PagedRowsCore::State {
    // A negative count becomes 0, and each option is raised to at least 1, so the page arithmetic
    // never divides by zero.
    State(BackgroundWork& w, ListModel* m, int n, AnySource s, Options o)
        : work(w), model(m), count(std::max(n, 0)), source(std::move(s)), options(o)
    {
        options.pageRows = std::max(options.pageRows, 1);
        options.maxPages = std::max(options.maxPages, 1);
        options.maxReads = std::max(options.maxReads, 1);
    }

    // The count divided by pageRows, rounded up. 1000 rows of 256 give 4 pages, the last holding
    // 232 rows.
    int pageCount() const { return (count + options.pageRows - 1) / options.pageRows; }
    bool known(int page) const { return held.count(page) || inFlight.count(page); }

    // Row 600 with 256 rows a page is in page 2, at place 88. A page that came back shorter than
    // asked for yields null for the rows it lacks.
    const AnyPage* find(int row, int* at)
    {
        const int page = row / options.pageRows;
        // lastHeld is reused only for the same page. keep resets lastPage, because it may erase
        // the entry lastHeld points at.
        if (page != lastPage) {
            const auto found = held.find(page);
            if (found == held.end()) {
                ask(page);
                return nullptr;
            }
            lastPage = page;
            lastHeld = &found->second;
        }
        lastHeld->lastUse = ++clock;
        *at = row % options.pageRows;
        return *at < lastHeld->rows->size() ? lastHeld->rows.get() : nullptr;
    }

    void ask(int page)
    {
        if (known(page))
            return;
        // A page already queued moves to the front rather than being queued twice.
        const auto queuedAt = std::find(queued.begin(), queued.end(), page);
        if (queuedAt != queued.end())
            queued.erase(queuedAt);
        queued.push_front(page);
        // The next page, behind every page asked for: the one a user scrolling on reaches next.
        const int next = page + 1;
        if (next < pageCount() && !known(next) && std::find(queued.begin(), queued.end(), next) == queued.end())
            queued.push_back(next);
        // Pages asked for long ago have been scrolled past.
        while (int(queued.size()) > options.maxPages)
            queued.pop_back();
        pump();
    }

    void pump()
    {
        // Once the model is gone, no read starts.
        while (reads < options.maxReads && !queued.empty() && model) {
            const int page = queued.front();
            queued.pop_front();
            start(page);
        }
    }

    void start(int page)
    {
        inFlight.insert(page);
        ++reads;
        ++started;
        // The first row is computed in 64 bits so page times pageRows cannot overflow. The last
        // page asks only for the rest: with 1000 rows, page 3 starts at 768 and reads 232.
        const qint64 first = qint64(page) * options.pageRows;
        const int n = int(std::min<qint64>(options.pageRows, count - first));
        std::weak_ptr<State> weak = self;
        runInBackground(
            work, model.data(), [source = source, first, n] { return source(first, n); },
            [weak, page](const std::shared_ptr<const AnyPage>& rows) {
                if (const std::shared_ptr<State> state = weak.lock())
                    state->landed(page, rows);
            },
            AtExit::Drop);
    }

    void keep(int page, std::shared_ptr<const AnyPage> rows)
    {
        held.erase(page);
        // Pages are evicted until there is room for the new one; the scan for the lowest stamp
        // goes over at most maxPages entries.
        while (int(held.size()) >= options.maxPages) {
            auto oldest = held.begin();
            for (auto it = held.begin(); it != held.end(); ++it) {
                if (it->second.lastUse < oldest->second.lastUse)
                    oldest = it;
            }
            held.erase(oldest);
        }
        held[page] = Held{std::move(rows), ++clock};
        lastPage = -1;
    }

    void landed(int page, const std::shared_ptr<const AnyPage>& rows)
    {
        inFlight.erase(page);
        // reads drops for every finished read, whether or not its page is kept.
        --reads;
        // A rows set the model no longer shows keeps nothing.
        const bool shown = model && model->rows().get() == owner;
        // A failed read leaves its page neither held nor in flight, so the next cell of that page
        // asks for it again.
        if (rows && shown) {
            keep(page, rows);
            const int first = page * options.pageRows;
            model->refreshRows(first, first + options.pageRows - 1);
        }
        // Once the model shows another rows set, no further queued page of this one is read.
        if (shown)
            pump();
    }

    struct Held {
        std::shared_ptr<const AnyPage> rows;
        quint64 lastUse = 0;
    };

    BackgroundWork& work;
    QPointer<ListModel> model;
    const int count;
    const AnySource source;
    Options options;
    const PagedRowsCore* owner = nullptr;
    std::weak_ptr<State> self;

    std::unordered_map<int, Held> held;
    std::deque<int> queued;  // newest first
    std::unordered_set<int> inFlight;
    int reads = 0;
    int started = 0;
    quint64 clock = 0;
    int lastPage = -1;  // the page of the last cell asked for, found without a look-up
    Held* lastHeld = nullptr;
};

PagedRowsCore::PagedRowsCore(BackgroundWork& work, ListModel* model, int count, AnySource source, Options options)
    : state_(std::make_shared<State>(work, model, count, std::move(source), options))
{
    state_->owner = this;
    // State keeps a weak pointer to itself, so start can hand reads a weak reference without any
    // extra ownership.
    state_->self = state_;
}

PagedRowsCore::~PagedRowsCore() = default;

int PagedRowsCore::count() const
{
    return state_->count;
}

const PagedRowsCore::AnyPage* PagedRowsCore::pageOf(int row, int* at) const
{
    // A row outside the count returns null without asking for anything.
    if (row < 0 || row >= state_->count)
        return nullptr;
    return state_->find(row, at);
}

bool PagedRowsCore::holds(int row) const
{
    return row >= 0 && row < count() && state_->held.count(row / state_->options.pageRows) > 0;
}

void PagedRowsCore::holdPage(int first, std::shared_ptr<const AnyPage> page)
{
    const int n = state_->options.pageRows;
    // A page is ignored when it is null, does not start on a page boundary, is longer than a page,
    // or starts past the count. With pages of 256, first 512 is held and 500 is ignored.
    if (page && first % n == 0 && page->size() <= n && first < count())
        state_->keep(first / n, std::move(page));
}

const PagedRows::Row* PagedRows::cachedRow(int row) const
{
    int at = 0;
    const Page* page = PagedRowsOf::cachedRow(row, &at);
    return page ? &(*page)[size_t(at)] : nullptr;
}

QVariant PagedRows::raw(int row, int column) const
{
    const Row* values = cachedRow(row);
    // QList::value gives an invalid QVariant for a column past the row's values.
    return values ? values->value(column) : QVariant();
}

QString PagedRows::text(int row, int column) const
{
    return raw(row, column).toString();
}

const PagedRowsCore::Options& PagedRowsCore::options() const
{
    return state_->options;
}

int PagedRowsCore::pagesHeld() const
{
    return int(state_->held.size());
}

int PagedRowsCore::readsStarted() const
{
    return state_->started;
}

bool PagedRowsCore::reading() const
{
    return state_->reads > 0;
}

std::optional<bool> PagedRows::readAll(const Source& source, qint64 first, qint64 count, int chunkRows,
                                       const std::function<bool(qint64 row, const Row& values)>& each)
{
    return readPages(source, first, count, chunkRows,
                     [&](qint64 row, const Page& page, int at) { return each(row, page[size_t(at)]); });
}

ExportTable PagedRows::exportTable(QStringList titles, QList<int> numericColumns, int count, Source source,
                                   std::function<QStringList(qint64 row, const Row& values)> cellsOf, int chunkRows)
{
    struct Reader {
        std::mutex mutex;
        qint64 first = -1;
        Page rows;
    };
    ExportTable out;
    out.titles = std::move(titles);
    out.numericColumns = std::move(numericColumns);
    out.rowCount = count;
    chunkRows = std::max(chunkRows, 1);
    // Each export row function keeps one chunk in its Reader. The mutex lets only one call at a
    // time use or refill that chunk.
    out.row = [reader = std::make_shared<Reader>(), source = std::move(source), cellsOf = std::move(cellsOf), chunkRows,
               count](int row) -> QStringList {
        std::lock_guard lock(reader->mutex);
        if (reader->first < 0 || row < reader->first || row >= reader->first + qint64(reader->rows.size())) {
            // A row outside the chunk reads the chunk that contains it. Row 5000 with chunks of
            // 4096 reads from 4096, min(4096, count − 4096) rows.
            const qint64 first = qint64(row) / chunkRows * chunkRows;
            std::optional<Page> page = source(first, int(std::min<qint64>(chunkRows, count - first)));
            reader->first = first;
            // After a failed read the chunk is empty but keeps its start. Its rows then come back
            // empty without a new read, until a row outside it is asked for, which reads again.
            reader->rows = page ? std::move(*page) : Page();
        }
        const qint64 at = row - reader->first;
        // A source that returned fewer rows than asked for leaves the rows past its end empty.
        if (at < 0 || at >= qint64(reader->rows.size()))
            return {};
        return cellsOf(row, reader->rows[size_t(at)]);
    };
    return out;
}
