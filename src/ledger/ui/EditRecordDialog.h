#pragma once

#include "common/OptionLists.h"
#include "ledger/LedgerQueries.h"

#include <QDialog>

class AppContext;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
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
    void saved();

private:
    void save();
    void appendNote(int index);
    void editList(OptionLists::List list, QComboBox* box);

    AppContext& ctx_;
    const LedgerRecord original_;
    // What each box showed when the window opened: a box still showing it was not changed.
    struct Shown {
        QString category, income, expense, account, handler, note;
    } shown_;
    RecordTimeBox* time_;
    QComboBox* category_;
    QLineEdit* income_;
    QLineEdit* expense_;
    QComboBox* account_;
    QComboBox* handler_;
    QComboBox* noteChoice_;
    QPlainTextEdit* note_;
    QPushButton* saveButton_;
};
