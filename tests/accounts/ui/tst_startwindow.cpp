/*
 * Tests drive the start window and the verify dialog through their child widgets, found by object
 * name, against a TestEnv whose context holds an account database, a data directory, the current
 * book and a prompter that records each message. Each test builds its own TestEnv, seeds books,
 * opens a window, acts on it through the Window helper, and then checks the prompter's messages,
 * the loggedIn signal, the open book, login.ini and the token rows. Password checks, adds and
 * retrieves run on the global thread pool. Tests therefore either wait on isChecking or call
 * settle before checking outcomes. breakBookTable makes later statements fail, so a database
 * failure can be told apart from wrong input.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QThreadPool>

#include "accounts/AccountBooks.h"
#include "accounts/PasswordHasher.h"
#include "accounts/ui/StartWindow.h"
#include "accounts/ui/VerifyDialog.h"
#include "storage/RememberedLogin.h"
#include "support/TestSupport.h"
#include "support/ui/UiSupport.h"

namespace {

// A start window as the shell shows it: filled and on screen.
struct Window {
    // fill() runs before show(), so the window first appears with its lists and remembered login
    // already in place. accessibleNames builds a StartWindow directly when it needs one that is
    // neither filled nor shown.
    explicit Window(TestEnv& env) : w(*env.ctx)
    {
        w.fill();
        w.show();
    }
    template <typename T = QWidget>
    T* get(const char* name)
    {
        return child<T>(w, name);
    }
    void type(const char* name, const QString& text)
    {
        auto* edit = get<QLineEdit>(name);
        // Clearing first makes typed text replace what the field holds, such as a remembered token
        // or an earlier entry, instead of being appended to it.
        edit->clear();
        typeText(edit, text);
    }
    // Clicks and waits until a login's password check, if one started, has ended.
    void click(const char* name)
    {
        QTest::mouseClick(get<QPushButton>(name), Qt::LeftButton);
        // qWaitFor processes events until the lambda holds or its default timeout passes. For a
        // button that starts no check, isChecking is already false, so the wait returns at once.
        QVERIFY(QTest::qWaitFor([&] { return !w.isChecking(); }));
    }
    QString book() { return get<QComboBox>("nameCombo")->currentText(); }
    QString password() { return get<QLineEdit>("passwordEdit")->text(); }
    bool remembered() { return get<QCheckBox>("rememberCheck")->isChecked(); }
    void logIn(const QString& name, const QString& password, bool remember)
    {
        auto* combo = get<QComboBox>("nameCombo");
        // If no item matches, findText gives -1 and the combo is left with no selection.
        combo->setCurrentIndex(combo->findText(name));
        type("passwordEdit", password);
        // The box is set before the click, so the login reads the wanted remember choice.
        get<QCheckBox>("rememberCheck")->setChecked(remember);
        click("loginButton");
    }
    StartWindow w;
};

// This is the text the prompter must show when a login is refused as wrong input, and also when
// there is no book to log into.
const QString LoginFailed = QStringLiteral("登录账本失败，请检查密码是否正确！？");
// The start window and VerifyDialog both show this note while a password check runs.
const QString Checking = QStringLiteral("正在验证密码……");

// Every check started has ended and its outcome has reached the window.
void settle()
{
    // Waiting on the pool alone is not enough: the workers' outcomes reach the window as posted
    // events. Without sendPostedEvents, isChecking would still be true and no message would have
    // been shown.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
}
// This text is expected when the database fails, so it must never be confused with LoginFailed.
const QString ReadFailed = QStringLiteral("读取账本失败，请检查是否被杀毒软件误拦截了？");

// Failed-login tests check that this file was not created.
QString loginIni(TestEnv& env)
{
    return env.ctx->dataDir + QStringLiteral("/login.ini");
}

QString storedPass(TestEnv& env, qint64 id)
{
    // This stays empty when no row matches, which is why callers check isEmpty before relying on
    // the value.
    QString pass;
    env.ctx->accountDb.query(QStringLiteral("SELECT pass FROM admin_tuvo WHERE id = ?"), {id}, [&](const Row& row) {
        pass = row.text("pass");
        return false;
    });
    return pass;
}

QString tokenHash(TestEnv& env, qint64 id)
{
    QString hash;
    // Only the nl column of the token row for this user is read. The result is empty when the book
    // has no token.
    env.ctx->accountDb.query(QStringLiteral("SELECT nl FROM sorali_set WHERE userid = ? AND name = '登录令牌'"), {id},
                             [&](const Row& row) {
                                 hash = row.text("nl");
                                 return false;
                             });
    return hash;
}

int tokenRows(TestEnv& env)
{
    // This counts token rows across all books. rememberedLoginAcrossStarts expects 1 after a
    // remembering login and 0 after one that does not remember.
    return env.count(env.ctx->accountDb, QStringLiteral("SELECT COUNT(*) FROM sorali_set WHERE name = '登录令牌'"));
}

// Every statement on admin_tuvo fails from here on, as with a damaged or foreign file.
void breakBookTable(TestEnv& env)
{
    // qFatal stops the whole run if the rename fails. Otherwise a test could go on with the table
    // intact, and a refused login would then prove nothing about the failure path.
    if (!env.ctx->accountDb.execute(QStringLiteral("ALTER TABLE admin_tuvo RENAME TO admin_gone")))
        qFatal("admin_tuvo not renamed");
}

}  // namespace

// Each private slot is one test, and each _data slot supplies the rows for the test of the same
// name. Every test makes its own TestEnv, so no test relies on state left by another.
class StartWindowTest : public QObject {
    Q_OBJECT
private slots:
    void controlsSitWhereTheTableSays_data();
    void controlsSitWhereTheTableSays();
    void accessibleNames_data();
    void accessibleNames();
    void addThroughThePage();
    void addRefusalIsShown();
    void loginFailsOnAnEmptyDatabase();
    void loginFailsWithWrongPassword();
    void loginWithReturnSetsTheBook();
    void loginChecksOnceOffTheWindowThread_data();
    void loginChecksOnceOffTheWindowThread();
    void rememberedLoginAcrossStarts();
    void unusableRememberedLogin_data();
    void unusableRememberedLogin();
    void editingOrChoosingDropsTheToken();
    void staleTokenIsNotOffered_data();
    void staleTokenIsNotOffered();
    void databaseFailureIsNoWrongPassword_data();
    void databaseFailureIsNoWrongPassword();
    void retrieveShowsAWorkingPassword();
    void retrieveRefusalIsShown();
    void addAndRetrieveRunOffTheWindowThread_data();
    void addAndRetrieveRunOffTheWindowThread();
    void closingBeforeLoginSaysSo();
    void verifyDialog_data();
    void verifyDialog();
    void verifyDialogAcceptsAfterAWrongTry();
    void verifyDialogReportsAFailure();
    void verifyDialogChecksOnceOffTheWindowThread();
};

void StartWindowTest::controlsSitWhereTheTableSays_data()
{
    // Each row gives a widget's object name, the tab page it lives on, and its rectangle in the
    // tab widget's coordinates.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("page");
    QTest::addColumn<QRect>("onTabs");
    QTest::newRow("slogan") << "loginSlogan" << 0 << QRect(324, 0, 136, 24);
    QTest::newRow("account list") << "nameCombo" << 0 << QRect(144, 87, 232, 20);
    QTest::newRow("password") << "passwordEdit" << 0 << QRect(144, 127, 232, 28);
    QTest::newRow("remember") << "rememberCheck" << 0 << QRect(168, 167, 80, 24);
    QTest::newRow("login") << "loginButton" << 0 << QRect(284, 163, 79, 32);
    QTest::newRow("add slogan") << "addSlogan" << 1 << QRect(300, 0, 160, 24);
    QTest::newRow("question") << "addQuestionCombo" << 1 << QRect(124, 152, 192, 25);
    QTest::newRow("add") << "addButton" << 1 << QRect(284, 217, 80, 33);
    QTest::newRow("web") << "webLabel" << 2 << QRect(4, 240, 456, 24);
    QTest::newRow("retrieve answer") << "retrieveAnswerEdit" << 2 << QRect(160, 155, 200, 25);
    QTest::newRow("retrieve") << "retrieveButton" << 2 << QRect(284, 192, 80, 33);
}

void StartWindowTest::controlsSitWhereTheTableSays()
{
    QFETCH(QString, name);
    QFETCH(int, page);
    QFETCH(QRect, onTabs);
    TestEnv env;
    Window win(env);
    auto* tabs = win.get<QTabWidget>("tabs");
    // The tab widget's own place is checked first, because the rectangles in every row are
    // measured relative to it.
    QCOMPARE(tabs->geometry(), QRect(4, 8, 464, 272));
    QCOMPARE(tabs->currentIndex(), 0);
    // Widgets on a page that is not current are hidden, so the row's page must be shown before
    // isVisible can pass.
    tabs->setCurrentIndex(page);
    QWidget* w = win.get(name.toUtf8().constData());
    QVERIFY(w->isVisible());
    // mapTo gives the widget's top-left corner inside the tabs. For the password row this must be
    // (144,127), with the widget's size of 232x28.
    QCOMPARE(QRect(w->mapTo(tabs, QPoint(0, 0)), w->size()), onTabs);
}

void StartWindowTest::accessibleNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accessible");
    QTest::newRow("account list") << "nameCombo" << QStringLiteral("账户名");
    QTest::newRow("password") << "passwordEdit" << QStringLiteral("密码");
    QTest::newRow("remember") << "rememberCheck" << QStringLiteral("记住密码");
    QTest::newRow("add name") << "addNameEdit" << QStringLiteral("账户名");
    QTest::newRow("add password") << "addPasswordEdit" << QStringLiteral("登录密码");
    QTest::newRow("add confirmation") << "addConfirmEdit" << QStringLiteral("确认密码");
    QTest::newRow("add question") << "addQuestionCombo" << QStringLiteral("密保问题");
    QTest::newRow("add answer") << "addAnswerEdit" << QStringLiteral("密保答案");
    QTest::newRow("retrieve name") << "retrieveNameEdit" << QStringLiteral("账户名");
    QTest::newRow("retrieve question") << "retrieveQuestionEdit" << QStringLiteral("密保问题");
    QTest::newRow("retrieve answer") << "retrieveAnswerEdit" << QStringLiteral("密保答案");
}

void StartWindowTest::accessibleNames()
{
    QFETCH(QString, name);
    QFETCH(QString, accessible);
    // The window is neither filled nor shown here, so the accessible names must be set when it is
    // constructed.
    TestEnv env(false);
    StartWindow w(*env.ctx);
    QCOMPARE(child(w, name.toUtf8().constData())->accessibleName(), accessible);
}

void StartWindowTest::addThroughThePage()
{
    TestEnv env;
    // Two rows are inserted directly, so the account list already holds two entries and the new
    // book must land at index 2.
    env.ctx->accountDb.execute(QStringLiteral("INSERT INTO admin_tuvo (name, pass) VALUES ('b', 'x'), ('z', 'x')"));
    Window win(env);
    win.get<QTabWidget>("tabs")->setCurrentIndex(1);
    auto* question = win.get<QComboBox>("addQuestionCombo");
    // The question combo opens with no text and six stock questions. It is editable, which is why
    // a custom question is typed into its lineEdit below.
    QCOMPARE(question->currentText(), QString());
    QCOMPARE(question->count(), 6);
    QCOMPARE(question->itemText(1), QStringLiteral("松果记账本的官网是多少"));

    win.type("addNameEdit", QStringLiteral("家用"));
    win.type("addPasswordEdit", QStringLiteral("k3y"));
    win.type("addConfirmEdit", QStringLiteral("k3y"));
    typeText(question->lineEdit(), QStringLiteral("小猫叫什么"));
    win.type("addAnswerEdit", QStringLiteral("咪咪"));
    win.click("addButton");

    // Exactly one message is allowed, an inform with the success title. A second prompt or a
    // warning would fail here.
    QCOMPARE(env.prompter.messages.size(), size_t(1));
    QCOMPARE(env.prompter.messages[0].kind, QStringLiteral("inform"));
    QCOMPARE(env.prompter.lastTitle(), QStringLiteral("松果恭喜您："));
    QCOMPARE(env.prompter.lastText(), QStringLiteral("添加账户成功！"));

    // After a successful add, the new book joins the list and is selected, the login page comes
    // back, and the add fields are emptied.
    auto* combo = win.get<QComboBox>("nameCombo");
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(2), QStringLiteral("家用"));
    QCOMPARE(win.book(), QStringLiteral("家用"));
    QCOMPARE(win.get<QTabWidget>("tabs")->currentIndex(), 0);
    QVERIFY(win.get<QLineEdit>("addNameEdit")->text().isEmpty());
    QVERIFY(win.get<QLineEdit>("addPasswordEdit")->text().isEmpty());
    QVERIFY(question->currentText().isEmpty());

    QStringList stored;
    // The wt and da columns must hold the typed question and answer as entered.
    env.ctx->accountDb.query(QStringLiteral("SELECT wt, da FROM admin_tuvo WHERE name = ?"), {QStringLiteral("家用")},
                             [&](const Row& row) {
                                 stored << row.text("wt") << row.text("da");
                                 return true;
                             });
    QCOMPARE(stored, (QStringList{QStringLiteral("小猫叫什么"), QStringLiteral("咪咪")}));
    // Logging in through AccountBooks directly shows that the stored password form accepts the
    // typed password.
    QCOMPARE(AccountBooks(env.ctx->accountDb).login(QStringLiteral("家用"), QStringLiteral("k3y")).status,
             CheckStatus::Ok);
}

void StartWindowTest::addRefusalIsShown()
{
    TestEnv env;
    Window win(env);
    win.type("addNameEdit", QStringLiteral("家用"));
    win.type("addPasswordEdit", QStringLiteral("one"));
    win.type("addConfirmEdit", QStringLiteral("two"));
    win.click("addButton");
    // Mismatched passwords give one warning. The name the user typed is kept, and no row is
    // written.
    QCOMPARE(env.prompter.messages.size(), size_t(1));
    QCOMPARE(env.prompter.messages[0].kind, QStringLiteral("warn"));
    QCOMPARE(env.prompter.lastTitle(), QStringLiteral("松果提醒您："));
    QCOMPARE(env.prompter.lastText(), QStringLiteral("两次输入的密码不一样！"));
    QCOMPARE(win.get<QLineEdit>("addNameEdit")->text(), QStringLiteral("家用"));
    QCOMPARE(env.count(env.ctx->accountDb, QStringLiteral("SELECT COUNT(*) FROM admin_tuvo")), 0);
}

void StartWindowTest::loginFailsOnAnEmptyDatabase()
{
    TestEnv env;
    Window win(env);
    QSignalSpy spy(&win.w, &StartWindow::loggedIn);
    // With no books the list is empty, yet a click still reports LoginFailed instead of doing
    // nothing.
    QCOMPARE(win.get<QComboBox>("nameCombo")->count(), 0);
    win.click("loginButton");
    QCOMPARE(spy.count(), 0);
    QCOMPARE(env.prompter.lastTitle(), QStringLiteral("松果提醒您："));
    QCOMPARE(env.prompter.lastText(), LoginFailed);
    QVERIFY(!env.ctx->book.isOpen());
    QVERIFY(!QFile::exists(loginIni(env)));
}

void StartWindowTest::loginFailsWithWrongPassword()
{
    TestEnv env;
    env.addBook(QStringLiteral("Shop"), QStringLiteral("Right"));
    Window win(env);
    QSignalSpy spy(&win.w, &StartWindow::loggedIn);
    // The password differs only in case, so the login is refused. Even with remember ticked, no
    // login.ini is written after a refusal.
    win.logIn(QStringLiteral("Shop"), QStringLiteral("right"), true);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(env.prompter.texts(), QStringList{LoginFailed});
    QVERIFY(!env.ctx->book.isOpen());
    QVERIFY(!QFile::exists(loginIni(env)));
}

void StartWindowTest::loginWithReturnSetsTheBook()
{
    TestEnv env;
    env.addBook(QStringLiteral("a"), QStringLiteral("pa"));
    const qint64 id = env.addBook(QStringLiteral("家"), QStringLiteral("pj"));
    Window win(env);
    QCOMPARE(win.book(), QStringLiteral("a"));
    auto* combo = win.get<QComboBox>("nameCombo");
    combo->setCurrentIndex(1);
    QSignalSpy spy(&win.w, &StartWindow::loggedIn);
    // This lambda runs when loggedIn fires, so it checks that the context already holds the chosen
    // book's id at the moment the signal is emitted.
    connect(&win.w, &StartWindow::loggedIn, this, [&] { QCOMPARE(env.ctx->book.id, id); });
    win.type("passwordEdit", QStringLiteral("pj"));
    // Return in the password field starts the login just as the button does. QTRY_COMPARE waits,
    // because the check finishes on a worker.
    QTest::keyClick(win.get("passwordEdit"), Qt::Key_Return);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(env.ctx->book.name, QStringLiteral("家"));
    QVERIFY(env.prompter.messages.empty());
    // With the remember box left as it was filled, login.ini still names the last book but holds
    // no token.
    const RememberedLogin remembered = RememberedLogin::read(env.ctx->dataDir);
    QCOMPARE(remembered.name, QStringLiteral("家"));
    QVERIFY(remembered.token.isEmpty());
}

void StartWindowTest::loginChecksOnceOffTheWindowThread_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("right");
    QTest::newRow("right") << QStringLiteral("pa") << true;
    QTest::newRow("wrong") << QStringLiteral("pA") << false;
}

void StartWindowTest::loginChecksOnceOffTheWindowThread()
{
    QFETCH(QString, password);
    QFETCH(bool, right);
    TestEnv env;
    env.addBook(QStringLiteral("a"), QStringLiteral("pa"));
    Window win(env);
    QSignalSpy spy(&win.w, &StartWindow::loggedIn);
    auto* button = win.get<QPushButton>("loginButton");
    auto* note = win.get<QLabel>("loginChecking");
    // The checking note must appear without moving the login button. The geometry taken here is
    // compared while the check runs.
    const QRect buttonAt = button->geometry();
    QVERIFY(!note->isVisible());
    win.type("passwordEdit", password);
    QTest::mouseClick(button, Qt::LeftButton);

    // Nothing is decided on the window thread; the window says it is checking.
    QVERIFY(win.w.isChecking());
    QVERIFY(!button->isEnabled());
    QVERIFY(note->isVisible());
    QCOMPARE(note->text(), Checking);
    QCOMPARE(button->geometry(), buttonAt);
    QCOMPARE(spy.count(), 0);
    QVERIFY(env.prompter.messages.empty());
    QVERIFY(!env.ctx->book.isOpen());

    // Another click or Enter meanwhile starts no second check.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(win.get("passwordEdit"), Qt::Key_Return);
    settle();
    QVERIFY(!win.w.isChecking());
    // At most one loggedIn and at most one message show that the extra click and Return started
    // nothing.
    QCOMPARE(spy.count(), right ? 1 : 0);
    QCOMPARE(env.prompter.texts(), right ? QStringList() : QStringList{LoginFailed});
    QCOMPARE(env.ctx->book.isOpen(), right);
    QVERIFY(button->isEnabled());
    QVERIFY(!note->isVisible());
}

void StartWindowTest::rememberedLoginAcrossStarts()
{
    TestEnv env;
    env.addBook(QStringLiteral("a"), QStringLiteral("pa"));
    const qint64 id = env.addBook(QStringLiteral("b"), QStringLiteral("Secret9x"));
    {
        Window win(env);
        win.logIn(QStringLiteral("b"), QStringLiteral("Secret9x"), true);
        QCOMPARE(env.ctx->book.id, id);
    }
    const QByteArray ini = readFileBytes(loginIni(env));
    QVERIFY(!ini.isEmpty());
    // login.ini must hold neither the typed password nor the stored password form from admin_tuvo.
    QVERIFY(!ini.contains("Secret9x"));
    QVERIFY(!ini.contains(storedPass(env, id).toLatin1()));
    const QString token = RememberedLogin::read(env.ctx->dataDir).token;
    QVERIFY(LoginToken::isWellFormed(token));
    // Only the token's hash is kept with the book.
    QVERIFY(!tokenHash(env, id).isEmpty());
    QVERIFY(!tokenHash(env, id).contains(token));
    QCOMPARE(tokenRows(env), 1);

    // Clearing the current book makes the next window start logged out, as on a fresh start.
    env.ctx->setCurrentBook(0, {});
    {
        Window win(env);
        QCOMPARE(win.book(), QStringLiteral("b"));
        // A remembered token fills the password field and ticks the box, and the login then uses
        // the token.
        QVERIFY(!win.password().isEmpty());
        QVERIFY(win.remembered());
        QVERIFY(win.w.usesRememberedToken());
        QSignalSpy spy(&win.w, &StartWindow::loggedIn);
        // Unticking before a token login must remove the token from both login.ini and the
        // database, which the checks after the scope confirm.
        win.get<QCheckBox>("rememberCheck")->setChecked(false);
        win.click("loginButton");
        QCOMPARE(spy.count(), 1);
        QCOMPARE(env.ctx->book.id, id);
    }
    QVERIFY(!readFileBytes(loginIni(env)).contains("Secret9x"));
    QVERIFY(RememberedLogin::read(env.ctx->dataDir).token.isEmpty());
    QCOMPARE(tokenRows(env), 0);

    {
        // On the third start the book name is still remembered, but there is no password and no
        // token mode.
        Window win(env);
        QCOMPARE(win.book(), QStringLiteral("b"));
        QVERIFY(win.password().isEmpty());
        QVERIFY(!win.remembered());
        QVERIFY(!win.w.usesRememberedToken());
    }
    QVERIFY(env.prompter.messages.empty());
}

void StartWindowTest::unusableRememberedLogin_data()
{
    QTest::addColumn<QByteArray>("ini");
    // An empty tokenOfBookA means the row's ini bytes are written raw. Otherwise login.ini is
    // written through RememberedLogin with a value copied from book a.
    QTest::addColumn<QString>("tokenOfBookA");  // "pass": its stored password form; "hash": its token's hash
    QTest::newRow("book no longer exists") << QByteArray(
                                                  "[\xd5\xcb\xb1\xbe\xd5\xcb\xbb\xa7]\r\n"
                                                  "\xd5\xcb\xb1\xbe=gone\r\n\xc1\xee\xc5\xc6=abc\r\n")
                                           << QString();
    QTest::newRow("binary junk") << QByteArrayLiteral("\x00\xff\xfe[[=\x81\x30\n=\n[") << QString();
    QTest::newRow("UTF-8 instead of GBK") << QByteArray("[账本账户]\n账本=a\n令牌=x\n") << QString();
    // An earlier release remembered the stored form; copying it from zb.tuvo must not open the book either.
    QTest::newRow("stored password form") << QByteArray() << "pass";
    QTest::newRow("hash copied from zb.tuvo") << QByteArray() << "hash";
}

void StartWindowTest::unusableRememberedLogin()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, tokenOfBookA);
    TestEnv env;
    const qint64 id = env.addBook(QStringLiteral("a"), QStringLiteral("pa"));
    if (tokenOfBookA.isEmpty()) {
        QFile f(loginIni(env));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini);
        f.close();
    } else {
        // A real token is issued first, so the database holds a hash that can be copied into
        // login.ini as if it were the token.
        QVERIFY(!LoginToken::issue(env.ctx->accountDb, id).isEmpty());
        const QString copied = tokenOfBookA == QLatin1String("pass") ? storedPass(env, id) : tokenHash(env, id);
        QVERIFY(!copied.isEmpty());
        QVERIFY(RememberedLogin::write(env.ctx->dataDir, {QStringLiteral("a"), copied}));
    }
    Window win(env);
    QVERIFY(win.password().isEmpty());
    QVERIFY(!win.remembered());
    QVERIFY(!win.w.usesRememberedToken());
    // No unusable login.ini may add or remove entries in the list; the one seeded book stays.
    QCOMPARE(win.get<QComboBox>("nameCombo")->count(), 1);
    QVERIFY(env.prompter.messages.empty());
    // The user can still log in by hand.
    win.logIn(QStringLiteral("a"), QStringLiteral("pa"), false);
    QVERIFY(env.ctx->book.isOpen());
}

void StartWindowTest::editingOrChoosingDropsTheToken()
{
    TestEnv env;
    const qint64 id = env.addBook(QStringLiteral("a"), QStringLiteral("pa"));
    env.addBook(QStringLiteral("b"), QStringLiteral("pb"));
    RememberedLogin::write(env.ctx->dataDir, {QStringLiteral("a"), LoginToken::issue(env.ctx->accountDb, id)});

    {
        Window win(env);
        QVERIFY(win.w.usesRememberedToken());
        // One typed character leaves the field as "x" alone, which shows that the token text is
        // replaced rather than edited, and token mode ends.
        QTest::keyClicks(win.get("passwordEdit"), QStringLiteral("x"));
        QVERIFY(!win.w.usesRememberedToken());
        QCOMPARE(win.password(), QStringLiteral("x"));
        // The typed text is the password now, not the token.
        win.click("loginButton");
        QCOMPARE(env.prompter.texts(), QStringList{LoginFailed});
    }
    {
        Window win(env);
        QVERIFY(win.w.usesRememberedToken());
        // Choosing another book also drops the token and empties the password, but leaves the
        // remember box ticked.
        win.get<QComboBox>("nameCombo")->setCurrentIndex(1);
        QVERIFY(!win.w.usesRememberedToken());
        QVERIFY(win.password().isEmpty());
        QVERIFY(win.remembered());
    }
}

void StartWindowTest::staleTokenIsNotOffered_data()
{
    // Each row makes book a's token stale in a different way: a retrieved password, a login.ini
    // naming another book, or a later login with the box unticked or ticked.
    QTest::addColumn<QString>("event");
    QTest::newRow("password retrieved") << "retrieve";
    QTest::newRow("another book's token") << "other book";
    QTest::newRow("记住密码 unticked at a later login") << "unticked";
    QTest::newRow("记住密码 ticked at a later login") << "ticked";
}

void StartWindowTest::staleTokenIsNotOffered()
{
    QFETCH(QString, event);
    TestEnv env;
    const qint64 id = env.addBook(QStringLiteral("a"), QStringLiteral("pa"));
    env.addBook(QStringLiteral("b"), QStringLiteral("pb"));
    const QString token = LoginToken::issue(env.ctx->accountDb, id);
    QString name = QStringLiteral("a");
    if (event == QLatin1String("retrieve")) {
        // This retrieve uses the question and answer that the addBook helper evidently stores,
        // since the test requires Ok.
        QVERIFY(AccountBooks(env.ctx->accountDb)
                    .retrieve(QStringLiteral("a"), QStringLiteral("问题"), QStringLiteral("答案"))
                    .status == AccountBooks::RetrieveResult::Status::Ok);
    } else if (event == QLatin1String("other book")) {
        name = QStringLiteral("b");
    } else {
        Window win(env);
        // A later login either replaces or removes the token, so the one issued above no longer
        // matches.
        win.logIn(QStringLiteral("a"), QStringLiteral("pa"), event == QLatin1String("ticked"));
        QCOMPARE(env.ctx->book.id, id);
        env.ctx->setCurrentBook(0, {});
    }
    // login.ini as it was before, or a copy kept of it.
    QVERIFY(RememberedLogin::write(env.ctx->dataDir, {name, token}));

    // The book is still named; a token it no longer has is not offered, so the login is never refused as
    // a wrong password nobody typed.
    Window win(env);
    QSignalSpy spy(&win.w, &StartWindow::loggedIn);
    QCOMPARE(win.book(), name);
    QVERIFY(!win.w.usesRememberedToken());
    QVERIFY(win.password().isEmpty());
    QVERIFY(!win.remembered());
    win.click("loginButton");
    QCOMPARE(spy.count(), 0);
    QCOMPARE(env.prompter.texts(), QStringList{LoginFailed});
    QVERIFY(!env.ctx->book.isOpen());
    // Nor does the token open the book any other way.
    QCOMPARE(AccountBooks(env.ctx->accountDb).loginWithToken(name, token).status, CheckStatus::Wrong);
}

void StartWindowTest::databaseFailureIsNoWrongPassword_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("password") << "password";
    QTest::newRow("remembered token") << "token";
    QTest::newRow("retrieve") << "retrieve";
}

void StartWindowTest::databaseFailureIsNoWrongPassword()
{
    QFETCH(QString, how);
    TestEnv env;
    const qint64 id = env.addBook(QStringLiteral("a"), QStringLiteral("pa"));
    // Only the token row issues a token, and it does so before the window is built so the window
    // offers it.
    if (how == QLatin1String("token"))
        RememberedLogin::write(env.ctx->dataDir, {QStringLiteral("a"), LoginToken::issue(env.ctx->accountDb, id)});
    Window win(env);
    QSignalSpy spy(&win.w, &StartWindow::loggedIn);
    // The table is broken after the window is filled, so the list and token are in place and only
    // the action itself meets the failure.
    breakBookTable(env);

    // Right input throughout: only the failure can refuse it.
    if (how == QLatin1String("password")) {
        win.logIn(QStringLiteral("a"), QStringLiteral("pa"), true);
    } else if (how == QLatin1String("token")) {
        QVERIFY(win.w.usesRememberedToken());
        win.click("loginButton");
    } else {
        win.type("retrieveNameEdit", QStringLiteral("a"));
        win.type("retrieveQuestionEdit", QStringLiteral("问题"));
        win.type("retrieveAnswerEdit", QStringLiteral("答案"));
        win.click("retrieveButton");
    }
    QCOMPARE(spy.count(), 0);
    // A database failure must show ReadFailed and never LoginFailed, even on the token and
    // retrieve paths.
    QCOMPARE(env.prompter.texts(), QStringList{ReadFailed});
    QCOMPARE(env.prompter.lastTitle(), QStringLiteral("松果提醒您："));
    QVERIFY(!env.ctx->book.isOpen());
}

void StartWindowTest::retrieveShowsAWorkingPassword()
{
    TestEnv env;
    env.addBook(QStringLiteral("a"), QStringLiteral("pa"));
    env.addBook(QStringLiteral("b"), QStringLiteral("old"));
    Window win(env);
    win.get<QTabWidget>("tabs")->setCurrentIndex(2);
    win.type("retrieveNameEdit", QStringLiteral("b"));
    win.type("retrieveQuestionEdit", QStringLiteral("问题"));
    win.type("retrieveAnswerEdit", QStringLiteral("答案"));
    win.click("retrieveButton");

    QCOMPARE(env.prompter.messages.size(), size_t(1));
    QCOMPARE(env.prompter.lastTitle(), QStringLiteral("松果恭喜您："));
    // A successful retrieve shows an eight-character alphanumeric password between fixed sentences
    // separated by CRLF pairs. The capture group pulls it out so it can be tried.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^输入正确！给您随机密码：([A-Za-z0-9]{8})\r\n\r\n"
                                          "请登录账本后及时修改个易记的新密码！$"))
            .match(env.prompter.lastText());
    QVERIFY2(m.hasMatch(), qPrintable(env.prompter.lastText()));
    // After a retrieve, the login page comes back with the book already chosen and the answer
    // cleared.
    QCOMPARE(win.get<QTabWidget>("tabs")->currentIndex(), 0);
    QCOMPARE(win.book(), QStringLiteral("b"));
    QVERIFY(win.get<QLineEdit>("retrieveAnswerEdit")->text().isEmpty());

    QSignalSpy spy(&win.w, &StartWindow::loggedIn);
    // The old password must now fail and the shown one must open the book, proving the retrieve
    // replaced the stored password.
    win.logIn(QStringLiteral("b"), QStringLiteral("old"), false);
    QCOMPARE(spy.count(), 0);
    win.logIn(QStringLiteral("b"), m.captured(1), false);
    QCOMPARE(spy.count(), 1);
}

void StartWindowTest::addAndRetrieveRunOffTheWindowThread_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("noteText");
    // Each row names the tab page, the button that starts the command, and its note label and
    // text.
    QTest::newRow("add") << 1 << "addButton"
                         << "addChecking" << QStringLiteral("正在保存账户……");
    QTest::newRow("retrieve") << 2 << "retrieveButton"
                              << "retrieveChecking" << QStringLiteral("正在验证密保……");
}

void StartWindowTest::addAndRetrieveRunOffTheWindowThread()
{
    QFETCH(int, page);
    QFETCH(QString, button);
    QFETCH(QString, note);
    QFETCH(QString, noteText);
    TestEnv env;
    env.addBook(QStringLiteral("b"), QStringLiteral("old"));
    Window win(env);
    win.get<QTabWidget>("tabs")->setCurrentIndex(page);
    // Both the add and retrieve fields are filled with valid input, so whichever button the row
    // presses succeeds.
    win.type("addNameEdit", QStringLiteral("家用"));
    win.type("addPasswordEdit", QStringLiteral("k3y"));
    win.type("addConfirmEdit", QStringLiteral("k3y"));
    typeText(win.get<QComboBox>("addQuestionCombo")->lineEdit(), QStringLiteral("小猫叫什么"));
    win.type("addAnswerEdit", QStringLiteral("咪咪"));
    win.type("retrieveNameEdit", QStringLiteral("b"));
    win.type("retrieveQuestionEdit", QStringLiteral("问题"));
    win.type("retrieveAnswerEdit", QStringLiteral("答案"));
    auto* pressed = win.get<QPushButton>(button.toUtf8().constData());
    auto* checking = win.get<QLabel>(note.toUtf8().constData());
    QVERIFY(!checking->isVisible());
    QTest::mouseClick(pressed, Qt::LeftButton);

    // The hash is derived on a worker; every button waits, and the page says what runs.
    QVERIFY(win.w.isChecking());
    QVERIFY(checking->isVisible());
    QCOMPARE(checking->text(), noteText);
    // During either command, all three buttons are disabled, not only the one that was pressed.
    for (const char* name : {"loginButton", "addButton", "retrieveButton"})
        QVERIFY2(!win.get<QPushButton>(name)->isEnabled(), name);
    QVERIFY(env.prompter.messages.empty());
    // Calling the command again meanwhile starts nothing.
    win.w.addBook();
    win.w.retrievePassword();
    win.w.logIn();
    settle();

    QVERIFY(!win.w.isChecking());
    QVERIFY(!checking->isVisible());
    QCOMPARE(env.prompter.messages.size(), size_t(1));
    QCOMPARE(env.prompter.lastTitle(), QStringLiteral("松果恭喜您："));
    // An add leaves two rows in admin_tuvo; a retrieve leaves the one seeded book.
    QCOMPARE(env.count(env.ctx->accountDb, QStringLiteral("SELECT COUNT(*) FROM admin_tuvo")), page == 1 ? 2 : 1);
    for (const char* name : {"loginButton", "addButton", "retrieveButton"})
        QVERIFY2(win.get<QPushButton>(name)->isEnabled(), name);
}

void StartWindowTest::retrieveRefusalIsShown()
{
    TestEnv env;
    env.addBook(QStringLiteral("b"), QStringLiteral("old"));
    Window win(env);
    win.type("retrieveNameEdit", QStringLiteral("b"));
    win.type("retrieveQuestionEdit", QStringLiteral("问题"));
    // The answer is one character short of the stored one, so the retrieve is refused. The typed
    // answer stays so the user can correct it.
    win.type("retrieveAnswerEdit", QStringLiteral("答"));
    win.click("retrieveButton");
    QCOMPARE(env.prompter.messages.size(), size_t(1));
    QCOMPARE(env.prompter.lastTitle(), QStringLiteral("松果提醒您："));
    QCOMPARE(env.prompter.lastText(), QStringLiteral("您输入的账户名不存在或者密保问答不正确！请想好后重新输入。"));
    QCOMPARE(win.get<QLineEdit>("retrieveAnswerEdit")->text(), QStringLiteral("答"));
}

void StartWindowTest::closingBeforeLoginSaysSo()
{
    TestEnv env;
    Window win(env);
    QSignalSpy spy(&win.w, &StartWindow::closed);
    // Closing before any login must emit closed exactly once.
    win.w.close();
    QCOMPARE(spy.count(), 1);
}

void StartWindowTest::verifyDialog_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("confirmed");
    // Only the exact password of the logged-in book passes. A case change, another book's
    // password, the password of a different book with the same name, and empty input are all
    // refused.
    QTest::newRow("right") << QStringLiteral("Mine1") << true;
    QTest::newRow("case") << QStringLiteral("mine1") << false;
    QTest::newRow("other book's") << QStringLiteral("Theirs1") << false;
    QTest::newRow("same-named book's") << QStringLiteral("Twin1") << false;
    QTest::newRow("empty") << QString() << false;
}

void StartWindowTest::verifyDialog()
{
    QFETCH(QString, password);
    QFETCH(bool, confirmed);
    TestEnv env;
    env.addBook(QStringLiteral("other"), QStringLiteral("Theirs1"));
    // env.login opens the book by id, so the check must follow that id and not the name, which the
    // same-named row below shares.
    env.login(env.addBook(QStringLiteral("mine"), QStringLiteral("Mine1")), QStringLiteral("mine"));
    // A second book of the same name, as an earlier release could store it.
    QVERIFY(env.ctx->accountDb.execute(QStringLiteral("INSERT INTO admin_tuvo (name, pass) VALUES ('mine', ?)"),
                                       {PasswordHasher::hash(QStringLiteral("Twin1"))}));
    VerifyDialog dialog(*env.ctx);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("账本身份验证"));
    auto* edit = child<QLineEdit>(dialog, "编辑框1");
    QTest::keyClicks(edit, password);
    QTest::keyClick(edit, Qt::Key_Return);
    // The dialog's check runs on a worker, so the outcome is read only once isChecking ends.
    QVERIFY(QTest::qWaitFor([&] { return !dialog.isChecking(); }));
    if (confirmed) {
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QVERIFY(env.prompter.messages.empty());
    } else {
        QVERIFY(dialog.isVisible());
        QCOMPARE(env.prompter.messages.size(), size_t(1));
        QCOMPARE(env.prompter.lastTitle(), QStringLiteral("密码输入错误！"));
        QCOMPARE(env.prompter.lastText(), QStringLiteral("请想好密码后再重新输入！"));
    }
}

void StartWindowTest::verifyDialogAcceptsAfterAWrongTry()
{
    TestEnv env;
    env.login(env.addBook(QStringLiteral("mine"), QStringLiteral("Mine1")), QStringLiteral("mine"));
    VerifyDialog dialog(*env.ctx);
    dialog.show();
    auto* edit = child<QLineEdit>(dialog, "编辑框1");
    auto* button = child<QPushButton>(dialog, "超级按钮1");
    QCOMPARE(button->text(), QStringLiteral("解 锁"));
    QTest::keyClicks(edit, QStringLiteral("nope"));
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !dialog.isChecking(); }));
    // A wrong try keeps the dialog open with one message, and a later right try must add no
    // further message.
    QVERIFY(dialog.isVisible());
    QCOMPARE(env.prompter.messages.size(), size_t(1));
    // The wrong text is selected, so typing replaces it.
    QTest::keyClicks(edit, QStringLiteral("Mine1"));
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !dialog.isChecking(); }));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(env.prompter.messages.size(), size_t(1));
}

void StartWindowTest::verifyDialogReportsAFailure()
{
    TestEnv env;
    env.login(env.addBook(QStringLiteral("mine"), QStringLiteral("Mine1")), QStringLiteral("mine"));
    VerifyDialog dialog(*env.ctx);
    dialog.show();
    // The table is broken after the dialog is shown, so the right password meets a read failure
    // and must get ReadFailed, not the wrong-password title.
    breakBookTable(env);
    auto* edit = child<QLineEdit>(dialog, "编辑框1");
    QTest::keyClicks(edit, QStringLiteral("Mine1"));
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&] { return !dialog.isChecking(); }));
    QVERIFY(dialog.isVisible());
    QCOMPARE(env.prompter.texts(), QStringList{ReadFailed});
    QCOMPARE(env.prompter.lastTitle(), QStringLiteral("松果提醒您："));
}

void StartWindowTest::verifyDialogChecksOnceOffTheWindowThread()
{
    TestEnv env;
    env.login(env.addBook(QStringLiteral("mine"), QStringLiteral("Mine1")), QStringLiteral("mine"));
    VerifyDialog dialog(*env.ctx);
    dialog.show();
    auto* edit = child<QLineEdit>(dialog, "编辑框1");
    auto* button = child<QPushButton>(dialog, "超级按钮1");
    auto* note = child<QLabel>(dialog, "checkingLabel");
    QVERIFY(!note->isVisible());
    QTest::keyClicks(edit, QStringLiteral("nope"));
    QTest::mouseClick(button, Qt::LeftButton);

    QVERIFY(dialog.isChecking());
    QVERIFY(!button->isEnabled());
    QVERIFY(note->isVisible());
    QCOMPARE(note->text(), Checking);
    // The checking note must fit inside the dialog and not cover the password field.
    QVERIFY(QRect(QPoint(0, 0), dialog.size()).contains(note->geometry()));
    QVERIFY(!note->geometry().intersects(edit->geometry()));
    QVERIFY(env.prompter.messages.empty());

    // Return and a direct unlock() while the check runs must not start a second check. The single
    // message after settle confirms this.
    QTest::keyClick(edit, Qt::Key_Return);
    dialog.unlock();
    settle();
    QVERIFY(!dialog.isChecking());
    QCOMPARE(env.prompter.messages.size(), size_t(1));
    QCOMPARE(env.prompter.lastTitle(), QStringLiteral("密码输入错误！"));
    QVERIFY(dialog.isVisible());
    QVERIFY(button->isEnabled());
    QVERIFY(!note->isVisible());
}

// QTEST_MAIN creates the application object that widgets need and runs the slots in declaration
// order. The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(StartWindowTest)
#include "tst_startwindow.moc"
