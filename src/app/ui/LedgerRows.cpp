/*
 * Adapts paged ledger snapshots to a generic ListModel. columns() describes the nine columns, and
 * a LedgerRows instance answers cells from pages that PagedRowsOf holds through cachedRow.
 * exportTable reads rows again from a Source in chunks of 4096. Every text reader settles 序号 from
 * the row index alone and then checks whether the record was deleted since the snapshot: a deleted
 * row keeps its number, and only id() and raw() still give its id. The export offers QString rows
 * and also a writer that puts UTF-8 bytes straight into each cell, formatting numbers and amounts
 * by hand.
 */
#include "app/ui/LedgerRows.h"

#include "common/Money.h"
#include "ledger/LedgerColumns.h"
#include "ledger/LedgerQueries.h"

#include <QHeaderView>
#include <QTableView>
#include <mutex>

namespace {

QString oneLine(QString text)
{
    // CRLF is replaced first, so it becomes one blank rather than two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

}  // namespace

std::vector<ListColumn> LedgerRows::columns()
{
    constexpr Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    constexpr Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    constexpr Qt::Alignment centre = Qt::AlignCenter;
    struct Shape {
        int width;
        Qt::Alignment alignment;
    };
    // After the hidden id, in the order of LedgerColumns::titles().
    const Shape shapes[] = {{60, centre}, {150, centre}, {150, centre}, {100, right},
                            {100, right}, {150, centre}, {125, centre}, {150, left}};
    // The id column leads at width 0. The eight shapes are then paired by position with titles, so
    // titles must have at least eight entries.
    std::vector<ListColumn> out{{QStringLiteral("id"), 0, left, true}};
    const QStringList titles = LedgerColumns::titles();
    for (int c = 0; c < int(std::size(shapes)); ++c)
        out.push_back({titles.at(c), shapes[c].width, shapes[c].alignment});
    return out;
}

ListModel* LedgerRows::setUpList(QTableView* view, QObject* owner)
{
    // The model belongs to owner. The global-scope call below reaches the free setUpList, not this
    // member of the same name.
    auto* model = new ListModel(columns(), owner);
    ::setUpList(view, model, QAbstractItemView::ExtendedSelection);
    view->setAlternatingRowColors(true);
    view->setShowGrid(true);
    view->horizontalHeader()->setSectionsClickable(true);
    view->horizontalHeader()->setHighlightSections(false);
    return model;
}

PagedRowsOf<LedgerPage>::Source LedgerRows::viewSource(std::shared_ptr<LedgerView> view)
{
    // The lambda keeps a share of the view, so the view lives as long as the source is kept.
    return [view = std::move(view)](qint64 first, int count) { return view->rows(first, count); };
}

LedgerRows::LedgerRows(BackgroundWork& work, ListModel* model, int count, Source source, Options options)
    : PagedRowsOf(work, model, count, std::move(source), options)
{
}

std::optional<LedgerRecord> LedgerRows::record(const LedgerPage& page, int at)
{
    // A deleted row gives no record rather than stale values.
    if (page.gone(at))
        return std::nullopt;
    return page.record(at);
}

std::optional<qint64> LedgerRows::id(int row) const
{
    int at = 0;
    if (const LedgerPage* page = cachedRow(row, &at))
        return page->id(at);
    return std::nullopt;
}

std::optional<LedgerRecord> LedgerRows::record(int row) const
{
    int at = 0;
    if (const LedgerPage* page = cachedRow(row, &at))
        return record(*page, at);
    return std::nullopt;
}

namespace {

// The stored text of a text column.
LedgerPage::Text textOf(int column)
{
    // Note is the fallback; raw() reaches it for the note column itself, and the other callers
    // pass only text columns.
    switch (column) {
    case LedgerRows::TimeColumn:
        return LedgerPage::Time;
    case LedgerRows::CategoryColumn:
        return LedgerPage::Category;
    case LedgerRows::AccountColumn:
        return LedgerPage::Account;
    case LedgerRows::HandlerColumn:
        return LedgerPage::Handler;
    default:
        return LedgerPage::Note;
    }
}

}  // namespace

QString LedgerRows::cellText(qint64 row, const LedgerPage& page, int at, int column)
{
    // 序号 needs no record data, so it shows even for a deleted row.
    if (column == NumberColumn)
        return QString::number(row + 1);
    // A row deleted since the snapshot shows its number alone.
    if (page.gone(at))
        return {};
    switch (column) {
    case IdColumn:
        return QString::number(page.id(at));
    case IncomeColumn:
        return Money::format(page.income(at));
    case ExpenseColumn:
        return Money::format(page.expense(at));
    case NoteColumn:
        return oneLine(page.text(at, LedgerPage::Note));
    default:
        return page.text(at, textOf(column));
    }
}

QStringList LedgerRows::shownCells(qint64 row, const LedgerPage& page, int at)
{
    QStringList cells;
    cells.reserve(ColumnCount - 1);
    for (int c = NumberColumn; c < ColumnCount; ++c)
        cells << cellText(row, page, at, c);
    return cells;
}

QString LedgerRows::text(int row, int column) const
{
    // The number is answered before any page lookup, so 序号 shows even when cachedRow finds no
    // page.
    if (column == NumberColumn)
        return QString::number(row + 1);
    int at = 0;
    const LedgerPage* page = cachedRow(row, &at);
    return page ? cellText(row, *page, at, column) : QString();
}

QVariant LedgerRows::raw(int row, int column) const
{
    if (column == NumberColumn)
        return row + 1;
    int at = 0;
    const LedgerPage* page = cachedRow(row, &at);
    // The column range is checked only after the lookup; an out-of-range column gives nothing.
    if (!page || column < 0 || column >= ColumnCount)
        return {};
    // The id comes before the gone check, so a deleted row still reports its id.
    if (column == IdColumn)
        return QVariant(page->id(at));
    if (page->gone(at))
        return {};
    switch (column) {
    case IncomeColumn:
        return QVariant(page->income(at));
    case ExpenseColumn:
        return QVariant(page->expense(at));
    default:
        return QVariant(page->text(at, textOf(column)));
    }
}

QString LedgerRows::toolTip(int row, int column) const
{
    if (column != NoteColumn)
        return {};
    int at = 0;
    const LedgerPage* page = cachedRow(row, &at);
    // There is no tooltip when the page is missing or the row is gone.
    return page && !page->gone(at) ? page->text(at, LedgerPage::Note) : QString();
}

namespace {

// A whole number's digits into room; their count.
int writeNumber(char* room, quint64 n)
{
    // 24 places are more than enough, since the largest quint64 has 20 digits.
    char digits[24];
    int k = 0;
    // The do-while writes one digit even for 0.
    do {
        digits[k++] = char('0' + n % 10);
        n /= 10;
    } while (n != 0);
    for (int i = 0; i < k; ++i)
        room[i] = digits[k - 1 - i];
    return k;
}

// The cell of an amount as Money::format shows it, written without a QString when it is in fen.
void setAmount(ExportRow& cells, int column, double yuan)
{
    const std::optional<qint64> fen = Money::toFen(yuan);
    // When toFen gives nothing, Money::format produces the text instead.
    if (!fen) {
        cells.setText(column, Money::format(yuan));
        return;
    }
    char* room = cells.room(column);
    int n = 0;
    // Negating as -(fen+1)+1 avoids overflow on the smallest qint64: -250 becomes 249, then 250.
    const quint64 abs = *fen < 0 ? quint64(-(*fen + 1)) + 1 : quint64(*fen);
    if (*fen < 0)
        room[n++] = '-';
    n += writeNumber(room + n, abs / 100);
    const int cents = int(abs % 100);
    // Zero cents are dropped, and so is a trailing zero: 250 fen gives 2.5, 205 gives 2.05, and
    // 200 gives 2.
    if (cents != 0) {
        room[n++] = '.';
        room[n++] = char('0' + cents / 10);
        if (cents % 10 != 0)
            room[n++] = char('0' + cents % 10);
    }
    cells.setUtf8(column, QByteArrayView(room, n));
}

}  // namespace

ExportTable LedgerRows::exportTable(int count, Source source)
{
    // The chunk of rows an export reads now; the writers ask for the rows in order.
    struct Reader {
        std::mutex mutex;
        qint64 first = -1;
        LedgerPage rows;
        // The page of row (read when missing) and the row's place in it; null when the read failed.
        const LedgerPage* find(const Source& source, int count, int row, int* at)
        {
            constexpr int ChunkRows = 4096;
            if (first < 0 || row < first || row >= first + rows.size()) {
                // A chunk starts at a multiple of 4096: row 5000 loads from row 4096. With count
                // 5000, 904 rows are asked for.
                first = qint64(row) / ChunkRows * ChunkRows;
                std::optional<LedgerPage> page = source(first, int(std::min<qint64>(ChunkRows, count - first)));
                // After a failed read the page is empty, so each later row of that chunk fails the
                // range test and tries the read again.
                rows = page ? std::move(*page) : LedgerPage();
            }
            *at = int(row - first);
            // at is checked because the source may return fewer rows than were asked for.
            return *at >= 0 && *at < rows.size() ? &rows : nullptr;
        }
    };
    // Both callbacks and all their copies share one reader, and its mutex keeps their chunk swaps
    // from overlapping.
    auto reader = std::make_shared<Reader>();
    ExportTable out;
    // 序号, 收入 and 支出 after the hidden id column.
    out.titles = LedgerColumns::titles();
    out.numericColumns = {NumberColumn - 1, IncomeColumn - 1, ExpenseColumn - 1};
    out.rowCount = count;
    // A row whose read fails comes empty: an export table has no way to say so.
    out.row = [reader, source, count](int row) -> QStringList {
        std::lock_guard lock(reader->mutex);
        int at = 0;
        const LedgerPage* page = reader->find(source, count, row, &at);
        // A failed read gives an empty list rather than nine empty cells.
        return page ? shownCells(row, *page, at) : QStringList();
    };
    out.cells = [reader, source, count](int row, ExportRow& cells) {
        std::lock_guard lock(reader->mutex);
        int at = 0;
        const LedgerPage* page = reader->find(source, count, row, &at);
        if (!page)
            return;
        // An export column is the list column minus NumberColumn, so 序号 goes to column 0 and 备注 to
        // column 7.
        constexpr int Shift = NumberColumn;  // the hidden id is not exported
        char* room = cells.room(NumberColumn - Shift);
        // 序号 is written before the gone check, so a deleted row still shows its number.
        cells.setUtf8(NumberColumn - Shift, QByteArrayView(room, writeNumber(room, quint64(row) + 1)));
        if (page->gone(at))
            return;
        cells.setUtf8(TimeColumn - Shift, page->utf8(at, LedgerPage::Time));
        cells.setUtf8(CategoryColumn - Shift, page->utf8(at, LedgerPage::Category));
        setAmount(cells, IncomeColumn - Shift, page->income(at));
        setAmount(cells, ExpenseColumn - Shift, page->expense(at));
        cells.setUtf8(AccountColumn - Shift, page->utf8(at, LedgerPage::Account));
        cells.setUtf8(HandlerColumn - Shift, page->utf8(at, LedgerPage::Handler));
        const QByteArrayView note = page->utf8(at, LedgerPage::Note);
        // Notes without CR or LF pass as UTF-8 bytes unchanged; only notes with CR or LF are
        // decoded and flattened with oneLine.
        if (note.contains('\r') || note.contains('\n'))
            cells.setText(NoteColumn - Shift, oneLine(QString::fromUtf8(note)));
        else
            cells.setUtf8(NoteColumn - Shift, note);
    };
    return out;
}
