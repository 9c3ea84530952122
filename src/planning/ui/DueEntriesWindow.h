#pragma once

#include "common/ui/Background.h"
#include "common/ui/EntryGridWindow.h"
#include "planning/Recurring.h"

class QLabel;
class QPushButton;
class StatementImportModel;

// 确认周期记账: the due occurrences of the book's recurring rules in the import preview's grid, one row each at its
// own time, ticked; the user edits a row with the same drop-downs, unticks it (it is offered again next time),
// skips it for good, or stores the ticked rows in one transaction.
class DueEntriesWindow : public EntryGridWindow {
    Q_OBJECT
public:
    DueEntriesWindow(AppContext& ctx, Recurring::DueResult due, QWidget* parent = nullptr);

    StatementImportModel* previewModel() const { return model_; }
    bool isLoading() const { return loading_; }
    void reject() override;

public slots:
    // The selected rows are declined for good.
    void skipSelected();

signals:
    // Records were stored, with what they did to this month's budgets.
    void entriesStored(const QStringList& budgetNotices);

protected:
    int gridRows() const override { return 0; }
    void saveEntries() override;

private:
    void showDue(Recurring::DueResult due);
    void reload();
    void showSummary();
    QList<int> selectedRows() const;
    std::vector<Recurring::Occurrence> occurrencesOf(const QList<int>& rows, bool checked);

    Recurring::DueResult due_;
    StatementImportModel* model_ = nullptr;
    LatestLoad load_;
    bool loading_ = false;
    struct Ui {
        QLabel* caption;
        QPushButton* tick;
        QPushButton* untick;
        QPushButton* skip;
        QPushButton* later;
    } ui_{};
};
