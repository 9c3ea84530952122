/*
 * Drives the add-records dialog with mouse, key and widget events, then checks what reaches the
 * account and log databases, the prompter's messages and the grid model. Each test builds a
 * Fixture, which creates a test environment, turns the log on, logs into a new book, applies any
 * setting changes and only then opens the window. Settings must therefore be adjusted before the
 * window exists, and lists written to disk are seen only after open() builds a new window. Saves
 * go through pressSave(), and results are read back as pipe-joined rows. Answers to questions are
 * queued on the prompter before the action that asks them.
 */
#include "common/LunarDate.h"
#include "common/OptionLists.h"
#include "common/WebAddresses.h"
#include "common/ui/EntryGrid.h"
#include "common/ui/ListEditorDialog.h"
#include "ledger/ui/AddRecordsDialog.h"
#include "ledger/ui/AddRecordsModel.h"
#include "planning/Budgets.h"
#include "support/TestSupport.h"
#include "support/ui/UiSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// A logged-in book with the log on and an open add-records window.
struct Fixture {
    // The optional adjust callback runs after login and before open(), so the window is built with
    // the changed settings; for example gridRows = 12 gives a twelve-row grid.
    explicit Fixture(const std::function<void(AccountSettings&)>& adjust = {})
    {
        // The log must be on, or logRows() would stay empty and the tests that expect one log row
        // per save could not pass.
        env.ctx->log.setEnabled(true);
        book = env.addBook(u"家庭"_qs);
        env.login(book, u"家庭"_qs);
        if (adjust)
            adjust(env.ctx->settings);
        open();
    }

    // A new window in place of the open one, as one opened after the lists were written.
    void open()
    {
        // Assigning a new window destroys the previous one, so model and button are looked up
        // again below rather than kept from the old window.
        window = std::make_unique<AddRecordsDialog>(*env.ctx);
        window->show();
        model = window->gridModel();
        // The save button is found by its object name, not by its caption 确定添加.
        button = window->findChild<QPushButton*>(u"超级按钮1"_qs);
    }

    // The window in front, taking the keys; false when it never got there.
    bool activate()
    {
        QApplication::setActiveWindow(window.get());
        // qWaitForWindowActive gives up after its default timeout, so callers wrap this in QVERIFY
        // before sending keys to the focus widget.
        return QTest::qWaitForWindowActive(window.get());
    }

    // Cell i of the list goes to column i from 0, so a short list leaves later columns as they
    // were: {工资, 10} sets only the category and the income.
    void fill(int row, const QStringList& cells)
    {
        for (int column = 0; column < cells.size(); ++column)
            model->setCell(row, column, cells[column]);
    }

    // Presses 确定添加 and waits until the save, if one started, has come back.
    void pressSave()
    {
        // The button is expected to be disabled while a save runs; polling until it is enabled
        // again waits out the save before the caller reads the databases.
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(button->isEnabled());
    }

    // Each stored record becomes addtime|category|income|expense|account|handler|note|book in id
    // order. QString::number uses six significant digits here, so exact amounts are compared
    // separately where that matters.
    QStringList stored()
    {
        QStringList out;
        // The callback returns true for each row so the whole table is read.
        env.ctx->accountDb.query(u"SELECT addtime, lb, q1, q2, fl, ljr, bs, userid FROM main_tuvo ORDER BY id"_qs, {},
                                 [&](const Row& r) {
                                     out << QStringList{r.text("addtime"),
                                                        r.text("lb"),
                                                        QString::number(r.real("q1")),
                                                        QString::number(r.real("q2")),
                                                        r.text("fl"),
                                                        r.text("ljr"),
                                                        r.text("bs"),
                                                        QString::number(r.integer("userid"))}
                                                .join(u'|');
                                     return true;
                                 });
        return out;
    }

    // Each log row becomes name|text|book in id order, for comparing whole log entries at once.
    QStringList logRows()
    {
        QStringList out;
        env.ctx->logDb.query(u"SELECT name, nl, userid FROM log_sorali ORDER BY id"_qs, {}, [&](const Row& r) {
            out << r.text("name") + u'|' + r.text("nl") + u'|' + QString::number(r.integer("userid"));
            return true;
        });
        return out;
    }

    // Walks every row with hasEntry(), so a filled last row in a 20000-row grid still counts as an
    // entry.
    bool gridIsEmpty() const
    {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->hasEntry(row))
                return false;
        }
        return true;
    }

    // findChild matches on objectName, so actions are looked up by the object names the window
    // gives them.
    QAction* action(const QString& text) const { return window->findChild<QAction*>(text); }

    TestEnv env;
    // The book id returned by addBook; stored and logged rows carry it as userid.
    qint64 book = 0;
    std::unique_ptr<AddRecordsDialog> window;
    // Owned by the window; it is reset with each open().
    AddRecordsModel* model = nullptr;
    QPushButton* button = nullptr;
};

// Writes one option list into the data directory. An already open window does not pick it up until
// open() is called again.
void writeList(TestEnv& env, OptionLists::List list, const QString& text)
{
    QVERIFY(OptionLists::writeText(env.ctx->dataDir, list, text));
}

// Sends keys to whatever has the focus, as a user's typing would.
void type(const QString& keys)
{
    // The focus widget is looked up again for every key, because one key can move the focus, for
    // example by opening a cell editor. Each character goes through toLatin1(), so callers pass
    // plain ASCII such as digits and letters.
    for (const QChar c : keys) {
        QWidget* target = QApplication::focusWidget();
        QVERIFY(target);
        QTest::keyClick(target, c.toLatin1());
    }
}

// Same as type() for a single named key such as Return, Tab, Escape or Delete.
void press(Qt::Key key)
{
    QWidget* target = QApplication::focusWidget();
    QVERIFY(target);
    QTest::keyClick(target, key);
}

}  // namespace

// Every slot below is a separate test case; slots ending in _data supply the rows for the slot of
// the same name.
class AddRecordsTest : public QObject {
    Q_OBJECT
private slots:
    void opensWithEmptyGridAndListsAndCaption();
    void nothingEnteredRefuses_data();
    void nothingEnteredRefuses();
    void savesBatchLogsAndAsks_data();
    void savesBatchLogsAndAsks();
    void amountsAreCheckedBeforeAnythingIsStored_data();
    void amountsAreCheckedBeforeAnythingIsStored();
    void failedSaveStoresNothing();
    void crossingABudgetIsSaid();
    void continuousEntrySkipsTheQuestion();
    void pressingTwiceStoresOnce();
    void bigGridOpensAndSavesItsLastRow();
    void clearingAsksFirst_data();
    void clearingAsksFirst();
    void timeLockStoresTheTimeOfTheSave();
    void keyboardWalksCellByCell();
    void dropDownsOfferTheListsAndFollowTheEditor();
    void typedTextIsKeptAgainstTheList_data();
    void typedTextIsKeptAgainstTheList();
    void keyboardFlowIsTheSameWithTheCompletionPopUp();
    void escapeAndClosingAskFirst_data();
    void escapeAndClosingAskFirst();
    void calculatorAndLink_data();
    void calculatorAndLink();
};

void AddRecordsTest::opensWithEmptyGridAndListsAndCaption()
{
    Fixture f;
    // A fresh window shows fifty empty rows under six column headers with row labels counted from
    // 1, the test clock's time in the date box and the lunar caption for that day.
    QCOMPARE(f.window->windowTitle(), u"添加新收支记录"_qs);
    QCOMPARE(f.window->size(), QSize(800, 500));
    QCOMPARE(f.model->rowCount(), 50);
    QVERIFY(f.gridIsEmpty());
    QStringList headers;
    for (int c = 0; c < f.model->columnCount(); ++c)
        headers << f.model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    QCOMPARE(headers, (QStringList{u"收支类别"_qs, u"收入"_qs, u"支出"_qs, u"收支账户"_qs, u"经手人"_qs, u"备注"_qs}));
    QCOMPARE(f.model->headerData(0, Qt::Vertical, Qt::DisplayRole).toInt(), 1);
    QCOMPARE(f.model->headerData(49, Qt::Vertical, Qt::DisplayRole).toInt(), 50);

    auto* timeBox = f.window->findChild<QDateTimeEdit*>(u"日期框1"_qs);
    QVERIFY(timeBox->isVisible());
    QCOMPARE(timeBox->dateTime(), f.env.clock.now());
    QCOMPARE(timeBox->displayFormat(), u"yyyy-MM-dd HH:mm:ss"_qs);
    QVERIFY(!f.window->findChild<QLabel*>(u"透明标签3"_qs)->isVisible());
    auto* caption = f.window->findChild<QLabel*>(u"透明标签2"_qs);
    // The caption is filled in after the window shows, so the comparison polls; 2026-12-13 is the
    // test clock's date.
    QTRY_COMPARE(caption->text(), LunarCaption::caption(QDate(2026, 12, 13)));
    timeBox->setDate(QDate(2027, 2, 6));
    // Changing only the date in the box must update the caption as well.
    QTRY_COMPARE(caption->text(), LunarCaption::caption(QDate(2027, 2, 6)));
    QVERIFY(!f.window->findChild<QCheckBox*>(u"选择框1"_qs)->isChecked());
    QCOMPARE(f.button->text(), u"确定添加"_qs);
}

void AddRecordsTest::nothingEnteredRefuses_data()
{
    // Both rows put text only in the note of row 3; whitespace alone must count the same as no
    // entry.
    QTest::addColumn<QString>("cell");
    QTest::newRow("untouched") << QString();
    QTest::newRow("blanks only") << u"   "_qs;
}

void AddRecordsTest::nothingEnteredRefuses()
{
    QFETCH(QString, cell);
    Fixture f;
    f.model->setCell(3, AddRecordsModel::Note, cell);
    f.pressSave();
    // The refusal comes before any database work, so neither table gains a row and the window
    // stays open.
    QCOMPARE(f.env.prompter.texts(), QStringList{u"请先输入收支的项目再保存！"_qs});
    QCOMPARE(f.env.prompter.lastTitle(), Titles::Warning);
    QCOMPARE(f.stored(), QStringList());
    QCOMPARE(f.logRows(), QStringList());
    QVERIFY(f.window->isVisible());
}

void AddRecordsTest::savesBatchLogsAndAsks_data()
{
    // goOn is the answer queued for the question asked after a successful save.
    QTest::addColumn<bool>("goOn");
    QTest::newRow("yes: a fresh grid") << true;
    QTest::newRow("no: the window closes") << false;
}

void AddRecordsTest::savesBatchLogsAndAsks()
{
    QFETCH(bool, goOn);
    // Twelve rows make row 11 the last one, so the batch also checks that the final row is read.
    Fixture f([](AccountSettings& s) { s.gridRows = 12; });
    QSignalSpy added(f.window.get(), &AddRecordsDialog::recordsAdded);
    f.window->findChild<QDateTimeEdit*>(u"日期框1"_qs)->setDateTime(QDateTime(QDate(2026, 11, 2), QTime(8, 5, 9)));
    // Rows with gaps between them; a quote in a category and a note.
    f.fill(0, {u"工资"_qs, u"100"_qs, u"0"_qs, u"银行"_qs, u"张三"_qs, u"十二月"_qs});
    f.fill(4, {u"餐饮"_qs, u"0"_qs, u"20"_qs, u"现金"_qs, QString(), u"他说\"好\"'s"_qs});
    // Income and the later columns are left empty here; the expected stored row shows income 0 and
    // empty account, handler and note.
    f.fill(11, {u"O'Neil\"s"_qs, QString(), u"30"_qs});
    f.env.prompter.answers.push_back(goOn);
    f.pressSave();

    const QString book = QString::number(f.book);
    // All three rows get the date box's time, and the blank rows between them produce no records.
    QCOMPARE(f.stored(), (QStringList{
                             u"2026-11-02 08:05:09|工资|100|0|银行|张三|十二月|"_qs + book,
                             u"2026-11-02 08:05:09|餐饮|0|20|现金||他说\"好\"'s|"_qs + book,
                             u"2026-11-02 08:05:09|O'Neil\"s|0|30||||"_qs + book,
                         }));
    // The log totals the batch: income 100 + 0 + 0 = 100 and expense 0 + 20 + 30 = 50, giving
    // +100元 and -50元 over 3 records.
    QCOMPARE(f.logRows(), QStringList{u"添加收支|共 3 笔，+100元，-50元|"_qs + book});
    QCOMPARE(f.env.prompter.texts(), QStringList{u"已保存成功 3 个记录，是否继续添加新收支记录？"_qs});
    QCOMPARE(f.env.prompter.lastTitle(), Titles::Success);
    QCOMPARE(added.count(), 1);
    QCOMPARE(f.window->isVisible(), goOn);
    if (goOn) {
        // After yes the grid keeps its configured row count and is emptied, and the date box goes
        // back to the clock's current time.
        QCOMPARE(f.model->rowCount(), 12);
        QVERIFY(f.gridIsEmpty());
        QCOMPARE(f.window->findChild<QDateTimeEdit*>(u"日期框1"_qs)->dateTime(), f.env.clock.now());
    }
}

void AddRecordsTest::amountsAreCheckedBeforeAnythingIsStored_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    // Row 3 in the messages is model row 2 counted from 1, since the tests put the typed value in
    // row 2.
    QTest::addColumn<QString>("message");  // empty: accepted
    QTest::addColumn<double>("stored");

    const int in = AddRecordsModel::Income;
    const int out = AddRecordsModel::Expense;
    // The rejected inputs include non-numbers, overflow, two points, either kind of comma, a third
    // decimal place and anything above 9999999999.99.
    QTest::newRow("word") << in << u"abc"_qs << u"第3行的“收入”不是有效的金额，请改正后再保存。"_qs << 0.0;
    QTest::newRow("too big") << out << u"1e400"_qs << u"第3行的“支出”不是有效的金额，请改正后再保存。"_qs << 0.0;
    QTest::newRow("two points") << out << u"1.2.3"_qs << u"第3行的“支出”不是有效的金额，请改正后再保存。"_qs << 0.0;
    QTest::newRow("comma") << in << u"0,5"_qs << u"第3行的“收入”不是有效的金额，请改正后再保存。"_qs << 0.0;
    QTest::newRow("full-width comma") << out << u"12，5"_qs << u"第3行的“支出”不是有效的金额，请改正后再保存。"_qs
                                      << 0.0;
    QTest::newRow("third decimal") << in << u"1.005"_qs << u"第3行的“收入”不是有效的金额，请改正后再保存。"_qs << 0.0;
    QTest::newRow("beyond the cap") << out << u"10000000000"_qs << u"第3行的“支出”不是有效的金额，请改正后再保存。"_qs
                                    << 0.0;
    // Accepted inputs include the largest allowed amount, full-width digits, minus zero, an empty
    // cell taken as 0 and spaces around the number.
    QTest::newRow("the largest") << in << u"9999999999.99"_qs << QString() << 9999999999.99;
    QTest::newRow("cents, no binary rounding") << out << u"4.35"_qs << QString() << 4.35;
    QTest::newRow("full-width digits") << in << u"１２"_qs << QString() << 12.0;
    QTest::newRow("minus zero") << out << u"-0"_qs << QString() << 0.0;
    QTest::newRow("empty") << in << QString() << QString() << 0.0;
    QTest::newRow("blanks around") << in << u" 12.5 "_qs << QString() << 12.5;
}

void AddRecordsTest::amountsAreCheckedBeforeAnythingIsStored()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(double, stored);
    Fixture f;
    // The window must be active because the warning case sends keys to whatever has the focus
    // afterwards.
    QVERIFY(f.activate());
    f.env.prompter.answers.push_back(true);
    // Row 0 is valid, so an empty store after a warning shows that checking is done for the whole
    // batch before any row is written.
    f.fill(0, {u"工资"_qs, u"10"_qs});
    f.fill(2, {u"奖金"_qs});
    f.model->setCell(2, column, typed);
    f.pressSave();

    if (!message.isEmpty()) {
        QCOMPARE(f.env.prompter.texts(), QStringList{message});
        QCOMPARE(f.env.prompter.lastTitle(), Titles::Warning);
        QCOMPARE(f.stored(), QStringList());
        QCOMPARE(f.logRows(), QStringList());
        // The refused text stays in its cell and the grid's current index moves to that cell, so
        // the user can correct it in place.
        QCOMPARE(f.model->cell(2, column), typed);  // kept for correcting
        QCOMPARE(f.window->grid()->currentIndex(), f.model->index(2, column));
        // The keys after the warning mend the named cell, though the save button was clicked.
        type(u"12"_qs);
        press(Qt::Key_Return);
        QCOMPARE(f.model->cell(2, column), u"12"_qs);
        return;
    }
    // Both row 0 and row 2 are stored when the amount is accepted.
    QCOMPARE(f.stored().size(), 2);
    double amounts[2] = {-1, -1};
    // Only the 奖金 row is read, and the callback returns false after its first row.
    f.env.ctx->accountDb.query(u"SELECT q1, q2 FROM main_tuvo WHERE lb = '奖金'"_qs, {}, [&](const Row& r) {
        amounts[0] = r.real("q1");
        amounts[1] = r.real("q2");
        return false;
    });
    // Stored as the double nearest to the typed decimal, to the last bit.
    auto exact = [](double v) { return QString::number(v, 'g', 17); };
    // The typed value goes into the column it was typed in, and the other amount column of the row
    // stays 0.
    QCOMPARE(exact(amounts[0]), exact(column == AddRecordsModel::Income ? stored : 0.0));
    QCOMPARE(exact(amounts[1]), exact(column == AddRecordsModel::Expense ? stored : 0.0));
}

void AddRecordsTest::failedSaveStoresNothing()
{
    Fixture f;
    QSignalSpy added(f.window.get(), &AddRecordsDialog::recordsAdded);
    // The trigger aborts any insert whose category is 坏, so the second row of the batch fails
    // after the first was valid.
    QVERIFY(f.env.ctx->accountDb.execute(
        u"CREATE TRIGGER refuse BEFORE INSERT ON main_tuvo WHEN NEW.lb = '坏' BEGIN SELECT RAISE(ABORT, 'no'); END"_qs));
    f.fill(0, {u"工资"_qs, u"10"_qs});
    f.fill(1, {u"坏"_qs, u"5"_qs});
    f.pressSave();

    QCOMPARE(f.env.prompter.texts(), QStringList{u"保存失败，请检查是否被杀毒软件误拦截了？"_qs});
    QCOMPARE(f.env.prompter.lastTitle(), Titles::Warning);
    // The test expects the valid first row gone as well: the batch is stored all or nothing, with
    // no log row and no recordsAdded signal.
    QCOMPARE(f.stored(), QStringList());
    QCOMPARE(f.logRows(), QStringList());
    QCOMPARE(added.count(), 0);
    // The failed rows stay in the grid for another try.
    QCOMPARE(f.model->cell(1, AddRecordsModel::Category), u"坏"_qs);
    QVERIFY(f.window->isVisible());
}

// A batch of this month that takes 餐饮 past its budget says so before its question, and tells the main window.
void AddRecordsTest::crossingABudgetIsSaid()
{
    Fixture f;
    // The expected overshoot of 2.5 matches 40 already stored plus 12.5 in the batch against a
    // limit of 50, which is 5000 taken as hundredths.
    QVERIFY(Budgets::setMonthly(f.env.ctx->accountDb, f.book, u"餐饮"_qs, Budgets::Kind::Expense, QDate(2026, 12, 1),
                                5000));
    insertLedgerRow(f.env.ctx->accountDb, f.book, {u"2026-12-01 09:00:00"_qs, u"餐饮"_qs, 0, 40});
    QSignalSpy added(f.window.get(), &AddRecordsDialog::recordsAdded);
    f.fill(0, {u"餐饮"_qs, u"0"_qs, u"12.5"_qs});
    f.env.prompter.answers.push_back(false);
    f.pressSave();
    QCOMPARE(f.env.prompter.texts(),
             QStringList{u"餐饮本月已超出预算 2.5 元\n已保存成功 1 个记录，是否继续添加新收支记录？"_qs});
    QCOMPARE(added.count(), 1);
    // recordsAdded carries the budget warnings as a string list for the main window.
    QCOMPARE(added.front().front().toStringList(), QStringList{u"餐饮本月已超出预算 2.5 元"_qs});
}

void AddRecordsTest::continuousEntrySkipsTheQuestion()
{
    Fixture f;
    QSignalSpy added(f.window.get(), &AddRecordsDialog::recordsAdded);
    auto* timeBox = f.window->findChild<QDateTimeEdit*>(u"日期框1"_qs);
    const QDateTime chosen(QDate(2026, 12, 1), QTime(9, 0, 0));
    timeBox->setDateTime(chosen);
    // With the 选择框1 box checked, a save asks nothing: the grid is emptied, the window stays, and
    // the chosen time is kept instead of going back to now.
    f.window->findChild<QCheckBox*>(u"选择框1"_qs)->setChecked(true);
    writeList(f.env, OptionLists::List::Category, u"工资"_qs);
    f.fill(0, {u"工资"_qs, u"10"_qs});
    f.pressSave();
    // The second batch reuses row 0, which works only because the first save emptied the grid.
    f.fill(0, {u"餐饮"_qs, QString(), u"3"_qs});
    f.pressSave();

    QCOMPARE(f.stored().size(), 2);
    QCOMPARE(f.logRows().size(), 2);
    QCOMPARE(added.count(), 2);
    QCOMPARE(f.env.prompter.texts(), QStringList());
    QVERIFY(f.window->isVisible());
    QVERIFY(f.gridIsEmpty());
    QCOMPARE(timeBox->dateTime(), chosen);
}

void AddRecordsTest::pressingTwiceStoresOnce()
{
    Fixture f;
    // Two answers are queued, so a second question would not block; only one question may appear
    // anyway.
    f.env.prompter.answers = {true, true};
    f.fill(0, {u"工资"_qs, u"10"_qs});
    // Two clicks and a direct save() arrive while the first save may still be running. One stored
    // record and a single question show the extra requests are dropped, not queued. A queued save
    // after the grid was cleared would have warned about an empty grid.
    QTest::mouseClick(f.button, Qt::LeftButton);
    QTest::mouseClick(f.button, Qt::LeftButton);
    f.window->save();
    QTRY_VERIFY(f.button->isEnabled());

    QCOMPARE(f.stored().size(), 1);
    QCOMPARE(f.logRows().size(), 1);
    QCOMPARE(f.env.prompter.texts(), QStringList{u"已保存成功 1 个记录，是否继续添加新收支记录？"_qs});
}

void AddRecordsTest::bigGridOpensAndSavesItsLastRow()
{
    // MaxGridRows is 20000, as the checks below show, and the vertical header must number all of
    // those rows.
    Fixture f([](AccountSettings& s) { s.gridRows = AccountSettings::MaxGridRows; });
    QCOMPARE(f.model->rowCount(), 20000);
    QCOMPARE(f.window->grid()->verticalHeader()->count(), 20000);
    QCOMPARE(f.model->headerData(19999, Qt::Vertical, Qt::DisplayRole).toInt(), 20000);
    // Row 19999 is the last row, so the scan for entries must reach the end of the grid.
    f.fill(19999, {u"最后"_qs, u"1"_qs});
    f.pressSave();
    QCOMPARE(f.stored().size(), 1);
    QCOMPARE(f.env.prompter.texts(), QStringList{u"已保存成功 1 个记录，是否继续添加新收支记录？"_qs});
}

void AddRecordsTest::clearingAsksFirst_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("no keeps every cell") << false;
    QTest::newRow("yes empties the grid") << true;
}

void AddRecordsTest::clearingAsksFirst()
{
    QFETCH(bool, yes);
    Fixture f;
    // Rows 0 and 49 are filled so that keeping the data can be checked at both ends of the grid.
    f.fill(0, {u"工资"_qs, u"10"_qs, u"2"_qs, u"银行"_qs, u"张三"_qs, u"备注"_qs});
    f.fill(49, {QString(), QString(), QString(), QString(), QString(), u"末行"_qs});
    f.env.prompter.answers.push_back(yes);
    f.action(u"清空表格"_qs)->trigger();

    QCOMPARE(f.env.prompter.texts(), QStringList{u"清空表格后无法恢复当前已录入的数据，确定要清空当前表格吗？"_qs});
    // Clearing empties the cells but keeps all fifty rows.
    QCOMPARE(f.model->rowCount(), 50);
    QCOMPARE(f.gridIsEmpty(), yes);
    if (!yes) {
        QCOMPARE(f.model->cell(0, AddRecordsModel::Handler), u"张三"_qs);
        QCOMPARE(f.model->cell(49, AddRecordsModel::Note), u"末行"_qs);
    }
}

void AddRecordsTest::timeLockStoresTheTimeOfTheSave()
{
    // With lockAddTime the date box is hidden and a label shows the running clock instead.
    Fixture f([](AccountSettings& s) { s.lockAddTime = true; });
    auto* timeBox = f.window->findChild<QDateTimeEdit*>(u"日期框1"_qs);
    auto* timeLabel = f.window->findChild<QLabel*>(u"透明标签3"_qs);
    QVERIFY(!timeBox->isVisible());
    QVERIFY(timeLabel->isVisible());
    QCOMPARE(timeLabel->text(), u"2026-12-13 10:30:00"_qs);
    // Advancing the test clock 65 seconds moves the label from 10:30:00 to 10:31:05.
    f.env.clock.advance(65);
    QTRY_COMPARE(timeLabel->text(), u"2026-12-13 10:31:05"_qs);

    // Whatever the hidden box holds, the rows get the time of the save.
    timeBox->setDateTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0, 0)));
    // The save happens just after midnight on the 14th, so both the stored time and the lunar
    // caption must follow the clock at save time.
    f.env.clock.set(QDateTime(QDate(2026, 12, 14), QTime(0, 0, 2)));
    f.fill(0, {u"工资"_qs, u"10"_qs});
    f.pressSave();
    QCOMPARE(f.stored().value(0).section(u'|', 0, 0), u"2026-12-14 00:00:02"_qs);
    QTRY_COMPARE(f.window->findChild<QLabel*>(u"透明标签2"_qs)->text(), LunarCaption::caption(QDate(2026, 12, 14)));
}

void AddRecordsTest::keyboardWalksCellByCell()
{
    Fixture f;
    QVERIFY(f.activate());
    EntryGridView* grid = f.window->grid();
    // On activation the grid has the focus with row 0, column 0 current, so the typed keys open
    // that cell's editor.
    QCOMPARE(QApplication::focusWidget(), grid);
    QCOMPARE(grid->currentIndex(), f.model->index(0, 0));

    // Typing opens the editor; Enter and Tab both move on.
    type(u"pay"_qs);
    // Return and Tab both commit and move right: pay lands in column 0, 12 in column 1, 3 in
    // column 2, and column 3 becomes current.
    press(Qt::Key_Return);
    type(u"12"_qs);
    press(Qt::Key_Tab);
    type(u"3"_qs);
    press(Qt::Key_Return);
    QCOMPARE(f.model->cell(0, 0), u"pay"_qs);
    QCOMPARE(f.model->cell(0, 1), u"12"_qs);
    QCOMPARE(f.model->cell(0, 2), u"3"_qs);
    QCOMPARE(grid->currentIndex(), f.model->index(0, 3));

    // The last cell of a row goes on to the next row; typing over a cell replaces its text.
    grid->setCurrentIndex(f.model->index(0, 5));
    type(u"x"_qs);
    press(Qt::Key_Return);
    // Return in column 5, the last column, wraps to column 0 of the next row.
    QCOMPARE(grid->currentIndex(), f.model->index(1, 0));
    // Escape leaves the open editor; a second one asks before the window goes with its rows.
    press(Qt::Key_Escape);
    QVERIFY(f.env.prompter.texts().isEmpty());
    press(Qt::Key_Escape);
    QCOMPARE(f.env.prompter.texts(), QStringList{EntryGridView::ClearQuestion});
    QVERIFY(f.window->isVisible());
    QCOMPARE(f.model->cell(0, 5), u"x"_qs);
    grid->setCurrentIndex(f.model->index(0, 5));
    // Delete on a selected cell empties it without opening an editor.
    press(Qt::Key_Delete);
    QCOMPARE(f.model->cell(0, 5), QString());
    grid->setCurrentIndex(f.model->index(0, 1));
    // 7 replaces the 12 in column 1 and is still in the open editor when save is pressed; the
    // stored pay|7|3 shows uncommitted text is saved.
    type(u"7"_qs);
    // What is still being typed is saved too.
    f.env.prompter.answers.push_back(false);
    f.pressSave();
    QCOMPARE(f.stored().value(0).section(u'|', 1, 3), u"pay|7|3"_qs);
}

void AddRecordsTest::dropDownsOfferTheListsAndFollowTheEditor()
{
    Fixture f;
    // Moves to the cell, opens its editor and returns it as a combo box, or null when the cell's
    // editor is not one.
    auto comboAt = [&](int row, int column) {
        f.window->grid()->setCurrentIndex(f.model->index(row, column));
        f.window->grid()->edit(f.model->index(row, column));
        auto* combo = f.window->grid()->indexWidget(f.model->index(row, column));
        return qobject_cast<QComboBox*>(combo);
    };
    auto items = [](QComboBox* combo) {
        QStringList out;
        for (int i = 0; combo && i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    };
    // With no account list written yet, the account drop-down is empty.
    QCOMPARE(items(comboAt(0, AddRecordsModel::Account)), QStringList());
    f.window->grid()->cancelEditing();

    // Saving the list in the editor opened from the toolbar feeds the next drop-down.
    f.action(u"收支账户管理"_qs)->trigger();
    auto* editor = f.window->findChild<ListEditorDialog*>();
    QVERIFY(editor);
    QCOMPARE(editor->windowTitle(), u"管理收支账户"_qs);
    QTRY_VERIFY(editor->isLoaded());
    // The duplicate 现金 is kept: the drop-down lists the saved lines as written, in order.
    editor->findChild<QPlainTextEdit*>(u"编辑框1"_qs)->setPlainText(u"现金\n银行\n现金"_qs);
    QTest::mouseClick(editor->findChild<QPushButton*>(u"按钮1"_qs), Qt::LeftButton);
    QCOMPARE(items(comboAt(1, AddRecordsModel::Account)), (QStringList{u"现金"_qs, u"银行"_qs, u"现金"_qs}));
    QCOMPARE(items(comboAt(1, AddRecordsModel::Category)), QStringList());
    // Amount cells get a plain line edit.
    QVERIFY(!comboAt(1, AddRecordsModel::Income));
    // Drop-downs of one column show one model: a long list is never copied per cell.
    QAbstractItemModel* first = comboAt(1, AddRecordsModel::Account)->model();
    f.window->grid()->finishEditing();
    // Two account cells share one item model, while the category column has a model of its own.
    QCOMPARE(comboAt(2, AddRecordsModel::Account)->model(), first);
    QVERIFY(comboAt(2, AddRecordsModel::Category)->model() != first);
    editor->close();
}

void AddRecordsTest::typedTextIsKeptAgainstTheList_data()
{
    QTest::addColumn<bool>("pick");
    QTest::addColumn<QString>("category");
    // Tab after typing keeps exactly 交通 even though the category list has longer matches; only
    // Down and Return in the pop-up put 交通费 in the cell.
    QTest::newRow("typed and Tab keeps the typing") << false << u"交通"_qs;
    QTest::newRow("an item picked from the pop-up") << true << u"交通费"_qs;
}

// The lists offer 交通费 and 现金账户; only picking an item replaces what was typed.
void AddRecordsTest::typedTextIsKeptAgainstTheList()
{
    QFETCH(bool, pick);
    QFETCH(QString, category);
    Fixture f;
    writeList(f.env, OptionLists::List::Category, u"工资\n交通费\n交通补贴"_qs);
    writeList(f.env, OptionLists::List::Account, u"现金账户"_qs);
    // A new window is needed so it reads the lists just written.
    f.open();
    QVERIFY(f.activate());
    QCOMPARE(QApplication::focusWidget(), f.window->grid());

    typeKeys(u"交通"_qs);
    if (pick) {
        QVERIFY(QApplication::activePopupWidget());
        QTest::keyClick(keyTarget(), Qt::Key_Down);
        QTest::keyClick(keyTarget(), Qt::Key_Return);
    }
    QTest::keyClick(keyTarget(), Qt::Key_Tab);
    QCOMPARE(f.window->grid()->currentIndex(), f.model->index(0, AddRecordsModel::Income));
    typeKeys(u"5"_qs);
    // The first Tab leaves the expense cell empty, stored as 0, and the second reaches the account
    // cell.
    QTest::keyClick(keyTarget(), Qt::Key_Tab);
    QTest::keyClick(keyTarget(), Qt::Key_Tab);
    typeKeys(u"现金"_qs);
    QTest::keyClick(keyTarget(), Qt::Key_Tab);
    QCOMPARE(f.model->cell(0, AddRecordsModel::Category), category);
    // 现金 is kept though the account list offers only 现金账户.
    QCOMPARE(f.model->cell(0, AddRecordsModel::Account), u"现金"_qs);

    f.env.prompter.answers.push_back(false);
    f.pressSave();
    QCOMPARE(f.stored().value(0).section(u'|', 1, 4), category + u"|5|0|现金"_qs);
}

// Tab, Shift+Tab, Return and F4 do what they do without the completion pop-up whenever it shows, and a batch
// typed from the keyboard alone lands whole in its cells.
void AddRecordsTest::keyboardFlowIsTheSameWithTheCompletionPopUp()
{
    Fixture f;
    writeList(f.env, OptionLists::List::Category, u"工资\n交通费\n交通补贴"_qs);
    writeList(f.env, OptionLists::List::Account, u"现金\n支付宝"_qs);
    writeList(f.env, OptionLists::List::Handler, u"张三\n李四"_qs);
    writeList(f.env, OptionLists::List::Note, u"午饭\n晚饭"_qs);
    f.open();
    QVERIFY(f.activate());
    EntryGridView* grid = f.window->grid();
    auto popUp = [] { return QApplication::activePopupWidget(); };

    // Four rows give two with a pick from the pop-up and two without, with each row's expected
    // stored text built as it goes.
    const int rows = 4;
    QStringList expected;
    for (int row = 0; row < rows; ++row) {
        // Odd rows pick from the completion pop-up: the pick stays in its cell.
        typeKeys(u"交通"_qs);
        QVERIFY(popUp());
        if (row % 2) {
            pressKey(Qt::Key_Down);
            pressKey(Qt::Key_Return);
            QVERIFY(!popUp());
            QVERIFY(editsCell(grid, row, AddRecordsModel::Category));
        }
        pressKey(Qt::Key_Tab);
        QVERIFY(editsCell(grid, row, AddRecordsModel::Income));
        typeKeys(QString::number(row + 1));
        pressKey(Qt::Key_Tab);
        QVERIFY(editsCell(grid, row, AddRecordsModel::Expense));
        typeKeys(u"2"_qs);
        // Return from the expense cell moves on to the account cell just as Tab does, even with
        // the pop-up showing while typing 支付宝.
        pressKey(Qt::Key_Return);
        QVERIFY(editsCell(grid, row, AddRecordsModel::Account));
        typeKeys(u"支付宝"_qs);
        QVERIFY(popUp());
        pressKey(Qt::Key_Tab);
        QVERIFY(editsCell(grid, row, AddRecordsModel::Handler));

        // F4 opens the drop-down, with or without the completion pop-up; Home, Down and Return pick into the cell.
        if (row % 2) {
            typeKeys(u"李"_qs);
            QVERIFY(popUp());
        }
        // F4 opens the handler drop-down whether or not the completion pop-up for 李 is up; Home,
        // Down and Return then choose 李四, the second list item.
        pressKey(Qt::Key_F4);
        auto* box = qobject_cast<QComboBox*>(grid->indexWidget(f.model->index(row, AddRecordsModel::Handler)));
        QVERIFY(box);
        QTRY_VERIFY(box->view()->isVisible());
        pressKey(Qt::Key_Home);
        pressKey(Qt::Key_Down);
        pressKey(Qt::Key_Return);
        QVERIFY(!popUp());
        QVERIFY(editsCell(grid, row, AddRecordsModel::Handler));
        QCOMPARE(box->currentText(), u"李四"_qs);
        pressKey(Qt::Key_Tab);
        QVERIFY(editsCell(grid, row, AddRecordsModel::Note));

        // Shift+Tab goes back a cell keeping what was typed; Return goes on to the next row.
        typeKeys(u"午"_qs);
        QVERIFY(popUp());
        // Shift+Tab commits 午 to the note before moving back to the handler.
        pressKey(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(editsCell(grid, row, AddRecordsModel::Handler));
        QCOMPARE(f.model->cell(row, AddRecordsModel::Note), u"午"_qs);
        pressKey(Qt::Key_Tab);
        QVERIFY(editsCell(grid, row, AddRecordsModel::Note));
        // 晚 replaces 午; Return with the pop-up showing commits it and goes to the next row's
        // category.
        typeKeys(u"晚"_qs);
        QVERIFY(popUp());
        pressKey(Qt::Key_Return);
        QVERIFY(editsCell(grid, row + 1, AddRecordsModel::Category));

        // For row 1 this gives 交通费|2|2|支付宝|李四|晚; even rows keep the typed 交通.
        expected << (row % 2 ? u"交通费"_qs : u"交通"_qs) + u"|%1|2|支付宝|李四|晚"_qs.arg(row + 1);
    }

    f.env.prompter.answers.push_back(false);
    f.pressSave();
    QStringList stored;
    for (const QString& r : f.stored())
        stored << r.section(u'|', 1, 6);
    QCOMPARE(stored, expected);
}

void AddRecordsTest::escapeAndClosingAskFirst_data()
{
    // how is the object name of the widget that gets Escape: the date box, the save button or the
    // grid, or close for the window's close().
    QTest::addColumn<QString>("how");  // Esc in a control, or the close button
    QTest::addColumn<bool>("typed");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("closes");

    QTest::newRow("empty grid: Esc closes at once") << u"日期框1"_qs << false << false << true;
    QTest::newRow("empty grid: close button closes at once") << u"close"_qs << false << false << true;
    QTest::newRow("Esc in the time box, no") << u"日期框1"_qs << true << false << false;
    QTest::newRow("Esc in the time box, yes") << u"日期框1"_qs << true << true << true;
    QTest::newRow("Esc on the save button after a warning, no") << u"超级按钮1"_qs << true << false << false;
    QTest::newRow("Esc on the save button after a warning, yes") << u"超级按钮1"_qs << true << true << true;
    QTest::newRow("close button, no") << u"close"_qs << true << false << false;
    QTest::newRow("close button, yes") << u"close"_qs << true << true << true;
    QTest::newRow("empty grid: Esc in the grid closes at once") << u"高级表格1"_qs << false << false << true;
    QTest::newRow("Esc in the grid, no") << u"高级表格1"_qs << true << false << false;
    QTest::newRow("Esc in the grid, yes") << u"高级表格1"_qs << true << true << true;
}

void AddRecordsTest::escapeAndClosingAskFirst()
{
    QFETCH(QString, how);
    QFETCH(bool, typed);
    QFETCH(bool, yes);
    QFETCH(bool, closes);
    Fixture f;
    if (typed) {
        f.fill(7, {u"工资"_qs, u"abc"_qs});
        // The income abc is refused, which leaves the grid filled and the focus on row 8's income;
        // the prompter is cleared so only the closing question is counted.
        f.pressSave();  // the amount is refused with a warning
        f.env.prompter.clear();
    }
    f.env.prompter.answers.push_back(yes);
    if (how == u"close")
        f.window->close();
    else
        QTest::keyClick(f.window->findChild<QWidget*>(how), Qt::Key_Escape);

    // An empty grid closes without a question; a filled one asks the clearing question and closes
    // only on yes.
    const QStringList asked =
        typed ? QStringList{u"清空表格后无法恢复当前已录入的数据，确定要清空当前表格吗？"_qs} : QStringList();
    QCOMPARE(f.env.prompter.texts(), asked);
    QCOMPARE(f.window->isVisible(), !closes);
    // On no, the refused abc must still be in its cell.
    if (typed && !closes)
        QCOMPARE(f.model->cell(7, AddRecordsModel::Income), u"abc"_qs);
    QCOMPARE(f.stored(), QStringList());
}

void AddRecordsTest::calculatorAndLink_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("calculator found") << true << QStringList();
    QTest::newRow("no calculator") << false << QStringList{u"没有找到计算器程序！"_qs};
}

void AddRecordsTest::calculatorAndLink()
{
    QFETCH(bool, installed);
    QFETCH(QStringList, messages);
    Fixture f;
    f.env.desktop.calculatorAvailable = installed;
    f.action(u"计算器"_qs)->trigger();
    QCOMPARE(f.env.desktop.calculatorStarts, 1);
    QCOMPARE(f.env.prompter.texts(), messages);

    auto* link = f.window->findChild<QLabel*>(u"超级链接框1"_qs);
    QVERIFY(link->text().contains(WebAddresses::Software));
    // Emitting linkActivated directly must hand the same address to the desktop's URL opener.
    emit link->linkActivated(WebAddresses::Software);
    QCOMPARE(f.env.desktop.urls, QStringList{WebAddresses::Software});
}

// QTEST_MAIN builds the application object that the widget tests need. The moc include is needed
// because AddRecordsTest, a Q_OBJECT class, is declared in this .cpp file.
QTEST_MAIN(AddRecordsTest)
#include "tst_addrecords.moc"
