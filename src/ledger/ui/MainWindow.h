#pragma once

#include "ledger/LedgerFilter.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

class AppContext;
class Shell;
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
    MainWindow(AppContext& ctx, Shell& shell, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Asks for the book's password before a guarded operation; tests replace it.
    std::function<bool()> verifyPassword;

    void loadLedger(const LedgerFilter& filter);
    void reloadLedger();
    void loadPeriod(Period period);
    void searchByKeyword();
    void searchByDateRange();
    void sortByHeader(int listColumn);
    void showSelectionStatistics();
    void addRecords();
    void editSelected();
    void deleteSelected();

    LedgerModel* ledgerModel() const { return model_; }
    QTableView* ledgerView() const { return list_; }
    const std::optional<LedgerFilter>& currentFilter() const { return filter_; }
    bool isBusy() const { return pendingLoads_ > 0 || deleting_; }
    QMenu* periodMenu() const { return periodMenu_; }
    QMenu* recordMenu() const { return recordMenu_; }
    QMenu* programMenu() const { return programMenu_; }
    QString statusText() const;
    // The exit waits for background work: says so, and takes no new commands.
    void showFinishing(const QString& text);

signals:
    // A load has filled the list.
    void ledgerLoaded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildToolbar();
    void buildSearchBar(QWidget* surface);
    void buildList(QWidget* surface);
    void buildMenus();
    void buildStatusBar();
    void buildTray();
    void layoutSurface();
    void runInitialLoad();
    void afterAddLoad();
    void openListEditor(int list);
    bool guard(bool switchOn);
    QVector<int> selectedRows() const;
    void showLoaded(const std::shared_ptr<const LedgerTable>& table, const LedgerFilter& filter);

    AppContext& ctx_;
    Shell& shell_;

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
    QLabel* statusMain_ = nullptr;
    QLabel* statusCredit_ = nullptr;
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
