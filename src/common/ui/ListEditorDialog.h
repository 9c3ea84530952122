#pragma once

#include "common/OptionLists.h"

#include <QDialog>

class AppContext;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTextDocument;

// Edits one option list as plain text, one item per line. Stays open after a save so the user can go on.
// The list is read and laid into a document in the background: a list of a million lines opens at once, and
// the box can be neither edited nor saved until it holds the whole list.
class ListEditorDialog : public QDialog {
    Q_OBJECT
public:
    ListEditorDialog(AppContext& ctx, OptionLists::List list, QWidget* parent = nullptr);

    OptionLists::List list() const { return list_; }
    bool isLoaded() const { return loaded_; }

public slots:
    // True when the file was written.
    bool save();

signals:
    // The list file changed: drop-downs fed by it should read it again.
    void saved();
    // The box holds the list.
    void loaded();

private:
    void placeControls();
    void load();
    void showLoaded(QTextDocument* document);

    AppContext& ctx_;
    const OptionLists::List list_;
    struct Ui {
        QLabel* caption;
        QPlainTextEdit* edit;
        QPushButton* save;
    } ui_{};
    bool loaded_ = false;
};

// Opens the editor window-modal over parent without blocking; it deletes itself when closed.
ListEditorDialog* editOptionList(AppContext& ctx, QWidget* parent, OptionLists::List list);
