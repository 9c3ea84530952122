/*
 * Shows a FreePrintDialog on the given export table and waits until it closes.
 */
#include "ledger/ui/FreePrint.h"

#include "ledger/ui/FreePrintDialog.h"

void openFreePrint(AppContext& ctx, QWidget* parent, ExportTable table)
{
    FreePrintDialog dialog(ctx, std::move(table), parent);
    dialog.exec();
}
