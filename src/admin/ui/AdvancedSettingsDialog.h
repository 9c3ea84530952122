#pragma once

#include <QDialog>

class AppContext;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// 松果记账本 - 高级设置: the open book's everyday settings, and the way into 账本超级管理 and 账本信息修改.
class AdvancedSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit AdvancedSettingsDialog(AppContext& ctx, QWidget* parent = nullptr);

    // The row count as typed: blanks around it are dropped; a count above the cap (however long) is Capped
    // to it; anything but a whole number from 1 is Invalid.
    struct RowCount {
        enum class Status { Ok, Capped, Invalid };
        Status status = Status::Invalid;
        int rows = 0;
    };
    static RowCount parseRowCount(const QString& text);

signals:
    // 账本信息修改: the account info window is to open modally over `over`.
    void accountInfoRequested(QWidget* over);
    // 管理操作日志 in the super management window opened from here: the log viewer is to open over `over`.
    void logViewerRequested(QWidget* over);

public slots:
    // 保存设置: true when stored; the window then closes.
    bool save();
    // 账本超级管理: shown modally and returns at once; the window is a child of this one.
    void openSuperManagement();

private:
    AppContext& ctx_;
    struct Ui {
        QGroupBox* login;
        QRadioButton* onLogin[5];  // in the order of LoadChoice
        QGroupBox* added;
        QRadioButton* onAdd[5];  // in the order of LoadChoice
        QLabel* rowsLabel;
        QComboBox* rows;
        QLabel* rowsUnit;
        QGroupBox* closing;
        QRadioButton* onClose[3];  // in the order of CloseChoice
        QCheckBox* backup;
        QPushButton* superManagement;
        QPushButton* accountInfo;
        QPushButton* save;
    } ui_{};
};
