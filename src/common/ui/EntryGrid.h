#pragma once

#include <QHash>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>

// Editors of an entry grid: an editable drop-down for columns that have choices, a plain line edit
// for the others. Enter, like Tab, commits and goes on to the next cell.
class EntryGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit EntryGridDelegate(QObject* parent = nullptr);

    void setChoices(int column, const QStringList& items) { choices_[column] = items; }
    QStringList choices(int column) const { return choices_.value(column); }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    QHash<int, QStringList> choices_;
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
