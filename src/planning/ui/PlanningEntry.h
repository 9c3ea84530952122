#pragma once

#include <functional>

class AppContext;
class QWidget;

// 预算管理: opens the budget window over parent without waiting for it; it deletes itself when closed, and closed
// is called then (the budgets may have changed).
void openBudgets(AppContext& ctx, QWidget* parent, std::function<void()> closed = {});
