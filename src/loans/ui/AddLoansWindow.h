#pragma once

#include "common/ui/EntryGridModel.h"
#include "common/ui/EntryGridWindow.h"

class AppContext;
class QDateEdit;
class QLabel;
namespace LoanBook {
struct AddLoansResult;
}

// The entry grid of the add-loans window: six texts a row.
class AddLoansModel : public EntryGridModel {
    Q_OBJECT
public:
    enum Column { Name, Order, Type, Amount, Account, Note, ColumnCount };

    explicit AddLoansModel(QObject* parent = nullptr);

    static QString columnName(int column);
};

// 添加新借款记录: a batch of new loans with one loan date, stored all together.
class AddLoansWindow : public EntryGridWindow {
    Q_OBJECT
public:
    static constexpr int GridRows = 50;

    AddLoansWindow(AppContext& ctx, QWidget* parent = nullptr);

    AddLoansModel* gridModel() const { return model_; }

signals:
    void loansAdded();

protected:
    int gridRows() const override { return GridRows; }
    void saveEntries() override;

private:
    void placeDateRow();
    void saved(const LoanBook::AddLoansResult& added);

    struct Ui {
        QLabel* dateCaption;
        QDateEdit* date;
        QLabel* info;
    } ui_{};
    AddLoansModel* model_;
};
