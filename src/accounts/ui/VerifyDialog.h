#pragma once

#include <QDialog>

class AppContext;
class QLineEdit;

// "账本身份验证": asks for the current book's password before a guarded operation.
class VerifyDialog : public QDialog {
    Q_OBJECT
public:
    explicit VerifyDialog(AppContext& ctx, QWidget* parent = nullptr);

public slots:
    // 解 锁: accepts on the right password, otherwise warns and stays open.
    void unlock();

private:
    AppContext& ctx_;
    QLineEdit* passwordEdit_ = nullptr;
};
