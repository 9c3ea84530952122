#pragma once

#include "admin/LogQueries.h"
#include "common/ui/Background.h"
#include "common/ui/ListModel.h"

#include <QDialog>

#include <memory>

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

    const ListModel& model() const { return *model_; }
    bool isLoading() const { return loading_; }

signals:
    // A listing filled the list (or failed); an older one overtaken by a newer one does not count.
    void listed();

public slots:
    // 所有日志
    void listAll();
    // 搜索
    void search();

private:
    void list(const LogQueries::LogFilter& filter);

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
    bool loading_ = false;
};

// 管理操作日志: opens the log viewer modally over parent and returns at once; it lists every entry.
void openLogViewer(AppContext& ctx, QWidget* parent);
