#include "ledger/ui/AddRecordsModel.h"

AddRecordsModel::AddRecordsModel(QObject* parent) : QAbstractTableModel(parent) {}

QString AddRecordsModel::columnName(int column)
{
    switch (column) {
    case Category:
        return QStringLiteral("收支类别");
    case Income:
        return QStringLiteral("收入");
    case Expense:
        return QStringLiteral("支出");
    case Account:
        return QStringLiteral("收支账户");
    case Handler:
        return QStringLiteral("经手人");
    case Note:
        return QStringLiteral("备注");
    }
    return {};
}

QList<GridBatch::Column> AddRecordsModel::batchColumns()
{
    QList<GridBatch::Column> columns;
    for (int column = 0; column < ColumnCount; ++column)
        columns << GridBatch::Column{columnName(column), isAmount(column), false, {}};
    return columns;
}

void AddRecordsModel::reset(int rows)
{
    beginResetModel();
    rows_.assign(size_t(qMax(0, rows)), RowCells{});
    endResetModel();
}

void AddRecordsModel::clearCells()
{
    beginResetModel();
    rows_.assign(rows_.size(), RowCells{});
    endResetModel();
}

void AddRecordsModel::setCell(int row, int column, const QString& text)
{
    setData(index(row, column), text, Qt::EditRole);
}

bool AddRecordsModel::hasEntry(int row) const
{
    for (const QString& text : rows_[size_t(row)]) {
        if (!text.trimmed().isEmpty())
            return true;
    }
    return false;
}

bool AddRecordsModel::hasEntries() const
{
    for (int row = 0; row < rowCount(); ++row) {
        if (hasEntry(row))
            return true;
    }
    return false;
}

QList<QStringList> AddRecordsModel::texts() const
{
    QList<QStringList> out;
    out.reserve(qsizetype(rows_.size()));
    for (const RowCells& cells : rows_)
        out << QStringList(cells.begin(), cells.end());
    return out;
}

int AddRecordsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int AddRecordsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AddRecordsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cell(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return isAmount(index.column()) ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                        : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

bool AddRecordsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    QString& text = rows_[size_t(index.row())][size_t(index.column())];
    const QString next = value.toString();
    if (text == next)
        return true;
    text = next;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags AddRecordsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant AddRecordsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole)
        return orientation == Qt::Horizontal ? QVariant(columnName(section)) : QVariant(section + 1);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}
