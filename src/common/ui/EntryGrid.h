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

// A spreadsheet-like table: typing starts editing, Enter and Tab walk cell by cell and row by row,
// Delete empties the selected cells.
class EntryGridView : public QTableView {
    Q_OBJECT
public:
    explicit EntryGridView(QWidget* parent = nullptr);

    // Writes an open editor's text into the model, so a save sees what was typed last.
    void finishEditing();
    // Closes an open editor without keeping its text.
    void cancelEditing();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
