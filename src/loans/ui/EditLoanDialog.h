#pragma once

#include "loans/LoanBook.h"

#include <QDialog>

class AppContext;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// 修改借款信息: every field of one loan but its outstanding amount, which follows the change of the amount.
class EditLoanDialog : public QDialog {
    Q_OBJECT
public:
    EditLoanDialog(AppContext& ctx, const LoanBook::Loan& loan, QWidget* parent = nullptr);

public slots:
    void save();

signals:
    void loanChanged();

private:
    void readAccounts();
    void showLunar();

    AppContext& ctx_;
    const LoanBook::Loan loan_;
    struct Ui {
        QLineEdit* name;
        QLabel* nameCaption;
        QDateEdit* date;
        QLabel* dateCaption;
        QLabel* lunar;
        QLineEdit* order;
        QLabel* orderCaption;
        QRadioButton* lent;
        QRadioButton* borrowed;
        QLabel* typeCaption;
        QLineEdit* amount;
        QLabel* amountCaption;
        QComboBox* account;
        QLabel* accountCaption;
        QPushButton* manageAccounts;
        QPlainTextEdit* note;
        QLabel* noteCaption;
        QPushButton* save;
    } ui_{};
};

// The lunar month and day of a date, "正月 初一"; empty outside the lunar table.
QString lunarMonthDay(QDate date);
