#include "ledger/ui/AddRecordsModel.h"

#include "ledger/RecordFields.h"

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
    // The grid shows every field but the time, which the window's box gives the whole batch.
    return RecordFields::name(column + RecordFields::Category);
}

QList<GridBatch::Column> AddRecordsModel::batchColumns()
{
    QList<GridBatch::Column> columns;
    for (int column = 0; column < ColumnCount; ++column)
        columns << GridBatch::Column{columnName(column), isAmount(column), false, {}};
    return columns;
}
