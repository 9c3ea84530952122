#pragma once

#include "common/ui/ListModel.h"
#include "formats/TableExport.h"

#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BackgroundWork;

// The rows of a list whose count is known up front and whose cells are read a page at a time, on background
// workers, as the view asks for them. At most Options::maxPages pages are held (the least recently used goes
// first), so memory stays flat at any row count.
//
// A cell of a page that is not held shows empty and asks for its page. Requests are coalesced (one read per page
// in flight, at most maxReads reads at once); the newest request goes first, so the rows on screen come before
// those scrolled past, and a page asked for also asks for the next one, behind the others. When a page lands the
// model emits dataChanged for its rows; a page of a rows set the model no longer shows is dropped.
//
// Cells are read on the window thread; sources are called on workers. The pages are of any type with a size():
// PagedRowsOf gives them their type, PagedRows is the common one of a QVariantList per row.
class PagedRowsCore : public ListRows {
public:
    // maxPages must hold the rows on screen with room to spare, or the pages drawn push each other out.
    struct Options {
        int pageRows = 256;
        int maxPages = 48;
        int maxReads = 2;
    };

    ~PagedRowsCore() override;
    PagedRowsCore(const PagedRowsCore&) = delete;
    PagedRowsCore& operator=(const PagedRowsCore&) = delete;

    int count() const override;
    // Whether the row's page is held; asks for nothing.
    bool holds(int row) const;
    const Options& options() const;
    // Pages held now, reads started so far, and whether a read is under way.
    int pagesHeld() const;
    int readsStarted() const;
    bool reading() const;

protected:
    struct AnyPage {
        virtual ~AnyPage() = default;
        virtual int size() const = 0;
    };
    // Rows first to first + count - 1 (fewer at the end); null when the read failed. Called on workers, several
    // at once.
    using AnySource = std::function<std::shared_ptr<const AnyPage>(qint64 first, int count)>;

    // Rows of model, which must show them (setRows) for pages to land; the reads are tracked by work and
    // dropped at the exit.
    PagedRowsCore(BackgroundWork& work, ListModel* model, int count, AnySource source, Options options);
    // The held page of row and the row's place in it; null when its page is not held, which is then asked for.
    const AnyPage* pageOf(int row, int* at) const;
    // Holds the page that starts at row first (a multiple of pageRows), read beforehand.
    void holdPage(int first, std::shared_ptr<const AnyPage> page);

private:
    struct State;
    std::shared_ptr<State> state_;
};

template <class P>
class PagedRowsOf : public PagedRowsCore {
public:
    using Page = P;
    // Rows first to first + count - 1 (fewer at the end); nullopt when the read failed. Called on workers,
    // several at once.
    using Source = std::function<std::optional<Page>(qint64 first, int count)>;

    PagedRowsOf(BackgroundWork& work, ListModel* model, int count, Source source, Options options)
        : PagedRowsCore(work, model, count, erased(source), options), source_(std::move(source))
    {
    }

    const Source& source() const { return source_; }
    // Holds the page that starts at row first (a multiple of pageRows), read beforehand: the first screen a
    // load read together with the count shows at once.
    void hold(int first, Page rows) { holdPage(first, std::make_shared<const Held>(std::move(rows))); }

    // Reads rows first to first + count - 1 from source in chunks of chunkRows, blocking: for workers that go
    // through many rows (an export, a sum of a selection). each gets every row in order (its position, its page
    // and its place there) and returns false to stop; nullopt when a read failed, else whether each took every row.
    static std::optional<bool> readPages(const Source& source, qint64 first, qint64 count, int chunkRows,
                                         const std::function<bool(qint64 row, const Page& page, int at)>& each)
    {
        chunkRows = std::max(chunkRows, 1);
        for (qint64 at = first; at < first + count;) {
            const int n = int(std::min<qint64>(chunkRows, first + count - at));
            const std::optional<Page> page = source(at, n);
            if (!page)
                return std::nullopt;
            const int size = int(page->size());
            for (int i = 0; i < size; ++i) {
                if (!each(at++, *page, i))
                    return false;
            }
            // A source with fewer rows than asked for has come to its end.
            if (size < n)
                break;
        }
        return true;
    }

    // The held page of row and the row's place in it; null when not held (its page is then asked for).
    const Page* cachedRow(int row, int* at = nullptr) const
    {
        int place = 0;
        const AnyPage* page = pageOf(row, at ? at : &place);
        return page ? &static_cast<const Held*>(page)->rows : nullptr;
    }

private:
    struct Held : AnyPage {
        explicit Held(Page p) : rows(std::move(p)) {}
        int size() const override { return int(rows.size()); }
        Page rows;
    };
    static AnySource erased(const Source& source)
    {
        if (!source)
            return {};
        return [source](qint64 first, int count) -> std::shared_ptr<const AnyPage> {
            std::optional<Page> page = source(first, count);
            if (!page)
                return nullptr;
            return std::make_shared<const Held>(std::move(*page));
        };
    }

    Source source_;
};

// Rows whose cells are a QVariantList each.
class PagedRows : public PagedRowsOf<std::vector<QVariantList>> {
public:
    // A row's cell values, by column of the model's column table.
    using Row = QVariantList;

    PagedRows(BackgroundWork& work, ListModel* model, int count, Source source, Options options)
        : PagedRowsOf(work, model, count, std::move(source), options)
    {
    }
    PagedRows(BackgroundWork& work, ListModel* model, int count, Source source)
        : PagedRows(work, model, count, std::move(source), Options())
    {
    }

    // The cell value's text, empty while its page is not held. Lists override it to format.
    QString text(int row, int column) const override;
    // The cell value; invalid while its page is not held.
    QVariant raw(int row, int column) const override;
    // The row's values when its page is held; otherwise null, and its page is asked for.
    const Row* cachedRow(int row) const;

    // readPages, a row at a time.
    static std::optional<bool> readAll(const Source& source, qint64 first, qint64 count, int chunkRows,
                                       const std::function<bool(qint64 row, const Row& values)>& each);

    // An export of the rows: row(r) reads through source on the export's worker, chunkRows rows at a time (the
    // writers ask for the rows in order), and cellsOf makes the cell texts of a row. A row whose read fails
    // comes empty: an export table has no way to say so.
    static ExportTable exportTable(QStringList titles, QList<int> numericColumns, int count, Source source,
                                   std::function<QStringList(qint64 row, const Row& values)> cellsOf,
                                   int chunkRows = 4096);
};
