#include "ledger/ui/AddRecordsModel.h"

namespace {

QStringList titles()
{
    QStringList out;
    for (int column = 0; column < AddRecordsModel::ColumnCount; ++column)
        out << AddRecordsModel::columnName(column);
    return out;
}

}  // namespace

AddRecordsModel::AddRecordsModel(QObject* parent) : EntryGridModel(titles(), {Income, Expense}, parent) {}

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
