#pragma once

#include <QHash>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>

class QAbstractItemModel;
class QComboBox;
class QStringListModel;

// Makes an editable drop-down keep what the user types: while typing, matching items are offered in a pop-up,
// and only an item the user picks replaces the text. The box shows items, never copies them: a long list
// costs nothing per box.
void setUpChoiceBox(QComboBox* box, QAbstractItemModel* items);

// Editors of an entry grid: an editable drop-down for columns that have choices, a plain line edit
// for the others. Enter, like Tab, commits and goes on to the next cell.
class EntryGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit EntryGridDelegate(QObject* parent = nullptr);

    // The items of one column, in one model that every drop-down of the column shows. An open editor of the
    // column loses its typed text when its items change: finish editing first.
    void setChoices(int column, const QStringList& items);
    QStringList choices(int column) const;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    QHash<int, QStringListModel*> choices_;
};

class Prompter;

// A spreadsheet-like table: typing starts editing, Enter and Tab walk cell by cell and row by row,
// Delete empties the selected cells. Esc outside an editor is the window's: it closes the window.
class EntryGridView : public QTableView {
    Q_OBJECT
public:
    // Asked before typed rows are thrown away: by 清空表格, and by closing a window with typed rows.
    static inline const QString ClearQuestion =
        QStringLiteral("清空表格后无法恢复当前已录入的数据，确定要清空当前表格吗？");

    explicit EntryGridView(QWidget* parent = nullptr);

    // Whether the window may close: an open editor's text counts as typed, and typed rows go only when the
    // user answers yes to ClearQuestion. Needs an EntryGridModel.
    bool mayDiscardEntries(Prompter& prompter);

    // Writes an open editor's text into the model, so a save sees what was typed last.
    void finishEditing();
    // Closes an open editor without keeping its text.
    void cancelEditing();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
