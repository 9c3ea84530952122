#pragma once

#include "common/ui/ListModel.h"
#include "common/ui/PagedRows.h"
#include "formats/TableExport.h"
#include "loans/LoanBook.h"
#include "loans/LoanListView.h"

#include <memory>
#include <optional>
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

// The loans of a view as the loans list shows them, read a page at a time from a LoanListView. The first page,
// read first, is held for good: the first screen shows at once and never goes blank. A row's values
// are the loan's id, then (unless it is gone since the view's snapshot) name, jktime, ddh, type, amount and
// outstanding amount in fen, account and note. 序号 is the shown position.
class PagedLoans : public PagedRows {
public:
    // inStatementOrder: the rows come in the list statement's order, not a header sort's.
    PagedLoans(BackgroundWork& work, ListModel* model, int count, Page firstPage, Source source, Options options = {},
               bool inStatementOrder = true);

    // Reads pages of view: the source of the list and of its export.
    static Source sourceOf(std::shared_ptr<LoanListView> view);
    // The values of a row read from a page of a loan view.
    static Row rowOf(const LoanPage& page, int row);

    // The rows held for good, from the first on.
    int firstRows() const { return int(first_.size()); }
    // The same loans reordered by a column of the list (equal cells in the statement's order), when every row
    // is held in the statement's order; otherwise null: the view is to be sorted by the database.
    std::shared_ptr<PagedLoans> sorted(int column, Qt::SortOrder order) const;

    // The row's values when they are read, else null (its page is asked for).
    const Row* values(int row) const;
    // The loan at row, or none while its page is being read or when the loan is gone.
    std::optional<LoanBook::Loan> loan(int row) const;
    // The visible columns in their order, one row per shown row, read a few thousand at a time on the export's
    // worker.
    ExportTable exportTable() const;

    QString text(int row, int column) const override;
    QVariant raw(int row, int column) const override;

private:
    BackgroundWork& work_;
    ListModel* model_;
    Page first_;
    // Every row in the statement's order, when the first page holds them all.
    std::shared_ptr<const Page> all_;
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
