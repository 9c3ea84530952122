/*
 * Exercises EditRecordDialog, which edits one stored ledger row, through data-driven Qt Test
 * slots. Each test builds a fresh Fixture, which adds and logs in to a book, enables logging,
 * writes four option lists and inserts one row. The dialog is built from that row, then driven by
 * setting child widgets (found by object name) and clicking its buttons. Results are read straight
 * from the account and log databases and from the prompter's recorded messages, so effects are
 * checked in storage, not only in widgets. shownText, items and sameRecord turn widgets and
 * records into comparable values.
 */
#include "common/ui/ListEditorDialog.h"
#include "ledger/ui/EditRecordDialog.h"
#include "support/TestSupport.h"
#include "support/ui/UiSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// Note list written by the fixture. Its two entries are what the note choice box is expected to
// offer, and 午餐 is what a Down key picks first; the trailing line break yields no third item.
const QString NoteList = QStringLiteral("午餐\r\n晚餐\r\n");

// Per-test environment: a test database context, the id of the book it logs in to, and the record
// inserted into that book, as the in-memory copy tests hand to the dialog.
struct Fixture {
    TestEnv env;
    qint64 book = 0;
    LedgerRecord record;

    Fixture()
    {
        book = env.addBook(QStringLiteral("家庭"));
        env.login(book, QStringLiteral("家庭"));
        // Enabled so that a successful save writes the 修改收支 entry that logContents reads back.
        env.ctx->log.setEnabled(true);
        OptionLists::writeText(env.ctx->dataDir, OptionLists::List::Category, QStringLiteral("工资\r\n餐饮\r\n"));
        OptionLists::writeText(env.ctx->dataDir, OptionLists::List::Account, QStringLiteral("现金\r\n银行卡\r\n"));
        // The handler list holds only 小李, so the record's handler 老王 is one the box does not
        // offer.
        OptionLists::writeText(env.ctx->dataDir, OptionLists::List::Handler, QStringLiteral("小李\r\n"));
        OptionLists::writeText(env.ctx->dataDir, OptionLists::List::Note, NoteList);
        // Tests that change f.record afterwards change only the copy given to the dialog; the
        // stored row keeps note 公司.
        record = insert(book, QStringLiteral("公司"));
    }

    // Builds the same fixed record on every call, varying only owner and note, writes it with
    // insertLedgerRow and returns it with the id that insert produced. Two rows from it therefore
    // differ only in id, owner and note.
    LedgerRecord insert(qint64 owner, const QString& note)
    {
        LedgerRecord r;
        r.addtime = QStringLiteral("2026-12-01 08:05:09");
        r.category = QStringLiteral("餐饮");
        r.income = 12.5;
        r.expense = 0;
        r.account = QStringLiteral("现金");
        r.handler = QStringLiteral("老王");  // not in the handler list
        r.note = note;
        // Values go in the order time, category, income, expense, account, note, handler.
        r.id = insertLedgerRow(env.ctx->accountDb, owner,
                               {r.addtime, r.category, r.income, r.expense, r.account, r.note, r.handler});
        return r;
    }

    // Reads one row back by id, mapping columns lb, q1, q2, fl, bs and ljr onto the record fields.
    // If no row has that id, r is returned as default-constructed.
    LedgerRecord stored(qint64 id)
    {
        LedgerRecord r;
        env.ctx->accountDb.query(
            QStringLiteral("SELECT id, addtime, lb, q1, q2, fl, bs, ljr FROM main_tuvo WHERE id = ?"), {id},
            [&](const Row& row) {
                r.id = row.integer("id");
                r.addtime = row.text("addtime");
                r.category = row.text("lb");
                r.income = row.real("q1");
                r.expense = row.real("q2");
                r.account = row.text("fl");
                r.note = row.text("bs");
                r.handler = row.text("ljr");
                return false;
            });
        return r;
    }

    // Returns every log entry for the fixture's book in id order as "name|nl", for example
    // "修改收支|原收入：12.5元，…", so one successful save yields a one-element list.
    QStringList logContents()
    {
        QStringList out;
        env.ctx->logDb.query(QStringLiteral("SELECT name, nl FROM log_sorali WHERE userid = ? ORDER BY id"), {book},
                             [&](const Row& row) {
                                 out << row.text("name") + QLatin1Char('|') + row.text("nl");
                                 return true;
                             });
        return out;
    }
};

// Tries the widget types in turn and returns what each displays; the date box gives its formatted
// text, which fieldsFilledFromRecord expects as "2026-12-01 08:05:09". Any other widget gives an
// empty string.
QString shownText(QWidget* w)
{
    if (auto* box = qobject_cast<QComboBox*>(w))
        return box->currentText();
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w))
        return edit->toPlainText();
    if (auto* edit = qobject_cast<QDateTimeEdit*>(w))
        return edit->text();
    return {};
}

// Lists a combo box's entries in order; any other widget gives an empty list, which is what the
// data rows for line edits and the date box expect.
QStringList items(QWidget* w)
{
    QStringList out;
    if (auto* box = qobject_cast<QComboBox*>(w))
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
    return out;
}

// Field-by-field equality, with exact comparison of the double amounts; 12.5 and 0.125 are exactly
// representable, so they survive storage unchanged.
bool sameRecord(const LedgerRecord& a, const LedgerRecord& b)
{
    return a.id == b.id && a.addtime == b.addtime && a.category == b.category && a.income == b.income &&
           a.expense == b.expense && a.account == b.account && a.note == b.note && a.handler == b.handler;
}

}  // namespace

// Each slot with a _data companion runs once per row added there, with a new Fixture each time.
class TestEditRecord : public QObject {
    Q_OBJECT
private slots:
    void fieldsFilledFromRecord_data();
    void fieldsFilledFromRecord();
    void choosingNoteAppends_data();
    void choosingNoteAppends();
    void save_data();
    void save();
    void untouchedFieldsGoBackAsStored_data();
    void untouchedFieldsGoBackAsStored();
    void badAmountIsRefused_data();
    void badAmountIsRefused();
    void typedTextIsKeptAgainstTheList();
    void recordOfAnotherBookIsNeverChanged();
    void plusButtonEditsListAndRefillsBox_data();
    void plusButtonEditsListAndRefillsBox();
};

void TestEditRecord::fieldsFilledFromRecord_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("accessible");

    // One row per input widget: object name, expected shown text, offered entries and accessible
    // name.
    QTest::newRow("time") << "日期框1"
                          << "2026-12-01 08:05:09" << QStringList() << "记录时间";
    QTest::newRow("category") << "组合框1"
                              << "餐饮" << QStringList{"工资", "餐饮"} << "收支类别";
    QTest::newRow("income") << "编辑框1"
                            << "12.5" << QStringList() << "收入金额";
    QTest::newRow("expense") << "编辑框2"
                             << "0" << QStringList() << "支出金额";
    QTest::newRow("account") << "组合框2"
                             << "现金" << QStringList{"现金", "银行卡"} << "收支账户";
    // The stored handler 老王 is shown even though the list offers only 小李.
    QTest::newRow("handler not in list") << "组合框3"
                                         << "老王" << QStringList{"小李"} << "经手人";
    // The note choice box starts with no selection while still offering both notes.
    QTest::newRow("note choice blank") << "组合框4"
                                       << "" << QStringList{"午餐", "晚餐"} << "常用备注";
    QTest::newRow("note") << "编辑框3"
                          << "公司" << QStringList() << "备注";
}

void TestEditRecord::fieldsFilledFromRecord()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QStringList, offered);
    QFETCH(QString, accessible);

    Fixture f;
    // Checked right after construction, without showing the dialog.
    EditRecordDialog dialog(*f.env.ctx, f.record, nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("修改收支"));
    QCOMPARE(dialog.size(), QSize(268, 460));
    // Object names are Chinese, so they are passed as UTF-8 to the child lookup.
    QWidget* w = child<QWidget>(dialog, name.toUtf8().constData());
    QCOMPARE(shownText(w), text);
    QCOMPARE(items(w), offered);
    QCOMPARE(w->accessibleName(), accessible);
}

void TestEditRecord::choosingNoteAppends_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<int>("choices");
    QTest::addColumn<QString>("expected");

    // 公司 with one choice gives 公司午餐; a second Down gives 公司午餐午餐 because the box is cleared after
    // each choice; an empty note gives just 午餐.
    QTest::newRow("appended without separator") << "公司" << 1 << "公司午餐";
    QTest::newRow("same note twice") << "公司" << 2 << "公司午餐午餐";
    QTest::newRow("empty note") << "" << 1 << "午餐";
}

void TestEditRecord::choosingNoteAppends()
{
    QFETCH(QString, note);
    QFETCH(int, choices);
    QFETCH(QString, expected);

    Fixture f;
    f.record.note = note;
    // Set before construction so the dialog starts from this note; the stored row still holds 公司.
    EditRecordDialog dialog(*f.env.ctx, f.record, nullptr);
    dialog.show();
    auto* choice = child<QComboBox>(dialog, "组合框4");
    auto* box = child<QPlainTextEdit>(dialog, "编辑框3");
    // Leave the caret at the start: the choice must still go to the end.
    QTextCursor start = box->textCursor();
    start.movePosition(QTextCursor::Start);
    box->setTextCursor(start);
    // From no choice, Down picks the first item, 午餐.
    for (int i = 0; i < choices; ++i)
        QTest::keyClick(choice, Qt::Key_Down);
    // Each choice appends after the whole text regardless of where the caret was.
    QCOMPARE(box->toPlainText(), expected);
    // The caret ends after the appended text; each Chinese character here is one UTF-16 unit, so
    // size() is the end position.
    QCOMPARE(box->textCursor().position(), int(expected.size()));
    // The choice box returns to no selection after appending, which is why the second Down picks
    // 午餐 again rather than 晚餐.
    QCOMPARE(choice->currentIndex(), -1);
}

void TestEditRecord::save_data()
{
    QTest::addColumn<QString>("income");  // null: leave the box as filled
    QTest::addColumn<QString>("expense");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("note");
    QTest::addColumn<double>("storedIncome");
    QTest::addColumn<double>("storedExpense");
    QTest::addColumn<QString>("log");

    QTest::newRow("unchanged") << QString() << QString() << QString() << QString() << 12.5 << 0.0
                               << "原收入：12.5元，改成收入：12.5元；原支出：0元，改成支出：0元";
    // An emptied income box stores 0, and fullwidth digits in "３０.５" are read as 30.5; the log
    // writes whole amounts without decimals, as "0元".
    QTest::newRow("amounts, empty is 0") << ""
                                         << "３０.５" << QString() << QString() << 0.0 << 30.5
                                         << "原收入：12.5元，改成收入：0元；原支出：0元，改成支出：30.5元";
    // Quotes, a Chinese semicolon and a line break are stored exactly as typed.
    QTest::newRow("typed category, quotes in note") << QString() << QString() << "打车'费\""
                                                    << "他说\"好的\"，'行'；\n第二行" << 12.5 << 0.0
                                                    << "原收入：12.5元，改成收入：12.5元；原支出：0元，改成支出：0元";
}

void TestEditRecord::save()
{
    QFETCH(QString, income);
    QFETCH(QString, expense);
    QFETCH(QString, category);
    QFETCH(QString, note);
    QFETCH(double, storedIncome);
    QFETCH(double, storedExpense);
    QFETCH(QString, log);

    Fixture f;
    // A second row of the same book, which must keep its stored values, so the update has to match
    // only f.record's id.
    const LedgerRecord other = f.insert(f.book, QStringLiteral("别动"));
    EditRecordDialog dialog(*f.env.ctx, f.record, nullptr);
    QSignalSpy saved(&dialog, &EditRecordDialog::saved);
    dialog.show();
    if (!income.isNull())
        child<QLineEdit>(dialog, "编辑框1")->setText(income);
    if (!expense.isNull())
        child<QLineEdit>(dialog, "编辑框2")->setText(expense);
    if (!category.isNull())
        child<QComboBox>(dialog, "组合框1")->setEditText(category);
    if (!note.isNull())
        child<QPlainTextEdit>(dialog, "编辑框3")->setPlainText(note);
    // Every row also moves the time, so each save changes at least the stored addtime.
    child<QDateTimeEdit>(dialog, "日期框1")->setDateTime(QDateTime(QDate(2026, 11, 30), QTime(23, 59, 58)));
    QTest::mouseClick(child<QPushButton>(dialog, "超级按钮1"), Qt::LeftButton);

    // Starts from the record as inserted, so account and handler are expected to keep their stored
    // values.
    LedgerRecord expected = f.record;
    expected.addtime = QStringLiteral("2026-11-30 23:59:58");
    expected.income = storedIncome;
    expected.expense = storedExpense;
    if (!category.isNull())
        expected.category = category;
    if (!note.isNull())
        expected.note = note;
    // A successful save updates the row, writes one log entry, shows exactly one inform message
    // with the success title, emits saved once and hides the dialog.
    QVERIFY(sameRecord(f.stored(f.record.id), expected));
    QVERIFY(sameRecord(f.stored(other.id), other));
    QCOMPARE(f.logContents(), QStringList{QStringLiteral("修改收支|") + log});
    QCOMPARE(f.env.prompter.messages.size(), size_t(1));
    QCOMPARE(f.env.prompter.messages[0].kind, QStringLiteral("inform"));
    QCOMPARE(f.env.prompter.lastTitle(), Titles::Success);
    QCOMPARE(f.env.prompter.lastText(), QStringLiteral("修改成功"));
    QCOMPARE(saved.count(), 1);
    QVERIFY(!dialog.isVisible());
}

void TestEditRecord::untouchedFieldsGoBackAsStored_data()
{
    QTest::addColumn<QString>("addtime");
    QTest::addColumn<double>("income");
    QTest::addColumn<double>("expense");
    QTest::addColumn<QString>("box");  // empty: nothing is changed
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("log");

    // Stored forms no box shows as they are: another time layout, a year before the box's first, an amount of
    // three decimals, an amount beyond what can be typed today; the note and category are odd in every row.
    const QString slashes = QStringLiteral("2019/03/04 10:00:00");
    // Untouched amounts keep their stored values; only the log rounds them, so 0.125 is logged as
    // 0.13 and 1.23e13 as 1.23e+13.
    QTest::newRow("untouched: slashes, three decimals, beyond the cap")
        << slashes << 0.125 << 1.23e13 << QString() << QString()
        << "原收入：0.13元，改成收入：0.13元；原支出：1.23e+13元，改成支出：1.23e+13元";
    QTest::newRow("untouched: year 0001")
        << QStringLiteral("0001-01-01 00:00:00") << 12.5 << 0.0 << QString() << QString()
        << "原收入：12.5元，改成收入：12.5元；原支出：0元，改成支出：0元";
    // A stored 1.005 is logged as 1.01 but kept as 1.005.
    QTest::newRow("untouched: no leading zeros")
        << QStringLiteral("2026-1-2 3:04:05") << 1.005 << 0.0 << QString() << QString()
        << "原收入：1.01元，改成收入：1.01元；原支出：0元，改成支出：0元";
    // Changing one amount stores only that amount; the other keeps its stored value even though it
    // is one the box could not accept if typed.
    QTest::newRow("only the expense changed") << slashes << 0.125 << 1.23e13 << "编辑框2"
                                              << "20"
                                              << "原收入：0.13元，改成收入：0.13元；原支出：1.23e+13元，改成支出：20元";
    QTest::newRow("only the income changed")
        << slashes << 0.125 << 1.23e13 << "编辑框1"
        << "0.12"
        << "原收入：0.13元，改成收入：0.12元；原支出：1.23e+13元，改成支出：1.23e+13元";
    // Editing the handler alone leaves both amounts unchanged in the log.
    QTest::newRow("only the handler changed")
        << slashes << 0.125 << 1.23e13 << "组合框3"
        << "小李"
        << "原收入：0.13元，改成收入：0.13元；原支出：1.23e+13元，改成支出：1.23e+13元";
}

void TestEditRecord::untouchedFieldsGoBackAsStored()
{
    QFETCH(QString, addtime);
    QFETCH(double, income);
    QFETCH(double, expense);
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, log);

    Fixture f;
    LedgerRecord r;
    r.addtime = addtime;
    r.category = QString(40000, QChar(u'类'));  // longer than a line edit holds
    r.income = income;
    r.expense = expense;
    r.account = QStringLiteral("现金");
    r.handler = QStringLiteral("老王");
    // The note uses \r\n line breaks; the exact comparison below requires them to be stored
    // unchanged when the note box is untouched.
    r.note = QStringLiteral("第一行\r\n第二行\r\n");
    r.id = insertLedgerRow(f.env.ctx->accountDb, f.book,
                           {r.addtime, r.category, r.income, r.expense, r.account, r.note, r.handler});
    EditRecordDialog dialog(*f.env.ctx, r, nullptr);
    dialog.show();
    LedgerRecord expected = r;
    // Only the named box is edited and its expected value updated, for example "0.12" becomes
    // 0.12; an empty box name leaves expected equal to r.
    if (box == "编辑框1" || box == "编辑框2") {
        child<QLineEdit>(dialog, box.toUtf8().constData())->setText(typed);
        (box == "编辑框1" ? expected.income : expected.expense) = typed.toDouble();
    } else if (box == "组合框3") {
        child<QComboBox>(dialog, "组合框3")->setEditText(typed);
        expected.handler = typed;
    }
    QTest::mouseClick(child<QPushButton>(dialog, "超级按钮1"), Qt::LeftButton);

    // The single message is the success one, so untouched values such as 1.23e13 raise no warning.
    QCOMPARE(f.env.prompter.texts(), QStringList{QStringLiteral("修改成功")});
    const LedgerRecord stored = f.stored(r.id);
    QCOMPARE(stored.addtime, expected.addtime);
    // Comparing lengths first reports a count on failure instead of the 40000-character text.
    QCOMPARE(stored.category.size(), expected.category.size());
    QCOMPARE(stored.note, expected.note);
    QVERIFY(sameRecord(stored, expected));
    QCOMPARE(f.logContents(), QStringList{QStringLiteral("修改收支|") + log});
}

void TestEditRecord::badAmountIsRefused_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    // Each case names the offending box in its warning.
    QTest::newRow("income with unit") << "编辑框1"
                                      << "12元"
                                      << "收入金额不是有效的金额，请改正后再保存。";
    QTest::newRow("income words") << "编辑框1"
                                  << "abc"
                                  << "收入金额不是有效的金额，请改正后再保存。";
    QTest::newRow("expense exponent") << "编辑框2"
                                      << "1e3"
                                      << "支出金额不是有效的金额，请改正后再保存。";
    // A typed third decimal is refused, although a stored 1.005 is saved untouched.
    QTest::newRow("income third decimal") << "编辑框1"
                                          << "1.005"
                                          << "收入金额不是有效的金额，请改正后再保存。";
    QTest::newRow("expense comma") << "编辑框2"
                                   << "0,5"
                                   << "支出金额不是有效的金额，请改正后再保存。";
    // This is 1.23e13 typed out, refused here though untouched it is stored as is.
    QTest::newRow("expense beyond the cap") << "编辑框2"
                                            << "12300000000000"
                                            << "支出金额不是有效的金额，请改正后再保存。";
}

void TestEditRecord::badAmountIsRefused()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, message);

    Fixture f;
    EditRecordDialog dialog(*f.env.ctx, f.record, nullptr);
    QSignalSpy saved(&dialog, &EditRecordDialog::saved);
    dialog.show();
    // The note is changed too, yet nothing is stored: the amount check stops the whole save.
    child<QPlainTextEdit>(dialog, "编辑框3")->setPlainText(QStringLiteral("改了"));
    child<QLineEdit>(dialog, box.toUtf8().constData())->setText(text);
    QTest::mouseClick(child<QPushButton>(dialog, "超级按钮1"), Qt::LeftButton);

    // One warning, an unchanged row, no log entry, no saved signal, and the dialog stays open for
    // correction.
    QCOMPARE(f.env.prompter.texts(), QStringList{message});
    QCOMPARE(f.env.prompter.lastTitle(), Titles::Warning);
    QVERIFY(sameRecord(f.stored(f.record.id), f.record));
    QVERIFY(f.logContents().isEmpty());
    QCOMPARE(saved.count(), 0);
    QVERIFY(dialog.isVisible());
}

void TestEditRecord::recordOfAnotherBookIsNeverChanged()
{
    Fixture f;
    // A second book, 店铺, while the session stays logged in to 家庭.
    const qint64 otherBook = f.env.addBook(QStringLiteral("店铺"));
    const LedgerRecord foreign = f.insert(otherBook, QStringLiteral("别人的"));
    EditRecordDialog dialog(*f.env.ctx, foreign, nullptr);
    QSignalSpy saved(&dialog, &EditRecordDialog::saved);
    dialog.show();
    child<QPlainTextEdit>(dialog, "编辑框3")->setPlainText(QStringLiteral("改了"));
    child<QLineEdit>(dialog, "编辑框1")->setText(QStringLiteral("999"));
    QTest::mouseClick(child<QPushButton>(dialog, "超级按钮1"), Qt::LeftButton);

    QVERIFY(sameRecord(f.stored(foreign.id), foreign));
    QCOMPARE(f.env.prompter.texts(), QStringList{QStringLiteral("保存修改失败，请检查输入的信息是否有误？")});
    QCOMPARE(f.env.prompter.lastTitle(), Titles::Warning);
    // Counts log rows of every user, so no entry may be written under any user id.
    QCOMPARE(f.env.count(f.env.ctx->logDb, QStringLiteral("SELECT COUNT(*) AS n FROM log_sorali")), 0);
    QCOMPARE(saved.count(), 0);
}

void TestEditRecord::plusButtonEditsListAndRefillsBox_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("typed");  // kept across the refill

    QTest::newRow("category") << "超级按钮2"
                              << "组合框1"
                              << "管理收支类别"
                              << "管理收支类别"
                              << "自定类别";
    QTest::newRow("account") << "超级按钮3"
                             << "组合框2"
                             << "管理收支账户"
                             << "管理收支账户"
                             << "乙";
    // The handler and note buttons are expected to carry no tooltip.
    QTest::newRow("handler") << "超级按钮4"
                             << "组合框3"
                             << ""
                             << "管理经手人"
                             << "老王";
    QTest::newRow("note") << "超级按钮5"
                          << "组合框4"
                          << ""
                          << "管理备注"
                          << "";
}

void TestEditRecord::plusButtonEditsListAndRefillsBox()
{
    QFETCH(QString, button);
    QFETCH(QString, box);
    QFETCH(QString, tip);
    QFETCH(QString, caption);
    QFETCH(QString, typed);

    Fixture f;
    EditRecordDialog dialog(*f.env.ctx, f.record, nullptr);
    dialog.show();
    auto* combo = child<QComboBox>(dialog, box.toUtf8().constData());
    // Only editable boxes get typed text; the note row's typed value is empty, matching its blank
    // current text.
    if (combo->isEditable())
        combo->setEditText(typed);
    auto* plus = child<QToolButton>(dialog, button.toUtf8().constData());
    QCOMPARE(plus->text(), QStringLiteral("+"));
    QCOMPARE(plus->toolTip(), tip);
    QTest::mouseClick(plus, Qt::LeftButton);

    // The list editor is looked up among the dialog's children after the click.
    auto* editor = dialog.findChild<ListEditorDialog*>();
    QVERIFY(editor);
    QCOMPARE(editor->windowTitle(), caption);
    // Polls until the editor reports its list loaded, so loading may finish after the click
    // returns.
    QTRY_VERIFY(editor->isLoaded());
    // The duplicate 甲 is kept: the box is refilled with all three lines in order.
    child<QPlainTextEdit>(*editor, "编辑框1")->setPlainText(QStringLiteral("甲\n乙\n甲"));
    QTest::mouseClick(child<QPushButton>(*editor, "按钮1"), Qt::LeftButton);

    QCOMPARE(items(combo), (QStringList{"甲", "乙", "甲"}));
    // The text shown before the refill survives it, whether or not it is among the new entries (乙
    // is, 老王 is not).
    QCOMPARE(combo->currentText(), typed);
}

// The lists offer 交通费 and 现金账户; typing 交通 and 现金 and going on with Tab stores what was typed.
void TestEditRecord::typedTextIsKeptAgainstTheList()
{
    Fixture f;
    // Written after the fixture, replacing its lists, so the dialog loads these.
    OptionLists::writeText(f.env.ctx->dataDir, OptionLists::List::Category, QStringLiteral("交通费\r\n工资\r\n"));
    OptionLists::writeText(f.env.ctx->dataDir, OptionLists::List::Account, QStringLiteral("现金账户\r\n"));
    EditRecordDialog dialog(*f.env.ctx, f.record, nullptr);
    dialog.show();
    // The window must be active so focus and key events reach real widgets.
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto keyTarget = [] {
        // Keys go where a keyboard's would: to an open pop-up first.
        QWidget* popup = QApplication::activePopupWidget();
        return popup ? popup : QApplication::focusWidget();
    };
    for (const char* name : {"组合框1", "组合框2"}) {
        auto* box = child<QComboBox>(dialog, name);
        box->setFocus();
        // Selecting all and pressing Backspace clears the stored value before typing.
        box->lineEdit()->selectAll();
        QTest::keyClick(keyTarget(), Qt::Key_Backspace);
        const QString text =
            QString::fromUtf8(name) == QStringLiteral("组合框1") ? QStringLiteral("交通") : QStringLiteral("现金");
        // Typed one character at a time, with the key target found again for each, since a
        // completion pop-up may open between keys.
        for (const QChar c : text)
            typeText(keyTarget(), QString(c));
        // Leaving with Tab must keep the typed prefix rather than the longer list entry 交通费 or
        // 现金账户.
        QTest::keyClick(keyTarget(), Qt::Key_Tab);
        QCOMPARE(box->currentText(), text);
    }
    QTest::mouseClick(child<QPushButton>(dialog, "超级按钮1"), Qt::LeftButton);
    const LedgerRecord stored = f.stored(f.record.id);
    QCOMPARE(stored.category, QStringLiteral("交通"));
    QCOMPARE(stored.account, QStringLiteral("现金"));
}

// QTEST_MAIN creates the application and runs every slot; the moc include is needed because the
// Q_OBJECT class is defined in this file.
QTEST_MAIN(TestEditRecord)
#include "tst_editrecord.moc"
