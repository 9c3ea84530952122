#pragma once

#include "common/ui/Background.h"
#include "reports/PieGroups.h"
#include "storage/LatestConnection.h"

#include <QDialog>

class AppContext;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;

namespace Charts {
class PieChart;
}

// 松果记账本 - 项目图表: how the income or the expense of a range of days divides among categories or accounts.
class ItemChartWindow : public QDialog {
    Q_OBJECT
public:
    explicit ItemChartWindow(AppContext& ctx, QWidget* parent = nullptr);

    Charts::PieChart* pie() const { return ui_.pie; }
    // The groups of the last build; none before it.
    const PieGroups::Pie& groups() const { return groups_; }
    // The slice shown before the first build.
    static const QString PlaceholderLabel;

public slots:
    // 查看: builds in the background; a later build supersedes any still running.
    void build();

signals:
    void built();

private:
    AppContext& ctx_;
    struct Ui {
        QLabel* firstLabel;
        QDateEdit* first;
        QLabel* lastLabel;
        QDateEdit* last;
        QRadioButton* byCategory;
        QRadioButton* byAccount;
        QComboBox* side;
        QPushButton* view;
        QCheckBox* threeD;
        Charts::PieChart* pie;
    } ui_{};
    PieGroups::Pie groups_;
    LatestLoad build_;        // only the newest build fills the chart
    LatestConnection reads_;  // each build reads on its own connection; a newer one interrupts it
};
