#pragma once

#include "common/ui/Background.h"
#include "planning/Budgets.h"

#include <QDate>
#include <QDialog>

#include <memory>

class AppContext;
class ListModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// 预算管理: a month's budgets beside what was spent, with last month and the months before as a guide, and the
// controls that set a figure from a month on, for that month alone, or copy last month's.
class BudgetWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 900;
    static constexpr int DesignHeight = 560;

    BudgetWindow(AppContext& ctx, QWidget* parent = nullptr);

    QDate month() const { return month_; }
    void setMonth(QDate month);
    bool isLoading() const { return loading_; }
    // What the table shows, row by row, as exported.
    const Budgets::MonthFigures& shown() const { return shown_; }

public slots:
    void setMonthly();
    void adjustMonth();
    void dropAdjustment();
    void removeBudget();
    void copyPreviousMonth();
    void exportTable();
    void printTable();

private:
    void load();
    void showFigures(const Budgets::MonthFigures& figures);
    void fillFromRow(int row);
    // The chosen category (WholeBook for 总预算) and kind.
    QString chosenCategory() const;
    Budgets::Kind chosenKind() const;
    std::optional<std::optional<qint64>> typedAmount();
    void changed(const Outcome& outcome, const QString& item, const QString& content);

    AppContext& ctx_;
    QDate month_;
    Budgets::MonthFigures shown_;
    LatestLoad load_;
    bool loading_ = false;
    ListModel* model_ = nullptr;
    struct Ui {
        QPushButton* previous;
        QLabel* monthLabel;
        QPushButton* next;
        QPushButton* thisMonth;
        QPushButton* copy;
        QTableView* table;
        QLabel* summary;
        QComboBox* category;
        QComboBox* kind;
        QLineEdit* amount;
        QPushButton* setMonthly;
        QPushButton* adjust;
        QPushButton* dropAdjust;
        QPushButton* remove;
        QPushButton* exportButton;
        QPushButton* print;
        QPushButton* close;
    } ui_{};
};
