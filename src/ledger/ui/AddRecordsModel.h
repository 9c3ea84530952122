#pragma once

#include "common/GridBatch.h"
#include "common/ui/EntryGridModel.h"

// The entry grid of the add-records window: six texts a row.
class AddRecordsModel : public EntryGridModel {
    Q_OBJECT
public:
    enum Column { Category, Income, Expense, Account, Handler, Note, ColumnCount };

    explicit AddRecordsModel(QObject* parent = nullptr);

    static QString columnName(int column);
    static bool isAmount(int column) { return column == Income || column == Expense; }
    // The columns as the batch check sees them.
    static QList<GridBatch::Column> batchColumns();
};
