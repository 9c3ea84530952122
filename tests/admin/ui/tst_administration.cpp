/*
 * Qt Test suite that drives the advanced-settings and super-management dialogs through their named
 * child widgets. It checks what each save leaves in four places: the book's row in the account
 * database's sorali_set table, set.ini in the data directory, the operation log, and the context's
 * in-memory settings. Book builds an environment with one logged-in book. Data-driven slots share
 * one Book through freshBook, which resets it before every row; the other tests build their own.
 * The helpers find controls by object name and press them with QTest input. A save can be cut off
 * at a ProgramSettings::SaveStep, and a second AppContext started on the same root then checks
 * what that next start finds.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "admin/ui/AdministrationEntry.h"
#include "admin/ui/AdvancedSettingsDialog.h"
#include "admin/ui/SuperManagementDialog.h"
#include "storage/ProgramSettings.h"
#include "support/TestSupport.h"
#include "support/ui/UiSupport.h"

// Registers SaveStep with the meta-type system, which QTest::addColumn<Step> and QFETCH need in
// the cut-off test.
Q_DECLARE_METATYPE(ProgramSettings::SaveStep)

namespace {

// Compared verbatim with prompter texts: this one comes alone when a row count is refused and
// nothing is stored.
const QString RowCountInvalid = QStringLiteral("添加收支默认表格行数必须是1到20000之间的整数！");
// Comes before the success text when an over-large count is clamped and stored as 20000.
const QString RowCountCapped = QStringLiteral("表格行数上限为20000行！系统将自动帮您设置为20000行。");

// A logged-in book on a fresh root.
struct Book {
    explicit Book(bool logOn = false)
    {
        // The returned id is the userid every query below filters on.
        id = env.addBook(QStringLiteral("家庭账本"));
        env.login(id, QStringLiteral("家庭账本"));
        // Set after login; reset() keeps the same order so both paths start the dialogs from the
        // requested log state.
        env.ctx->log.setEnabled(logOn);
        // These tests look at what is stored, not at whether it survives a power cut.
        env.ctx->accountDb.execute(QStringLiteral("PRAGMA synchronous = OFF"));
        env.ctx->logDb.execute(QStringLiteral("PRAGMA synchronous = OFF"));
    }
    // Back to a book that has never saved its settings, at a fraction of the cost of a new root.
    void reset(bool logOn)
    {
        // Clears every book's settings rows and every log entry, and removes set.ini so no log
        // switch is on file. The following login then reloads the context from empty storage, as
        // for a new book.
        env.ctx->accountDb.execute(QStringLiteral("DELETE FROM sorali_set"));
        env.ctx->logDb.execute(QStringLiteral("DELETE FROM log_sorali"));
        QFile::remove(setIni());
        env.login(id, QStringLiteral("家庭账本"));
        env.ctx->log.setEnabled(logOn);
        // Drops messages recorded by earlier rows, so each row's text comparisons see only its own
        // prompts.
        env.prompter.clear();
    }
    AccountSettings stored() { return AccountSettings::read(env.ctx->accountDb, id).value(); }
    // Counts this book's tuvo_set rows: 0 means never saved, and after several saves 1 shows that
    // they updated one row rather than inserting new ones.
    int settingsRows()
    {
        return env.count(env.ctx->accountDb,
                         QStringLiteral("SELECT COUNT(*) FROM sorali_set WHERE userid = ? AND name = 'tuvo_set'"),
                         {id});
    }
    QString storedText()
    {
        QString text;
        // The callback returns false to stop after the first row; with no row the text stays
        // empty.
        env.ctx->accountDb.query(QStringLiteral("SELECT nl FROM sorali_set WHERE userid = ? AND name = 'tuvo_set'"),
                                 {id}, [&](const Row& row) {
                                     text = row.text("nl");
                                     return false;
                                 });
        return text;
    }
    // Counts this book's entries named 修改设置 whose content matches, such as 修改高级设置 or 修改超级设置.
    int logEntries(const QString& content)
    {
        return env.count(env.ctx->logDb,
                         QStringLiteral("SELECT COUNT(*) FROM log_sorali WHERE userid = ? AND name = ? AND nl = ?"),
                         {id, QStringLiteral("修改设置"), content});
    }
    // Counts across all books and names, so any stray entry from a failed or refused save is
    // caught.
    int allLogEntries() { return env.count(env.ctx->logDb, QStringLiteral("SELECT COUNT(*) FROM log_sorali")); }
    QString setIni() const { return env.ctx->dataDir + QStringLiteral("/set.ini"); }
    // Every write of a settings row fails, as with a locked or read-only database.
    void breakSettingsTable()
    {
        // One trigger for INSERT and one for UPDATE, so both a first save and a later one abort. A
        // failed QVERIFY2 here returns only from this helper, but the failure is still recorded.
        for (const char* event : {"INSERT", "UPDATE"}) {
            const Outcome done = env.ctx->accountDb.execute(
                QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON sorali_set BEGIN SELECT RAISE(ABORT, 'locked'); "
                               "END")
                    .arg(QLatin1String(event)));
            QVERIFY2(done.ok, qPrintable(done.error));
        }
    }
    // Owns the context, prompter and databases the dialogs work on.
    TestEnv env;
    qint64 id = 0;
};

template <typename T = QWidget>
T* get(const QWidget& w, const char* name)
{
    // Looks the control up by its UTF-8 object name and casts it to T.
    return child<T>(w, QString::fromUtf8(name));
}

void click(const QWidget& w, const char* name)
{
    // QTest clicks at the widget's centre with the left button, as a user would.
    QTest::mouseClick(get<QAbstractButton>(w, name), Qt::LeftButton);
}

void typeRows(const QWidget& w, const QString& text)
{
    // The combo is editable; its line edit is cleared first so the typed text replaces the shown
    // value (for example the default 50) instead of being appended to it.
    QLineEdit* edit = get<QComboBox>(w, "组合框1")->lineEdit();
    edit->clear();
    typeText(edit, text);
}

bool checked(const QWidget& w, const char* name)
{
    return get<QAbstractButton>(w, name)->isChecked();
}

struct Advanced {
    // Shown at once, so tests can check that a successful save hides the dialog and a failed one
    // leaves it visible.
    explicit Advanced(Book& book) : w(*book.env.ctx) { w.show(); }
    AdvancedSettingsDialog w;
};

struct Super {
    // Same pattern for the super-management dialog; both dialogs are destroyed at the end of the
    // enclosing scope.
    explicit Super(Book& book) : w(*book.env.ctx) { w.show(); }
    SuperManagementDialog w;
};

}  // namespace

class AdministrationTest : public QObject {
    Q_OBJECT
    // Shared by the rows of a table: each starts from reset().
    Book& freshBook(bool logOn = false)
    {
        // Built lazily on the first data row; later rows reuse it, which avoids creating a new
        // root per row.
        if (!shared_)
            shared_ = std::make_unique<Book>();
        // Every row starts as a book with no saved settings, no set.ini and the requested log
        // state.
        shared_->reset(logOn);
        return *shared_;
    }
    std::unique_ptr<Book> shared_;

private slots:
    void controlsSitWhereTheTableSays_data();
    void controlsSitWhereTheTableSays();
    void windowsHaveTheirCaptionsAndSizes();

    void newBookOpensWithTheDefaults();
    void opensWithTheStoredSettings();
    void eachChoiceStoresItsValue_data();
    void eachChoiceStoresItsValue();
    void rowCountInput_data();
    void rowCountInput();
    void savingTwiceUpdatesOneRow();
    void booksKeepTheirOwnSettings();
    void advancedSaveLogs_data();
    void advancedSaveLogs();
    void failedSaveChangesNothing();

    void switchesRoundTrip_data();
    void switchesRoundTrip();
    void logSwitchHoldsForEveryBook();
    void superSaveLogs_data();
    void superSaveLogs();
    void unwritableSetIniChangesNothing();
    void failedSettingsRowRestoresSetIni();
    void cutOffSaveIsWholeAtTheNextStart_data();
    void cutOffSaveIsWholeAtTheNextStart();

    void superManagementOpensFromAdvancedAndKeepsItsSwitches();
    void otherWindowsAreRequested();
    void entryPointOpensModalOverItsParent();
};

// One row per control of either window: its class name, geometry, shown text and parent group.
void AdministrationTest::controlsSitWhereTheTableSays_data()
{
    QTest::addColumn<bool>("advanced");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("parent");

    // An empty parent means the control sits directly on the dialog; for the combo, text holds its
    // items joined by '|'.
    struct RowSpec {
        bool advanced;
        const char* name;
        const char* kind;
        QRect rect;
        const char* text;
        const char* parent;
    };
    // In 分组框2 the radio buttons are numbered downwards: 单选框10 is at the top and 单选框6 at the
    // bottom.
    const RowSpec rows[] = {
        {true, "分组框1", "QGroupBox", {8, 8, 152, 192}, "登录账本后", ""},
        {true, "单选框1", "QRadioButton", {16, 25, 120, 24}, "加载所有记录", "分组框1"},
        {true, "单选框2", "QRadioButton", {16, 57, 120, 24}, "加载今天的账目", "分组框1"},
        {true, "单选框3", "QRadioButton", {16, 89, 120, 24}, "加载昨天的账目", "分组框1"},
        {true, "单选框4", "QRadioButton", {16, 121, 120, 24}, "加载本月的账目", "分组框1"},
        {true, "单选框5", "QRadioButton", {16, 153, 120, 24}, "不自动加载记录", "分组框1"},
        {true, "分组框2", "QGroupBox", {168, 8, 152, 192}, "添加新收支后", ""},
        {true, "单选框10", "QRadioButton", {16, 25, 120, 24}, "加载所有记录", "分组框2"},
        {true, "单选框9", "QRadioButton", {16, 57, 120, 24}, "加载今天的账目", "分组框2"},
        {true, "单选框8", "QRadioButton", {16, 89, 120, 24}, "加载昨天的账目", "分组框2"},
        {true, "单选框7", "QRadioButton", {16, 121, 120, 24}, "加载本月的账目", "分组框2"},
        {true, "单选框6", "QRadioButton", {16, 153, 120, 24}, "不自动加载记录", "分组框2"},
        {true, "透明标签1", "QLabel", {8, 205, 136, 24}, "添加收支默认表格行数：", ""},
        {true, "组合框1", "QComboBox", {40, 236, 88, 20}, "5|10|30|50|100|300|500", ""},
        {true, "透明标签2", "QLabel", {136, 236, 24, 20}, "行", ""},
        {true, "分组框3", "QGroupBox", {8, 265, 152, 127}, "关闭软件后", ""},
        {true, "单选框11", "QRadioButton", {13, 24, 120, 16}, "最小化到托盘图标", "分组框3"},
        {true, "单选框12", "QRadioButton", {13, 47, 120, 16}, "退出程序", "分组框3"},
        {true, "单选框13", "QRadioButton", {13, 71, 120, 16}, "提示选择项", "分组框3"},
        {true, "选择框1", "QCheckBox", {13, 95, 120, 16}, "自动备份数据", "分组框3"},
        {true, "超级按钮3", "QPushButton", {176, 203, 128, 28}, "账本超级管理", ""},
        {true, "超级按钮2", "QPushButton", {176, 232, 128, 28}, "账本信息修改", ""},
        {true, "超级按钮1", "QPushButton", {180, 303, 128, 65}, "保存设置", ""},
        {false, "分组框1", "QGroupBox", {8, 8, 247, 128}, "高级权限（操作时需要输入账本登录密码）", ""},
        {false, "选择框1", "QCheckBox", {31, 25, 88, 24}, "修改收支", "分组框1"},
        {false, "选择框2", "QCheckBox", {31, 57, 88, 24}, "删除收支", "分组框1"},
        {false, "选择框3", "QCheckBox", {31, 89, 88, 24}, "收支图表", "分组框1"},
        {false, "选择框4", "QCheckBox", {127, 25, 88, 24}, "项目图表", "分组框1"},
        {false, "选择框5", "QCheckBox", {127, 57, 88, 24}, "导出表格", "分组框1"},
        {false, "选择框8", "QCheckBox", {127, 89, 88, 24}, "打印本页", "分组框1"},
        {false, "选择框6", "QCheckBox", {8, 143, 136, 24}, "开启操作日志", ""},
        {false, "超级按钮1", "QPushButton", {167, 147, 88, 16}, "管理操作日志", ""},
        {false, "选择框7", "QCheckBox", {8, 173, 144, 24}, "锁定添加收支的时间", ""},
        {false, "超级按钮2", "QPushButton", {63, 216, 136, 56}, "保存设置", ""},
    };
    for (const RowSpec& r : rows) {
        // Both windows use the same object names (分组框1, 选择框1, 超级按钮1…), so the window label keeps
        // the row names unique.
        QTest::addRow("%s %s", r.advanced ? "高级设置" : "超级管理", r.name)
            << r.advanced << QString::fromUtf8(r.name) << QString::fromLatin1(r.kind) << r.rect
            << QString::fromUtf8(r.text) << QString::fromUtf8(r.parent);
    }
}

void AdministrationTest::controlsSitWhereTheTableSays()
{
    QFETCH(bool, advanced);
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, rect);
    QFETCH(QString, text);
    QFETCH(QString, parent);

    Book& book = freshBook();
    // The dialog is not shown; geometry and texts are checked as built.
    std::unique_ptr<QDialog> window;
    if (advanced)
        window = std::make_unique<AdvancedSettingsDialog>(*book.env.ctx);
    else
        window = std::make_unique<SuperManagementDialog>(*book.env.ctx);
    QWidget* w = child(*window, name);
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), kind);
    QCOMPARE(w->geometry(), rect);
    // Matching object names alone would pass for any unnamed intermediate parent when the dialog
    // itself has no name, so top-level controls are also checked by pointer below.
    QCOMPARE(w->parentWidget()->objectName(), parent.isEmpty() ? window->objectName() : parent);
    if (parent.isEmpty())
        QCOMPARE(w->parentWidget(), window.get());
    QString shown;
    // QAbstractButton covers the radio buttons, check boxes and push buttons alike.
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        shown = button->text();
    else if (auto* label = qobject_cast<QLabel*>(w))
        shown = label->text();
    else if (auto* group = qobject_cast<QGroupBox*>(w))
        shown = group->title();
    else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        shown = items.join(QLatin1Char('|'));
        // The row-count combo must also accept typed text, carry an accessible name, and be the
        // buddy of the label above it.
        QVERIFY(combo->isEditable());
        QCOMPARE(combo->accessibleName(), QStringLiteral("添加收支默认表格行数"));
        QCOMPARE(get<QLabel>(*window, "透明标签1")->buddy(), w);
    }
    QCOMPARE(shown, text);
}

void AdministrationTest::windowsHaveTheirCaptionsAndSizes()
{
    Book book;
    Advanced advanced(book);
    QCOMPARE(advanced.w.windowTitle(), QStringLiteral("松果记账本 - 高级设置"));
    QCOMPARE(advanced.w.size(), QSize(332, 429));
    // Equal minimum and maximum sizes mean neither window can be resized.
    QCOMPARE(advanced.w.minimumSize(), advanced.w.maximumSize());
    Super super(book);
    QCOMPARE(super.w.windowTitle(), QStringLiteral("账本超级管理"));
    QCOMPARE(super.w.size(), QSize(269, 311));
    QCOMPARE(super.w.minimumSize(), super.w.maximumSize());

    // Enter saves in both windows.
    QVERIFY(get<QPushButton>(advanced.w, "超级按钮1")->isDefault());
    QVERIFY(get<QPushButton>(super.w, "超级按钮2")->isDefault());
}

void AdministrationTest::newBookOpensWithTheDefaults()
{
    Book book;
    QCOMPARE(book.settingsRows(), 0);
    Advanced advanced(book);
    // Defaults: 单选框2 on login, 单选框9 after adding, 单选框13 on close, backup off and 50 rows.
    for (const char* on : {"单选框2", "单选框9", "单选框13"})
        QVERIFY2(checked(advanced.w, on), on);
    for (const char* off : {"单选框1", "单选框3", "单选框4", "单选框5", "单选框10", "单选框8", "单选框7", "单选框6",
                            "单选框11", "单选框12", "选择框1"})
        QVERIFY2(!checked(advanced.w, off), off);
    QCOMPARE(get<QComboBox>(advanced.w, "组合框1")->currentText(), QStringLiteral("50"));

    Super super(book);
    for (const char* box : {"选择框1", "选择框2", "选择框3", "选择框4", "选择框5", "选择框6", "选择框7", "选择框8"})
        QVERIFY2(!checked(super.w, box), box);
    // Opening writes nothing.
    QCOMPARE(book.settingsRows(), 0);
}

// Settings are written straight to the database, then the book logs in again so the context and
// the dialogs pick them up.
void AdministrationTest::opensWithTheStoredSettings()
{
    Book book;
    AccountSettings s;
    s.gridRows = 1234;
    s.loadOnLogin = LoadChoice::Nothing;
    s.loadAfterAdd = LoadChoice::All;
    s.closeChoice = CloseChoice::Exit;
    s.backupOnClose = true;
    s.guardDelete = true;
    s.guardItemChart = true;
    s.lockAddTime = true;
    s.guardPrint = true;
    QVERIFY(AccountSettings::write(book.env.ctx->accountDb, book.id, s));
    book.env.login(book.id, QStringLiteral("家庭账本"));
    // Log on, so 选择框6 is expected checked below even though it is not part of AccountSettings.
    book.env.ctx->log.setEnabled(true);

    // Mapping traced here: Nothing → 单选框5, All after adding → 单选框10, Exit → 单选框12, backupOnClose →
    // 选择框1, and gridRows 1234 is shown although it is not in the combo's list.
    Advanced advanced(book);
    QVERIFY(checked(advanced.w, "单选框5"));
    QVERIFY(!checked(advanced.w, "单选框2"));
    QVERIFY(checked(advanced.w, "单选框10"));
    QVERIFY(!checked(advanced.w, "单选框9"));
    QVERIFY(checked(advanced.w, "单选框12"));
    QVERIFY(!checked(advanced.w, "单选框13"));
    QVERIFY(checked(advanced.w, "选择框1"));
    QCOMPARE(get<QComboBox>(advanced.w, "组合框1")->currentText(), QStringLiteral("1234"));

    Super super(book);
    // guardDelete, guardItemChart, the log switch, lockAddTime and guardPrint map to 选择框2, 4, 6, 7
    // and 8.
    for (const char* on : {"选择框2", "选择框4", "选择框6", "选择框7", "选择框8"})
        QVERIFY2(checked(super.w, on), on);
    for (const char* off : {"选择框1", "选择框3", "选择框5"})
        QVERIFY2(!checked(super.w, off), off);
}

// Each row names one control to click and the three choices and the backup flag expected
// afterwards. The untouched groups keep their defaults: Today, Today and Ask.
void AdministrationTest::eachChoiceStoresItsValue_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("loadOnLogin");
    QTest::addColumn<int>("loadAfterAdd");
    QTest::addColumn<int>("closeChoice");
    QTest::addColumn<bool>("backup");
    QTest::addColumn<QString>("line");  // a line the stored text holds, where its form is fixed

    const int today = int(LoadChoice::Today);
    const int ask = int(CloseChoice::Ask);
    // For example, clicking 单选框1 expects loadOnLogin All and the stored line 加载方式=a. Rows with an
    // empty line skip the text check.
    QTest::newRow("加载所有记录") << "单选框1" << int(LoadChoice::All) << today << ask << false << "加载方式=a";
    QTest::newRow("加载今天的账目") << "单选框2" << today << today << ask << false << "加载方式=b";
    QTest::newRow("加载昨天的账目") << "单选框3" << int(LoadChoice::Yesterday) << today << ask << false << "加载方式=c";
    QTest::newRow("加载本月的账目") << "单选框4" << int(LoadChoice::ThisMonth) << today << ask << false << "加载方式=d";
    QTest::newRow("不自动加载记录") << "单选框5" << int(LoadChoice::Nothing) << today << ask << false << "加载方式=e";
    QTest::newRow("添加后 加载所有记录") << "单选框10" << today << int(LoadChoice::All) << ask << false
                                         << "加载方式2=aa";
    QTest::newRow("添加后 加载今天的账目") << "单选框9" << today << today << ask << false << "加载方式2=bb";
    QTest::newRow("添加后 加载昨天的账目")
        << "单选框8" << today << int(LoadChoice::Yesterday) << ask << false << "加载方式2=cc";
    QTest::newRow("添加后 加载本月的账目")
        << "单选框7" << today << int(LoadChoice::ThisMonth) << ask << false << "加载方式2=dd";
    QTest::newRow("添加后 不自动加载记录")
        << "单选框6" << today << int(LoadChoice::Nothing) << ask << false << "加载方式2=ee";
    QTest::newRow("最小化到托盘图标") << "单选框11" << today << today << int(CloseChoice::MinimiseToTray) << false
                                      << "";
    QTest::newRow("退出程序") << "单选框12" << today << today << int(CloseChoice::Exit) << false << "";
    QTest::newRow("提示选择项") << "单选框13" << today << today << ask << false << "";
    QTest::newRow("自动备份数据") << "选择框1" << today << today << ask << true << "";
}

void AdministrationTest::eachChoiceStoresItsValue()
{
    QFETCH(QString, control);
    QFETCH(int, loadOnLogin);
    QFETCH(int, loadAfterAdd);
    QFETCH(int, closeChoice);
    QFETCH(bool, backup);
    QFETCH(QString, line);

    Book& book = freshBook();
    // The stored switches of the other window stay as they were.
    book.env.ctx->settings.guardExport = true;
    Advanced advanced(book);
    // The object name comes from the data table as a QString and goes back to UTF-8 for the
    // lookup.
    click(advanced.w, control.toUtf8().constData());
    click(advanced.w, "超级按钮1");

    AccountSettings expected;
    expected.loadOnLogin = LoadChoice(loadOnLogin);
    expected.loadAfterAdd = LoadChoice(loadAfterAdd);
    expected.closeChoice = CloseChoice(closeChoice);
    expected.backupOnClose = backup;
    // Only the advanced window is used, yet the expected value keeps guardExport set, so the save
    // must start from the context's settings rather than from defaults.
    expected.guardExport = true;
    QCOMPARE(book.stored(), expected);
    // The in-memory settings must match what was stored, without a reload.
    QCOMPARE(book.env.ctx->settings, expected);
    if (!line.isEmpty())
        QVERIFY2(book.storedText().split(QLatin1Char('\n')).contains(line), qPrintable(book.storedText()));
    QCOMPARE(book.env.prompter.texts(), QStringList{QStringLiteral("保存设置成功！")});
    QCOMPARE(book.env.prompter.lastTitle(), QStringLiteral("松果恭喜您："));
    // A successful save closes the dialog with Accepted.
    QVERIFY(!advanced.w.isVisible());
    QCOMPARE(advanced.w.result(), int(QDialog::Accepted));
}

// Refused input never stores anything. Accepted input is trimmed and may carry leading zeros or
// full-width digits: "  77 " gives 77, "0050" gives 50 and "１２０" gives 120. Anything above 20000,
// even past the int64 range, is clamped rather than refused; "0" and "000" are refused.
void AdministrationTest::rowCountInput_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("warning");  // empty: none
    QTest::addColumn<int>("stored");       // 0: nothing stored

    QTest::newRow("empty") << "" << RowCountInvalid << 0;
    QTest::newRow("blanks") << "   " << RowCountInvalid << 0;
    QTest::newRow("letters") << "abc" << RowCountInvalid << 0;
    QTest::newRow("negative") << "-1" << RowCountInvalid << 0;
    QTest::newRow("zero") << "0" << RowCountInvalid << 0;
    QTest::newRow("zeros") << "000" << RowCountInvalid << 0;
    QTest::newRow("fraction") << "5.5" << RowCountInvalid << 0;
    QTest::newRow("exponent") << "1e3" << RowCountInvalid << 0;
    QTest::newRow("inner blank") << "3 0" << RowCountInvalid << 0;
    QTest::newRow("digits then text") << "30行" << RowCountInvalid << 0;
    QTest::newRow("one") << "1"
                         << "" << 1;
    QTest::newRow("from the list") << "300"
                                   << "" << 300;
    QTest::newRow("blanks around") << "  77 "
                                   << "" << 77;
    QTest::newRow("leading zeros") << "0050"
                                   << "" << 50;
    QTest::newRow("full-width digits") << "１２０"
                                       << "" << 120;
    QTest::newRow("the cap") << "20000"
                             << "" << 20000;
    QTest::newRow("above the cap") << "20001" << RowCountCapped << 20000;
    QTest::newRow("far above") << "30000" << RowCountCapped << 20000;
    QTest::newRow("beyond int") << "99999999999" << RowCountCapped << 20000;
    QTest::newRow("beyond int64") << "99999999999999999999999" << RowCountCapped << 20000;
}

void AdministrationTest::rowCountInput()
{
    QFETCH(QString, typed);
    QFETCH(QString, warning);
    QFETCH(int, stored);

    // Log on, so the zero-entry check for refused input shows that a refusal writes no log entry
    // either.
    Book& book = freshBook(true);
    const AccountSettings before = book.env.ctx->settings;
    Advanced advanced(book);
    // Also changing the login choice lets an accepted save prove that the radio buttons were
    // stored along with the count (loadOnLogin All below).
    click(advanced.w, "单选框1");
    typeRows(advanced.w, typed);
    click(advanced.w, "超级按钮1");

    const auto& messages = book.env.prompter.messages;
    if (stored == 0) {
        // Exactly one warning and nothing else, not even a failure text.
        QCOMPARE(messages.size(), std::size_t(1));
        QCOMPARE(messages[0].kind, QStringLiteral("warn"));
        QCOMPARE(messages[0].title, QStringLiteral("松果提醒您："));
        QCOMPARE(messages[0].text, warning);
        // Nothing stored or logged, the window stays open with the text as typed.
        QCOMPARE(book.settingsRows(), 0);
        QCOMPARE(book.env.ctx->settings, before);
        QCOMPARE(book.allLogEntries(), 0);
        QVERIFY(advanced.w.isVisible());
        // The combo keeps exactly what was typed, blanks included, so the user can correct it.
        QCOMPARE(get<QComboBox>(advanced.w, "组合框1")->currentText(), typed);
        return;
    }
    QStringList expected;
    // A clamped count shows its warning first, then the success text.
    if (!warning.isEmpty())
        expected << warning;
    expected << QStringLiteral("保存设置成功！");
    QCOMPARE(book.env.prompter.texts(), expected);
    if (!warning.isEmpty())
        QCOMPARE(messages[0].title, QStringLiteral("松果提醒您："));
    QCOMPARE(book.stored().gridRows, stored);
    QVERIFY(book.storedText().split(QLatin1Char('\n')).contains(QStringLiteral("表格行数=%1").arg(stored)));
    QCOMPARE(book.env.ctx->settings.gridRows, stored);
    QCOMPARE(book.env.ctx->settings.loadOnLogin, LoadChoice::All);
    // Without clamping the combo is left as typed, so "0050" still reads 0050 while 50 is stored.
    // After clamping it reads 20000.
    QCOMPARE(get<QComboBox>(advanced.w, "组合框1")->currentText().trimmed(),
             warning.isEmpty() ? typed.trimmed() : QStringLiteral("20000"));
}

// Two advanced saves and one super save, still one row. The super save keeps the advanced values
// (ThisMonth, 500) and adds guardDelete.
void AdministrationTest::savingTwiceUpdatesOneRow()
{
    Book book;
    {
        Advanced advanced(book);
        click(advanced.w, "单选框3");
        typeRows(advanced.w, QStringLiteral("10"));
        click(advanced.w, "超级按钮1");
    }
    QCOMPARE(book.settingsRows(), 1);
    {
        Advanced advanced(book);
        // The reopened dialog shows the first save: 单选框3 and 10 rows.
        QVERIFY(checked(advanced.w, "单选框3"));
        QCOMPARE(get<QComboBox>(advanced.w, "组合框1")->currentText(), QStringLiteral("10"));
        click(advanced.w, "单选框4");
        typeRows(advanced.w, QStringLiteral("500"));
        click(advanced.w, "超级按钮1");
    }
    {
        Super super(book);
        click(super.w, "选择框2");
        click(super.w, "超级按钮2");
    }
    QCOMPARE(book.settingsRows(), 1);
    QCOMPARE(book.stored().loadOnLogin, LoadChoice::ThisMonth);
    QCOMPARE(book.stored().gridRows, 500);
    QVERIFY(book.stored().guardDelete);
}

void AdministrationTest::booksKeepTheirOwnSettings()
{
    Book book;
    const qint64 other = book.env.addBook(QStringLiteral("店铺账本"));
    {
        Advanced advanced(book);
        click(advanced.w, "单选框5");
        click(advanced.w, "超级按钮1");
        Super super(book);
        click(super.w, "选择框1");
        click(super.w, "超级按钮2");
    }
    // The second book has never saved, so it must show the defaults despite the first book's
    // changes.
    book.env.login(other, QStringLiteral("店铺账本"));
    Advanced advanced(book);
    QVERIFY(checked(advanced.w, "单选框2"));
    Super super(book);
    QVERIFY(!checked(super.w, "选择框1"));
    // Neither logging in nor opening the dialogs writes a row for the other book; its read equals
    // a default AccountSettings.
    QCOMPARE(AccountSettings::read(book.env.ctx->accountDb, other), AccountSettings{});
}

void AdministrationTest::advancedSaveLogs_data()
{
    QTest::addColumn<bool>("logOn");
    QTest::newRow("log on") << true;
    QTest::newRow("log off") << false;
}

void AdministrationTest::advancedSaveLogs()
{
    QFETCH(bool, logOn);
    Book& book = freshBook(logOn);
    // Two saves with no changes must still give two entries, one per save, and never one merged
    // entry.
    for (int i = 0; i < 2; ++i) {
        Advanced advanced(book);
        click(advanced.w, "超级按钮1");
    }
    QCOMPARE(book.logEntries(QStringLiteral("修改高级设置")), logOn ? 2 : 0);
    QCOMPARE(book.allLogEntries(), logOn ? 2 : 0);
}

void AdministrationTest::failedSaveChangesNothing()
{
    Book book(true);
    // A non-default switch in the context, so a failed save that fell back to defaults would show
    // up in the comparison with before.
    book.env.ctx->settings.guardEdit = true;
    const AccountSettings before = book.env.ctx->settings;
    book.breakSettingsTable();
    Advanced advanced(book);
    click(advanced.w, "单选框1");
    // 30000 is clamped first, so the clamp warning comes before the failure text from the aborted
    // write.
    typeRows(advanced.w, QStringLiteral("30000"));
    click(advanced.w, "超级按钮1");

    QCOMPARE(book.env.prompter.texts(),
             (QStringList{RowCountCapped, QStringLiteral("保存设置失败，请检查是否被杀毒软件误拦截了？")}));
    QCOMPARE(book.env.prompter.lastTitle(), QStringLiteral("松果提醒您："));
    QCOMPARE(book.env.ctx->settings, before);
    QCOMPARE(book.settingsRows(), 0);
    QCOMPARE(book.allLogEntries(), 0);
    QVERIFY(advanced.w.isVisible());
}

// key is the switch's line prefix in the stored text; the log switch 选择框6 has none because it is
// kept in set.ini rather than in the row.
void AdministrationTest::switchesRoundTrip_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("key");  // the switch's line in the stored text; empty: set.ini's

    QTest::newRow("修改收支") << "选择框1"
                              << "m1";
    QTest::newRow("删除收支") << "选择框2"
                              << "m2";
    QTest::newRow("收支图表") << "选择框3"
                              << "m3";
    QTest::newRow("项目图表") << "选择框4"
                              << "m4";
    QTest::newRow("导出表格") << "选择框5"
                              << "m5";
    QTest::newRow("开启操作日志") << "选择框6"
                                  << "";
    QTest::newRow("锁定添加收支的时间") << "选择框7"
                                        << "m7";
    QTest::newRow("打印本页") << "选择框8"
                              << "m8";
}

void AdministrationTest::switchesRoundTrip()
{
    QFETCH(QString, box);
    QFETCH(QString, key);
    const QByteArray name = box.toUtf8();

    Book& book = freshBook();
    // A row count only in the context, so a super save must carry it into the stored row (321
    // below).
    book.env.ctx->settings.gridRows = 321;
    // The first pass turns the switch on from unchecked, the second turns it back off; each pass
    // opens a new dialog that must show the previous result.
    for (const bool on : {true, false}) {
        book.env.prompter.clear();
        Super super(book);
        QCOMPARE(checked(super.w, name.constData()), !on);
        click(super.w, name.constData());
        click(super.w, "超级按钮2");
        QCOMPARE(book.env.prompter.texts(), QStringList{QStringLiteral("保存设置成功！")});
        QVERIFY(!super.w.isVisible());

        const AccountSettings stored = book.stored();
        QCOMPARE(book.env.ctx->settings, stored);
        QCOMPARE(stored.gridRows, 321);
        const QStringList lines = book.storedText().split(QLatin1Char('\n'));
        // Counts stored lines ending in =是: exactly 1 while this switch is on and 0 otherwise. The
        // log switch never adds one, because its state is kept only in set.ini.
        const int onSwitches = int(lines.filter(QStringLiteral("=是")).size());
        if (key.isEmpty()) {
            QCOMPARE(ProgramSettings::readLogSwitch(book.env.ctx->dataDir), on);
            QCOMPARE(book.env.ctx->log.enabled(), on);
            QCOMPARE(onSwitches, 0);
        } else {
            QVERIFY2(lines.contains(key + (on ? QStringLiteral("=是") : QStringLiteral("=否"))),
                     qPrintable(book.storedText()));
            QCOMPARE(onSwitches, on ? 1 : 0);
            QVERIFY(!book.env.ctx->log.enabled());
            QVERIFY(!ProgramSettings::readLogSwitch(book.env.ctx->dataDir));
        }
    }
    // Two saves of the same book leave a single row.
    QCOMPARE(book.settingsRows(), 1);
}

void AdministrationTest::logSwitchHoldsForEveryBook()
{
    Book book;
    const qint64 other = book.env.addBook(QStringLiteral("店铺账本"));
    {
        Super super(book);
        click(super.w, "选择框6");
        click(super.w, "超级按钮2");
    }
    // After the save set.ini holds the log switch; it is not per book.
    QVERIFY(readFileBytes(book.setIni()).contains("m6"));
    book.env.login(other, QStringLiteral("店铺账本"));
    {
        Super super(book);
        // The other book sees the switch already on, and turning it off there turns it off for
        // every book.
        QVERIFY(checked(super.w, "选择框6"));
        click(super.w, "选择框6");
        click(super.w, "超级按钮2");
    }
    QVERIFY(!ProgramSettings::readLogSwitch(book.env.ctx->dataDir));
    QVERIFY(!book.env.ctx->log.enabled());
}

void AdministrationTest::superSaveLogs_data()
{
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("after");
    QTest::addColumn<int>("entries");

    QTest::newRow("stays off") << false << false << 0;
    QTest::newRow("stays on") << true << true << 1;
    QTest::newRow("switched on") << false << true << 1;
    // Switching the log off is itself recorded.
    QTest::newRow("switched off") << true << false << 1;
}

void AdministrationTest::superSaveLogs()
{
    QFETCH(bool, before);
    QFETCH(bool, after);
    QFETCH(int, entries);

    Book& book = freshBook(before);
    Super super(book);
    // Clicking 选择框6 flips the log switch only when the row asks for a change.
    if (before != after)
        click(super.w, "选择框6");
    click(super.w, "超级按钮2");
    // One entry whenever the log is on before or after the save, none when it stays off.
    QCOMPARE(book.logEntries(QStringLiteral("修改超级设置")), entries);
    QCOMPARE(book.allLogEntries(), entries);
    QCOMPARE(book.env.ctx->log.enabled(), after);
}

void AdministrationTest::unwritableSetIniChangesNothing()
{
    Book book(true);
    // Root may write any file; a folder in the file's place fails for everyone.
    QVERIFY(QDir().mkpath(book.setIni()));
    const AccountSettings before = book.env.ctx->settings;
    // A row switch and the log switch are both changed, so both stores are attempted.
    Super super(book);
    click(super.w, "选择框1");
    click(super.w, "选择框6");
    click(super.w, "超级按钮2");

    QCOMPARE(book.env.prompter.texts(),
             QStringList{QStringLiteral("无法写入设置文件set.ini，设置没有保存！请检查data文件夹是否可写。")});
    QCOMPARE(book.env.prompter.lastTitle(), QStringLiteral("松果提醒您："));
    QCOMPARE(book.settingsRows(), 0);
    QCOMPARE(book.env.ctx->settings, before);
    // The log switch stays as it was before the failed save, and no entry is written.
    QVERIFY(book.env.ctx->log.enabled());
    QCOMPARE(book.allLogEntries(), 0);
    QVERIFY(super.w.isVisible());
    QVERIFY(QFileInfo(book.setIni()).isDir());
    // Nothing is left for the next start to complete.
    QCOMPARE(book.env.count(book.env.ctx->accountDb, QStringLiteral("SELECT COUNT(*) FROM sorali_set")), 0);
}

// Runs once with set.ini already holding the log switch on and once with no set.ini. The row write
// is made to fail, and set.ini must end byte-for-byte as before, including still being absent in
// the second run.
void AdministrationTest::failedSettingsRowRestoresSetIni()
{
    for (const bool existed : {true, false}) {
        Book book(existed);
        if (existed)
            QVERIFY(ProgramSettings::writeLogSwitch(book.env.ctx->dataDir, true));
        const QByteArray bytes = readFileBytes(book.setIni());
        const AccountSettings before = book.env.ctx->settings;
        book.breakSettingsTable();
        Super super(book);
        click(super.w, "选择框3");
        // 选择框6 makes the save touch set.ini, while 选择框3 needs a row write that the triggers abort.
        click(super.w, "选择框6");
        click(super.w, "超级按钮2");

        QCOMPARE(book.env.prompter.texts(),
                 QStringList{QStringLiteral("保存设置失败，请检查是否被杀毒软件误拦截了？")});
        QCOMPARE(QFileInfo::exists(book.setIni()), existed);
        QCOMPARE(readFileBytes(book.setIni()), bytes);
        QCOMPARE(book.env.ctx->log.enabled(), existed);
        QCOMPARE(book.env.ctx->settings, before);
        QCOMPARE(book.allLogEntries(), 0);
        QVERIFY(super.w.isVisible());
    }
}

// Three stop points times two directions. Only a stop before the commit leaves the old switches
// for the next start.
void AdministrationTest::cutOffSaveIsWholeAtTheNextStart_data()
{
    using Step = ProgramSettings::SaveStep;
    QTest::addColumn<Step>("stopAt");
    QTest::addColumn<bool>("from");   // every switch before the save; the save turns them all around
    QTest::addColumn<bool>("saved");  // whether the next start finds the new switches
    for (const bool from : {false, true}) {
        const char* way = from ? "on to off" : "off to on";
        QTest::addRow("%s, ended before the commit", way) << Step::BeforeCommit << from << false;
        QTest::addRow("%s, ended after the row", way) << Step::RowStored << from << true;
        QTest::addRow("%s, ended after set.ini", way) << Step::FileWritten << from << true;
    }
}

// A program ended between the two stores of a save: the next start finds every switch as it was or every
// switch as saved, never the book's row and set.ini disagreeing.
void AdministrationTest::cutOffSaveIsWholeAtTheNextStart()
{
    QFETCH(ProgramSettings::SaveStep, stopAt);
    QFETCH(bool, from);
    QFETCH(bool, saved);
    // The seven row switches, in no particular order; the eighth box, 选择框6, is the log switch and
    // is checked through set.ini and the log instead.
    bool AccountSettings::*const fields[] = {&AccountSettings::guardEdit,         &AccountSettings::guardDelete,
                                             &AccountSettings::guardCompareChart, &AccountSettings::guardItemChart,
                                             &AccountSettings::guardExport,       &AccountSettings::lockAddTime,
                                             &AccountSettings::guardPrint};
    Book book(from);
    const QString dataDir = book.env.ctx->dataDir;
    // Starting from on needs both stores set (every row switch and set.ini), then a login so the
    // dialog shows them checked.
    if (from) {
        AccountSettings all;
        for (bool AccountSettings::*field : fields)
            all.*field = true;
        QVERIFY(AccountSettings::write(book.env.ctx->accountDb, book.id, all));
        QVERIFY(ProgramSettings::writeLogSwitch(dataDir, true));
        book.env.login(book.id, QStringLiteral("家庭账本"));
    }
    {
        Super super(book);
        // Clicking all eight boxes flips every switch, whichever way they started.
        for (const char* box : {"选择框1", "选择框2", "选择框3", "选择框4", "选择框5", "选择框6", "选择框7", "选择框8"})
            click(super.w, box);
        // The step callback returns false at stopAt, ending the save there as if the program had
        // stopped.
        super.w.setSaveSteps([&](ProgramSettings::SaveStep step) { return step != stopAt; });
        click(super.w, "超级按钮2");
        // An ended program says nothing more.
        QVERIFY(book.env.prompter.messages.empty());
    }

    // A second context on the same root, sharing the environment's services, plays the next start.
    AppContext next(book.env.root(), book.env.prompter, book.env.desktop, book.env.dialogs, book.env.clock);
    QCOMPARE(next.startUp(), AppContext::StartResult::Ok);
    // Switches end flipped only when the save counts as done. For example, from on and stopped
    // before the commit: saved false, from true, expected true (still on).
    const bool expected = saved != from;
    const AccountSettings stored = AccountSettings::read(next.accountDb, book.id).value();
    for (bool AccountSettings::*field : fields)
        QCOMPARE(stored.*field, expected);
    QCOMPARE(ProgramSettings::readLogSwitch(dataDir), expected);
    QCOMPARE(next.log.enabled(), expected);
    // Once set.ini holds the switch, nothing of the save is left over.
    QCOMPARE(
        book.env.count(next.accountDb, QStringLiteral("SELECT COUNT(*) FROM sorali_set WHERE userid <> ?"), {book.id}),
        0);
    // A row exists if it was written before the test (from on) or the save got past the commit.
    // From off and stopped before the commit, there is none.
    QCOMPARE(book.settingsRows(), from || saved ? 1 : 0);
}

void AdministrationTest::superManagementOpensFromAdvancedAndKeepsItsSwitches()
{
    Book book;
    Advanced advanced(book);
    click(advanced.w, "单选框5");
    // 超级按钮3 opens the super-management dialog as an application-modal child of the advanced one.
    click(advanced.w, "超级按钮3");
    auto* super = advanced.w.findChild<SuperManagementDialog*>();
    QVERIFY(super);
    QVERIFY(super->isVisible());
    QCOMPARE(super->windowModality(), Qt::ApplicationModal);
    QPointer<SuperManagementDialog> alive(super);
    click(*super, "选择框3");
    click(*super, "超级按钮2");
    QVERIFY(book.env.ctx->settings.guardCompareChart);
    // Processes the deferred delete queued when the super dialog closes, so the QPointer going
    // null shows it was deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!alive);

    // The advanced window saves after it without undoing the new switch.
    QVERIFY(advanced.w.isVisible());
    // The advanced save must keep guardCompareChart, just set through the context by the super
    // dialog, while still storing its own 单选框5 choice.
    click(advanced.w, "超级按钮1");
    QVERIFY(book.stored().guardCompareChart);
    QCOMPARE(book.stored().loadOnLogin, LoadChoice::Nothing);
    QVERIFY(book.env.ctx->settings.guardCompareChart);
}

void AdministrationTest::otherWindowsAreRequested()
{
    Book book;
    Advanced advanced(book);
    // The spies record the two request signals; each carries the widget to open over as its first
    // argument.
    QSignalSpy accountInfo(&advanced.w, &AdvancedSettingsDialog::accountInfoRequested);
    QSignalSpy logViewer(&advanced.w, &AdvancedSettingsDialog::logViewerRequested);
    click(advanced.w, "超级按钮2");
    QCOMPARE(accountInfo.size(), 1);
    QCOMPARE(accountInfo[0][0].value<QWidget*>(), &advanced.w);

    click(advanced.w, "超级按钮3");
    auto* super = advanced.w.findChild<SuperManagementDialog*>();
    QVERIFY(super);
    // 超级按钮1 in the super dialog emits logViewerRequested on the advanced dialog, passing the super
    // dialog.
    click(*super, "超级按钮1");
    QCOMPARE(logViewer.size(), 1);
    QCOMPARE(logViewer[0][0].value<QWidget*>(), super);
    // Neither request shows a message or writes settings.
    QVERIFY(book.env.prompter.messages.empty());
    QCOMPARE(book.settingsRows(), 0);
}

void AdministrationTest::entryPointOpensModalOverItsParent()
{
    Book book;
    QWidget mainWindow;
    mainWindow.show();
    // The entry point creates the dialog as a child of the given parent, yet as its own
    // application-modal window.
    openAdvancedSettings(*book.env.ctx, &mainWindow);
    QPointer<AdvancedSettingsDialog> dialog = mainWindow.findChild<AdvancedSettingsDialog*>();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->isWindow());
    QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
    click(*dialog, "超级按钮1");
    // A save deletes the dialog once deferred deletes run; the stored row shows the save went
    // through.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!dialog);
    QCOMPARE(book.settingsRows(), 1);
}

// QTEST_MAIN supplies main() with a QApplication. The .moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(AdministrationTest)
#include "tst_administration.moc"
