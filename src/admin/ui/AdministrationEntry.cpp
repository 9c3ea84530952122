/*
 * Opens the advanced settings window over a parent, application-modal and without blocking, and
 * deletes it on close. Its requests for account info or the log viewer are routed to the matching
 * windows, with the caller's bookChanged passed on.
 */
#include "admin/ui/AdministrationEntry.h"

#include "accounts/ui/AccountsEntry.h"
#include "admin/ui/AdvancedSettingsDialog.h"
#include "admin/ui/LogViewer.h"

void openAdvancedSettings(AppContext& ctx, QWidget* parent, std::function<void()> bookChanged)
{
    auto* dialog = new AdvancedSettingsDialog(ctx, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &AdvancedSettingsDialog::accountInfoRequested, dialog,
                     [&ctx, bookChanged](QWidget* over) { openAccountInfo(ctx, over, bookChanged); });
    QObject::connect(dialog, &AdvancedSettingsDialog::logViewerRequested, dialog,
                     [&ctx](QWidget* over) { openLogViewer(ctx, over); });
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}
