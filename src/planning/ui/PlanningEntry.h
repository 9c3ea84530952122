#pragma once

#include <QStringList>

#include <functional>

class AppContext;
class QWidget;
namespace Recurring {
struct DueResult;
}

// 预算管理: opens the budget window over parent without waiting for it; it deletes itself when closed, and closed
// is called then (the budgets may have changed).
void openBudgets(AppContext& ctx, QWidget* parent, std::function<void()> closed = {});

// 周期记账: opens the rules window over parent without waiting for it; closed is called when it goes.
void openRecurringRules(AppContext& ctx, QWidget* parent, std::function<void()> closed = {});

// 确认周期记账: the occurrences of due that need a confirmation, in a window over parent that deletes itself when
// closed; stored is called after each store with what it did to this month's budgets.
void openDueEntries(AppContext& ctx, QWidget* parent, const Recurring::DueResult& due,
                    std::function<void(const QStringList& budgetNotices)> stored);
