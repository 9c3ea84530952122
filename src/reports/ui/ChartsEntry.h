#pragma once

class AppContext;
class QWidget;

// 收支图表: opens the comparison charts window modally over parent and returns at once.
void openCompareCharts(AppContext& ctx, QWidget* parent);
// 项目图表: opens the item chart window modally over parent and returns at once.
void openItemChart(AppContext& ctx, QWidget* parent);
