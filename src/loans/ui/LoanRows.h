#pragma once

#include "common/TableExport.h"
#include "common/ui/ListModel.h"
#include "loans/LoanBook.h"

#include <memory>
#include <vector>

class QAction;
class QColor;
class QMenu;
class QTableView;
class QWidget;

namespace LoanRows {

// Both lists start with the row's id, kept but never shown.
inline constexpr int IdColumn = 0;

// A model for the loans list (or the repayment list) owned by owner, with view set up over it: one row selected
// at a time, the date column as wide as a whole timestamp needs.
ListModel* loansList(QTableView* view, QObject* owner);
ListModel* repaymentsList(QTableView* view, QObject* owner);

// The menu of a list's rows (菜单一), owned by owner: it pops up over a row, never over the empty list.
QMenu* rowMenu(QTableView* view, QWidget* owner);
// An entry of a row menu, named by its text, with its glyph.
QAction* addEntry(QMenu* menu, const QString& text, const QString& glyph, const QColor& colour);

// The loaded loans as the loans list shows them. 序号 is the shown position, so it stays a running number after
// the rows are reordered by a header click.
class Loans : public ListRows {
public:
    explicit Loans(std::shared_ptr<const LoanBook::LoanList> list);
    // The same loans reordered by a column of the list; equal cells keep the list statement's order.
    Loans(const Loans& other, int column, Qt::SortOrder order);

    const LoanBook::LoanList& list() const { return *list_; }
    // The loan shown at row, or null.
    const LoanBook::Loan* loan(int row) const;
    // The visible columns in their order, one row per shown row.
    ExportTable exportTable() const;

    int count() const override { return int(order_.size()); }
    QString text(int row, int column) const override;

private:
    std::shared_ptr<const LoanBook::LoanList> list_;
    std::vector<int> order_;  // shown row -> index into list_->rows
};

// The loan's repayments, newest first.
class Repayments : public ListRows {
public:
    explicit Repayments(std::vector<LoanBook::Repayment> rows) : rows_(std::move(rows)) {}

    const LoanBook::Repayment* repayment(int row) const
    {
        return row >= 0 && row < count() ? &rows_[size_t(row)] : nullptr;
    }

    int count() const override { return int(rows_.size()); }
    QString text(int row, int column) const override;

private:
    std::vector<LoanBook::Repayment> rows_;
};

}  // namespace LoanRows
