/*
 * Declares a dialog tied to a single loan that registers and cancels that loan's repayments and
 * shows them in a table view backed by a ListModel, with a context menu for its rows. The loan is
 * held as the dialog's own const copy, the app context by reference, and the form's widgets in one
 * Ui struct. owedFen(), isLoading(), list() and rowMenu() expose its state and parts to callers.
 */
#pragma once

#include "common/ui/Background.h"
#include "loans/LoanBook.h"
#include "loans/ui/LoanRows.h"

#include <QDialog>

class AppContext;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableView;

// 登记还款信息 for one loan: registers and cancels its repayments and lists them.
class RepaymentDialog : public QDialog {
    Q_OBJECT
public:
    // ctx is kept by reference, so the AppContext must outlive the dialog.
    RepaymentDialog(AppContext& ctx, const LoanBook::Loan& loan, QWidget* parent = nullptr);
    ~RepaymentDialog() override;

    qint64 owedFen() const { return owedFen_; }
    bool isLoading() const { return loading_; }
    QTableView* list() const { return ui_.list; }
    QMenu* rowMenu() const { return menu_; }

public slots:
    void registerRepayment();
    void cancelRepayment();

signals:
    // A repayment was registered or cancelled: the loan's outstanding amount changed.
    void repaymentsChanged();
    // The repayment list was filled.
    void loaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readAccounts();
    void showState();
    void loadRepayments();
    void showRemaining();

    AppContext& ctx_;
    const LoanBook::Loan loan_;
    qint64 owedFen_;
    struct Ui {
        QGroupBox* info;
        QLabel* name;
        QLabel* order;
        QLabel* date;
        QLabel* amount;
        QLabel* account;
        QLabel* note;
        QGroupBox* registerGroup;
        QLabel* repaidOnCaption;
        QDateEdit* repaidOn;
        QLabel* repaidCaption;
        QLineEdit* repaid;
        QLabel* remaining;
        QLabel* repayAccountCaption;
        QComboBox* repayAccount;
        QPushButton* manageAccounts;
        QLabel* repayNoteCaption;
        QPlainTextEdit* repayNote;
        QPushButton* save;
        QGroupBox* listGroup;
        QTableView* list;
    } ui_{};
    ListModel* model_;
    // Shared ownership of rows the dialog only reads, through a pointer to const.
    std::shared_ptr<const LoanRows::Repayments> rows_;
    QMenu* menu_;
    LatestLoad load_;
    bool loading_ = false;
};
