/*
 * Each function creates its window with parent as its Qt parent and makes it delete itself when
 * closed. If the caller gave a callback, it is connected to the window's signal. The window is
 * then opened with open(), which does not block.
 */
#include "ledger/ui/LedgerEntry.h"

#include "ledger/ui/AddRecordsDialog.h"
#include "ledger/ui/EditRecordDialog.h"
#include "ledger/ui/StatementImportWindow.h"

void openAddRecords(AppContext& ctx, QWidget* parent, std::function<void(const QStringList&)> added)
{
    auto* dialog = new AddRecordsDialog(ctx, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (added)
        QObject::connect(dialog, &AddRecordsDialog::recordsAdded, dialog, std::move(added));
    dialog->open();
}

void openEditRecord(AppContext& ctx, QWidget* parent, const LedgerRecord& record,
                    std::function<void(const QStringList&)> saved)
{
    auto* dialog = new EditRecordDialog(ctx, record, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (saved)
        QObject::connect(dialog, &EditRecordDialog::saved, dialog, std::move(saved));
    dialog->open();
}

void openStatementImport(AppContext& ctx, QWidget* parent, std::function<void(const QStringList&)> imported)
{
    auto* window = new StatementImportWindow(ctx, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (imported)
        QObject::connect(window, &StatementImportWindow::recordsImported, window, std::move(imported));
    window->open();
}
