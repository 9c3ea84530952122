#pragma once

#include "common/ui/Form.h"
#include "reports/PeriodSums.h"

#include <QDialog>

class AppContext;
class QMenu;
class QTableWidget;

namespace Charts {
class BarChart;
class CurveChart;
}  // namespace Charts

// 收入、支出的图表: income against expense period by period, as bars or curves, with the figures in a list
// below that can be saved as an XLS workbook.
class CompareChartsWindow : public QDialog {
    Q_OBJECT
public:
    explicit CompareChartsWindow(AppContext& ctx, QWidget* parent = nullptr);

    // True once the year and category lists are filled; 确定 waits for them.
    bool isReady() const { return ready_; }
    // The figures the chart and the list show; none before the first build.
    const PeriodSums::Figures& figures() const { return figures_; }
    Charts::BarChart* barChart() const { return bar_; }
    Charts::CurveChart* curveChart() const { return curve_; }

public slots:
    // 确定: builds the chosen view in the background. A later build supersedes any still running.
    void build();
    // 导出表格: the list as an XLS workbook in a file the user chooses.
    void exportTable();

signals:
    void ready();
    void built();
    void exported();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    PeriodSums::View view() const;
    void showSelectors();
    void fillChoices(const PeriodSums::Choices& choices);
    void showFigures(const PeriodSums::Figures& figures, bool curve, int scale);
    void layOut();

    AppContext& ctx_;
    Form::Controls c_;
    Charts::BarChart* bar_ = nullptr;
    Charts::CurveChart* curve_ = nullptr;
    QTableWidget* list_ = nullptr;
    QMenu* menu_ = nullptr;
    PeriodSums::Figures figures_;
    int buildNumber_ = 0;
    bool ready_ = false;
};
