#pragma once

#include "common/TableExport.h"
#include "ledger/LedgerQueries.h"

#include <QAbstractTableModel>

#include <array>
#include <memory>

// The ledger list over one loaded LedgerTable. Cells are computed when asked for: no per-cell objects.
// Columns: 0 id (hidden by the view), 1 序号, 2 时间, 3 类别, 4 收入, 5 支出, 6 收支账户, 7 经手人, 8 备注.
class LedgerModel : public QAbstractTableModel {
    Q_OBJECT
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
    // The stored value of a cell: id as qint64, amounts as double, texts unchanged (a note keeps its
    // line breaks, which the list shows as blanks).
    static constexpr int RawRole = Qt::UserRole;
    static constexpr std::array<int, ColumnCount> ColumnWidths{0, 60, 150, 150, 100, 100, 150, 125, 150};

    explicit LedgerModel(QObject* parent = nullptr);

    // The text a cell shows; safe on any thread, for exporting and printing what the list shows.
    static QString displayText(const LedgerTable& table, int row, int column);
    // The list as it shows, without the hidden id column; the table stays alive as long as the export needs it.
    static ExportTable exportTable(std::shared_ptr<const LedgerTable> table);

    void setTable(std::shared_ptr<const LedgerTable> table);
    const std::shared_ptr<const LedgerTable>& table() const { return table_; }

    // The arrow after the title of the sorted column: " ↓" descending, " ↑" ascending.
    void setSortIndicator(int listColumn, bool descending);
    void clearSortIndicator();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<const LedgerTable> table_;
    int sortColumn_ = -1;
    bool sortDescending_ = false;
};
