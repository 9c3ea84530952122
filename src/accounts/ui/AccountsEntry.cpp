/*
 * Creates the account windows for other windows and connects their outcomes to the callers'
 * functions.
 */
#include "accounts/ui/AccountsEntry.h"

#include "accounts/ui/AccountInfoDialog.h"
#include "accounts/ui/StartWindow.h"
#include "accounts/ui/VerifyDialog.h"

// Both connections use the window as their context, so they end with it. fill runs before show, so
// the window first appears already filled.
QWidget* showStartWindow(AppContext& ctx, std::function<void()> loggedIn, std::function<void()> closed)
{
    auto* window = new StartWindow(ctx);
    if (loggedIn)
        QObject::connect(window, &StartWindow::loggedIn, window, std::move(loggedIn));
    if (closed)
        QObject::connect(window, &StartWindow::closed, window, std::move(closed));
    window->fill();
    window->show();
    return window;
}

bool confirmBookPassword(AppContext& ctx, QWidget* parent)
{
    VerifyDialog dialog(ctx, parent);
    return dialog.exec() == QDialog::Accepted;
}

void openAccountInfo(AppContext& ctx, QWidget* parent, std::function<void()> changed)
{
    // The dialog is deleted when it closes. open returns at once and blocks input only to the
    // parent's window.
    auto* dialog = new AccountInfoDialog(ctx, parent, std::move(changed));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}
