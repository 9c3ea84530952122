#pragma once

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

    // Message when login.ini, which names this book, cannot be rewritten: the change is then undone.
    static const QString LoginFileFailed;

    enum class SaveStep {
        BeforeCommit,  // the row changed, not yet committed
        Committed,     // the change stored; login.ini not yet rewritten
        FileWritten,   // login.ini rewritten (only when it named this book)
    };
    // Asked at each step of a save; false stops it there as if the program had been ended (tests).
    void setSaveSteps(std::function<bool(SaveStep)> proceed) { saveSteps_ = std::move(proceed); }

public slots:
    // 确定修改: the database first, then login.ini when it remembers this book; true when stored, and the
    // window then closes.
    bool save();

private:
    AppContext& ctx_;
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
    } ui_{};
    QString storedName_;  // the name as read when the window opened
};
