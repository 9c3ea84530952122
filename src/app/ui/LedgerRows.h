#pragma once

#include "common/TableExport.h"
#include "common/ui/ListModel.h"
#include "ledger/LedgerTable.h"

#include <memory>
#include <vector>

class QTableView;

// The ledger list's rows over one loaded LedgerTable. Cells are computed when asked for: no per-cell objects.
// Every read of a row goes through here, so the rows can come from elsewhere without the window changing.
// Columns: 0 id (hidden by the view), 1 序号, 2 时间, 3 类别, 4 收入, 5 支出, 6 收支账户, 7 经手人, 8 备注.
class LedgerRows : public ListRows {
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

    // No table: no rows.
    explicit LedgerRows(std::shared_ptr<const LedgerTable> table = nullptr);

    qint64 id(int row) const { return table_->id(row); }
    LedgerRecord record(int row) const { return table_->record(row); }
    // The list as it shows, without the hidden id column; the rows stay alive as long as the export needs them.
    ExportTable exportTable() const;
    // 统计已选 over the given rows; safe on any thread.
    QString selectionStatistics(const QVector<int>& rows) const;

    int count() const override { return table_->size(); }
    // The text a cell shows; safe on any thread, for exporting and printing what the list shows.
    QString text(int row, int column) const override;
    // The stored value: id as qint64, 序号 as int, amounts as double, texts unchanged (a note keeps its line
    // breaks, which the list shows as blanks).
    QVariant raw(int row, int column) const override;
    // A note's whole text, line breaks included.
    QString toolTip(int row, int column) const override;

private:
    std::shared_ptr<const LedgerTable> table_;
};
