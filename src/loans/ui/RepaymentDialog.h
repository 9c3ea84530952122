#pragma once

#include "loans/LoanBook.h"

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
class RepaymentsModel;

// 登记还款信息 for one loan: registers and cancels its repayments and lists them.
class RepaymentDialog : public QDialog {
    Q_OBJECT
public:
    RepaymentDialog(AppContext& ctx, const LoanBook::Loan& loan, QWidget* parent = nullptr);
    ~RepaymentDialog() override;

    qint64 owedFen() const { return owedFen_; }
    bool isLoading() const { return loading_; }
    QTableView* list() const { return list_; }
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
    QGroupBox* registerGroup_;
    QGroupBox* listGroup_;
    QDateEdit* dateBox_;
    QLineEdit* amountBox_;
    QLabel* remainingLabel_;
    QLabel* noteLabel_;
    QComboBox* accountBox_;
    QPlainTextEdit* noteBox_;
    QPushButton* saveButton_;
    QTableView* list_;
    RepaymentsModel* model_;
    QMenu* menu_;
    int loadNumber_ = 0;
    bool loading_ = false;
};
