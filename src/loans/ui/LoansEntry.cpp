/*
 * Opens a loans window over parent that deletes itself on close, and brings it to the front
 * without blocking.
 */
#include "loans/ui/LoansEntry.h"

#include "loans/ui/LoansWindow.h"

void openLoans(AppContext& ctx, QWidget* parent)
{
    auto* window = new LoansWindow(ctx, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->raise();
    window->activateWindow();
}
