#pragma once

#include "common/ui/CountAfterRows.h"
#include "common/ui/PagedRows.h"
#include "ledger/LedgerFilter.h"
#include "ledger/LedgerPage.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppContext;
class StatusPanel;
class TotalsPanel;
class LedgerRows;
class LedgerView;
struct LedgerViewSummary;
class ListModel;
class QAction;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTableView;
class QToolBar;

// The working window of an open account book.
namespace Recurring {
struct DueResult;
}
namespace DueEntries {
struct StoredAtOnce;
}

class QTimer;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(AppContext& ctx, QWidget* parent = nullptr);
    ~MainWindow() override;

    void loadLedger(const LedgerFilter& filter);
    void reloadLedger();
    void loadPeriod(Period period);
    void searchByKeyword();
    void searchByDateRange();
    void sortByHeader(int listColumn);
    void showSelectionStatistics();

    ListModel* ledgerModel() const { return model_; }
    QTableView* ledgerView() const { return ui_.list; }
    const std::optional<LedgerFilter>& currentFilter() const { return filter_; }
    // A load, a sort, the snapshot of the shown view's positions or a deletion is under way.
    bool isBusy() const { return pendingLoads_ > 0 || counter_.running() || positionsPending_ > 0 || deleting_; }
    // Runs on the worker before a list is counted (tests hold a count back with it).
    void setCountGate(std::function<void()> gate) { counter_.setGate(std::move(gate)); }
    // The pages the list reads; a load after the change uses them.
    void setPageOptions(const PagedRows::Options& options) { pageOptions_ = options; }
    QMenu* periodMenu() const { return periodMenu_; }
    QMenu* recordMenu() const { return recordMenu_; }
    QMenu* programMenu() const { return programMenu_; }
    // The status bar's texts: the loading state with the caption, then the totals line.
    QString statusText() const;
    // The exit waits for background work: says so, and takes no new commands.
    void showFinishing(const QString& text);

signals:
    // A load has filled the list.
    void ledgerLoaded();
    // The close button: a listener sets mayClose (minimise, ask, or end the program); none leaves it true.
    void closeRequested(bool* mayClose);
    // 退出松果记账本.
    void exitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ToolbarEntry;
    static const std::vector<ToolbarEntry>& toolbarEntries();
    void buildToolbar();
    // The one way a toolbar command runs: its own check, then the password when the book asks for it.
    void runEntry(const ToolbarEntry& entry);
    void showPeriodMenu();
    void showPlanningMenu();
    // Reached through runEntry only, so that no way round the password question exists.
    void addRecords();
    void importStatement();
    void editSelected();
    void deleteSelected();
    void exportShownList();
    void openSettings();
    void printShownList();
    void editCategories();
    void editAccounts();
    bool hasRowToEdit() const;
    bool canStartDelete() const;

    QString caption() const;
    void connectList();
    void buildPeriodMenu();
    void buildRecordMenu();
    void buildProgramMenu();
    void buildStatusBar();
    void buildTray();
    void layoutSurface();
    void openBook();
    void afterAddLoad();
    // The selected positions as ascending, separate ranges [first, last]; never one entry per row.
    using Ranges = std::vector<std::pair<int, int>>;
    Ranges selectedRanges() const;
    static qint64 rowsIn(const Ranges& ranges);
    struct Loaded;
    void sortLoaded(const std::shared_ptr<Loaded>& loaded, quint64 serial, const LedgerFilter& filter);
    // Whole: the rows with their count; FirstRows: the first rows while the count goes on (a long count);
    // Counted: the count of the first rows shown, which the list then extends to.
    enum class Shown { Whole, FirstRows, Counted };
    void showLoaded(const Loaded& loaded, const LedgerFilter& filter, Shown shown);
    void countLoaded(const std::shared_ptr<Loaded>& loaded, const LedgerFilter& filter);
    // Says so when the shown list is not counted yet: a command on the whole list waits for it.
    bool stillCounting();
    void buildPositions();
    // Stops the work of the shown view and of a load still running, except work that must finish with them.
    void cancelViewWork();
    // The shown rows' source, keeping the view from being cancelled while the caller reads through it.
    PagedRowsOf<LedgerPage>::Source leasedSource() const;
    void setStatus(const QString& text, const QString& totals = {});
    // The budget panel: a save's notices once, else what this month's budget has left.
    void showBudget();
    void openBudgetWindow();
    void openRecurringWindow();
    // The book's due recurring entries: those that store at once are stored, the others offered with their count
    // first. At login, and at every midnight while the window is open.
    void checkRecurring();
    void offerDue(const Recurring::DueResult& due, const DueEntries::StoredAtOnce& atOnce);
    void armMidnight();
    void startDelete();
    void deleteFinished(bool ok, qint64 count, double seconds, const QString& error);

    AppContext& ctx_;

    // The toolbar's commands, shared by the record menu, the list's keys and its double-click.
    struct Actions {
        QAction* addRecords;
        QAction* importStatement;
        QAction* editRecord;
        QAction* deleteRecords;
        QAction* viewPeriod;
        QAction* compareCharts;
        QAction* itemChart;
        QAction* exportList;
        QAction* categories;
        QAction* accounts;
        QAction* settings;
        QAction* print;
        QAction* loans;
        QAction* planning;  // 计划: a menu of the two below
        QAction* budgets;
        QAction* recurring;
    } actions_{};

    struct Ui {
        QComboBox* field;
        QComboBox* mode;
        QLineEdit* keyword;
        QPushButton* keywordSearch;
        QComboBox* combine;
        QDateTimeEdit* from;
        QDateTimeEdit* to;
        QPushButton* dateSearch;
        QTableView* list;
    } ui_{};

    QToolBar* toolbar_ = nullptr;
    QWidget* surface_ = nullptr;
    ListModel* model_ = nullptr;
    // What the list shows; every read of a shown row goes through it.
    std::shared_ptr<const LedgerRows> rows_;
    // The view behind the rows, and a token that work which must finish (exports, deletions, statistics)
    // holds so that a newer load does not cancel the view under it.
    std::shared_ptr<LedgerView> view_;
    std::shared_ptr<int> viewLease_;
    struct LoadJob;
    std::shared_ptr<LoadJob> loading_;
    PagedRows::Options pageOptions_;
    StatusPanel* statusMain_ = nullptr;
    TotalsPanel* statusTotals_ = nullptr;
    StatusPanel* statusBudget_ = nullptr;
    // What the last save did to this month's budgets, shown once the list has loaded again.
    QStringList budgetNotices_;
    bool recurringChecked_ = false;  // at login: after the first list
    QTimer* midnight_ = nullptr;
    QMenu* periodMenu_ = nullptr;
    QMenu* planningMenu_ = nullptr;
    QMenu* recordMenu_ = nullptr;
    QMenu* programMenu_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;

    std::optional<LedgerFilter> filter_;
    quint64 loadSerial_ = 0;
    int pendingLoads_ = 0;
    CountAfterRows counter_;
    bool counting_ = false;  // the list shows its first rows; the count and totals are still being read
    int positionsPending_ = 0;
    bool deleting_ = false;
};
