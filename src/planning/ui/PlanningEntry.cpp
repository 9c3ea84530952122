/*
 * Opens the budget, recurring-rule and due-entry windows without waiting for them. Each window
 * deletes itself when closed and reports back through an optional callback.
 */
#include "planning/ui/PlanningEntry.h"

#include "planning/ui/BudgetWindow.h"
#include "planning/ui/DueEntriesWindow.h"
#include "planning/ui/RecurringRuleDialog.h"
#include "planning/ui/RecurringWindow.h"

namespace {

void openOver(QDialog* window, std::function<void()> closed)
{
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The callback uses the window as its context, so the connection goes away with the window. It
    // runs when the dialog finishes, whether accepted or rejected.
    if (closed)
        QObject::connect(window, &QDialog::finished, window, [closed = std::move(closed)] { closed(); });
    window->open();
}

}  // namespace

void openBudgets(AppContext& ctx, QWidget* parent, std::function<void()> closed)
{
    openOver(new BudgetWindow(ctx, parent), std::move(closed));
}

void openRecurringRules(AppContext& ctx, QWidget* parent, std::function<void()> closed)
{
    openOver(new RecurringWindow(ctx, parent), std::move(closed));
}

void openDueEntries(AppContext& ctx, QWidget* parent, const Recurring::DueResult& due,
                    std::function<void(const QStringList& budgetNotices)> stored)
{
    auto* window = new DueEntriesWindow(ctx, due, parent);
    if (stored)
        QObject::connect(window, &DueEntriesWindow::entriesStored, window, std::move(stored));
    // No closed callback is given here; the caller hears of stores only through entriesStored.
    openOver(window, {});
}
