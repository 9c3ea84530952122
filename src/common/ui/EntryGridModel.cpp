/*
 * Stores every cell in one flat vector, row by row: the cell at row r and column c is at r *
 * columns_ + c, and the row count is derived from the vector's length instead of being stored.
 * Whole-grid changes (reset, setCells, clearCells) go through a model reset. Edits to a single
 * cell go through setData, which emits dataChanged only when the text really changes.
 */
#include "common/ui/EntryGridModel.h"

EntryGridModel::EntryGridModel(QStringList titles, QList<int> amountColumns, QObject* parent)
    : QAbstractTableModel(parent),
      titles_(std::move(titles)),
      amountColumns_(std::move(amountColumns)),
      columns_(int(titles_.size()))
{
}

void EntryGridModel::reset(int rows)
{
    beginResetModel();
    // Negative counts give an empty grid. For example, reset(3) with 5 columns gives 15 empty
    // strings.
    cells_.assign(size_t(qMax(0, rows)) * size_t(columns_), QString());
    endResetModel();
}

void EntryGridModel::setCells(std::vector<QString> cells)
{
    beginResetModel();
    cells_ = std::move(cells);
    // Drops a trailing partial row. With 3 columns, 10 cells are cut to 9, which is 3 rows.
    cells_.resize(cells_.size() - cells_.size() % size_t(qMax(1, columns_)));
    endResetModel();
}

void EntryGridModel::clearCells()
{
    // Keeps the current row count and empties every cell.
    reset(rowCount());
}

void EntryGridModel::setCell(int row, int column, const QString& text)
{
    // Goes through setData so that views hear of the change.
    setData(index(row, column), text, Qt::EditRole);
}

bool EntryGridModel::hasEntry(int row) const
{
    for (int column = 0; column < columns_; ++column) {
        // A cell of blanks only, such as "  ", does not count as an entry.
        if (!cell(row, column).trimmed().isEmpty())
            return true;
    }
    return false;
}

bool EntryGridModel::hasEntries() const
{
    for (int row = 0; row < rowCount(); ++row) {
        if (hasEntry(row))
            return true;
    }
    return false;
}

QList<QStringList> EntryGridModel::texts() const
{
    QList<QStringList> out;
    out.reserve(rowCount());
    for (int row = 0; row < rowCount(); ++row) {
        // Each row is a slice of columns_ strings that starts at row * columns_.
        const auto first = cells_.begin() + qsizetype(row) * columns_;
        out << QStringList(first, first + columns_);
    }
    return out;
}

int EntryGridModel::rowCount(const QModelIndex& parent) const
{
    // With no columns the answer is 0, which also avoids dividing by zero.
    return parent.isValid() || columns_ == 0 ? 0 : int(cells_.size() / size_t(columns_));
}

int EntryGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns_;
}

QVariant EntryGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cell(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return amountColumns_.contains(index.column()) ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                                       : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

bool EntryGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    QString& text = cells_[size_t(index.row()) * size_t(columns_) + size_t(index.column())];
    const QString next = value.toString();
    // Writing the same text again succeeds without emitting dataChanged.
    if (text == next)
        return true;
    text = next;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags EntryGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant EntryGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole)
        return orientation == Qt::Horizontal ? QVariant(titles_.value(section)) : QVariant(section + 1);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}
