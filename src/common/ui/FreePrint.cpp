#include "common/ui/FreePrint.h"

#include "common/ui/FreePrintDialog.h"

void openFreePrint(AppContext& ctx, QWidget* parent, ExportTable table)
{
    // Modal over the main window without a nested event loop: the dialog goes when it is closed.
    auto* dialog = new FreePrintDialog(ctx, std::move(table), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}
