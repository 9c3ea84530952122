#include "common/ui/EntryGrid.h"

#include "common/Prompter.h"
#include "common/ui/EntryGridModel.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>

namespace {

// The completer hands the keys its pop-up gets straight to the box's own handler, past the box's event filters:
// an entry grid's delegate never saw Tab, and the box never saw F4. Keys that leave the cell or open the
// drop-down close the pop-up and go to the box as if it had never shown; a Return on a highlighted item
// stays the completer's pick.
class CompletionKeys : public QObject {
public:
    CompletionKeys(QComboBox* box, QAbstractItemView* popup) : QObject(box), box_(box), popup_(popup)
    {
        popup->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object != popup_ || event->type() != QEvent::KeyPress || !popup_->isVisible())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const bool alt = key->modifiers() & Qt::AltModifier;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (popup_->currentIndex().isValid())
                return false;
            break;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_F4:
            break;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (!alt)
                return false;
            break;
        default:
            return false;
        }
        popup_->hide();
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
        QCoreApplication::sendEvent(box_, &copy);
        return true;
    }

private:
    QComboBox* box_;
    QAbstractItemView* popup_;
};

}  // namespace

void setUpChoiceBox(QComboBox* box, QAbstractItemModel* items)
{
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    // Before the completer: setModel hands its model to the completer it finds.
    box->setModel(items);
    // The box's own completer fills the line with the first match (交通 became 交通费) and matches case-blind.
    auto* completer = new QCompleter(items, box);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setCaseSensitivity(Qt::CaseSensitive);
    box->setCompleter(completer);
    // After the completer's own filter, so that this one sees the keys first.
    new CompletionKeys(box, completer->popup());
    // Sizing by the longest item would measure every item of a long list.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(4);
    if (auto* view = qobject_cast<QListView*>(box->view()))
        view->setUniformItemSizes(true);
}

EntryGridDelegate::EntryGridDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void EntryGridDelegate::setChoices(int column, const QStringList& items)
{
    QStringListModel*& model = choices_[column];
    if (!model)
        model = new QStringListModel(this);
    model->setStringList(items);
}

QStringList EntryGridDelegate::choices(int column) const
{
    const QStringListModel* model = choices_.value(column);
    return model ? model->stringList() : QStringList();
}

QWidget* EntryGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const QString name = index.model()->headerData(index.column(), Qt::Horizontal).toString();
    const auto it = choices_.constFind(index.column());
    if (it == choices_.constEnd()) {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        edit->setAlignment(Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()));
        edit->setAccessibleName(name);
        return edit;
    }
    auto* combo = new QComboBox(parent);
    setUpChoiceBox(combo, *it);
    combo->setMaxVisibleItems(15);
    combo->setAccessibleName(name);
    return combo;
}

void EntryGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    // Selected, so that the key that opened the editor replaces the old text.
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        combo->setCurrentIndex(combo->findText(text));
        combo->setEditText(text);
        combo->lineEdit()->selectAll();
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(text);
        edit->selectAll();
    }
}

void EntryGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        model->setData(index, combo->currentText(), Qt::EditRole);
    else if (auto* edit = qobject_cast<QLineEdit*>(editor))
        model->setData(index, edit->text(), Qt::EditRole);
}

bool EntryGridDelegate::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            auto* editor = qobject_cast<QWidget*>(object);
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::EditNextItem);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

EntryGridView::EntryGridView(QWidget* parent) : QTableView(parent)
{
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                    QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setTabKeyNavigation(true);
    setWordWrap(false);
    // Fixed row heights: the view never measures its rows, however many there are.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(24);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
}

void EntryGridView::finishEditing()
{
    if (state() != EditingState)
        return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void EntryGridView::cancelEditing()
{
    if (state() != EditingState)
        return;
    if (QWidget* editor = indexWidget(currentIndex()))
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

bool EntryGridView::mayDiscardEntries(Prompter& prompter)
{
    finishEditing();
    const auto* grid = qobject_cast<const EntryGridModel*>(model());
    return !grid || !grid->hasEntries() || prompter.ask(Titles::Warning, ClearQuestion);
}

void EntryGridView::keyPressEvent(QKeyEvent* event)
{
    if (state() != EditingState) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            const QModelIndex next = moveCursor(MoveNext, event->modifiers());
            if (next.isValid())
                setCurrentIndex(next);
            event->accept();
            return;
        }
        case Qt::Key_Delete:
            for (const QModelIndex& index : selectedIndexes())
                model()->setData(index, QString(), Qt::EditRole);
            event->accept();
            return;
        default:
            break;
        }
    }
    QTableView::keyPressEvent(event);
}
