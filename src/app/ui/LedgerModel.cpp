/*
 * Serves one shared, read-only LedgerTable to Qt views and computes each cell on request.
 * displayText is the single formatter for shown text, and both data() and exportTable use it. The
 * export's row callback holds its own shared_ptr, so an export can outlive a later setTable.
 * setTable swaps tables inside a model reset and never stores null, so rowCount and data can
 * always dereference table_. The sort arrow lives only in the header: setSortIndicator changes no
 * rows.
 */
#include "app/ui/LedgerModel.h"

#include "common/Money.h"
#include "ledger/LedgerColumns.h"

namespace {

QString oneLine(QString text)
{
    // CRLF is replaced first, so it becomes one blank rather than two: "a\r\nb" gives "a b".
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

}  // namespace

QString LedgerModel::displayText(const LedgerTable& t, int row, int column)
{
    switch (column) {
    case IdColumn:
        return QString::number(t.id(row));
    case NumberColumn:
        // 序号 is the row's position plus one, not a stored value: row 0 shows 1.
        return QString::number(row + 1);
    case TimeColumn:
        return t.time(row);
    case CategoryColumn:
        return t.category(row);
    case IncomeColumn:
        return Money::format(t.income(row));
    case ExpenseColumn:
        return Money::format(t.expense(row));
    case AccountColumn:
        return t.account(row);
    case HandlerColumn:
        return t.handler(row);
    case NoteColumn:
        return oneLine(t.note(row));
    }
    // Columns outside the enum, ColumnCount included, give empty text.
    return {};
}

ExportTable LedgerModel::exportTable(std::shared_ptr<const LedgerTable> table)
{
    ExportTable out;
    out.titles = LedgerColumns::titles();
    // 序号, 收入 and 支出 after the hidden id column.
    out.numericColumns = {NumberColumn - 1, IncomeColumn - 1, ExpenseColumn - 1};
    // A null table gives a row count of 0.
    out.rowCount = table ? table->size() : 0;
    out.row = [table](int row) {
        QStringList cells;
        cells.reserve(ColumnCount - 1);
        // Runs over list columns 1 to 8, giving eight cells that line up with the eight titles.
        for (int c = NumberColumn; c < ColumnCount; ++c)
            cells << displayText(*table, row, c);
        return cells;
    };
    return out;
}

LedgerModel::LedgerModel(QObject* parent) : QAbstractTableModel(parent), table_(std::make_shared<LedgerTable>()) {}

void LedgerModel::setTable(std::shared_ptr<const LedgerTable> table)
{
    beginResetModel();
    // A null table is replaced by an empty one, so table_ is never null.
    table_ = table ? std::move(table) : std::make_shared<LedgerTable>();
    endResetModel();
}

void LedgerModel::setSortIndicator(int listColumn, bool descending)
{
    sortColumn_ = listColumn;
    sortDescending_ = descending;
    // Every section is reported, because the old arrow may be on a different column from the new
    // one.
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

void LedgerModel::clearSortIndicator()
{
    setSortIndicator(-1, false);
}

int LedgerModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : table_->size();
}

int LedgerModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LedgerModel::data(const QModelIndex& index, int role) const
{
    // Rows past the table's end give nothing, for example an index kept from before a reset.
    if (!index.isValid() || index.row() >= table_->size())
        return {};
    const int row = index.row();
    const LedgerTable& t = *table_;
    if (role == Qt::TextAlignmentRole) {
        switch (index.column()) {
        case IdColumn:
        case NoteColumn:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        case IncomeColumn:
        case ExpenseColumn:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return int(Qt::AlignCenter);
        }
    }
    if (role == Qt::DisplayRole) {
        // Id and 序号 return numbers rather than text; the other columns go through displayText.
        if (index.column() == IdColumn)
            return t.id(row);
        if (index.column() == NumberColumn)
            return row + 1;
        return displayText(t, row, index.column());
    }
    // The tooltip keeps the note's line breaks, which the cell replaces with blanks.
    if (role == Qt::ToolTipRole && index.column() == NoteColumn)
        return t.note(row);
    if (role == RawRole) {
        switch (index.column()) {
        case IdColumn:
            return t.id(row);
        case NumberColumn:
            return row + 1;
        case TimeColumn:
            return t.time(row);
        case CategoryColumn:
            return t.category(row);
        case IncomeColumn:
            return t.income(row);
        case ExpenseColumn:
            return t.expense(row);
        case AccountColumn:
            return t.account(row);
        case HandlerColumn:
            return t.handler(row);
        case NoteColumn:
            return t.note(row);
        }
    }
    return {};
}

QVariant LedgerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and out-of-range sections fall back to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole) {
        // titles() has no entry for the id column, hence section minus one.
        QString title = section == IdColumn ? QStringLiteral("id") : LedgerColumns::titles().at(section - 1);
        // The value -1 matches no section, so clearSortIndicator removes the arrow.
        if (section == sortColumn_)
            title += sortDescending_ ? QStringLiteral(" ↓") : QStringLiteral(" ↑");
        return title;
    }
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}
