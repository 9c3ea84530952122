/*
 * Serves a loaded loan list to a Qt table view: a hidden id column comes first, then the text
 * columns LoanTexts defines. setList replaces the whole list and resets order_ to the statement's
 * order. sortBy only permutes order_, so every lookup goes from shown row through order_ into
 * list_->rows, and the list itself is never reordered. The 序号 cell is worked out from the shown
 * row. exportTable takes the list pointer and the current order at the moment it is called, so the
 * export keeps that order.
 */
#include "loans/ui/LoansModel.h"

#include "loans/LoanTexts.h"

#include <algorithm>
#include <numeric>

using LoanBook::Loan;

namespace {

// Left and Right get their own flags; Centre, and any other value, falls through to AlignCenter.
Qt::Alignment alignment(LoanTexts::Align align)
{
    switch (align) {
    case LoanTexts::Align::Left:
        return Qt::AlignLeft | Qt::AlignVCenter;
    case LoanTexts::Align::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case LoanTexts::Align::Centre:
        break;
    }
    return Qt::AlignCenter;
}

// Visible column -> how two loans compare; 序号 falls back to the statement's order.
int compareLoans(const Loan& a, const Loan& b, int column)
{
    // Visible columns 5 and 6 compare as whole fen, not as formatted text. For example, amountFen
    // 500 against 300 gives 0 from the first test, then true (1) from the second. Column 0 always
    // ties, so the stable sort keeps the statement's order. Every other column compares its cell
    // text.
    switch (column) {
    case 5:
        return a.amountFen < b.amountFen ? -1 : a.amountFen > b.amountFen;
    case 6:
        return a.owedFen < b.owedFen ? -1 : a.owedFen > b.owedFen;
    case 0:
        return 0;
    default:
        return QString::compare(LoanTexts::loanCell(a, 0, column), LoanTexts::loanCell(b, 0, column));
    }
}

}  // namespace

LoansModel::LoansModel(QObject* parent) : QAbstractTableModel(parent) {}

void LoansModel::setList(std::shared_ptr<const LoanBook::LoanList> list)
{
    beginResetModel();
    list_ = std::move(list);
    // A null list leaves no rows; otherwise order_ starts as the identity 0..n-1.
    order_.resize(list_ ? list_->rows.size() : 0);
    std::iota(order_.begin(), order_.end(), 0);
    endResetModel();
}

const Loan* LoansModel::loan(int row) const
{
    if (!list_ || row < 0 || row >= int(order_.size()))
        return nullptr;
    return &list_->rows[size_t(order_[size_t(row)])];
}

void LoansModel::sortBy(int column, Qt::SortOrder order)
{
    // The id column, and anything before it, cannot be sorted. Model column c is visible column
    // c-1.
    if (!list_ || column <= IdColumn)
        return;
    const int visible = column - 1;
    emit layoutAboutToBeChanged();
    // Resetting to the identity before each sort makes ties fall back to the statement's order,
    // not to the previous sort's order.
    std::iota(order_.begin(), order_.end(), 0);
    const auto& rows = list_->rows;
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
        const int c = compareLoans(rows[size_t(a)], rows[size_t(b)], visible);
        // Descending flips which sign counts as "before" instead of reversing the sorted result,
        // so ties stay in statement order in both directions.
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    emit layoutChanged();
}

ExportTable LoansModel::exportTable() const
{
    ExportTable table;
    table.titles = LoanTexts::titles(LoanTexts::LoanColumns);
    table.numericColumns = {0, 5, 6};
    table.rowCount = int(order_.size());
    // list_ and order_ are captured by copy, so a later setList or sortBy does not change an
    // export already taken.
    table.row = [list = list_, order = order_](int row) {
        QStringList cells;
        const Loan& loan = list->rows[size_t(order[size_t(row)])];
        for (int column = 0; column < int(LoanTexts::LoanColumns.size()); ++column)
            cells << LoanTexts::loanCell(loan, row + 1, column);
        return cells;
    };
    return table;
}

int LoansModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(order_.size());
}

int LoansModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1 + int(LoanTexts::LoanColumns.size());
}

QVariant LoansModel::data(const QModelIndex& index, int role) const
{
    const Loan* l = loan(index.row());
    if (!l)
        return {};
    if (role == Qt::DisplayRole) {
        if (index.column() == IdColumn)
            return QString::number(l->id);
        return LoanTexts::loanCell(*l, index.row() + 1, index.column() - 1);
    }
    // Only visible columns get an alignment; the id column keeps the view's default.
    if (role == Qt::TextAlignmentRole && index.column() > IdColumn)
        return int(alignment(LoanTexts::LoanColumns[size_t(index.column() - 1)].align));
    return {};
}

QVariant LoansModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return section == IdColumn ? QStringLiteral("id")
                                   : QString::fromUtf8(LoanTexts::LoanColumns[size_t(section - 1)].title);
    if (role == Qt::TextAlignmentRole && section > IdColumn)
        return int(alignment(LoanTexts::LoanColumns[size_t(section - 1)].align));
    return {};
}
