#pragma once

#include "common/ui/Form.h"

#include <QDialog>

class AppContext;

// 账本超级管理: the open book's guard switches and the program-wide operation-log switch.
class SuperManagementDialog : public QDialog {
    Q_OBJECT
public:
    explicit SuperManagementDialog(AppContext& ctx, QWidget* parent = nullptr);

signals:
    // 管理操作日志: the log viewer is to open modally over `over`.
    void logViewerRequested(QWidget* over);

public slots:
    // 保存设置: set.ini first, then the book's row; true when both are stored, and the window then closes.
    // When the row cannot be written set.ini gets its old bytes back, so nothing has changed.
    bool save();

private:
    AppContext& ctx_;
    Form::Controls c_;
};
