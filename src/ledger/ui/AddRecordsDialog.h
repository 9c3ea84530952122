#pragma once

#include "common/Money.h"
#include "common/ui/EntryGridWindow.h"

#include <QDate>

#include <optional>

class AppContext;
class AddRecordsModel;
class QLabel;
class RecordTimeBox;
class QTimer;

// Enters many income and expense records at once and stores them in one go for the current book.
class AddRecordsDialog : public EntryGridWindow {
    Q_OBJECT
public:
    AddRecordsDialog(AppContext& ctx, QWidget* parent = nullptr);

    AddRecordsModel* gridModel() const { return model_; }

signals:
    // Records were stored: the main window lists again as the book's settings say.
    void recordsAdded(const QStringList& budgetNotices);

protected:
    int gridRows() const override;
    void saveEntries() override;

private:
    void placeTimeRow();
    void lockTheTime();
    void showRecordTime();
    void requestCaption(QDate date);
    void saved(const std::optional<QString>& failure, const QStringList& budgetNotices, int count,
               const Money::Total& income, const Money::Total& expense);

    const bool timeLocked_;
    struct Ui {
        QLabel* timeCaption;
        RecordTimeBox* time;
        QLabel* timeLabel;
        QLabel* caption;
    } ui_{};
    AddRecordsModel* model_;
    QTimer* ticker_ = nullptr;
    int captionRequest_ = 0;
    QDate captionDate_;
};
