/*
 * Each entry point builds its window over parent and passes it to openOver, which opens it
 * window-modally and has Qt delete it on close.
 */
#include "reports/ui/ChartsEntry.h"

#include "reports/ui/CompareChartsWindow.h"
#include "reports/ui/ItemChartWindow.h"

namespace {

void openOver(QDialog* window)
{
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->open();
}

}  // namespace

void openCompareCharts(AppContext& ctx, QWidget* parent)
{
    openOver(new CompareChartsWindow(ctx, parent));
}

void openItemChart(AppContext& ctx, QWidget* parent)
{
    openOver(new ItemChartWindow(ctx, parent));
}
