#pragma once

#include <QDialog>

class AppContext;
class QLabel;
class QLineEdit;
class QPushButton;

// "账本身份验证": asks for the current book's password before a guarded operation.
class VerifyDialog : public QDialog {
    Q_OBJECT
public:
    explicit VerifyDialog(AppContext& ctx, QWidget* parent = nullptr);

    // True while the typed password is being checked: 解 锁 is off and the window says so.
    bool isChecking() const { return checking_; }

public slots:
    // 解 锁: accepts on the right password, otherwise warns and stays open.
    void unlock();

private:
    void setChecking(bool on);

    AppContext& ctx_;
    struct Ui {
        QLabel* label;
        QLineEdit* password;
        QPushButton* unlock;
        QLabel* checking;
    } ui_{};
    bool checking_ = false;
};
