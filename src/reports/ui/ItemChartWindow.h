#pragma once

#include "common/ui/Form.h"
#include "reports/PieGroups.h"

#include <QDialog>

class AppContext;
class QDateEdit;

namespace Charts {
class PieChart;
}

// 松果记账本 - 项目图表: how the income or the expense of a range of days divides among categories or accounts.
class ItemChartWindow : public QDialog {
    Q_OBJECT
public:
    explicit ItemChartWindow(AppContext& ctx, QWidget* parent = nullptr);

    Charts::PieChart* pie() const { return pie_; }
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
    Form::Controls c_;
    QDateEdit* first_ = nullptr;
    QDateEdit* last_ = nullptr;
    Charts::PieChart* pie_ = nullptr;
    PieGroups::Pie groups_;
    int buildNumber_ = 0;
};
