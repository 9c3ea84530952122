#pragma once

#include "common/TableExport.h"
#include "loans/LoanBook.h"

#include <QAbstractTableModel>

#include <memory>
#include <vector>

// The loaded loans as the loans list shows them: the hidden id column, then the visible columns. 序号 is the
// shown position, so it stays a running number after the rows are reordered by a header click.
class LoansModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int IdColumn = 0;

    explicit LoansModel(QObject* parent = nullptr);

    void setList(std::shared_ptr<const LoanBook::LoanList> list);
    const LoanBook::LoanList* list() const { return list_.get(); }
    // The loan shown at row, or null.
    const LoanBook::Loan* loan(int row) const;
    // Reorders the shown rows by a column; equal cells keep the list statement's order.
    void sortBy(int column, Qt::SortOrder order);
    // The visible columns in their order, one row per shown row.
    ExportTable exportTable() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::shared_ptr<const LoanBook::LoanList> list_;
    std::vector<int> order_;  // shown row -> index into list_->rows
};
