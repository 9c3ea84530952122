#include "planning/ui/PlanningEntry.h"

#include "planning/ui/BudgetWindow.h"

void openBudgets(AppContext& ctx, QWidget* parent, std::function<void()> closed)
{
    auto* window = new BudgetWindow(ctx, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (closed)
        QObject::connect(window, &QDialog::finished, window, [closed = std::move(closed)] { closed(); });
    window->open();
}
