/*
 * Shows one ListRows object through a Qt table model. The view's cell requests go straight to the
 * rows object by row and column. Alignments and titles come from the column table, and the sort
 * arrow is appended to the sorted column's title. setRows resets the view, extendRows adds rows at
 * the end and keeps the selection and scrolling, and refreshRows repaints rows in place. setUpList
 * configures a QTableView for such a model.
 */
#include "common/ui/ListModel.h"

#include <QHeaderView>
#include <QTableView>

#include <algorithm>

namespace {

// An empty rows set keeps rows_ non-null, so no method has to test it.
class NoRows : public ListRows {
public:
    int count() const override { return 0; }
    QString text(int, int) const override { return {}; }
};

}  // namespace

ListModel::ListModel(std::vector<ListColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)), rows_(std::make_shared<NoRows>())
{
}

void ListModel::setRows(std::shared_ptr<const ListRows> rows)
{
    beginResetModel();
    // A null rows set becomes the empty one.
    rows_ = rows ? std::move(rows) : std::make_shared<NoRows>();
    endResetModel();
}

void ListModel::extendRows(std::shared_ptr<const ListRows> rows)
{
    const int before = rowCount();
    // Rows fewer than those shown cannot continue them, and null rows cannot either: both fall
    // back to a full reset.
    if (!rows || rows->count() < before) {
        setRows(std::move(rows));
        return;
    }
    const int after = rows->count();
    // Rows are inserted only when the count grew. From 256 to 1000, rows 256 to 999 are inserted,
    // then rows 0 to 255 are refreshed, since the new set may hold values the old one had not yet
    // read. When before is 0, refreshRows(0, -1) emits nothing.
    if (after > before)
        beginInsertRows({}, before, after - 1);
    rows_ = std::move(rows);
    if (after > before)
        endInsertRows();
    refreshRows(0, before - 1);
}

void ListModel::refreshRows(int first, int last)
{
    // last is clamped to the rows there are. With 5 rows, refreshing 0 to 255 covers 0 to 4; with
    // none, last becomes -1 and nothing is emitted.
    last = std::min(last, rowCount() - 1);
    if (first <= last)
        emit dataChanged(index(first, 0), index(last, columnCount() - 1));
}

void ListModel::setSortIndicator(int column, Qt::SortOrder order)
{
    sortColumn_ = column;
    sortOrder_ = order;
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int ListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_->count();
}

int ListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const
{
    // A cell outside the rows or columns gets an empty value.
    if (!index.isValid() || index.row() >= rows_->count() || index.column() >= columnCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return rows_->text(index.row(), index.column());
    case Qt::ToolTipRole: {
        const QString tip = rows_->toolTip(index.row(), index.column());
        // An empty tip becomes an invalid value, so the view shows no tool tip at all.
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::TextAlignmentRole:
        return int(columns_[size_t(index.column())].alignment);
    case RawRole:
        return rows_->raw(index.row(), index.column());
    default:
        return {};
    }
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections out of range get the base class's default.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole) {
        QString title = columns_[size_t(section)].title;
        if (section == sortColumn_)
            title += sortOrder_ == Qt::DescendingOrder ? QStringLiteral(" ↓") : QStringLiteral(" ↑");
        return title;
    }
    if (role == Qt::TextAlignmentRole)
        return int(columns_[size_t(section)].headerAlignment);
    return {};
}

void setUpList(QTableView* view, ListModel* model, QAbstractItemView::SelectionMode selection)
{
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(selection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows get a fixed 22-pixel height; the header never sizes a row from its content.
    view->verticalHeader()->setDefaultSectionSize(22);
    view->horizontalHeader()->setStretchLastSection(true);
    const std::vector<ListColumn>& columns = model->columns();
    for (int c = 0; c < int(columns.size()); ++c) {
        view->setColumnWidth(c, columns[size_t(c)].width);
        // A hidden column stays in the model, so its cells stay readable through the model.
        view->setColumnHidden(c, columns[size_t(c)].hidden);
    }
}
