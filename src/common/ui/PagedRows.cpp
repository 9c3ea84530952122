#include "common/ui/PagedRows.h"

#include "common/ui/Background.h"

#include <QPointer>

#include <algorithm>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

struct PagedRows::State {
    State(BackgroundWork& w, ListModel* m, int n, Source s, Options o)
        : work(w), model(m), count(std::max(n, 0)), source(std::move(s)), options(o)
    {
        options.pageRows = std::max(options.pageRows, 1);
        options.maxPages = std::max(options.maxPages, 1);
        options.maxReads = std::max(options.maxReads, 1);
    }

    int pageCount() const { return (count + options.pageRows - 1) / options.pageRows; }
    bool known(int page) const { return held.count(page) || inFlight.count(page); }

    const Row* find(int row)
    {
        const int page = row / options.pageRows;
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
        const size_t at = size_t(row % options.pageRows);
        return at < lastHeld->rows.size() ? &lastHeld->rows[at] : nullptr;
    }

    void ask(int page)
    {
        if (known(page))
            return;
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
        const qint64 first = qint64(page) * options.pageRows;
        const int n = int(std::min<qint64>(options.pageRows, count - first));
        std::weak_ptr<State> weak = self;
        runInBackground(
            work, model.data(), [source = source, first, n] { return source(first, n); },
            [weak, page](const std::optional<Page>& rows) {
                if (const std::shared_ptr<State> state = weak.lock())
                    state->landed(page, rows);
            },
            AtExit::Drop);
    }

    void keep(int page, Page rows)
    {
        held.erase(page);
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

    void landed(int page, const std::optional<Page>& rows)
    {
        inFlight.erase(page);
        --reads;
        // A rows set the model no longer shows keeps nothing.
        const bool shown = model && model->rows().get() == owner;
        if (rows && shown) {
            keep(page, *rows);
            const int first = page * options.pageRows;
            model->refreshRows(first, first + options.pageRows - 1);
        }
        if (shown)
            pump();
    }

    struct Held {
        Page rows;
        quint64 lastUse = 0;
    };

    BackgroundWork& work;
    QPointer<ListModel> model;
    const int count;
    const Source source;
    Options options;
    const PagedRows* owner = nullptr;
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

PagedRows::PagedRows(BackgroundWork& work, ListModel* model, int count, Source source, Options options)
    : state_(std::make_shared<State>(work, model, count, std::move(source), options))
{
    state_->owner = this;
    state_->self = state_;
}

PagedRows::~PagedRows() = default;

int PagedRows::count() const
{
    return state_->count;
}

const PagedRows::Row* PagedRows::cachedRow(int row) const
{
    if (row < 0 || row >= state_->count)
        return nullptr;
    return state_->find(row);
}

bool PagedRows::holds(int row) const
{
    return row >= 0 && row < count() && state_->held.count(row / state_->options.pageRows) > 0;
}

void PagedRows::hold(int first, Page rows)
{
    const int page = first / state_->options.pageRows;
    if (first % state_->options.pageRows == 0 && int(rows.size()) <= state_->options.pageRows && first < count())
        state_->keep(page, std::move(rows));
}

QVariant PagedRows::raw(int row, int column) const
{
    const Row* values = cachedRow(row);
    return values ? values->value(column) : QVariant();
}

QString PagedRows::text(int row, int column) const
{
    return raw(row, column).toString();
}

const PagedRows::Source& PagedRows::source() const
{
    return state_->source;
}

const PagedRows::Options& PagedRows::options() const
{
    return state_->options;
}

int PagedRows::pagesHeld() const
{
    return int(state_->held.size());
}

int PagedRows::readsStarted() const
{
    return state_->started;
}

bool PagedRows::reading() const
{
    return state_->reads > 0;
}

std::optional<bool> PagedRows::readAll(const Source& source, qint64 first, qint64 count, int chunkRows,
                                       const std::function<bool(qint64 row, const Row& values)>& each)
{
    chunkRows = std::max(chunkRows, 1);
    for (qint64 at = first; at < first + count;) {
        const int n = int(std::min<qint64>(chunkRows, first + count - at));
        const std::optional<Page> page = source(at, n);
        if (!page)
            return std::nullopt;
        for (const Row& values : *page) {
            if (!each(at++, values))
                return false;
        }
        // A source with fewer rows than asked for has come to its end.
        if (int(page->size()) < n)
            break;
    }
    return true;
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
    out.row = [reader = std::make_shared<Reader>(), source = std::move(source), cellsOf = std::move(cellsOf), chunkRows,
               count](int row) -> QStringList {
        std::lock_guard lock(reader->mutex);
        if (reader->first < 0 || row < reader->first || row >= reader->first + qint64(reader->rows.size())) {
            const qint64 first = qint64(row) / chunkRows * chunkRows;
            std::optional<Page> page = source(first, int(std::min<qint64>(chunkRows, count - first)));
            reader->first = first;
            reader->rows = page ? std::move(*page) : Page();
        }
        const qint64 at = row - reader->first;
        if (at < 0 || at >= qint64(reader->rows.size()))
            return {};
        return cellsOf(row, reader->rows[size_t(at)]);
    };
    return out;
}
