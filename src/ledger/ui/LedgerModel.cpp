/*
 * Shows a shared, read-only LedgerTable as a flat table model for the ledger list. Display text
 * uses formatted money and a one-line note; the note's tooltip gives the full text. RawRole
 * returns the unformatted values. Header titles carry an arrow on the sorted column. setTable
 * swaps the whole table inside a model reset, while the sort indicator only repaints the header.
 */
#include "ledger/ui/LedgerModel.h"

#include "common/Money.h"
#include "ledger/LedgerColumns.h"

namespace {

// CRLF is replaced first so that a Windows line end becomes one space, not two: "a\r\nb" becomes
// "a b", whereas the single-character passes alone would give "a  b".
QString oneLine(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

}  // namespace

// Starting with an empty table means table_ is never null, so rowCount and data can dereference it
// without checking.
LedgerModel::LedgerModel(QObject* parent) : QAbstractTableModel(parent), table_(std::make_shared<LedgerTable>()) {}

void LedgerModel::setTable(std::shared_ptr<const LedgerTable> table)
{
    beginResetModel();
    // A null table is turned into an empty one, which keeps table_ never null.
    table_ = table ? std::move(table) : std::make_shared<LedgerTable>();
    endResetModel();
}

void LedgerModel::setSortIndicator(int listColumn, bool descending)
{
    sortColumn_ = listColumn;
    sortDescending_ = descending;
    // Only the header repaints. The -1 passed by clearSortIndicator matches no section, so no
    // arrow is shown.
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
    // Rows past the table's size return an empty variant rather than reading out of range.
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
    // Tooltips are answered only for the note column. There the tooltip holds the note's full
    // multi-line text, while the cell shows it flattened by oneLine.
    if (role == Qt::DisplayRole || (role == Qt::ToolTipRole && index.column() == NoteColumn)) {
        switch (index.column()) {
        case IdColumn:
            return t.id(row);
        case NumberColumn:
            // The number is the row's position plus one, not a stored field, so it follows the
            // order in which the rows were loaded.
            return row + 1;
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
            return role == Qt::ToolTipRole ? t.note(row) : oneLine(t.note(row));
        }
    }
    // Income and expense come back as raw amounts here rather than as Money::format text.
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
        // Section 0 is titled "id". Section n takes LedgerColumns title n - 1, so titles() must
        // list the columns after id in model order.
        QString title = section == IdColumn ? QStringLiteral("id") : LedgerColumns::titles().at(section - 1);
        if (section == sortColumn_)
            title += sortDescending_ ? QStringLiteral(" ↓") : QStringLiteral(" ↑");
        return title;
    }
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}
