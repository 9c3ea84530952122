#pragma once

// The ledger's windows as other windows reach them.
#include <functional>

class AppContext;
class QWidget;
struct LedgerRecord;

// 添加收支: opens the add-records window over parent without waiting for it; it deletes itself when closed.
// added is called after each stored batch.
void openAddRecords(AppContext& ctx, QWidget* parent, std::function<void()> added);

// 修改收支: opens the edit window for record over parent without waiting for it; it deletes itself when closed.
// saved is called once the change was stored.
void openEditRecord(AppContext& ctx, QWidget* parent, const LedgerRecord& record, std::function<void()> saved);

// 导入账单: opens the statement import window over parent without waiting for it; it deletes itself when
// closed. imported is called after each import.
void openStatementImport(AppContext& ctx, QWidget* parent, std::function<void()> imported);
