#pragma once

#include "common/ui/Background.h"
#include "planning/Recurring.h"

#include <QDialog>
#include <QPointer>

#include <optional>
#include <vector>

class AppContext;
class ListModel;
class QLabel;
class QPushButton;
class QTableView;
class RecurringRuleDialog;

// 周期记账: the book's rules with when each records next, and the controls that add, change, pause and delete them.
class RecurringWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 900;
    static constexpr int DesignHeight = 520;

    RecurringWindow(AppContext& ctx, QWidget* parent = nullptr);

    bool isLoading() const { return loading_; }
    const std::vector<Recurring::Listed>& shown() const { return shown_; }
    // The open rule form, if any.
    RecurringRuleDialog* ruleDialog() const;

public slots:
    void addRule();
    void editRule();
    void togglePaused();
    void removeRule();

private:
    void load();
    void showRules(const Recurring::ListResult& result);
    // The rule of the current row; none when no row is chosen.
    std::optional<Recurring::Listed> current() const;
    void updateButtons();
    void openDialog(const std::optional<Recurring::Rule>& editing);
    void save(const Recurring::Rule& rule, bool adding);
    void changed(const Outcome& outcome, const QString& item, const QString& content, qint64 selectId);

    AppContext& ctx_;
    std::vector<Recurring::Listed> shown_;
    LatestLoad load_;
    bool loading_ = false;
    qint64 selectAfterLoad_ = 0;
    ListModel* model_ = nullptr;
    QPointer<RecurringRuleDialog> dialog_;
    struct Ui {
        QTableView* table;
        QLabel* summary;
        QPushButton* add;
        QPushButton* edit;
        QPushButton* pause;
        QPushButton* remove;
        QPushButton* close;
    } ui_{};
};
