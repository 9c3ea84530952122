#pragma once

#include "common/ui/Background.h"
#include "common/ui/CountAfterRows.h"
#include "loans/LoanBook.h"
#include "loans/LoanFilter.h"
#include "loans/ui/LoanRows.h"

#include <QWidget>

#include <functional>

class AppContext;
class QCheckBox;
class QDateEdit;
class QFrame;
class QLabel;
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
    ~LoansWindow() override;

    // How the list reads its view: rows of a page, pages held, rows per statement of a read.
    struct Paging {
        int pageRows = 256;
        int maxPages = 48;
        int chunkRows = 10000;
    };
    // Takes effect at the next load.
    void setPaging(Paging paging) { paging_ = paging; }
    // Runs on the worker before a list is counted (tests hold a count back with it).
    void setCountGate(std::function<void()> gate) { counter_.setGate(std::move(gate)); }

    ListModel* model() const { return model_; }
    QTableView* list() const { return ui_.list; }
    const LoanRows::PagedLoans& rows() const { return *rows_; }
    // The loan shown at row; none while its page is being read, or when it is gone.
    std::optional<LoanBook::Loan> loan(int row) const { return rows_->loan(row); }
    // Reorders the shown rows by a column of the model, as a header click does: at once when every row is held,
    // else through a sorted copy of the view made in the background, the status bar saying so.
    void sortBy(int column, Qt::SortOrder order);
    const LoanFilter& filter() const { return filter_; }
    // Until the list is counted: its first rows may show meanwhile.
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
    // A load came back and filled the list, counted.
    void loaded();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpStatusBar();
    void load(const LoanFilter& filter);
    void loadFailed(const QString& error);
    // The first rows with the summary of the list, or (none) alone while it is counted; extend: the first rows
    // are shown already and the list reaches on past them.
    void showLoaded(const std::shared_ptr<LoanListView>& view, const LoanFilter& filter, const PagedRows::Page& first,
                    const std::optional<LoanListSummary>& summary, bool extend);
    // Shows rows, keeping the chosen loan selected when it is among the first rows.
    void showRows(std::shared_ptr<LoanRows::PagedLoans> rows);
    // The loan the user chose, as the list showed it when chosen, or none (with the message when one is given).
    std::optional<LoanBook::Loan> selectedLoan(const QString& noneMessage) const;
    void noteSelection();

    AppContext& ctx_;
    LoanFilter filter_;
    struct Ui {
        QPushButton* add;
        QPushButton* edit;
        QPushButton* repay;
        QRadioButton* dateRadio;
        QDateEdit* from;
        QDateEdit* to;
        QRadioButton* keywordRadio;
        QLineEdit* keyword;
        QPushButton* search;
        QFrame* panel;
        QCheckBox* lent;
        QCheckBox* borrowed;
        QPushButton* all;
        QPushButton* notCleared;
        QPushButton* cleared;
        QTableView* list;
        QStatusBar* statusBar;
    } ui_{};
    ListModel* model_;
    std::shared_ptr<LoanRows::PagedLoans> rows_;
    std::shared_ptr<LoanListView> view_;
    Paging paging_;
    // The loan of the selected row when it was chosen: actions name it by its id, whatever happens to the
    // position meanwhile.
    std::optional<LoanBook::Loan> chosen_;
    StatusPanel* panel1_;
    TotalsPanel* totals_;
    StatusPanel* panel2_;
    QMenu* menu_;
    LatestLoad load_;
    CountAfterRows counter_;
    bool loading_ = false;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};
