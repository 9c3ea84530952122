#pragma once

#include "storage/AccountSettings.h"
#include "storage/ProgramSettings.h"

#include <QDialog>

#include <array>
#include <functional>
#include <utility>

class AppContext;
class QCheckBox;
class QGroupBox;
class QPushButton;

// 账本超级管理: the open book's guard switches and the program-wide operation-log switch.
class SuperManagementDialog : public QDialog {
    Q_OBJECT
public:
    explicit SuperManagementDialog(AppContext& ctx, QWidget* parent = nullptr);

signals:
    // 管理操作日志: the log viewer is to open modally over `over`.
    void logViewerRequested(QWidget* over);

public slots:
    // 保存设置: the book's row first, then set.ini; true when both are stored, and the window then closes.
    // When set.ini cannot be written the row is put back, so nothing has changed; a save cut off in between
    // is completed at the next start.
    bool save();

    // Asked at each step of a save; false stops it there as if the program had been ended (tests).
    void setSaveSteps(std::function<bool(ProgramSettings::SaveStep)> proceed) { saveSteps_ = std::move(proceed); }

private:
    // The per-book switches by check box.
    using Switch = std::pair<QCheckBox*, bool AccountSettings::*>;
    std::array<Switch, 7> bookSwitches() const;

    AppContext& ctx_;
    struct Ui {
        QGroupBox* guards;
        QCheckBox* guardEdit;
        QCheckBox* guardDelete;
        QCheckBox* guardCompareChart;
        QCheckBox* guardItemChart;
        QCheckBox* guardExport;
        QCheckBox* guardPrint;
        QCheckBox* logOn;
        QPushButton* logViewer;
        QCheckBox* lockAddTime;
        QPushButton* save;
    } ui_{};
    std::function<bool(ProgramSettings::SaveStep)> saveSteps_;
};
