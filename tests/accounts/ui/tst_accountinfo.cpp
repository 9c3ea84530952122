/*
 * Tests AccountInfoDialog, the window that edits the open book's name, password, question and
 * answer. The Books fixture opens 家庭账本 beside 小店 with logging enabled. Tests fill the window's
 * boxes by object name, save, and wait while isChecking() is true, because the current password is
 * checked off the window thread. They then check the prompter's messages, the admin_tuvo rows,
 * login.ini, the log entries and the context's book name. SaveStep callbacks end a save between
 * the commit and the file write, and a second AppContext on the same root checks what the next
 * start finds.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include "accounts/AccountBooks.h"
#include "accounts/ui/AccountInfoDialog.h"
#include "accounts/ui/StartWindow.h"
#include "admin/ui/AdministrationEntry.h"
#include "admin/ui/AdvancedSettingsDialog.h"
#include "storage/RememberedLogin.h"
#include "support/TestSupport.h"
#include "support/ui/UiSupport.h"

#include <algorithm>

// Lets QFETCH and addColumn carry the SaveStep enum.
Q_DECLARE_METATYPE(AccountInfoDialog::SaveStep)

namespace {

const QString Home = QStringLiteral("家庭账本");
const QString Old = QStringLiteral("old");

// Builds strings of an exact length for the password-limit rows; a count of zero or less gives an
// empty string.
QString repeat(const QString& unit, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

// The open book 家庭账本 beside a book 小店, the log on.
struct Books {
    // env.login makes Home the context's open book, which is the book the dialog edits. Logging is
    // enabled so that saves can be counted.
    Books()
    {
        id = env.addBook(Home, Old);
        other = env.addBook(QStringLiteral("小店"), QStringLiteral("shop"));
        env.login(id, Home);
        env.ctx->log.setEnabled(true);
    }
    QString pass(qint64 book)
    {
        QString out;
        env.ctx->accountDb.query(QStringLiteral("SELECT pass FROM admin_tuvo WHERE id = ?"), {book},
                                 [&](const Row& row) {
                                     out = row.text("pass");
                                     return false;
                                 });
        return out;
    }
    // Returns name, pass, wt and da of one book in that order, or an empty list for an unknown id.
    QStringList row(qint64 book)
    {
        QStringList out;
        env.ctx->accountDb.query(QStringLiteral("SELECT name, pass, wt, da FROM admin_tuvo WHERE id = ?"), {book},
                                 [&](const Row& r) {
                                     out = QStringList{r.text("name"), r.text("pass"), r.text("wt"), r.text("da")};
                                     return false;
                                 });
        return out;
    }
    // Counts only this book's log entries with name 修改设置 and nl 修改账本信息. A successful save adds one
    // and a refused save adds none.
    int logEntries()
    {
        return env.count(env.ctx->logDb,
                         QStringLiteral("SELECT COUNT(*) FROM log_sorali WHERE userid = ? AND name = ? AND nl = ?"),
                         {id, QStringLiteral("修改设置"), QStringLiteral("修改账本信息")});
    }
    QString loginIni() const { return env.ctx->dataDir + QStringLiteral("/login.ini"); }

    TestEnv env;
    qint64 id = 0;
    qint64 other = 0;
};

// Finds a line edit by its object name, given as a UTF-8 literal.
QLineEdit* edit(const QWidget& w, const char* name)
{
    return child<QLineEdit>(w, QString::fromUtf8(name));
}

// Types like the user; typeText sends one UTF-16 unit at a time, so a character outside the BMP goes in
// as an input method would commit it.
void enter(QLineEdit* box, const QString& text)
{
    // Clearing first makes the typed text replace what the window filled in.
    box->clear();
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); }))
        box->insert(text);
    else
        typeText(box, text);
}

// Fills every field; the boxes the window filled are cleared first.
void fill(const QWidget& w, const QString& name, const QString& current, const QString& password,
          const QString& confirmation, const QString& question = QStringLiteral("我的电话"),
          const QString& answer = QStringLiteral("123"))
{
    // By fill's parameter order, 编辑框2 takes the name, 编辑框1 the current password, 编辑框3 the new
    // password, 编辑框4 the confirmation and 编辑框5 the answer. The question is typed into the combo
    // box's line edit.
    const std::pair<const char*, QString> boxes[] = {
        {"编辑框2", name}, {"编辑框1", current}, {"编辑框3", password}, {"编辑框4", confirmation}, {"编辑框5", answer}};
    for (const auto& [box, text] : boxes)
        enter(edit(w, box), text);
    enter(child<QComboBox>(w, QStringLiteral("组合框2"))->lineEdit(), question);
}

// Clicks 确定修改 and waits for the save's outcome; a window opened to close itself may be gone by then.
void press(AccountInfoDialog& w)
{
    QPointer<AccountInfoDialog> window(&w);
    QTest::mouseClick(child<QPushButton>(w, QStringLiteral("超级按钮1")), Qt::LeftButton);
    // The QPointer becomes null if the window is deleted, so the wait ends either way.
    QVERIFY(QTest::qWaitFor([&] { return !window || !window->isChecking(); }));
}

}  // namespace

class AccountInfoTest : public QObject {
    Q_OBJECT
private slots:
    void opensWithTheStoredRow();
    void save_data();
    void save();
    void rememberedLoginFollows_data();
    void rememberedLoginFollows();
    void unwritableLoginFileChangesNothing();
    void saveRunsOnceAndKeepsTheWindow();
    void cutOffSaveLeavesAConsistentLogin_data();
    void cutOffSaveLeavesAConsistentLogin();
    void opensFromTheAdvancedSettings();
};

void AccountInfoTest::opensWithTheStoredRow()
{
    Books b;
    AccountInfoDialog w(*b.env.ctx);
    QCOMPARE(w.windowTitle(), QStringLiteral("修改账本信息"));
    QCOMPARE(w.size(), QSize(278, 321));
    QCOMPARE(edit(w, "编辑框2")->text(), Home);
    // The question opens on 问题 with six entries, and the answer box opens on 答案.
    QCOMPARE(child<QComboBox>(w, QStringLiteral("组合框2"))->currentText(), QStringLiteral("问题"));
    QCOMPARE(child<QComboBox>(w, QStringLiteral("组合框2"))->count(), 6);
    QCOMPARE(edit(w, "编辑框5")->text(), QStringLiteral("答案"));
    for (const char* box : {"编辑框1", "编辑框3", "编辑框4"}) {
        QVERIFY(edit(w, box)->text().isEmpty());
        QCOMPARE(edit(w, box)->echoMode(), QLineEdit::Password);
    }
    QCOMPARE(child<QPushButton>(w, QStringLiteral("超级按钮1"))->text(), QStringLiteral("确定修改"));
    // When SONGGUO_SCREENSHOTS names a directory, a filled window picture is saved there; no check
    // depends on it.
    if (qEnvironmentVariableIsSet("SONGGUO_SCREENSHOTS")) {
        fill(w, Home, Old, QStringLiteral("new"), QStringLiteral("new"));
        w.grab().save(qEnvironmentVariable("SONGGUO_SCREENSHOTS") + QStringLiteral("/accountinfo.png"));
    }
}

void AccountInfoTest::save_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");  // empty: stored
    QTest::addColumn<QString>("storedName");

    const QString p16 = repeat(QStringLiteral("密"), 16);
    const QString astral = QString::fromUtf8("\xF0\xA0\x80\x80");  // outside GBK and the BMP
    QTest::newRow("name kept") << Home << Old << "new"
                               << "new"
                               << "答" << QString() << Home;
    // Typing the current password again as the new one is accepted.
    QTest::newRow("same password again") << Home << Old << Old << Old << "答" << QString() << Home;
    QTest::newRow("blanks around the name") << " 新账本 " << Old << "new"
                                            << "new"
                                            << "答" << QString() << "新账本";
    // Both sixteen-character rows are stored, although each 密 takes two bytes in GBK and each
    // astral character two UTF-16 units. The limit of 16 therefore counts characters, as the 17
    // rows below confirm.
    QTest::newRow("new password 16") << Home << Old << p16 << p16 << "答" << QString() << Home;
    QTest::newRow("16 outside GBK") << Home << Old << repeat(astral, 16) << repeat(astral, 16) << "答" << QString()
                                    << Home;
    QTest::newRow("blanks in the password") << Home << Old << " a b "
                                            << " a b "
                                            << "答" << QString() << Home;
    QTest::newRow("new password 17") << Home << Old << p16 + "x" << p16 + "x"
                                     << "答" << AccountMessages::NewPasswordLength << Home;
    QTest::newRow("17 outside GBK") << Home << Old << repeat(astral, 17) << repeat(astral, 17) << "答"
                                    << AccountMessages::NewPasswordLength << Home;
    // An empty new password is reported as a length error, not as Incomplete.
    QTest::newRow("empty new password") << Home << Old << ""
                                        << ""
                                        << "答" << AccountMessages::NewPasswordLength << Home;
    QTest::newRow("empty answer") << Home << Old << "new"
                                  << "new"
                                  << "" << AccountMessages::Incomplete << Home;
    // A name of blanks trims to nothing and counts as a missing field.
    QTest::newRow("blank name") << "  " << Old << "new"
                                << "new"
                                << "答" << AccountMessages::Incomplete << Home;
    QTest::newRow("confirmation differs") << Home << Old << "new"
                                          << "New"
                                          << "答" << AccountMessages::PasswordsDiffer << Home;
    // Every other field is valid, so only the current-password check can refuse this row.
    QTest::newRow("wrong current password, all else valid") << "新账本"
                                                            << "Old"
                                                            << "new"
                                                            << "new"
                                                            << "答" << AccountMessages::WrongCurrentPassword << Home;
    QTest::newRow("another book's name") << "小店" << Old << "new"
                                         << "new"
                                         << "答" << AccountMessages::BookNameExists << Home;
    // The test body renames the other book, so these values are replaced. The expected success
    // shows that the duplicate-name check distinguishes letter case.
    QTest::newRow("differs in letter case only") << "小店" << Old << "new"
                                                 << "new"
                                                 << "答" << QString() << "小店";
}

void AccountInfoTest::save()
{
    QFETCH(QString, name);
    QFETCH(QString, current);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, answer);
    QFETCH(QString, message);
    QFETCH(QString, storedName);
    Books b;
    if (QString(QTest::currentDataTag()) == QLatin1String("differs in letter case only")) {
        // A Latin name so case can differ: the other book is "Shop", this one becomes "shop".
        b.env.ctx->accountDb.execute(QStringLiteral("UPDATE admin_tuvo SET name = 'Shop' WHERE id = ?"), {b.other});
        name = storedName = QStringLiteral("shop");
    }
    const QStringList before = b.row(b.id);
    const QStringList otherBefore = b.row(b.other);
    int changes = 0;
    // The callback runs once per successful save, and by then the context already carries the
    // stored name.
    AccountInfoDialog w(*b.env.ctx, nullptr, [&] {
        ++changes;
        // The caller reads the new name from the context when told.
        QCOMPARE(b.env.ctx->book.name, storedName);
    });
    w.show();
    fill(w, name, current, password, confirmation, QStringLiteral("我的电话"), answer);
    press(w);

    // Each save shows exactly one prompt, whether success or warning.
    QCOMPARE(b.env.prompter.messages.size(), size_t(1));
    QCOMPARE(b.env.prompter.lastText(), message.isEmpty() ? AccountMessages::Changed : message);
    QCOMPARE(b.env.prompter.lastTitle(), message.isEmpty() ? Titles::Success : Titles::Warning);
    QCOMPARE(b.row(b.other), otherBefore);
    AccountBooks books(b.env.ctx->accountDb);
    if (message.isEmpty()) {
        QCOMPARE(changes, 1);
        QCOMPARE(b.env.ctx->book.name, storedName);
        QCOMPARE(b.row(b.id).at(0), storedName);
        // The third column holds the chosen question and the fourth the answer.
        QCOMPARE(b.row(b.id).at(2), QStringLiteral("我的电话"));
        QCOMPARE(b.row(b.id).at(3), answer);
        QCOMPARE(books.verifyPassword(b.id, password), CheckStatus::Ok);
        // When the password stays the same, the old one still opens the book, so it is checked
        // only when it changed.
        if (password != Old)
            QCOMPARE(books.verifyPassword(b.id, Old), CheckStatus::Wrong);
        QCOMPARE(books.login(storedName, password).book.id, b.id);
        QCOMPARE(b.logEntries(), 1);
        // A successful save accepts and hides the window; a refused one leaves it visible so the
        // fields can be corrected.
        QVERIFY(w.isHidden());
        QCOMPARE(w.result(), int(QDialog::Accepted));
    } else {
        QCOMPARE(changes, 0);
        QCOMPARE(b.row(b.id), before);
        QCOMPARE(b.env.ctx->book.name, Home);
        QCOMPARE(b.logEntries(), 0);
        QVERIFY(w.isVisible());
    }
}

void AccountInfoTest::rememberedLoginFollows_data()
{
    QTest::addColumn<QString>("remembered");  // "this+token", "this", "other+token", "none"
    QTest::newRow("this book with 记住密码") << "this+token";
    QTest::newRow("this book without") << "this";
    QTest::newRow("another book") << "other+token";
    QTest::newRow("no login.ini") << "none";
}

void AccountInfoTest::rememberedLoginFollows()
{
    QFETCH(QString, remembered);
    Books b;
    Database& db = b.env.ctx->accountDb;
    const bool other = remembered.startsWith(QLatin1String("other"));
    const qint64 book = other ? b.other : b.id;
    QString token;
    if (remembered.endsWith(QLatin1String("+token")))
        token = LoginToken::issue(db, book);
    if (remembered != QLatin1String("none"))
        QVERIFY(RememberedLogin::write(b.env.ctx->dataDir, {other ? QStringLiteral("小店") : Home, token}));
    const QByteArray bytesBefore = readFileBytes(b.loginIni());

    AccountInfoDialog w(*b.env.ctx);
    fill(w, QStringLiteral("新账本"), Old, QStringLiteral("new"), QStringLiteral("new"));
    // save() is called directly, without showing the window.
    w.save();
    QVERIFY(QTest::qWaitFor([&] { return !w.isChecking(); }));
    QCOMPARE(w.result(), int(QDialog::Accepted));

    AccountBooks books(db);
    const RememberedLogin after = RememberedLogin::read(b.env.ctx->dataDir);
    // A remembered token is renewed under the new name, and the old token is refused under it.
    if (remembered == QLatin1String("this+token")) {
        QCOMPARE(after.name, QStringLiteral("新账本"));
        QVERIFY(after.token != token);
        QCOMPARE(books.loginWithToken(QStringLiteral("新账本"), after.token).book.id, b.id);
        QCOMPARE(books.loginWithToken(QStringLiteral("新账本"), token).status, CheckStatus::Wrong);
    } else if (remembered == QLatin1String("this")) {
        QCOMPARE(after.name, QStringLiteral("新账本"));
        QVERIFY(after.token.isEmpty());
    } else {
        QCOMPARE(readFileBytes(b.loginIni()), bytesBefore);
        if (other)
            QCOMPARE(books.loginWithToken(QStringLiteral("小店"), token).book.id, b.other);
    }
}

void AccountInfoTest::unwritableLoginFileChangesNothing()
{
    Books b;
    Database& db = b.env.ctx->accountDb;
    const QString token = LoginToken::issue(db, b.id);
    QVERIFY(RememberedLogin::write(b.env.ctx->dataDir, {Home, token}));
    const QByteArray bytesBefore = readFileBytes(b.loginIni());
    const QStringList before = b.row(b.id);
    if (!setImmutable(b.loginIni(), true))
        QSKIP("this file system cannot make a file unwritable");
    AccountInfoDialog w(*b.env.ctx);
    fill(w, QStringLiteral("新账本"), Old, QStringLiteral("new"), QStringLiteral("new"));
    w.save();
    QVERIFY(QTest::qWaitFor([&] { return !w.isChecking(); }));
    QVERIFY(setImmutable(b.loginIni(), false));

    // A login.ini that cannot be written rejects the whole save. The row, the context name, the
    // token and the log all stay as before.
    QCOMPARE(w.result(), int(QDialog::Rejected));
    QCOMPARE(b.env.prompter.lastText(), AccountMessages::LoginFileFailed);
    QCOMPARE(b.row(b.id), before);
    QCOMPARE(b.env.ctx->book.name, Home);
    QCOMPARE(readFileBytes(b.loginIni()), bytesBefore);
    QCOMPARE(AccountBooks(db).loginWithToken(Home, token).book.id, b.id);
    QCOMPARE(b.logEntries(), 0);
}

// The save checks the current password off the window thread; while it runs another save or closing the
// window would lose its outcome.
void AccountInfoTest::saveRunsOnceAndKeepsTheWindow()
{
    Books b;
    AccountInfoDialog w(*b.env.ctx);
    w.show();
    fill(w, QStringLiteral("新账本"), Old, QStringLiteral("new"), QStringLiteral("new"));
    auto* button = child<QPushButton>(w, QStringLiteral("超级按钮1"));
    auto* note = child<QLabel>(w, QStringLiteral("checkingLabel"));
    QVERIFY(!note->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);

    // While the check runs, the button is disabled and the note appears inside the window, clear
    // of the button, before any prompt.
    QVERIFY(w.isChecking());
    QVERIFY(!button->isEnabled());
    QVERIFY(note->isVisible());
    QCOMPARE(note->text(), QStringLiteral("正在验证密码……"));
    QVERIFY(QRect(QPoint(0, 0), w.size()).contains(note->geometry()));
    QVERIFY(!note->geometry().intersects(button->geometry()));
    QVERIFY(b.env.prompter.messages.empty());

    // A second click, a direct save(), Escape and close() are all ignored while checking, so the
    // window stays visible.
    QTest::mouseClick(button, Qt::LeftButton);
    w.save();
    QTest::keyClick(&w, Qt::Key_Escape);
    w.close();
    QVERIFY(w.isVisible());
    // waitForDone lets the pooled check finish, and sendPostedEvents delivers its result to the
    // window thread, which then completes the single save.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();

    QCOMPARE(b.env.prompter.texts(), QStringList{AccountMessages::Changed});
    QCOMPARE(b.logEntries(), 1);
    QCOMPARE(b.env.ctx->book.name, QStringLiteral("新账本"));
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QVERIFY(w.isHidden());
}

void AccountInfoTest::cutOffSaveLeavesAConsistentLogin_data()
{
    using Step = AccountInfoDialog::SaveStep;
    QTest::addColumn<Step>("stopAt");
    QTest::addColumn<QString>("name");  // the name saved
    QTest::addColumn<bool>("saved");    // whether the next start finds the change
    // Each name is cut at three points; only ending before the commit leaves the change unsaved.
    for (const QString& name : {Home, QStringLiteral("新账本")}) {
        const QByteArray way = name == Home ? "name kept" : "renamed";
        QTest::addRow("%s, ended before the commit", way.constData()) << Step::BeforeCommit << name << false;
        QTest::addRow("%s, ended before login.ini", way.constData()) << Step::Committed << name << true;
        QTest::addRow("%s, ended after login.ini", way.constData()) << Step::FileWritten << name << true;
    }
}

// A program ended between the database and login.ini: the next start finds the book as it was or as saved,
// and offers a remembered login only when it opens that book.
void AccountInfoTest::cutOffSaveLeavesAConsistentLogin()
{
    QFETCH(AccountInfoDialog::SaveStep, stopAt);
    QFETCH(QString, name);
    QFETCH(bool, saved);
    Books b;
    const QString token = LoginToken::issue(b.env.ctx->accountDb, b.id);
    QVERIFY(RememberedLogin::write(b.env.ctx->dataDir, {Home, token}));
    {
        AccountInfoDialog w(*b.env.ctx);
        // The callback returns false at stopAt, ending the save there. The window is then rejected
        // and shows no message.
        w.setSaveSteps([&](AccountInfoDialog::SaveStep step) { return step != stopAt; });
        fill(w, name, Old, QStringLiteral("new"), QStringLiteral("new"));
        w.save();
        QVERIFY(QTest::qWaitFor([&] { return !w.isChecking(); }));
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QVERIFY(b.env.prompter.messages.empty());
    }

    // A second AppContext on the same root, with the same prompter, desktop, dialogs and clock,
    // starts up as the program would next time.
    AppContext next(b.env.root(), b.env.prompter, b.env.desktop, b.env.dialogs, b.env.clock);
    QCOMPARE(next.startUp(), AppContext::StartResult::Ok);
    AccountBooks books(next.accountDb);
    const QStringList names = books.names();
    QCOMPARE(names.size(), 2);
    // Both books remain, and this one is under the saved name or under Home.
    QVERIFY(names.contains(saved ? name : Home));
    QCOMPARE(books.verifyPassword(b.id, saved ? QStringLiteral("new") : Old), CheckStatus::Ok);
    StartWindow start(next);
    start.fill();
    start.show();
    // At Committed, login.ini still names Home with the dropped token. The start window may or may
    // not use it, so only the outcome below is checked.
    if (stopAt != AccountInfoDialog::SaveStep::Committed) {
        // login.ini and the database agree: the remembered login is offered.
        QVERIFY(start.usesRememberedToken());
        QCOMPARE(child<QComboBox>(start, "nameCombo")->currentText(), saved ? name : Home);
    }
    // A remembered token that is used must open this book. Otherwise the password box is empty and
    // the remember box unchecked.
    if (start.usesRememberedToken()) {
        QSignalSpy spy(&start, &StartWindow::loggedIn);
        QTest::mouseClick(child<QPushButton>(start, "loginButton"), Qt::LeftButton);
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(next.book.id, b.id);
    } else {
        QVERIFY(child<QLineEdit>(start, "passwordEdit")->text().isEmpty());
        QVERIFY(!child<QCheckBox>(start, "rememberCheck")->isChecked());
    }
    QVERIFY(b.env.prompter.messages.empty());
}

void AccountInfoTest::opensFromTheAdvancedSettings()
{
    Books b;
    QWidget main;
    main.show();
    int changes = 0;
    // The settings window is created as a child of main, so findChild reaches it.
    openAdvancedSettings(*b.env.ctx, &main, [&] { ++changes; });
    auto* advanced = main.findChild<AdvancedSettingsDialog*>();
    QVERIFY(advanced);
    // 超级按钮2 opens AccountInfoDialog as a window-modal child of the settings window.
    QTest::mouseClick(child<QPushButton>(*advanced, QStringLiteral("超级按钮2")), Qt::LeftButton);
    auto* info = advanced->findChild<AccountInfoDialog*>();
    QVERIFY(info);
    QVERIFY(info->isVisible());
    QCOMPARE(info->windowModality(), Qt::WindowModal);
    fill(*info, QStringLiteral("新账本"), Old, QStringLiteral("new"), QStringLiteral("new"));
    press(*info);
    QCOMPARE(changes, 1);
    QCOMPARE(b.env.ctx->book.name, QStringLiteral("新账本"));
    // Deleting the settings window also deletes the info dialog, since that dialog is one of its
    // children.
    delete advanced;
}

QTEST_MAIN(AccountInfoTest)
#include "tst_accountinfo.moc"
