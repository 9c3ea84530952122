/*
 * Tests AccountSession, which keeps the account database and the login.ini file under the data
 * directory in step: password and token logins, the login offered at start, and changing a book's
 * name and password. Each test builds a fresh Books fixture and acts through a session made from
 * its database and data directory. It then checks the admin_tuvo row, the token rows in sorali_set
 * and the raw bytes of login.ini. The change tests pass a step callback whose false return ends
 * the save at that step, so a run can stop between the database commit and the file write. A later
 * offeredLogin must then find both stores agreeing.
 */
#include <QFile>
#include <QTest>

#include "accounts/AccountSession.h"
#include "storage/RememberedLogin.h"
#include "support/TestSupport.h"

namespace {

// Shop's password is Old, so rows that type "Old" differ from it only in letter case.
const QString Shop = QStringLiteral("Shop");
const QString Other = QStringLiteral("Other");
const QString Old = QStringLiteral("old");

// Two books, 'Shop' (password "old") and 'Other', the first with a remembered login in login.ini.
struct Books {
    // The token is issued for Shop before login.ini is written, so every test starts with a file
    // that names Shop together with a token that opens it.
    Books()
    {
        shop = env.addBook(Shop, Old);
        other = env.addBook(Other, QStringLiteral("other"));
        token = LoginToken::issue(db(), shop);
        // qFatal is used because a constructor cannot report a test failure, and every test relies
        // on this file existing.
        if (!RememberedLogin::write(dataDir(), {Shop, token}))
            qFatal("login.ini not written");
    }
    Database& db() { return env.ctx->accountDb; }
    QString dataDir() const { return env.ctx->dataDir; }
    QString loginIni() const { return dataDir() + QStringLiteral("/login.ini"); }
    // Each call makes a new session; tests take a second one to see what the next start would
    // offer.
    AccountSession session() { return {db(), dataDir()}; }
    // Returns the stored name, pass, wt and da of one book in that order. Returning false from the
    // callback stops after the first row, and an unknown id gives an empty list.
    QStringList row(qint64 id)
    {
        QStringList out;
        db().query(QStringLiteral("SELECT name, pass, wt, da FROM admin_tuvo WHERE id = ?"), {id}, [&](const Row& r) {
            out = QStringList{r.text("name"), r.text("pass"), r.text("wt"), r.text("da")};
            return false;
        });
        return out;
    }
    // Counts the rows sorali_set holds for one book under LoginToken::RowName. The tests expect 1
    // while a remembered token is valid and 0 once it is forgotten.
    int tokenRows(qint64 id)
    {
        return env.count(db(), QStringLiteral("SELECT COUNT(*) FROM sorali_set WHERE userid = ? AND name = ?"),
                         {id, LoginToken::RowName});
    }
    // Every statement on admin_tuvo fails from here on, as with a damaged or foreign file.
    void breakBookTable()
    {
        // Renaming the table leaves the database open while every query on admin_tuvo fails. This
        // is how the broken rows reach CheckStatus::Failed and ReadFailed.
        if (!db().execute(QStringLiteral("ALTER TABLE admin_tuvo RENAME TO admin_gone")))
            qFatal("admin_tuvo not renamed");
    }

    TestEnv env;
    qint64 shop = 0;
    qint64 other = 0;
    QString token;
};

// Changes the password from current to "new" and fills in the question and answer, so between
// tests only the name and the current password vary.
BookChange changeTo(const QString& name, const QString& current = Old)
{
    return {name, current, QStringLiteral("new"), QStringLiteral("new"), QStringLiteral("问"), QStringLiteral("答")};
}

}  // namespace

// Lets QFETCH and addColumn carry the ChangeResult status enum.
Q_DECLARE_METATYPE(AccountSession::ChangeResult::Status)

class AccountSessionTest : public QObject {
    Q_OBJECT
private slots:
    void endedAfterTheCommitMendsLoginIni_data();
    void endedAfterTheCommitMendsLoginIni();
    void loginRemembersOrForgets();
    void refusedLoginChangesNothing_data();
    void refusedLoginChangesNothing();
    void offeredLogin_data();
    void offeredLogin();
    void changeRewritesLoginIni_data();
    void changeRewritesLoginIni();
    void failedChangeKeepsBothStores_data();
    void failedChangeKeepsBothStores();
};

void AccountSessionTest::loginRemembersOrForgets()
{
    Books b;
    const AccountSession session = b.session();

    // With 记住密码: a fresh token replaces the one login.ini held; only it opens the book.
    AccountSession::LoginResult result = session.logIn(Shop, Old, true);
    QCOMPARE(result.status, CheckStatus::Ok);
    QCOMPARE(result.book.id, b.shop);
    QCOMPARE(result.book.name, Shop);
    QVERIFY(result.message().isEmpty());
    RememberedLogin ini = RememberedLogin::read(b.dataDir());
    QCOMPARE(ini.name, Shop);
    QVERIFY(LoginToken::isWellFormed(ini.token));
    // The session issued a new token rather than keeping the one the fixture wrote.
    QVERIFY(ini.token != b.token);
    // login.ini holds the token and never the typed password.
    QVERIFY(!readFileBytes(b.loginIni()).contains(Old.toLatin1()));
    QCOMPARE(session.offeredLogin().token, ini.token);
    // Issuing the new token dropped the fixture's token, so that one is now refused.
    QCOMPARE(session.logInWithToken(Shop, b.token, true).status, CheckStatus::Wrong);

    // The remembered token logs in and, still remembered, is replaced again.
    const QString first = ini.token;
    result = session.logInWithToken(Shop, first, true);
    QCOMPARE(result.book.id, b.shop);
    ini = RememberedLogin::read(b.dataDir());
    QVERIFY(ini.token != first);
    QCOMPARE(session.offeredLogin().token, ini.token);

    // Another book, without 记住密码: login.ini names it, remembers no token, and that book's token is gone.
    LoginToken::issue(b.db(), b.other);
    result = session.logIn(Other, QStringLiteral("other"), false);
    QCOMPARE(result.book.id, b.other);
    ini = RememberedLogin::read(b.dataDir());
    QCOMPARE(ini.name, Other);
    QVERIFY(ini.token.isEmpty());
    QCOMPARE(b.tokenRows(b.other), 0);
    // Shop's own token is its own business.
    QCOMPARE(b.tokenRows(b.shop), 1);
}

void AccountSessionTest::refusedLoginChangesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");  // empty: the remembered token of login.ini
    QTest::addColumn<bool>("broken");
    QTest::addColumn<QString>("message");
    // Differs from the stored "old" only in case, so the password check is case-sensitive.
    QTest::newRow("wrong password") << Shop << "Old" << false << AccountMessages::LoginFailed;
    QTest::newRow("other book's password") << Shop << "other" << false << AccountMessages::LoginFailed;
    // Shop's token given with Other's name: a token opens only the book it was issued for.
    QTest::newRow("token for another name") << Other << "" << false << AccountMessages::LoginFailed;
    QTest::newRow("no book chosen") << "" << Old << false << AccountMessages::LoginFailed;
    QTest::newRow("database fails, password") << Shop << Old << true << AccountMessages::ReadFailed;
    QTest::newRow("database fails, token") << Shop << "" << true << AccountMessages::ReadFailed;
}

void AccountSessionTest::refusedLoginChangesNothing()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, broken);
    QFETCH(QString, message);
    Books b;
    const QByteArray iniBefore = readFileBytes(b.loginIni());
    if (broken)
        b.breakBookTable();
    const AccountSession session = b.session();
    const AccountSession::LoginResult result =
        password.isEmpty() ? session.logInWithToken(name, b.token, false) : session.logIn(name, password, false);
    // A broken table gives Failed and every other refusal gives Wrong; neither result opens a
    // book.
    QCOMPARE(result.status, broken ? CheckStatus::Failed : CheckStatus::Wrong);
    QVERIFY(!result.book.isOpen());
    QCOMPARE(result.message(), message);
    // Nothing was remembered or forgotten.
    QCOMPARE(readFileBytes(b.loginIni()), iniBefore);
    QCOMPARE(b.tokenRows(b.shop), 1);
}

void AccountSessionTest::offeredLogin_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("name");  // the name login.ini holds afterwards
    QTest::addColumn<bool>("offered");
    QTest::newRow("as remembered") << "" << Shop << true;
    QTest::newRow("token issued again since") << "reissue" << Shop << false;
    QTest::newRow("token forgotten since") << "forget" << Shop << false;
    QTest::newRow("password changed since") << "password" << Shop << false;
    QTest::newRow("another book named with the token") << "other name" << Other << false;
    QTest::newRow("stored password form as token") << "pass" << Shop << false;
    // The check could not be made: the login tells, rather than a silent loss of the remembered login.
    QTest::newRow("database fails") << "broken" << Shop << true;
}

void AccountSessionTest::offeredLogin()
{
    QFETCH(QString, event);
    QFETCH(QString, name);
    QFETCH(bool, offered);
    Books b;
    // The token starts as the one login.ini holds. The "pass" row replaces it with the book's
    // stored pass column, which must not work as a token.
    QString token = b.token;
    if (event == QLatin1String("reissue"))
        QVERIFY(!LoginToken::issue(b.db(), b.shop).isEmpty());
    else if (event == QLatin1String("forget"))
        QVERIFY(LoginToken::forget(b.db(), b.shop));
    else if (event == QLatin1String("password"))
        QVERIFY(AccountBooks(b.db()).setPassword(b.shop, QStringLiteral("new")));
    else if (event == QLatin1String("pass"))
        token = b.row(b.shop).at(1);
    // login.ini is rewritten only when the row needs something other than what the fixture wrote,
    // so the untouched rows keep the fixture's bytes.
    if (name != Shop || token != b.token)
        QVERIFY(RememberedLogin::write(b.dataDir(), {name, token}));
    // The table breaks after login.ini is in place, so the check fails when the login is offered
    // rather than during setup.
    if (event == QLatin1String("broken"))
        b.breakBookTable();

    const RememberedLogin login = b.session().offeredLogin();
    QCOMPARE(login.name, name);
    // A login that is not offered keeps its name but loses its token. The "database fails" row
    // keeps the token, because the check could not be made.
    QCOMPARE(login.token, offered ? token : QString());
}

void AccountSessionTest::changeRewritesLoginIni_data()
{
    QTest::addColumn<QString>("remembered");  // what login.ini holds: "token", "name", "other", "none"
    QTest::addColumn<QString>("name");        // the name saved
    // The blanks around the name are trimmed before storing, which is why the test expects
    // name.trimmed().
    QTest::newRow("renamed, remembered with its token") << "token" << QStringLiteral(" 新账本 ");
    QTest::newRow("password only, remembered with its token") << "token" << Shop;
    QTest::newRow("renamed, remembered without a token") << "name" << QStringLiteral("新账本");
    QTest::newRow("renamed, another book remembered") << "other" << QStringLiteral("新账本");
    QTest::newRow("renamed, no login.ini") << "none" << QStringLiteral("新账本");
}

void AccountSessionTest::changeRewritesLoginIni()
{
    QFETCH(QString, remembered);
    QFETCH(QString, name);
    Books b;
    QString otherToken;
    // Sets up login.ini for the row: this book's name without a token, Other with its own token,
    // or no file at all. The "token" row keeps the fixture's file.
    if (remembered == QLatin1String("name")) {
        QVERIFY(RememberedLogin::write(b.dataDir(), {Shop, {}}));
    } else if (remembered == QLatin1String("other")) {
        otherToken = LoginToken::issue(b.db(), b.other);
        QVERIFY(RememberedLogin::write(b.dataDir(), {Other, otherToken}));
    } else if (remembered == QLatin1String("none")) {
        QVERIFY(QFile::remove(b.loginIni()));
    }
    // A snapshot for the rows whose login.ini must stay byte for byte as it was.
    const QByteArray iniBefore = readFileBytes(b.loginIni());
    const QStringList otherRow = b.row(b.other);

    const AccountSession::ChangeResult result = b.session().change(b.shop, changeTo(name));
    QCOMPARE(result.status, AccountSession::ChangeResult::Status::Ok);
    QVERIFY(result.message.isEmpty());
    const QString stored = name.trimmed();
    QCOMPARE(result.name, stored);
    QCOMPARE(b.row(b.shop).at(0), stored);
    AccountBooks books(b.db());
    QCOMPARE(books.login(stored, QStringLiteral("new")).book.id, b.shop);
    // After the change, the old password no longer opens the book under its new name.
    QCOMPARE(books.login(stored, Old).status, CheckStatus::Wrong);
    // The old token went with the old password, whatever login.ini said.
    QCOMPARE(books.loginWithToken(Shop, b.token).status, CheckStatus::Wrong);
    QCOMPARE(b.row(b.other), otherRow);

    const RememberedLogin ini = RememberedLogin::read(b.dataDir());
    // Only when login.ini held this book with a token is a fresh token written under the new name.
    // The offered login then matches the file.
    if (remembered == QLatin1String("token")) {
        QCOMPARE(ini.name, stored);
        QVERIFY(ini.token != b.token);
        QCOMPARE(books.loginWithToken(stored, ini.token).book.id, b.shop);
        QCOMPARE(b.session().offeredLogin().token, ini.token);
    } else if (remembered == QLatin1String("name")) {
        QCOMPARE(ini.name, stored);
        QVERIFY(ini.token.isEmpty());
    } else {
        // When another book or no file was remembered, login.ini is untouched or still absent, and
        // Other's token still opens Other.
        QCOMPARE(readFileBytes(b.loginIni()), iniBefore);
        QCOMPARE(QFile::exists(b.loginIni()), remembered != QLatin1String("none"));
        if (!otherToken.isEmpty())
            QCOMPARE(books.loginWithToken(Other, otherToken).book.id, b.other);
    }
}

void AccountSessionTest::failedChangeKeepsBothStores_data()
{
    using Status = AccountSession::ChangeResult::Status;
    QTest::addColumn<QString>("failure");
    QTest::addColumn<Status>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("login.ini cannot be written") << "file" << Status::Refused << AccountMessages::LoginFileFailed;
    QTest::newRow("database refuses the update") << "database" << Status::Refused << AccountMessages::ChangeFailed;
    QTest::newRow("wrong current password") << "current" << Status::Refused << AccountMessages::WrongCurrentPassword;
    QTest::newRow("another book's name") << "name" << Status::Refused << AccountMessages::BookNameExists;
    QTest::newRow("fields incomplete") << "incomplete" << Status::Refused << AccountMessages::Incomplete;
    QTest::newRow("ended before the commit") << "stop" << Status::Stopped << QString();
}

void AccountSessionTest::failedChangeKeepsBothStores()
{
    using Status = AccountSession::ChangeResult::Status;
    QFETCH(QString, failure);
    QFETCH(Status, status);
    QFETCH(QString, message);
    Books b;
    const QByteArray iniBefore = readFileBytes(b.loginIni());
    const QStringList before = b.row(b.shop);
    // The "name" row renames to Other's existing name; every other row aims at 新账本.
    BookChange change = changeTo(failure == QLatin1String("name") ? Other : QStringLiteral("新账本"));
    if (failure == QLatin1String("current"))
        change.currentPassword = QStringLiteral("Old");
    if (failure == QLatin1String("incomplete"))
        change.answer.clear();
    // A trigger that aborts every update on admin_tuvo makes the database refuse the change.
    if (failure == QLatin1String("database"))
        QVERIFY(
            b.db().execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON admin_tuvo BEGIN "
                                          "SELECT RAISE(ABORT, 'locked'); END")));
    // Some file systems cannot make a file immutable; the test then skips instead of failing.
    if (failure == QLatin1String("file") && !setImmutable(b.loginIni(), true))
        QSKIP("this file system cannot make a file unwritable");

    // The callback returns false only at BeforeCommit and only for the "stop" row, which ends that
    // save as Stopped with no message. Every other row runs all steps.
    const AccountSession::ChangeResult result = b.session().change(b.shop, change, [&](AccountSession::SaveStep step) {
        return !(failure == QLatin1String("stop") && step == AccountSession::SaveStep::BeforeCommit);
    });
    // The file is made writable again straight after the save, before any failing check can return
    // early and leave it immutable.
    if (failure == QLatin1String("file"))
        QVERIFY(setImmutable(b.loginIni(), false));

    QCOMPARE(result.status, status);
    QCOMPARE(result.message, message);
    // The row is unchanged even when only the login.ini write failed, so the database change was
    // not kept.
    QCOMPARE(b.row(b.shop), before);
    QCOMPARE(readFileBytes(b.loginIni()), iniBefore);
    // The remembered login still opens the book, and only with its old password.
    QCOMPARE(b.session().offeredLogin().token, b.token);
    QCOMPARE(AccountBooks(b.db()).loginWithToken(Shop, b.token).book.id, b.shop);
    QCOMPARE(b.tokenRows(b.shop), 1);
}

// The program ended right after the change was stored: login.ini still names the book as it was, with the token
// the change dropped. The next start offers the book by its new name (the password typed once), never a name
// that is gone; ended after login.ini was written, it offers the fresh token.
void AccountSessionTest::endedAfterTheCommitMendsLoginIni_data()
{
    QTest::addColumn<int>("stopAt");
    QTest::addColumn<bool>("withToken");
    // Stopping at Committed leaves the new name and password in the database while login.ini still
    // names Shop with the dropped token.
    QTest::newRow("before login.ini") << int(AccountSession::SaveStep::Committed) << false;
    QTest::newRow("after login.ini") << int(AccountSession::SaveStep::FileWritten) << true;
}

void AccountSessionTest::endedAfterTheCommitMendsLoginIni()
{
    QFETCH(int, stopAt);
    QFETCH(bool, withToken);
    Books b;
    const AccountSession::ChangeResult result = b.session().change(
        b.shop, changeTo(QStringLiteral("新账本")), [&](AccountSession::SaveStep step) { return int(step) != stopAt; });
    QCOMPARE(result.status, AccountSession::ChangeResult::Status::Stopped);
    // offeredLogin itself brings login.ini in line: afterwards the file names 新账本, even in the row
    // that stopped before the file was written.
    const RememberedLogin offered = b.session().offeredLogin();
    QCOMPARE(offered.name, QStringLiteral("新账本"));
    // The offered login has a token only if the save got as far as writing login.ini.
    QCOMPARE(!offered.token.isEmpty(), withToken);
    QCOMPARE(RememberedLogin::read(b.dataDir()).name, QStringLiteral("新账本"));
    // Once the login has been offered, no sorali_set row is left under AccountBooks::RenameNote.
    QCOMPARE(b.env.count(b.db(), QStringLiteral("SELECT COUNT(*) FROM sorali_set WHERE name = ?"),
                         {AccountBooks::RenameNote}),
             0);
    if (withToken)
        QCOMPARE(AccountBooks(b.db()).loginWithToken(offered.name, offered.token).book.id, b.shop);
}

QTEST_GUILESS_MAIN(AccountSessionTest)
#include "tst_accountsession.moc"
