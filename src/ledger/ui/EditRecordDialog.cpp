/*
 * Builds the window that edits one stored record and writes it back. Construction places the
 * fields, fills the category, account, handler and note lists from the data directory, places the
 * buttons, and then shows the record, noting in shown_ what each box displays. save compares every
 * box against shown_ and keeps original_'s value for any field whose box still matches, so only
 * real edits change the stored text. The + buttons open list editors whose saves reload the items
 * of the matching box. A successful save updates the database, writes a log line, turns the old
 * and new expense into budget notices, emits saved and closes the window.
 */
#include "ledger/ui/EditRecordDialog.h"

#include "app/AppContext.h"
#include "common/Clock.h"
#include "common/GridBatch.h"
#include "common/Money.h"
#include "common/Prompter.h"
#include "common/ui/EntryGrid.h"
#include "common/ui/Form.h"
#include "common/ui/Icons.h"
#include "common/ui/ListEditorDialog.h"
#include "common/ui/RecordTimeBox.h"
#include "planning/Budgets.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QToolButton>

namespace {

// The box's text when the user changed it; what was stored when the box still shows what it showed at first.
QString unlessChanged(const QString& now, const QString& shown, const QString& stored)
{
    // Example: a stored note "a\r\nb" is shown as "a\nb". If the box still holds "a\nb" at save,
    // the stored text with CR LF is returned, not the box's text.
    return now == shown ? stored : now;
}

}  // namespace

EditRecordDialog::EditRecordDialog(AppContext& ctx, const LedgerRecord& record, QWidget* parent)
    : QDialog(parent), ctx_(ctx), original_(record)
{
    setObjectName(QStringLiteral("修改收支窗口"));
    setWindowTitle(QStringLiteral("修改收支"));
    setWindowIcon(Icons::app());
    // The window has a fixed size and opens at the same spot on every use.
    Form::fixSize(this, 268, 460);
    move(50, 50);

    placeFields();
    // Before the buttons: the editable boxes' own line edits keep their place in the tab order.
    readLists(record);
    // The tool buttons and the save button come after every field, so they come last in the tab
    // order.
    placeButtons();
    // showRecord must follow readLists, because it takes shown_ from the boxes' current texts,
    // which readLists sets.
    showRecord(record);
    // Signals are connected only after the boxes hold the record.
    connectControls();
}

void EditRecordDialog::placeFields()
{
    using K = Form::Kind;
    Form::place(this, {
                          {{}, "透明标签1", K::Label, {8, 8, 72, 24}, "记录时间："},
                          {&ui_.time, "日期框1", K::Custom, {68, 8, 188, 24}},
                          {{}, "透明标签3", K::Label, {8, 45, 72, 24}, "收支类别："},
                          {&ui_.category, "组合框1", K::List, {68, 47, 164, 20}, "", "收支类别"},
                          {{}, "透明标签4", K::Label, {8, 82, 72, 24}, "收入金额："},
                          {&ui_.income, "编辑框1", K::Edit, {68, 78, 100, 32}, "", "收入金额"},
                          {{}, "透明标签5", K::Label, {176, 82, 16, 24}, "元"},
                          {{}, "透明标签8", K::Label, {8, 119, 72, 24}, "支出金额："},
                          {&ui_.expense, "编辑框2", K::Edit, {68, 115, 100, 32}, "", "支出金额"},
                          {{}, "透明标签7", K::Label, {176, 119, 24, 24}, "元"},
                          {{}, "透明标签6", K::Label, {8, 159, 72, 24}, "收支账户："},
                          {&ui_.account, "组合框2", K::List, {68, 161, 164, 20}, "", "收支账户"},
                          {{}, "透明标签9", K::Label, {8, 196, 72, 24}, "经 手 人："},
                          {&ui_.handler, "组合框3", K::List, {68, 198, 164, 20}, "", "经手人"},
                          {{}, "透明标签2", K::Label, {8, 232, 72, 24}, "备    注："},
                          {&ui_.noteChoice, "组合框4", K::List, {68, 234, 164, 20}, "", "常用备注"},
                          {&ui_.note, "编辑框3", K::TextEdit, {7, 259, 248, 104}, "", "备注"},
                      });
    // The bar is always shown, so the text width does not change as lines are added.
    ui_.note->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void EditRecordDialog::placeButtons()
{
    using K = Form::Kind;
    Form::place(this, {
                          {&ui_.manageCategories, "超级按钮2", K::ToolButton, {236, 47, 20, 20}, "+", "管理收支类别"},
                          {&ui_.manageAccounts, "超级按钮3", K::ToolButton, {236, 161, 20, 20}, "+", "管理收支账户"},
                          {&ui_.manageHandlers, "超级按钮4", K::ToolButton, {236, 198, 20, 20}, "+", "管理经手人"},
                          {&ui_.manageNotes, "超级按钮5", K::ToolButton, {236, 234, 20, 20}, "+", "管理备注"},
                          {&ui_.save, "超级按钮1", K::Button, {64, 370, 133, 48}, "保存修改"},
                      });
    ui_.manageCategories->setToolTip(QStringLiteral("管理收支类别"));
    ui_.manageAccounts->setToolTip(QStringLiteral("管理收支账户"));
    ui_.save->setIcon(Icons::glyph(QStringLiteral("存"), QColor(46, 139, 87)));
    ui_.save->setIconSize(QSize(28, 28));
    // As the dialog's default button, save is pressed by Enter.
    ui_.save->setDefault(true);
}

void EditRecordDialog::showRecord(const LedgerRecord& record)
{
    ui_.time->setStoredText(record.addtime, ctx_.clock.now());
    // The amounts are shown through Money::format, and shown_ records that formatted text, so a
    // later difference means the user typed something.
    ui_.income->setText(Money::format(record.income));
    ui_.expense->setText(Money::format(record.expense));
    ui_.note->setPlainText(record.note);
    // A box may not show a stored text as it is (a line edit holds at most 32,767 characters; the note box
    // turns CR LF into LF): what it shows now tells later whether the user changed it.
    shown_ = {ui_.category->currentText(), ui_.income->text(),         ui_.expense->text(),
              ui_.account->currentText(),  ui_.handler->currentText(), ui_.note->toPlainText()};
}

// Each list is read once and shown by its box without copying its items.
void EditRecordDialog::readLists(const LedgerRecord& record)
{
    // The handler's box is editable like the other two, so a handler missing from the list is not lost on save.
    const struct {
        QComboBox* box;
        OptionLists::List list;
        QString text;
    } boxes[] = {
        {ui_.category, OptionLists::List::Category, record.category},
        {ui_.account, OptionLists::List::Account, record.account},
        {ui_.handler, OptionLists::List::Handler, record.handler},
    };
    for (const auto& b : boxes) {
        setUpChoiceBox(b.box, new QStringListModel(OptionLists::read(ctx_.dataDir, b.list), b.box));
        b.box->setMaxVisibleItems(20);
        // findText gives -1 for a text missing from the list, which leaves no item chosen.
        // setEditText then still puts the stored text in the box. Example: a handler deleted from
        // the list since the record was made still shows and is saved unchanged.
        b.box->setCurrentIndex(b.box->findText(b.text));
        b.box->setEditText(b.text);
    }
    QComboBox* notes = ui_.noteChoice;
    // The note choice has its own model and is not set up by setUpChoiceBox: a choice is appended
    // to the note box rather than being a field itself.
    notes->setModel(new QStringListModel(OptionLists::read(ctx_.dataDir, OptionLists::List::Note), notes));
    notes->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    notes->setMaxVisibleItems(20);
    // Starting with no choice lets the first item be taken by activating it.
    notes->setCurrentIndex(-1);
}

void EditRecordDialog::connectControls()
{
    // activated fires only on a user choice, not on setCurrentIndex, so the reset at the end of
    // appendNote does not call it again.
    connect(ui_.noteChoice, &QComboBox::activated, this, &EditRecordDialog::appendNote);
    const struct {
        QToolButton* button;
        QComboBox* box;
        OptionLists::List list;
    } pluses[] = {
        {ui_.manageCategories, ui_.category, OptionLists::List::Category},
        {ui_.manageAccounts, ui_.account, OptionLists::List::Account},
        {ui_.manageHandlers, ui_.handler, OptionLists::List::Handler},
        {ui_.manageNotes, ui_.noteChoice, OptionLists::List::Note},
    };
    for (const auto& p : pluses) {
        // The box and the list are copied per button, so each lambda edits its own list.
        QComboBox* box = p.box;
        const OptionLists::List list = p.list;
        connect(p.button, &QToolButton::clicked, this, [this, list, box] { editList(list, box); });
    }
    connect(ui_.save, &QPushButton::clicked, this, &EditRecordDialog::save);
}

void EditRecordDialog::appendNote(int index)
{
    // A choice index of -1 means no item was chosen; nothing is appended.
    if (index < 0)
        return;
    // The cursor is moved to the end first, so the note is appended after the existing text
    // wherever the user left the cursor.
    ui_.note->moveCursor(QTextCursor::End);
    ui_.note->insertPlainText(ui_.noteChoice->itemText(index));
    ui_.note->moveCursor(QTextCursor::End);
    // Back to no choice, so the same note can be chosen again.
    ui_.noteChoice->setCurrentIndex(-1);
}

void EditRecordDialog::editList(OptionLists::List list, QComboBox* box)
{
    ListEditorDialog* editor = editOptionList(ctx_, this, list);
    // When editOptionList gives no editor, there is no save signal to wait for.
    if (!editor)
        return;
    connect(editor, &ListEditorDialog::saved, this, [this, list, box] {
        // If the box holds no QStringListModel, its items are left as they are.
        auto* items = qobject_cast<QStringListModel*>(box->model());
        if (!items)
            return;
        // What the user typed stays; only the offered items change.
        const QString typed = box->isEditable() ? box->currentText() : QString();
        items->setStringList(OptionLists::read(ctx_.dataDir, list));
        // An editable box keeps the typed text even if it is no longer among the items; the others
        // go back to no choice.
        if (box->isEditable()) {
            box->setCurrentIndex(box->findText(typed));
            box->setEditText(typed);
        } else {
            box->setCurrentIndex(-1);
        }
    });
}

void EditRecordDialog::save()
{
    // Only amounts the user changed are read: one stored beyond today's cap goes back as it is.
    const bool incomeChanged = ui_.income->text() != shown_.income;
    const bool expenseChanged = ui_.expense->text() != shown_.expense;
    const QList<GridBatch::Column> amountColumns{{QStringLiteral("收入金额"), true, false, {}},
                                                 {QStringLiteral("支出金额"), true, false, {}}};
    const GridBatch::Result amounts = GridBatch::checkRow(
        {incomeChanged ? ui_.income->text() : QString(), expenseChanged ? ui_.expense->text() : QString()},
        amountColumns);
    if (!amounts.ok()) {
        // badColumn 0 is the income box and any other value is the expense box. Focusing and
        // selecting its text lets the user type the correction at once.
        QLineEdit* box = amounts.badColumn == 0 ? ui_.income : ui_.expense;
        ctx_.prompter.warn(Titles::Warning,
                           amountColumns[amounts.badColumn].name + QStringLiteral("不是有效的金额，请改正后再保存。"));
        box->setFocus();
        box->selectAll();
        return;
    }

    // Starting from a copy of original_ carries every field this form does not show into the
    // update unchanged.
    LedgerRecord changed = original_;
    // The time is always taken from the box.
    changed.addtime = ui_.time->timestampText();
    changed.category = unlessChanged(ui_.category->currentText(), shown_.category, original_.category);
    // An untouched amount keeps the original value, even one checkRow would now reject. fen[0] and
    // fen[1] follow the order of amountColumns.
    if (incomeChanged)
        changed.income = Money::fromFen(amounts.rows.front().fen[0]);
    if (expenseChanged)
        changed.expense = Money::fromFen(amounts.rows.front().fen[1]);
    changed.account = unlessChanged(ui_.account->currentText(), shown_.account, original_.account);
    changed.handler = unlessChanged(ui_.handler->currentText(), shown_.handler, original_.handler);
    changed.note = unlessChanged(ui_.note->toPlainText(), shown_.note, original_.note);

    QString error;
    // On failure the window stays open with the user's edits for another try.
    if (!LedgerQueries::updateRecord(ctx_.accountDb, ctx_.book.id, changed, &error)) {
        ctx_.prompter.warn(Titles::Warning,
                           writeFailedMessage(QStringLiteral("保存修改失败，请检查输入的信息是否有误？"), error));
        return;
    }
    ctx_.writeLog(QStringLiteral("修改收支"), LedgerQueries::editedLogContent(original_, changed));
    // The old expense is taken out and the new one put in. Example: 30.00 moved from category A to
    // B gives -3000 fen for A at the old time and +3000 fen for B at the new time. So a change of
    // category, date or amount updates both budgets.
    const QStringList notices = Budgets::noticesAfterSave(
        ctx_.accountDb, ctx_.book.id, ctx_.clock.today(),
        {{original_.addtime, original_.category, -Money::toFen(original_.expense).value_or(0)},
         {changed.addtime, changed.category, Money::toFen(changed.expense).value_or(0)}});
    ctx_.prompter.inform(Titles::Success, Budgets::withNotices(notices, QStringLiteral("修改成功")));
    // saved is emitted before accept closes the window.
    emit saved(notices);
    accept();
}
