/*
 * Builds the shared frame of a batch-entry dialog and keeps the model, delegate and list columns
 * that later steps use. startGrid, clearGrid and editList act on the grid through these. save
 * finishes the open editor and hands off to the subclass's saveEntries. The subclass calls
 * checkedBatch, storeInBackground and nextBatch from there. saving_, set around the background
 * store, blocks a second save and both ways of closing the window.
 */
#include "common/ui/EntryGridWindow.h"

#include "app/AppContext.h"
#include "common/Desktop.h"
#include "common/Prompter.h"
#include "common/WebAddresses.h"
#include "common/ui/EntryGrid.h"
#include "common/ui/EntryGridModel.h"
#include "common/ui/Form.h"
#include "common/ui/Icons.h"
#include "common/ui/ListEditorDialog.h"

#include <QAbstractProxyModel>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>

namespace {

// A toolbar entry: its caption, which is also its name, and its picture.
struct Entry {
    // The text and glyph fields point to UTF-16 string literals, so they stay valid for the whole
    // run.
    const char16_t* text;
    const char16_t* glyph;
    QColor colour;
};

Entry listEditorEntry(OptionLists::List list)
{
    switch (list) {
    case OptionLists::List::Category:
        return {u"收支类别管理", u"类", QColor(46, 139, 87)};
    case OptionLists::List::Account:
        return {u"收支账户管理", u"账", QColor(205, 133, 63)};
    case OptionLists::List::Handler:
        return {u"经手人管理", u"人", QColor(106, 90, 205)};
    case OptionLists::List::Note:
        return {u"常用备注管理", u"注", QColor(0, 139, 139)};
    }
    // Reached only for a value outside the four cases above; it gives an entry with an empty
    // caption and glyph.
    return {u"", u"", QColor()};
}

QAction* addEntry(QToolBar* toolBar, const Entry& entry)
{
    const QString text = QString::fromUtf16(entry.text);
    QAction* action = toolBar->addAction(Icons::glyph(QString::fromUtf16(entry.glyph), entry.colour), text);
    // The caption is also the action's object name, so an entry can be found by its caption.
    action->setObjectName(text);
    return action;
}

}  // namespace

EntryGridWindow::EntryGridWindow(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx)
{
    setWindowIcon(Icons::app());
    Form::fixSize(this, Width, Height, Form::Buttons::Minimize);
}

void EntryGridWindow::placeFrame(const Frame& frame, EntryGridModel* model, QAbstractItemModel* shown)
{
    Form::place(this, {
                          {&ui_.link, "超级链接框1", Form::Kind::Label, {576, 8, 208, 24}},
                          {&ui_.grid, "高级表格1", Form::Kind::Custom, {0, 40, 792, 360}, "", frame.gridAccessible},
                          {&ui_.toolBar, "工具条1", Form::Kind::Custom, frame.toolBar},
                          {&ui_.continuous,
                           frame.continuousName,
                           Form::Kind::CheckBox,
                           {545, 425, 96, 24},
                           frame.continuousText,
                           frame.continuousAccessible},
                          {&ui_.save, frame.saveName, Form::Kind::Button, {654, 413, 136, 48}, frame.saveText},
                      });
    // The link target is always WebAddresses::Software; only the caption differs between windows.
    ui_.link->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(WebAddresses::Software, frame.link));
    ui_.link->setToolTip(WebAddresses::Software);
    ui_.link->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui_.link->setTextFormat(Qt::RichText);
    // QLabel does not open the link itself; the click goes through ctx_.desktop.openUrl instead.
    ui_.link->setOpenExternalLinks(false);
    connect(ui_.link, &QLabel::linkActivated, this, [this](const QString& url) { ctx_.desktop.openUrl(url); });

    model_ = model;
    delegate_ = new EntryGridDelegate(this);
    // Kept so that readOptionLists and editList know which columns get which list.
    listColumns_ = frame.listColumns;
    // The grid may show a proxy such as a filter, but the window keeps working on model_.
    // gridIndex converts between the two.
    ui_.grid->setModel(shown ? shown : model_);
    ui_.grid->setItemDelegate(delegate_);
    // Widths apply to the leading columns only. Any column past the list keeps its default width,
    // and the last one stretches.
    for (int column = 0; column < frame.columnWidths.size(); ++column)
        ui_.grid->setColumnWidth(column, frame.columnWidths[column]);
    ui_.grid->horizontalHeader()->setStretchLastSection(true);

    addToolBarEntries(frame.listColumns, frame.gridTools);

    ui_.continuous->setToolTip(QStringLiteral("保存后直接清空表格，继续录入"));
    ui_.save->setIcon(Icons::glyph(QStringLiteral("存"), QColor(46, 139, 87)));
    ui_.save->setIconSize(QSize(28, 28));
    // Enter belongs to the grid; it must never press this button by way of the dialog's default.
    ui_.save->setAutoDefault(false);
    connect(ui_.save, &QPushButton::clicked, this, &EntryGridWindow::save);
}

void EntryGridWindow::addToolBarEntries(const QList<ListColumn>& listColumns, bool gridTools)
{
    QToolBar* bar = ui_.toolBar;
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(32, 32));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The toolbar order is 计算器, a separator, one editor per list column in the order of
    // listColumns, a separator, then 清空表格. Without gridTools only the list editors appear.
    if (gridTools) {
        connect(addEntry(bar, {u"计算器", u"算", QColor(70, 110, 180)}), &QAction::triggered, this,
                &EntryGridWindow::startCalculator);
        bar->addSeparator();
    }
    for (const ListColumn& c : listColumns) {
        const OptionLists::List list = c.list;
        // list is captured by value, so each action opens its own list.
        connect(addEntry(bar, listEditorEntry(list)), &QAction::triggered, this, [this, list] { editList(list); });
    }
    if (gridTools) {
        bar->addSeparator();
        connect(addEntry(bar, {u"清空表格", u"清", QColor(200, 60, 60)}), &QAction::triggered, this,
                &EntryGridWindow::clearGrid);
    }
}

QModelIndex EntryGridWindow::gridIndex(int row, int column) const
{
    const QModelIndex index = model_->index(row, column);
    // When the grid shows a proxy, the model's index is mapped into the proxy. It comes back
    // invalid for a row the proxy hides.
    if (const auto* filter = qobject_cast<const QAbstractProxyModel*>(ui_.grid->model()))
        return filter->mapFromSource(index);
    return index;
}

BackgroundWork& EntryGridWindow::background() const
{
    return ctx_.background;
}

void EntryGridWindow::startGrid()
{
    // The open editor is dropped before the reset, so its text does not survive into the fresh
    // grid.
    ui_.grid->cancelEditing();
    model_->reset(gridRows());
    // The lists are read again each time, so a grid started after a batch offers the latest
    // choices.
    readOptionLists();
    ui_.grid->setCurrentIndex(gridIndex(0, 0));
    ui_.grid->scrollToTop();
    ui_.grid->setFocus();
}

void EntryGridWindow::readOptionLists()
{
    for (const ListColumn& c : listColumns_)
        delegate_->setChoices(c.column, OptionLists::read(ctx_.dataDir, c.list));
}

void EntryGridWindow::save()
{
    // A click that arrives while a store is running does nothing.
    if (saving_)
        return;
    ui_.grid->finishEditing();
    saveEntries();
}

std::optional<GridBatch::Result> EntryGridWindow::checkedBatch(const QList<GridBatch::Column>& columns,
                                                               const QString& emptyMessage)
{
    GridBatch::Result batch = GridBatch::check(model_->texts(), columns);
    if (!batch.ok()) {
        // badColumn is used as an index into columns to name the column in the message.
        warnAtCell(batch.badRow, batch.badColumn,
                   GridBatch::notAnAmountMessage(batch.badRow, columns[batch.badColumn].name));
        return std::nullopt;
    }
    // A grid where no row holds an entry gives the caller's emptyMessage and no batch.
    if (batch.rows.isEmpty()) {
        ctx_.prompter.warn(Titles::Warning, emptyMessage);
        return std::nullopt;
    }
    return batch;
}

void EntryGridWindow::warnAtCell(int row, int column, const QString& message)
{
    ui_.grid->setCurrentIndex(gridIndex(row, column));
    ui_.grid->scrollTo(ui_.grid->currentIndex());
    ui_.grid->setFocus();
    ctx_.prompter.warn(Titles::Warning, message);
    // The closed message gives the focus back to the control that had it before: the save button, when it was
    // clicked, where typing would do nothing.
    ui_.grid->setFocus();
}

void EntryGridWindow::setSaving(bool saving)
{
    saving_ = saving;
    // The button is off for exactly as long as saving_ is set.
    ui_.save->setEnabled(!saving);
}

EntryGridWindow::Next EntryGridWindow::nextBatch(const QString& question)
{
    // With 连续 ticked no question is asked. Otherwise a "no" returns Close and leaves the stored
    // rows in the grid.
    if (ui_.continuous->isChecked()) {
        startGrid();
        return Next::Continuous;
    }
    if (!ctx_.prompter.ask(Titles::Success, question))
        return Next::Close;
    startGrid();
    return Next::Again;
}

void EntryGridWindow::clearGrid()
{
    if (!ctx_.prompter.ask(Titles::Warning, EntryGridView::ClearQuestion))
        return;
    // Unlike startGrid, this keeps the current row count and does not read the lists again.
    ui_.grid->cancelEditing();
    model_->clearCells();
    ui_.grid->setCurrentIndex(model_->index(0, 0));
    ui_.grid->scrollToTop();
    ui_.grid->setFocus();
}

void EntryGridWindow::startCalculator()
{
    if (!ctx_.desktop.startCalculator())
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("没有找到计算器程序！"));
}

void EntryGridWindow::editList(OptionLists::List list)
{
    // Only a saved editor changes the grid; closing the editor without saving leaves the choices
    // as they were.
    ListEditorDialog* editor = editOptionList(ctx_, this, list);
    connect(editor, &ListEditorDialog::saved, this, [this, list] {
        // A drop-down open on the changed list would lose what was typed into it.
        ui_.grid->finishEditing();
        // Every column that offers this list is refreshed, so two columns sharing one list both
        // get the new items.
        for (const ListColumn& c : listColumns_) {
            if (c.list == list)
                delegate_->setChoices(c.column, OptionLists::read(ctx_.dataDir, list));
        }
    });
}

void EntryGridWindow::reject()
{
    // Closing during a save would lose its message and log entry.
    if (saving_)
        return;
    // Esc from any control and the close button end here.
    if (!ui_.grid->mayDiscardEntries(ctx_.prompter))
        return;
    QDialog::reject();
}

// Ignored while a save runs. Otherwise QDialog's handler calls reject(), so the close button meets
// the same checks.
void EntryGridWindow::closeEvent(QCloseEvent* event)
{
    if (saving_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
