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

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QToolButton>

namespace {

QLabel* addLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setGeometry(geometry);
    return label;
}

// The box's text when the user changed it; what was stored when the box still shows what it showed at first.
QString unlessChanged(const QString& now, const QString& shown, const QString& stored)
{
    return now == shown ? stored : now;
}

}  // namespace

EditRecordDialog::EditRecordDialog(AppContext& ctx, const LedgerRecord& record, QWidget* parent)
    : QDialog(parent), ctx_(ctx), original_(record)
{
    setObjectName(QStringLiteral("修改收支窗口"));
    setWindowTitle(QStringLiteral("修改收支"));
    setWindowIcon(Icons::app());
    Form::fixSize(this, 268, 460);
    move(50, 50);

    addLabel(this, "透明标签1", QStringLiteral("记录时间："), {8, 8, 72, 24});
    time_ = new RecordTimeBox(this);
    time_->setObjectName(QStringLiteral("日期框1"));
    time_->setGeometry(68, 8, 188, 24);
    time_->setStoredText(record.addtime, ctx_.clock.now());

    addLabel(this, "透明标签3", QStringLiteral("收支类别："), {8, 45, 72, 24});
    category_ = new QComboBox(this);
    category_->setObjectName(QStringLiteral("组合框1"));
    category_->setGeometry(68, 47, 164, 20);
    category_->setAccessibleName(QStringLiteral("收支类别"));

    addLabel(this, "透明标签4", QStringLiteral("收入金额："), {8, 82, 72, 24});
    income_ = new QLineEdit(Money::format(record.income), this);
    income_->setObjectName(QStringLiteral("编辑框1"));
    income_->setGeometry(68, 78, 100, 32);
    income_->setAccessibleName(QStringLiteral("收入金额"));
    addLabel(this, "透明标签5", QStringLiteral("元"), {176, 82, 16, 24});

    addLabel(this, "透明标签8", QStringLiteral("支出金额："), {8, 119, 72, 24});
    expense_ = new QLineEdit(Money::format(record.expense), this);
    expense_->setObjectName(QStringLiteral("编辑框2"));
    expense_->setGeometry(68, 115, 100, 32);
    expense_->setAccessibleName(QStringLiteral("支出金额"));
    addLabel(this, "透明标签7", QStringLiteral("元"), {176, 119, 24, 24});

    addLabel(this, "透明标签6", QStringLiteral("收支账户："), {8, 159, 72, 24});
    account_ = new QComboBox(this);
    account_->setObjectName(QStringLiteral("组合框2"));
    account_->setGeometry(68, 161, 164, 20);
    account_->setAccessibleName(QStringLiteral("收支账户"));

    addLabel(this, "透明标签9", QStringLiteral("经 手 人："), {8, 196, 72, 24});
    // Editable like the other two, so a handler missing from the list is not lost on save.
    handler_ = new QComboBox(this);
    handler_->setObjectName(QStringLiteral("组合框3"));
    handler_->setGeometry(68, 198, 164, 20);
    handler_->setAccessibleName(QStringLiteral("经手人"));

    addLabel(this, "透明标签2", QStringLiteral("备    注："), {8, 232, 72, 24});
    noteChoice_ = new QComboBox(this);
    noteChoice_->setObjectName(QStringLiteral("组合框4"));
    noteChoice_->setGeometry(68, 234, 164, 20);
    noteChoice_->setAccessibleName(QStringLiteral("常用备注"));

    note_ = new QPlainTextEdit(record.note, this);
    note_->setObjectName(QStringLiteral("编辑框3"));
    note_->setGeometry(7, 259, 248, 104);
    note_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    note_->setAccessibleName(QStringLiteral("备注"));

    // Each list is read once and shown by its box without copying its items.
    const struct {
        QComboBox* box;
        OptionLists::List list;
        QString text;
    } boxes[] = {
        {category_, OptionLists::List::Category, record.category},
        {account_, OptionLists::List::Account, record.account},
        {handler_, OptionLists::List::Handler, record.handler},
    };
    for (const auto& b : boxes) {
        setUpChoiceBox(b.box, new QStringListModel(OptionLists::read(ctx_.dataDir, b.list), b.box));
        b.box->setMaxVisibleItems(20);
        b.box->setCurrentIndex(b.box->findText(b.text));
        b.box->setEditText(b.text);
    }
    noteChoice_->setModel(new QStringListModel(OptionLists::read(ctx_.dataDir, OptionLists::List::Note), noteChoice_));
    noteChoice_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    noteChoice_->setMaxVisibleItems(20);
    noteChoice_->setCurrentIndex(-1);
    connect(noteChoice_, &QComboBox::activated, this, &EditRecordDialog::appendNote);
    // A box may not show a stored text as it is (a line edit holds at most 32,767 characters; the note box
    // turns CR LF into LF): what it shows now tells later whether the user changed it.
    shown_ = {category_->currentText(), income_->text(),         expense_->text(),
              account_->currentText(),  handler_->currentText(), note_->toPlainText()};

    struct Plus {
        const char* name;
        QComboBox* box;
        OptionLists::List list;
        int top;
        const char* tip;
    };
    const Plus pluses[] = {
        {"超级按钮2", category_, OptionLists::List::Category, 47, "管理收支类别"},
        {"超级按钮3", account_, OptionLists::List::Account, 161, "管理收支账户"},
        {"超级按钮4", handler_, OptionLists::List::Handler, 198, nullptr},
        {"超级按钮5", noteChoice_, OptionLists::List::Note, 234, nullptr},
    };
    for (const Plus& p : pluses) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromUtf8(p.name));
        button->setText(QStringLiteral("+"));
        button->setGeometry(236, p.top, 20, 20);
        if (p.tip)
            button->setToolTip(QString::fromUtf8(p.tip));
        button->setAccessibleName(QStringLiteral("管理") + OptionLists::name(p.list));
        QComboBox* box = p.box;
        const OptionLists::List list = p.list;
        connect(button, &QToolButton::clicked, this, [this, list, box] { editList(list, box); });
    }

    saveButton_ =
        new QPushButton(Icons::glyph(QStringLiteral("存"), QColor(46, 139, 87)), QStringLiteral("保存修改"), this);
    saveButton_->setObjectName(QStringLiteral("超级按钮1"));
    saveButton_->setGeometry(64, 370, 133, 48);
    saveButton_->setIconSize(QSize(28, 28));
    saveButton_->setDefault(true);
    connect(saveButton_, &QPushButton::clicked, this, &EditRecordDialog::save);
}

void EditRecordDialog::appendNote(int index)
{
    if (index < 0)
        return;
    note_->moveCursor(QTextCursor::End);
    note_->insertPlainText(noteChoice_->itemText(index));
    note_->moveCursor(QTextCursor::End);
    // Back to no choice, so the same note can be chosen again.
    noteChoice_->setCurrentIndex(-1);
}

void EditRecordDialog::editList(OptionLists::List list, QComboBox* box)
{
    ListEditorDialog* editor = editOptionList(ctx_, this, list);
    if (!editor)
        return;
    connect(editor, &ListEditorDialog::saved, this, [this, list, box] {
        auto* items = qobject_cast<QStringListModel*>(box->model());
        if (!items)
            return;
        // What the user typed stays; only the offered items change.
        const QString typed = box->isEditable() ? box->currentText() : QString();
        items->setStringList(OptionLists::read(ctx_.dataDir, list));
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
    const bool incomeChanged = income_->text() != shown_.income;
    const bool expenseChanged = expense_->text() != shown_.expense;
    const QList<GridBatch::Column> amountColumns{{QStringLiteral("收入金额"), true, false, {}},
                                                 {QStringLiteral("支出金额"), true, false, {}}};
    const GridBatch::Result amounts = GridBatch::checkRow(
        {incomeChanged ? income_->text() : QString(), expenseChanged ? expense_->text() : QString()}, amountColumns);
    if (!amounts.ok()) {
        QLineEdit* box = amounts.badColumn == 0 ? income_ : expense_;
        ctx_.prompter.warn(Titles::Warning,
                           amountColumns[amounts.badColumn].name + QStringLiteral("不是有效的金额，请改正后再保存。"));
        box->setFocus();
        box->selectAll();
        return;
    }

    LedgerRecord changed = original_;
    changed.addtime = time_->timestampText();
    changed.category = unlessChanged(category_->currentText(), shown_.category, original_.category);
    if (incomeChanged)
        changed.income = Money::fromFen(amounts.rows.front().fen[0]);
    if (expenseChanged)
        changed.expense = Money::fromFen(amounts.rows.front().fen[1]);
    changed.account = unlessChanged(account_->currentText(), shown_.account, original_.account);
    changed.handler = unlessChanged(handler_->currentText(), shown_.handler, original_.handler);
    changed.note = unlessChanged(note_->toPlainText(), shown_.note, original_.note);

    if (!LedgerQueries::updateRecord(ctx_.accountDb, ctx_.book.id, changed)) {
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("保存修改失败，请检查输入的信息是否有误？"));
        return;
    }
    ctx_.writeLog(QStringLiteral("修改收支"), LedgerQueries::editedLogContent(original_, changed));
    ctx_.prompter.inform(Titles::Success, QStringLiteral("修改成功"));
    emit saved();
    accept();
}
