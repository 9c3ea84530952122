#pragma once

#include "common/OptionLists.h"

#include <QDialog>

class AppContext;
class QPlainTextEdit;
class QPushButton;

// Edits one option list as plain text, one item per line. Stays open after a save so the user can go on.
class ListEditorDialog : public QDialog {
    Q_OBJECT
public:
    ListEditorDialog(AppContext& ctx, OptionLists::List list, QWidget* parent = nullptr);

    OptionLists::List list() const { return list_; }

public slots:
    // True when the file was written.
    bool save();

signals:
    // The list file changed: drop-downs fed by it should read it again.
    void saved();

private:
    AppContext& ctx_;
    const OptionLists::List list_;
    QPlainTextEdit* edit_;
    QPushButton* saveButton_;
};

// Opens the editor window-modal over parent without blocking; it deletes itself when closed.
ListEditorDialog* editOptionList(AppContext& ctx, QWidget* parent, OptionLists::List list);
