/*
 * Maps each Field value to the column name the grids show; any other number, ColumnCount included,
 * falls through the switch to an empty string.
 */
#include "ledger/RecordFields.h"

namespace RecordFields {

QString name(int field)
{
    switch (field) {
    case Time:
        return QStringLiteral("时间");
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

}  // namespace RecordFields
