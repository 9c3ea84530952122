#include "reports/ui/AdministrationEntry.h"

#include "reports/ui/AdvancedSettingsDialog.h"

void openAdvancedSettings(AppContext& ctx, QWidget* parent)
{
    auto* dialog = new AdvancedSettingsDialog(ctx, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Still to be connected when their windows exist: AdvancedSettingsDialog::accountInfoRequested (the account
    // info window, modal over the given window) and AdvancedSettingsDialog::logViewerRequested (the log viewer,
    // modal over the super management window). Until then those two buttons do nothing.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}
