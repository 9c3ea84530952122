#pragma once

#include "common/TableExport.h"
#include "common/ui/ListModel.h"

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
// Cells are read on the window thread (text, raw, cachedRow); source and readAll are for workers.
class PagedRows : public ListRows {
public:
    // A row's cell values, by column of the model's column table.
    using Row = QVariantList;
    using Page = std::vector<Row>;
    // Rows first to first + count - 1 (fewer at the end); nullopt when the read failed. Called on workers,
    // several at once.
    using Source = std::function<std::optional<Page>(qint64 first, int count)>;

    // maxPages must hold the rows on screen with room to spare, or the pages drawn push each other out.
    struct Options {
        int pageRows = 256;
        int maxPages = 48;
        int maxReads = 2;
    };

    // Rows of model, which must show them (setRows) for pages to land; the reads are tracked by work and
    // dropped at the exit.
    PagedRows(BackgroundWork& work, ListModel* model, int count, Source source, Options options);
    PagedRows(BackgroundWork& work, ListModel* model, int count, Source source)
        : PagedRows(work, model, count, std::move(source), Options())
    {
    }
    ~PagedRows() override;
    PagedRows(const PagedRows&) = delete;
    PagedRows& operator=(const PagedRows&) = delete;

    int count() const override;
    // The cell value's text, empty while its page is not held. Lists override it to format.
    QString text(int row, int column) const override;
    // The cell value; invalid while its page is not held.
    QVariant raw(int row, int column) const override;
    // The row's values when its page is held; otherwise null, and its page is asked for.
    const Row* cachedRow(int row) const;
    // Whether the row's page is held; asks for nothing.
    bool holds(int row) const;
    // Holds the page that starts at row first (a multiple of pageRows), read beforehand: the first screen a
    // load read together with the count shows at once.
    void hold(int first, Page rows);

    const Source& source() const;
    const Options& options() const;
    // Pages held now, reads started so far, and whether a read is under way.
    int pagesHeld() const;
    int readsStarted() const;
    bool reading() const;

    // Reads rows first to first + count - 1 from source in chunks of chunkRows, blocking: for workers that go
    // through many rows (an export, a sum of a selection). each gets every row in order and returns false to
    // stop; nullopt when a read failed, else whether each took every row.
    static std::optional<bool> readAll(const Source& source, qint64 first, qint64 count, int chunkRows,
                                       const std::function<bool(qint64 row, const Row& values)>& each);

    // An export of the rows: row(r) reads through source on the export's worker, chunkRows rows at a time (the
    // writers ask for the rows in order), and cellsOf makes the cell texts of a row. A row whose read fails
    // comes empty: an export table has no way to say so.
    static ExportTable exportTable(QStringList titles, QList<int> numericColumns, int count, Source source,
                                   std::function<QStringList(qint64 row, const Row& values)> cellsOf,
                                   int chunkRows = 4096);

private:
    struct State;
    std::shared_ptr<State> state_;
};
