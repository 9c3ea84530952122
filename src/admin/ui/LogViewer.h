#pragma once

#include "admin/LogQueries.h"
#include "common/ui/Form.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <memory>

class AppContext;
class QLabel;
class QTableView;

// The log list over one loaded LogTable; cells are computed when asked for.
// Columns: 0 id (hidden by the view), 1 序号, 2 操作时间, 3 操作项目, 4 操作内容.
class LogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { IdColumn, NumberColumn, TimeColumn, ItemColumn, ContentColumn, ColumnCount };

    explicit LogModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void setTable(std::shared_ptr<const LogQueries::LogTable> table);
    const std::shared_ptr<const LogQueries::LogTable>& table() const { return table_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<const LogQueries::LogTable> table_;
};

// 日志管理: the open book's operation log, filtered by days, item and content keyword. It only reads.
class LogViewer : public QDialog {
    Q_OBJECT
public:
    explicit LogViewer(AppContext& ctx, QWidget* parent = nullptr);

    const LogModel& model() const { return *model_; }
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
    Form::Controls c_;
    LogModel* model_;
    QTableView* view_;
    QLabel* progress_;
    QLabel* description_;
    quint64 loadNumber_ = 0;
    bool loading_ = false;
};

// 管理操作日志: opens the log viewer modally over parent and returns at once; it lists every entry.
void openLogViewer(AppContext& ctx, QWidget* parent);
