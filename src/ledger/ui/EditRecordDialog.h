#pragma once

#include "common/OptionLists.h"
#include "ledger/LedgerQueries.h"

#include <QDialog>

class AppContext;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class RecordTimeBox;

// "修改收支": changes one record of the current book. Closes itself after a successful save. A field the user
// did not change is stored back exactly as it was read, even where its box cannot show it as stored.
class EditRecordDialog : public QDialog {
    Q_OBJECT
public:
    EditRecordDialog(AppContext& ctx, const LedgerRecord& record, QWidget* parent = nullptr);

    // The values the record had when the window opened.
    const LedgerRecord& original() const { return original_; }

signals:
    // The record was stored and logged: the list showing it should load again.
    void saved(const QStringList& budgetNotices);

private:
    void placeFields();
    void placeButtons();
    void showRecord(const LedgerRecord& record);
    void readLists(const LedgerRecord& record);
    void connectControls();
    void save();
    void appendNote(int index);
    void editList(OptionLists::List list, QComboBox* box);

    AppContext& ctx_;
    const LedgerRecord original_;
    // What each box showed when the window opened: a box still showing it was not changed.
    struct Shown {
        QString category, income, expense, account, handler, note;
    } shown_;
    struct Ui {
        RecordTimeBox* time;
        QComboBox* category;
        QLineEdit* income;
        QLineEdit* expense;
        QComboBox* account;
        QComboBox* handler;
        QComboBox* noteChoice;
        QPlainTextEdit* note;
        QToolButton* manageCategories;
        QToolButton* manageAccounts;
        QToolButton* manageHandlers;
        QToolButton* manageNotes;
        QPushButton* save;
    } ui_{};
};
