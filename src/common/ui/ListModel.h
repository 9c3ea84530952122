#pragma once

#include <QAbstractItemView>
#include <QAbstractTableModel>
#include <QString>

#include <memory>
#include <vector>

class QTableView;

// One column of a read-only list.
struct ListColumn {
    QString title;
    int width = 100;  // pixels; the last visible column also takes the spare width
    Qt::Alignment alignment = Qt::AlignCenter;
    bool hidden = false;  // a key column the view keeps but never shows (the row's id)
    Qt::Alignment headerAlignment = Qt::AlignCenter;
};

// The rows a list shows, as text computed when a cell is asked for: no per-cell objects.
class ListRows {
public:
    virtual ~ListRows() = default;
    virtual int count() const = 0;
    // The text a cell shows; column indexes the column table.
    virtual QString text(int row, int column) const = 0;
    // The stored value behind a cell (ListModel::RawRole); the shown text unless a list says otherwise.
    virtual QVariant raw(int row, int column) const { return text(row, column); }
    // A cell's tool tip; none unless a list says otherwise.
    virtual QString toolTip(int /*row*/, int /*column*/) const { return {}; }
};

// A read-only list model driven by a column table and one ListRows. Only the newest rows set are shown.
class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int RawRole = Qt::UserRole;

    explicit ListModel(std::vector<ListColumn> columns, QObject* parent = nullptr);

    const std::vector<ListColumn>& columns() const { return columns_; }
    void setRows(std::shared_ptr<const ListRows> rows);
    // Rows that begin with the rows shown and go on past them (the count of a list that showed its first rows
    // before it was counted): the rows after are added, and the selection, current row and scrolling stay.
    void extendRows(std::shared_ptr<const ListRows> rows);
    // Never null: an empty list before the first load.
    const std::shared_ptr<const ListRows>& rows() const { return rows_; }
    // Rows first to last of the rows set shown have new cell values (a page that has come in).
    void refreshRows(int first, int last);

    // The arrow after the title of the sorted column: " ↓" descending, " ↑" ascending; -1 shows none.
    void setSortIndicator(int column, Qt::SortOrder order);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<ListColumn> columns_;
    std::shared_ptr<const ListRows> rows_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

// Sets up view as a read-only list in report mode over model: whole rows selected, no editing, no row
// numbers, fixed row height, the column table's widths and hidden columns, the last column stretched.
void setUpList(QTableView* view, ListModel* model,
               QAbstractItemView::SelectionMode selection = QAbstractItemView::ExtendedSelection);
