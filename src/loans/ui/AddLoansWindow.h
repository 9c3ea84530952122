#pragma once

#include "common/GridBatch.h"
#include "common/OptionLists.h"

#include "common/ui/EntryGridModel.h"

#include <QDialog>

class AppContext;
class EntryGridDelegate;
class EntryGridView;
class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;

// The entry grid of the add-loans window: six texts a row.
class AddLoansModel : public EntryGridModel {
    Q_OBJECT
public:
    enum Column { Name, Order, Type, Amount, Account, Note, ColumnCount };

    explicit AddLoansModel(QObject* parent = nullptr);

    static QString columnName(int column);
};

// 添加新借款记录: a batch of new loans with one loan date, stored all together.
class AddLoansWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int GridRows = 50;

    AddLoansWindow(AppContext& ctx, QWidget* parent = nullptr);

    AddLoansModel* gridModel() const { return model_; }
    EntryGridView* grid() const { return view_; }
    bool isSaving() const { return saving_; }

public slots:
    void save();
    void clearGrid();
    void editList(OptionLists::List list);
    void reject() override;

signals:
    void loansAdded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setUp();
    void readOptionLists();

    AppContext& ctx_;
    QDateEdit* dateBox_;
    QLabel* infoLabel_;
    AddLoansModel* model_;
    EntryGridDelegate* delegate_;
    EntryGridView* view_;
    QCheckBox* continuous_;
    QPushButton* saveButton_;
    bool saving_ = false;
};
