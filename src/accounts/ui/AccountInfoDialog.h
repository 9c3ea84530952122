#pragma once

#include "accounts/AccountSession.h"

#include <QDialog>

#include <functional>

class AppContext;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// 修改账本信息: the open book's name, password, security question and answer.
class AccountInfoDialog : public QDialog {
    Q_OBJECT
public:
    // changed is called after a stored change, once ctx.book.name holds the new name.
    AccountInfoDialog(AppContext& ctx, QWidget* parent = nullptr, std::function<void()> changed = {});

    using SaveStep = AccountSession::SaveStep;
    // Asked at each step of a save, off the window thread; false stops it there as if the program had been
    // ended (tests).
    void setSaveSteps(std::function<bool(SaveStep)> proceed) { saveSteps_ = std::move(proceed); }

    // True while a save runs (it checks the current password first): 确定修改 is off, the window says so
    // and stays open.
    bool isChecking() const { return checking_; }

public slots:
    // 确定修改: checks the fields, then saves in the background: the database first, then login.ini when it
    // remembers this book. The window closes once the change is stored.
    void save();
    void reject() override;

private:
    void setChecking(bool on);
    void saved(const AccountSession::ChangeResult& result);

    AppContext& ctx_;
    AccountSession session_;
    std::function<bool(SaveStep)> saveSteps_;
    std::function<void()> changed_;
    struct Ui {
        QLabel* nameLabel;
        QLineEdit* name;
        QLabel* currentLabel;
        QLineEdit* current;
        QLabel* newLabel;
        QLineEdit* newPassword;
        QLabel* confirmLabel;
        QLineEdit* confirm;
        QLabel* questionLabel;
        QComboBox* question;
        QLabel* answerLabel;
        QLineEdit* answer;
        QPushButton* save;
        QLabel* checking;
    } ui_{};
    bool checking_ = false;
};
