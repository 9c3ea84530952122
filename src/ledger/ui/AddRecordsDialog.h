#pragma once

#include "common/Money.h"
#include "common/OptionLists.h"

#include <QDate>
#include <QDialog>

class AppContext;
class AddRecordsModel;
class EntryGridDelegate;
class EntryGridView;
class QCheckBox;
class QLabel;
class RecordTimeBox;
class QPushButton;
class QTimer;
class QToolBar;

// Enters many income and expense records at once and stores them in one go for the current book.
class AddRecordsDialog : public QDialog {
    Q_OBJECT
public:
    AddRecordsDialog(AppContext& ctx, QWidget* parent = nullptr);

    AddRecordsModel* gridModel() const { return model_; }
    EntryGridView* grid() const { return view_; }
    bool isSaving() const { return saving_; }

public slots:
    void save();
    void clearGrid();
    void startCalculator();
    void editList(OptionLists::List list);
    void reject() override;

signals:
    // Records were stored: the main window lists again as the book's settings say.
    void recordsAdded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setUp();
    void readOptionLists();
    void showRecordTime();
    void requestCaption(QDate date);
    void saved(bool ok, int count, const Money::Total& income, const Money::Total& expense);

    AppContext& ctx_;
    const bool timeLocked_;
    AddRecordsModel* model_;
    EntryGridDelegate* delegate_;
    EntryGridView* view_;
    RecordTimeBox* timeEdit_;
    QLabel* timeLabel_;
    QLabel* captionLabel_;
    QToolBar* toolBar_;
    QCheckBox* continuous_;
    QPushButton* saveButton_;
    QTimer* ticker_ = nullptr;
    bool saving_ = false;
    int captionRequest_ = 0;
    QDate captionDate_;
};
