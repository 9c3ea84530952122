#pragma once

#include "common/ui/PagedRows.h"
#include "formats/TableExport.h"
#include "ledger/LedgerTable.h"
#include "ledger/LedgerView.h"

#include <memory>
#include <optional>
#include <vector>

class QTableView;

// The ledger list's rows, read a page at a time from a LedgerView (or any source of the same pages): the list
// never holds every row of its view. Every read of a row goes through here.
// Columns: 0 id (hidden by the view), 1 序号, 2 时间, 3 类别, 4 收入, 5 支出, 6 收支账户, 7 经手人, 8 备注.
class LedgerRows : public PagedRowsOf<LedgerPage> {
public:
    enum Column {
        IdColumn,
        NumberColumn,
        TimeColumn,
        CategoryColumn,
        IncomeColumn,
        ExpenseColumn,
        AccountColumn,
        HandlerColumn,
        NoteColumn,
        ColumnCount
    };

    // The column table: titles, widths and alignments.
    static std::vector<ListColumn> columns();
    // A model of the ledger list owned by owner, with view set up over it: several rows selected at a time,
    // alternating colours, clickable titles. It starts empty.
    static ListModel* setUpList(QTableView* view, QObject* owner);

    // The rows of view, on workers.
    static Source viewSource(std::shared_ptr<LedgerView> view);

    // count rows of source shown by model.
    LedgerRows(BackgroundWork& work, ListModel* model, int count, Source source, Options options = {});
    // No rows.
    LedgerRows(BackgroundWork& work, ListModel* model) : LedgerRows(work, model, 0, {}) {}

    // A row's id and record while its page is held; none while it is not (its page is then asked for) and none
    // for a row deleted since the snapshot (its id alone for id()).
    std::optional<qint64> id(int row) const;
    std::optional<LedgerRecord> record(int row) const;
    static std::optional<LedgerRecord> record(const LedgerPage& page, int at);

    // The list as it shows, without the hidden id column: count rows read through source on the export's
    // worker.
    static ExportTable exportTable(int count, Source source);
    ExportTable exportTable() const { return exportTable(count(), source()); }
    // The cell texts of row (a position) as the list shows them, 序号 first.
    static QStringList shownCells(qint64 row, const LedgerPage& page, int at);

    QString text(int row, int column) const override;
    // The stored value: id as qint64, 序号 as int, amounts as double, texts unchanged (a note keeps its line
    // breaks, which the list shows as blanks).
    QVariant raw(int row, int column) const override;
    // A note's whole text, line breaks included.
    QString toolTip(int row, int column) const override;

private:
    static QString cellText(qint64 row, const LedgerPage& page, int at, int column);
};
