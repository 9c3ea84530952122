#pragma once

// The ledger's windows as other windows reach them.
#include <QStringList>

#include <functional>

class AppContext;
class QWidget;
struct LedgerRecord;

// 添加收支: opens the add-records window over parent without waiting for it; it deletes itself when closed.
// added is called after each stored batch, with what it did to this month's budgets (餐饮本月已超出预算 …).
void openAddRecords(AppContext& ctx, QWidget* parent, std::function<void(const QStringList& budgetNotices)> added);

// 修改收支: opens the edit window for record over parent without waiting for it; it deletes itself when closed.
// saved is called once the change was stored, with its budget notices.
void openEditRecord(AppContext& ctx, QWidget* parent, const LedgerRecord& record,
                    std::function<void(const QStringList& budgetNotices)> saved);

// 导入账单: opens the statement import window over parent without waiting for it; it deletes itself when
// closed. imported is called after each import, with its budget notices.
void openStatementImport(AppContext& ctx, QWidget* parent,
                         std::function<void(const QStringList& budgetNotices)> imported);
