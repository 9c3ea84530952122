#pragma once

#include <QString>
#include <QStringList>

#include <array>

// The ledger list's columns after the hidden id, in list order: the column each sorts by, its title, and the
// item of the search field box when the column can be searched.
namespace LedgerColumns {

struct Column {
    const char* sql;
    const char* title;       // UTF-8
    const char* searchItem;  // UTF-8; null when the column is not searchable
};

inline constexpr std::array<Column, 8> All{{
    {"id", "序号", nullptr},
    {"addtime", "时间", nullptr},
    {"lb", "类别", "收支类别"},
    {"q1", "收入", nullptr},
    {"q2", "支出", nullptr},
    {"fl", "收支账户", "收支账户"},
    {"ljr", "经手人", "经手人"},
    {"bs", "备注", "备注"},
}};

inline constexpr int Count = int(All.size());
inline constexpr int DefaultOrder = 1;  // addtime

// 序号, 时间, 类别, 收入, 支出, 收支账户, 经手人, 备注
const QStringList& titles();
// 收支类别, 收支账户, 经手人, 备注: the search field box items, in its order.
const QStringList& searchFieldItems();
// The SQL column of a search field box item; null outside the items.
const char* searchColumn(int field);
// The SQL column a list column sorts by; the default order's column outside the table.
const char* orderColumn(int column);

}  // namespace LedgerColumns
