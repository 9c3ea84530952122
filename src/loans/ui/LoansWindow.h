#pragma once

#include "loans/LoanBook.h"
#include "loans/LoanFilter.h"

#include <QWidget>

class AppContext;
class LoansModel;
class QCheckBox;
class QDateEdit;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTableView;
class StatusPanel;
class TotalsPanel;

// 借还款管理: the current book's loans by type and view, their totals, and every loan operation.
class LoansWindow : public QWidget {
    Q_OBJECT
public:
    explicit LoansWindow(AppContext& ctx, QWidget* parent = nullptr);

    LoansModel* model() const { return model_; }
    QTableView* list() const { return list_; }
    const LoanFilter& filter() const { return filter_; }
    bool isLoading() const { return loading_; }
    QMenu* rowMenu() const { return menu_; }

public slots:
    void showAll();
    void showNotCleared();
    void showCleared();
    void search();
    // Runs the current filter again: the add, edit and repayment windows call it after a change.
    void reloadLoans();
    void addLoans();
    void editLoan();
    void registerRepayment();
    void deleteLoan();
    void exportLoans();

signals:
    // A load came back and filled the list.
    void loaded();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load(const LoanFilter& filter);
    void showStatus(LoanView view);
    // The selected loan as the list shows it, or none (with the message when one is given).
    std::optional<LoanBook::Loan> selectedLoan(const QString& noneMessage) const;

    AppContext& ctx_;
    LoanFilter filter_;
    LoansModel* model_;
    QTableView* list_;
    QRadioButton* dateRadio_;
    QRadioButton* keywordRadio_;
    QDateEdit* fromBox_;
    QDateEdit* toBox_;
    QLineEdit* keywordBox_;
    QCheckBox* lentBox_;
    QCheckBox* borrowedBox_;
    QStatusBar* statusBar_;
    StatusPanel* panel1_;
    TotalsPanel* totals_;
    StatusPanel* panel2_;
    QMenu* menu_;
    int loadNumber_ = 0;
    bool loading_ = false;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};
