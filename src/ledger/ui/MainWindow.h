#pragma once

#include "ledger/LedgerFilter.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppContext;
class StatusPanel;
class TotalsPanel;
class LedgerModel;
class LedgerTable;
class QAction;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QSystemTrayIcon;
class QTableView;
class QToolBar;

// The working window of an open account book.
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

    LedgerModel* ledgerModel() const { return model_; }
    QTableView* ledgerView() const { return list_; }
    const std::optional<LedgerFilter>& currentFilter() const { return filter_; }
    bool isBusy() const { return pendingLoads_ > 0 || deleting_; }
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

private:
    struct ToolbarEntry;
    static const std::vector<ToolbarEntry>& toolbarEntries();
    void buildToolbar();
    QAction* toolbarAction(const QString& text) const;
    // The one way a toolbar command runs: its own check, then the password when the book asks for it.
    void runEntry(const ToolbarEntry& entry);
    void showPeriodMenu();
    // Reached through runEntry only, so that no way round the password question exists.
    void addRecords();
    void editSelected();
    void deleteSelected();
    void exportShownList();
    void openSettings();
    QString caption() const;
    void printShownList();
    void editCategories();
    void editAccounts();
    bool hasRowToEdit() const;
    bool canStartDelete() const;
    void buildSearchBar(QWidget* surface);
    void buildList(QWidget* surface);
    void buildMenus();
    void buildStatusBar();
    void buildTray();
    void layoutSurface();
    void runInitialLoad();
    void afterAddLoad();
    QVector<int> selectedRows() const;
    void showLoaded(const std::shared_ptr<const LedgerTable>& table, const LedgerFilter& filter);
    void setStatus(const QString& text, const QString& totals = {});

    AppContext& ctx_;

    QToolBar* toolbar_ = nullptr;
    QWidget* surface_ = nullptr;
    QLabel* searchLabel_ = nullptr;
    QComboBox* fieldBox_ = nullptr;
    QComboBox* modeBox_ = nullptr;
    QLineEdit* keywordEdit_ = nullptr;
    QWidget* keywordButton_ = nullptr;
    QComboBox* combineBox_ = nullptr;
    QLabel* fromLabel_ = nullptr;
    QDateTimeEdit* fromEdit_ = nullptr;
    QLabel* toLabel_ = nullptr;
    QDateTimeEdit* toEdit_ = nullptr;
    QWidget* dateButton_ = nullptr;
    QTableView* list_ = nullptr;
    LedgerModel* model_ = nullptr;
    StatusPanel* statusMain_ = nullptr;
    TotalsPanel* statusTotals_ = nullptr;
    QMenu* periodMenu_ = nullptr;
    QMenu* recordMenu_ = nullptr;
    QMenu* programMenu_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    QAction* deleteAction_ = nullptr;

    std::optional<LedgerFilter> filter_;
    quint64 loadSerial_ = 0;
    int pendingLoads_ = 0;
    bool deleting_ = false;
};
