#pragma once

#include <QString>

// The fields of a record as the entry grids and the statement import show them, in their order. One place
// names them, so that a message about a cell says the same column name in every window.
namespace RecordFields {

enum Field { Time, Category, Income, Expense, Account, Handler, Note, ColumnCount };

// 时间, 收支类别, 收入, 支出, 收支账户, 经手人, 备注
QString name(int field);
inline bool isAmount(int field)
{
    return field == Income || field == Expense;
}

}  // namespace RecordFields
