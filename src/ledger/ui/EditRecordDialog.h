#pragma once

#include "common/OptionLists.h"
#include "ledger/LedgerQueries.h"

#include <QDialog>

class AppContext;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "修改收支": changes one record of the current book. Closes itself after a successful save.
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
    void fillList(QComboBox* box, OptionLists::List list);

    AppContext& ctx_;
    const LedgerRecord original_;
    QDateTimeEdit* time_;
    QComboBox* category_;
    QLineEdit* income_;
    QLineEdit* expense_;
    QComboBox* account_;
    QComboBox* handler_;
    QComboBox* noteChoice_;
    QPlainTextEdit* note_;
    QPushButton* saveButton_;
};
