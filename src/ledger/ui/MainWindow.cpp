#include "ledger/ui/MainWindow.h"

#include "app/AppContext.h"
#include "app/ui/Shell.h"

#include <QCloseEvent>

// Minimal frame until the ledger pieces land.
MainWindow::MainWindow(AppContext& ctx, Shell& shell, QWidget* parent)
    : QMainWindow(parent), ctx_(ctx), shell_(shell)
{
    setObjectName(QStringLiteral("主窗口"));
    setWindowTitle(QStringLiteral("松果记账本    [ ") + ctx_.book.name + QStringLiteral(" ]的账本"));
    setGeometry(50, 50, 1020, 700);
}

MainWindow::~MainWindow() = default;
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (shell_.requestClose(this))
        event->accept();
    else
        event->ignore();
}
void MainWindow::contextMenuEvent(QContextMenuEvent*) {}
void MainWindow::resizeEvent(QResizeEvent* e) { QMainWindow::resizeEvent(e); }
