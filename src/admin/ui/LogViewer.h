#pragma once

#include "admin/LogQueries.h"
#include "common/ui/Background.h"
#include "common/ui/CountAfterRows.h"
#include "common/ui/ListModel.h"
#include "common/ui/PagedRows.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class AppContext;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTableView;

// 日志管理: the open book's operation log, filtered by days, item and content keyword. It only reads.
class LogViewer : public QDialog {
    Q_OBJECT
public:
    // The list's columns; the id column is hidden.
    enum Column { IdColumn, NumberColumn, TimeColumn, ItemColumn, ContentColumn, ColumnCount };

    explicit LogViewer(AppContext& ctx, QWidget* parent = nullptr);
    ~LogViewer() override;

    // How the list reads a listing: rows of a page, pages held, rows per statement of a read. Takes effect at
    // the next listing.
    struct Paging {
        int pageRows = 256;
        int maxPages = 48;
        int chunkRows = 10000;
    };
    void setPaging(Paging paging) { paging_ = paging; }
    // Runs on the worker before a listing is counted (tests hold a count back with it).
    void setCountGate(std::function<void()> gate) { counter_.setGate(std::move(gate)); }

    const ListModel& model() const { return *model_; }
    bool isLoading() const { return loading_; }

signals:
    // A listing filled the list, counted (or failed); an older one overtaken by a newer one does not count.
    void listed();

public slots:
    // 所有日志
    void listAll();
    // 搜索
    void search();

private:
    void list(const LogQueries::LogFilter& filter);
    void listFailed(const QString& error, const LogQueries::LogFilter& filter);
    // The first entries with the count of the listing, or alone while it is counted; extend: the first entries
    // are shown already and the list reaches on past them.
    void showListed(const std::shared_ptr<LogQueries::LogView>& view, const LogQueries::LogFilter& filter,
                    const PagedRows::Page& first, std::optional<qint64> count, bool extend);

    AppContext& ctx_;
    struct Ui {
        QLabel* fromLabel;
        QDateEdit* from;
        QLabel* toLabel;
        QDateEdit* to;
        QLabel* itemLabel;
        QComboBox* item;
        QLabel* keywordLabel;
        QLineEdit* keyword;
        QPushButton* search;
        QPushButton* all;
        QTableView* list;
        QStatusBar* status;
        QLabel* progress;
        QLabel* description;
    } ui_{};
    ListModel* model_;
    std::shared_ptr<LogQueries::LogView> view_;
    Paging paging_;
    LatestLoad load_;
    CountAfterRows counter_;
    bool loading_ = false;
};

// 管理操作日志: opens the log viewer modally over parent and returns at once; it lists every entry.
void openLogViewer(AppContext& ctx, QWidget* parent);
