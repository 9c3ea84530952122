#include "ledger/ui/EditRecordDialog.h"

#include "app/AppContext.h"
#include "common/Clock.h"
#include "common/Money.h"
#include "common/Prompter.h"
#include "common/Timestamp.h"
#include "common/ui/Icons.h"
#include "common/ui/ListEditorDialog.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

QLabel* addLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setGeometry(geometry);
    return label;
}

// Older books hold times typed without leading zeros, or a date alone.
QDateTime parseTime(const QString& text)
{
    const QString t = text.trimmed();
    for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-M-d H:m:s", "yyyy-M-d H:m", "yyyy-M-d"}) {
        const QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(format));
        if (dt.isValid())
            return dt;
    }
    return {};
}

}  // namespace

EditRecordDialog::EditRecordDialog(AppContext& ctx, const LedgerRecord& record, QWidget* parent)
    : QDialog(parent), ctx_(ctx), original_(record)
{
    setObjectName(QStringLiteral("修改收支窗口"));
    setWindowTitle(QStringLiteral("修改收支"));
    setWindowIcon(Icons::app());
    setFixedSize(268, 460);
    move(50, 50);

    addLabel(this, "透明标签1", QStringLiteral("记录时间："), {8, 8, 72, 24});
    time_ = new QDateTimeEdit(this);
    time_->setObjectName(QStringLiteral("日期框1"));
    time_->setGeometry(68, 8, 188, 24);
    time_->setDisplayFormat(Timestamp::Format);
    time_->setCalendarPopup(true);
    time_->setAccessibleName(QStringLiteral("记录时间"));
    const QDateTime stored = parseTime(record.addtime);
    time_->setDateTime(stored.isValid() ? stored : ctx_.clock.now());

    addLabel(this, "透明标签3", QStringLiteral("收支类别："), {8, 45, 72, 24});
    category_ = new QComboBox(this);
    category_->setObjectName(QStringLiteral("组合框1"));
    category_->setGeometry(68, 47, 164, 20);
    category_->setEditable(true);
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
    account_->setEditable(true);
    account_->setAccessibleName(QStringLiteral("收支账户"));

    addLabel(this, "透明标签9", QStringLiteral("经 手 人："), {8, 196, 72, 24});
    // Editable like the other two, so a handler missing from the list is not lost on save.
    handler_ = new QComboBox(this);
    handler_->setObjectName(QStringLiteral("组合框3"));
    handler_->setGeometry(68, 198, 164, 20);
    handler_->setEditable(true);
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

    for (QComboBox* box : {category_, account_, handler_}) {
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMaxVisibleItems(20);
    }
    noteChoice_->setMaxVisibleItems(20);
    fillList(category_, OptionLists::List::Category);
    fillList(account_, OptionLists::List::Account);
    fillList(handler_, OptionLists::List::Handler);
    fillList(noteChoice_, OptionLists::List::Note);
    category_->setCurrentIndex(category_->findText(record.category));
    category_->setEditText(record.category);
    account_->setCurrentIndex(account_->findText(record.account));
    account_->setEditText(record.account);
    handler_->setCurrentIndex(handler_->findText(record.handler));
    handler_->setEditText(record.handler);
    connect(noteChoice_, &QComboBox::activated, this, &EditRecordDialog::appendNote);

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

void EditRecordDialog::fillList(QComboBox* box, OptionLists::List list)
{
    box->clear();
    box->addItems(OptionLists::read(ctx_.dataDir, list));
    box->setCurrentIndex(-1);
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
        // What the user typed stays; only the offered items change.
        const QString typed = box->isEditable() ? box->currentText() : QString();
        fillList(box, list);
        if (box->isEditable()) {
            box->setCurrentIndex(box->findText(typed));
            box->setEditText(typed);
        }
    });
}

void EditRecordDialog::save()
{
    const std::optional<double> income = Money::parse(income_->text());
    if (!income) {
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("收入金额不是有效的金额，请改正后再保存。"));
        income_->setFocus();
        income_->selectAll();
        return;
    }
    const std::optional<double> expense = Money::parse(expense_->text());
    if (!expense) {
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("支出金额不是有效的金额，请改正后再保存。"));
        expense_->setFocus();
        expense_->selectAll();
        return;
    }

    LedgerRecord changed = original_;
    changed.addtime = Timestamp::text(time_->dateTime());
    changed.category = category_->currentText();
    changed.income = *income;
    changed.expense = *expense;
    changed.account = account_->currentText();
    changed.handler = handler_->currentText();
    changed.note = note_->toPlainText();

    if (!LedgerQueries::updateRecord(ctx_.accountDb, ctx_.book.id, changed)) {
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("保存修改失败，请检查输入的信息是否有误？"));
        return;
    }
    ctx_.writeLog(QStringLiteral("修改收支"), LedgerQueries::editedLogContent(original_, changed));
    ctx_.prompter.inform(Titles::Success, QStringLiteral("修改成功"));
    emit saved();
    accept();
}
