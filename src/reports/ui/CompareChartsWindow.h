#pragma once

#include "common/ui/Background.h"
#include "reports/PeriodSums.h"
#include "storage/LatestConnection.h"

#include <QDialog>

class AppContext;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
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
    Charts::BarChart* barChart() const { return ui_.barChart; }
    Charts::CurveChart* curveChart() const { return ui_.curveChart; }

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
    struct Ui {
        QGroupBox* views;
        QRadioButton* daily;
        QRadioButton* monthly;
        QRadioButton* quarterly;
        QRadioButton* yearly;
        QLabel* yearLead;
        QComboBox* year;
        QLabel* yearUnit;
        QComboBox* month;
        QLabel* monthUnit;
        QLabel* categoryLabel;
        QComboBox* category;
        QRadioButton* flatBars;
        QRadioButton* bars3d;
        QRadioButton* curve;
        QLabel* scaleLabel;
        QComboBox* scale;
        QPushButton* ok;
        Charts::BarChart* barChart;
        Charts::CurveChart* curveChart;
        QTableWidget* list;
    } ui_{};
    QMenu* menu_ = nullptr;
    PeriodSums::Figures figures_;
    LatestLoad build_;        // only the newest build fills the chart
    LatestConnection reads_;  // each build reads on its own connection; a newer one interrupts it
    bool ready_ = false;
};
