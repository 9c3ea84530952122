#pragma once

#include "accounts/AccountSession.h"

#include <QWidget>

class AppContext;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

// The first window: log in, add an account book, retrieve a password.
class StartWindow : public QWidget {
    Q_OBJECT
public:
    explicit StartWindow(AppContext& ctx, QWidget* parent = nullptr);
    // Loads the account list and applies the remembered login.
    void fill();

    // True while the password box holds the remembered token's placeholder.
    bool usesRememberedToken() const { return !token_.isEmpty(); }
    // True while a password is checked or derived (login, a new book, a retrieved password): the three
    // buttons are off and the page says so.
    bool isChecking() const { return checking_; }

public slots:
    void logIn();
    void addBook();
    void retrievePassword();

signals:
    // ctx.book is set when this is emitted.
    void loggedIn();
    // The window was closed while no book is open.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showHeaderLabels(int pageIndex);
    void loadNames(const QString& select);
    void dropToken();
    void onPasswordEdited(const QString& text);
    void setChecking(bool on, QLabel* note = nullptr);
    void addBookDone(const QString& name, const QString& error);
    void retrieveDone(const QString& name, const AccountBooks::RetrieveResult& result);

    AppContext& ctx_;
    AccountSession session_;
    struct Ui {
        QTabWidget* tabs;
        QWidget* loginPage;
        QLabel* loginSlogan;
        QLabel* nameLabel;
        QComboBox* name;
        QLabel* passwordLabel;
        QLineEdit* password;
        QCheckBox* remember;
        QPushButton* login;
        QLabel* checking;
        QLabel* addChecking;
        QLabel* retrieveChecking;
        QWidget* addPage;
        QLabel* addSlogan;
        QLabel* addNameLabel;
        QLineEdit* addName;
        QLabel* addNameHint;
        QLabel* addPasswordLabel;
        QLineEdit* addPassword;
        QLabel* addPasswordHint;
        QLabel* addConfirmLabel;
        QLineEdit* addConfirm;
        QLabel* addQuestionLabel;
        QComboBox* addQuestion;
        QLabel* addQuestionHint;
        QLabel* addAnswerLabel;
        QLineEdit* addAnswer;
        QLabel* addAnswerHint;
        QPushButton* add;
        QWidget* retrievePage;
        QLabel* web;
        QLabel* retrieveNameLabel;
        QLineEdit* retrieveName;
        QLabel* questionLabel;  // on the 取回密码 page, like answerLabel
        QLineEdit* retrieveQuestion;
        QLabel* answerLabel;
        QLineEdit* retrieveAnswer;
        QPushButton* retrieve;
    } ui_{};

    QString token_;  // the remembered login's token while the placeholder is untouched
    bool loading_ = false;
    bool checking_ = false;
};
