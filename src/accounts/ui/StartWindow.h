#pragma once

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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLoginPage();
    void buildAddPage();
    void buildRetrievePage();
    QWidget* place(QWidget* page, QWidget* control, const QRect& onTabs);
    void headerLabel(const QString& objectName, const QString& text, const QRect& onTabs, int pageIndex);
    void layOutPages();
    void showHeaderLabels(int pageIndex);
    void loadNames(const QString& select);
    void dropToken();
    void onPasswordEdited(const QString& text);

    AppContext& ctx_;
    QTabWidget* tabs_ = nullptr;
    QList<QLabel*> headerLabels_;

    QComboBox* nameCombo_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
    QCheckBox* rememberCheck_ = nullptr;
    QPushButton* loginButton_ = nullptr;

    QLineEdit* addNameEdit_ = nullptr;
    QLineEdit* addPasswordEdit_ = nullptr;
    QLineEdit* addConfirmEdit_ = nullptr;
    QComboBox* addQuestionCombo_ = nullptr;
    QLineEdit* addAnswerEdit_ = nullptr;
    QPushButton* addButton_ = nullptr;

    QLineEdit* retrieveNameEdit_ = nullptr;
    QLineEdit* retrieveQuestionEdit_ = nullptr;
    QLineEdit* retrieveAnswerEdit_ = nullptr;
    QPushButton* retrieveButton_ = nullptr;

    QString token_;  // the remembered login's token while the placeholder is untouched
    bool loading_ = false;
};
