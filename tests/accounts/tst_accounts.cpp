/*
 * Tests the account books against test databases: the ordered checks on a new book and on a
 * change, creating books, logging in by name and by book id, retrieving a password,
 * remembered-login tokens and the hasher's cost. Most tests build a fresh TestEnv, while the
 * read-only login rows share two books made once in initTestCase. Helpers here insert a row as an
 * earlier release could store it, read a stored row back and make the book table unreachable, so
 * that a database failure can be told apart from wrong input.
 */
#include <QRegularExpression>
#include <QTest>

#include "accounts/AccountBooks.h"
#include "accounts/PasswordHasher.h"
#include "storage/RememberedLogin.h"
#include "support/TestSupport.h"

namespace {

// Builds inputs of an exact length for the limit rows; with Astral each repetition adds two UTF-16
// units but one character, so repeat(Astral, 20) has size 40 yet must pass a limit of 20
// characters.
QString repeat(const QString& unit, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

// A character outside the BMP: two UTF-16 units, one character.
const QString Astral = QString::fromUtf8("\xF0\xA0\x80\x80");  // U+20000

// A new book that passes every check; each data row edits one or two fields of it, so the expected
// message comes from those fields alone.
NewBook valid()
{
    return {QStringLiteral("家庭账本"), QStringLiteral("pw"), QStringLiteral("pw"), QStringLiteral("我的电话"),
            QStringLiteral("123")};
}

// The stored texts of one admin_tuvo row: pass is the stored password form, and wt and da hold the
// question and answer, as the trimming test compares them.
struct StoredRow {
    QString name, pass, wt, da;
};

// A second book of an existing name, as an earlier release could store it.
qint64 insertTwin(Database& db, const QString& name, const QString& password)
{
    // Raw SQL rather than AccountBooks::create, which refuses a name that already exists; the hash
    // is made at whatever cost the hasher is set to.
    const Outcome done =
        db.execute(QStringLiteral("INSERT INTO admin_tuvo (name, pass, wt, da) VALUES (?, ?, ?, ?)"),
                   {name, PasswordHasher::hash(password), QStringLiteral("问题"), QStringLiteral("答案")});
    // qFatal ends the whole run, since every later comparison would rest on the missing row.
    if (!done)
        qFatal("twin not inserted: %s", qPrintable(done.error));
    return done.insertId;
}

// Every statement on admin_tuvo fails from here on, as with a damaged or foreign file.
void breakBookTable(Database& db)
{
    // After the rename the rows are still in the file, but any statement naming admin_tuvo fails
    // with no such table.
    if (!db.execute(QStringLiteral("ALTER TABLE admin_tuvo RENAME TO admin_gone")))
        qFatal("admin_tuvo not renamed");
}

StoredRow rowOf(Database& db, qint64 id)
{
    // Left default-constructed, so all four texts come back empty when no row has the id;
    // returning false ends the read after the first row, while returning true, as in tokenLogin,
    // goes on to the next.
    StoredRow r;
    db.query(QStringLiteral("SELECT name, pass, wt, da FROM admin_tuvo WHERE id = ?"), {id}, [&](const Row& row) {
        r = {row.text("name"), row.text("pass"), row.text("wt"), row.text("da")};
        return false;
    });
    return r;
}

}  // namespace

// QTest data columns hold these structs by value, which needs them registered as metatypes.
Q_DECLARE_METATYPE(NewBook)
Q_DECLARE_METATYPE(BookChange)

class AccountsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void addChecksRunInOrder_data();
    void addChecksRunInOrder();
    void createRefusesAnExactDuplicateOnly();
    void createStoresTextsExactly_data();
    void createStoresTextsExactly();
    void createTrimsNameQuestionAndAnswer();
    void failedInsertStoresNothing();
    void namesAreInCodePointOrder();
    void login_data();
    void login();
    void verifyPasswordGoesByTheBookId();
    void databaseFailureIsNoWrongInput_data();
    void databaseFailureIsNoWrongInput();
    void retrieveNeedsExactMatch_data();
    void retrieveNeedsExactMatch();
    void retrieveReplacesThePassword();
    void failedRetrieveKeepsTheOldPassword();
    void tokenLogin();
    void tokenStopsWorking_data();
    void tokenStopsWorking();
    void malformedTokens_data();
    void malformedTokens();
    void productionCostHashes();
    void changeChecksRunInOrder_data();
    void changeChecksRunInOrder();
    void changeBookStoresTheRow();
    void changeBookName_data();
    void changeBookName();
    void changeBookRollsBack_data();
    void changeBookRollsBack();

private:
    // Two books for the read-only login cases, hashed once.
    std::unique_ptr<TestEnv> books_;
    // Id of Shop in books_, compared with the book a successful login returns.
    qint64 shopId_ = 0;
};

// Runs once before every test slot. Other is added first, so a login that returned the first row
// rather than Shop's would fail the id comparison.
void AccountsTest::initTestCase()
{
    books_ = std::make_unique<TestEnv>();
    books_->addBook(QStringLiteral("Other"), QStringLiteral("Other1"));
    shopId_ = books_->addBook(QStringLiteral("Shop"), QStringLiteral("Pass1"));
}

// Each row pairs a new book with the message checkNewBook must return, empty meaning it passes.
// Lengths count characters, not UTF-16 units: 20 astral characters, 40 units, pass the name limit,
// 21 do not. Name, question and answer are judged after trimming, so three blanks count as empty,
// while a password of two blanks passes.
void AccountsTest::addChecksRunInOrder_data()
{
    QTest::addColumn<NewBook>("book");
    QTest::addColumn<QString>("message");

    const QString nameLen = QStringLiteral("账户名长度要求1到20个字符！");
    const QString passLen = QStringLiteral("密码的长度要求1到16个字符！");
    const QString differ = QStringLiteral("两次输入的密码不一样！");
    const QString questionLen = QStringLiteral("密保问题的长度要求1到30个字符！");
    const QString answerLen = QStringLiteral("密保答案的长度要求1到30个字符！");

    // Copies valid() and applies one edit, so each row differs from a passing book only where it
    // says.
    auto with = [](auto change) {
        NewBook b = valid();
        change(b);
        return b;
    };
    // Sets password and confirmation together, so only the password's length is under test and the
    // mismatch check cannot speak.
    auto setPassword = [](const QString& p) { return [p](NewBook& b) { b.password = b.confirmation = p; }; };

    QTest::newRow("all valid") << valid() << QString();
    QTest::newRow("empty name") << with([](NewBook& b) { b.name.clear(); }) << nameLen;
    QTest::newRow("blank name") << with([](NewBook& b) { b.name = QStringLiteral("   "); }) << nameLen;
    QTest::newRow("name 20") << with([](NewBook& b) { b.name = repeat(QStringLiteral("账"), 20); }) << QString();
    QTest::newRow("name 21") << with([](NewBook& b) { b.name = repeat(QStringLiteral("a"), 21); }) << nameLen;
    QTest::newRow("name 20 astral") << with([](NewBook& b) { b.name = repeat(Astral, 20); }) << QString();
    QTest::newRow("name 21 astral") << with([](NewBook& b) { b.name = repeat(Astral, 21); }) << nameLen;
    QTest::newRow("empty password") << with(setPassword({})) << passLen;
    QTest::newRow("password 16") << with(setPassword(repeat(QStringLiteral("密"), 16))) << QString();
    QTest::newRow("password 17") << with(setPassword(repeat(QStringLiteral("p"), 17))) << passLen;
    QTest::newRow("blank password kept") << with(setPassword(QStringLiteral("  "))) << QString();
    QTest::newRow("confirmation differs") << with([](NewBook& b) { b.confirmation = QStringLiteral("pw2"); }) << differ;
    // The two entries are compared with letter case.
    QTest::newRow("confirmation case") << with([](NewBook& b) { b.confirmation = QStringLiteral("PW"); }) << differ;
    QTest::newRow("empty question") << with([](NewBook& b) { b.question.clear(); }) << questionLen;
    QTest::newRow("question 30") << with([](NewBook& b) { b.question = repeat(QStringLiteral("问"), 30); })
                                 << QString();
    QTest::newRow("question 31") << with([](NewBook& b) { b.question = repeat(QStringLiteral("问"), 31); })
                                 << questionLen;
    QTest::newRow("empty answer") << with([](NewBook& b) { b.answer.clear(); }) << answerLen;
    QTest::newRow("answer 30 astral") << with([](NewBook& b) { b.answer = repeat(Astral, 30); }) << QString();
    QTest::newRow("answer 31") << with([](NewBook& b) { b.answer = repeat(QStringLiteral("x"), 31); }) << answerLen;

    // Several faults: the earliest check speaks.
    QTest::newRow("name before password") << with([](NewBook& b) {
        b.name.clear();
        b.password.clear();
    }) << nameLen;
    QTest::newRow("password before confirmation") << with([](NewBook& b) {
        b.password = repeat(QStringLiteral("p"), 17);
        b.confirmation.clear();
    }) << passLen;
    QTest::newRow("confirmation before question") << with([](NewBook& b) {
        b.confirmation = QStringLiteral("other");
        b.question.clear();
    }) << differ;
    QTest::newRow("question before answer") << with([](NewBook& b) {
        b.question.clear();
        b.answer.clear();
    }) << questionLen;
}

// checkNewBook is static: the checks need no database.
void AccountsTest::addChecksRunInOrder()
{
    QFETCH(NewBook, book);
    QFETCH(QString, message);
    QCOMPARE(AccountBooks::checkNewBook(book), message);
}

// A second create of the same name returns the duplicate message and id 0; a name differing only
// in letter case is a new book, and names() lists both, uppercase first.
void AccountsTest::createRefusesAnExactDuplicateOnly()
{
    TestEnv env;
    AccountBooks books(env.ctx->accountDb);
    NewBook book = valid();
    book.name = QStringLiteral("Home");
    QVERIFY(books.create(book).ok());

    const AccountBooks::CreateResult again = books.create(book);
    QCOMPARE(again.error, QStringLiteral("该账户名已存在，请换个名称重新添加。"));
    QCOMPARE(again.id, 0);

    book.name = QStringLiteral("home");
    QVERIFY(books.create(book).ok());
    QCOMPARE(books.names(), (QStringList{QStringLiteral("Home"), QStringLiteral("home")}));
}

// Quotes and SQL-looking text must come back exactly as given; the astral row mixes a BMP
// character with two from outside it.
void AccountsTest::createStoresTextsExactly_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quotes") << QStringLiteral("O'Neil \"家\"");
    QTest::newRow("sql") << QStringLiteral("a' OR '1'='1");
    QTest::newRow("chinese") << QStringLiteral("张三的小店");
    QTest::newRow("astral") << QStringLiteral("福") + Astral + QStringLiteral("🙂");
}

void AccountsTest::createStoresTextsExactly()
{
    QFETCH(QString, text);
    TestEnv env;
    AccountBooks books(env.ctx->accountDb);
    // A password may hold at most 16 characters, so the text is cut to 16 UTF-16 units; every row
    // here is shorter, the astral one being 5 units.
    const QString password = text.left(16);
    const AccountBooks::CreateResult created = books.create({text, password, password, text, text});
    QVERIFY2(created.ok(), qPrintable(created.error));

    const StoredRow row = rowOf(env.ctx->accountDb, created.id);
    QCOMPARE(row.name, text);
    QCOMPARE(row.wt, text);
    QCOMPARE(row.da, text);
    QVERIFY(row.pass != password);
    // At the test cost the stored form is 35 characters, whatever the password.
    QCOMPARE(row.pass.size(), 35);
    QCOMPARE(books.names(), QStringList{text});

    const AccountBooks::LoginResult login = books.login(text, password);
    QCOMPARE(login.status, CheckStatus::Ok);
    QCOMPARE(login.book.id, created.id);
    QCOMPARE(login.book.name, text);
}

// Name, question and answer lose the blanks around them, tabs included: "  店铺 " is stored as 店铺
// and "\t110 " as 110.
void AccountsTest::createTrimsNameQuestionAndAnswer()
{
    TestEnv env;
    AccountBooks books(env.ctx->accountDb);
    const AccountBooks::CreateResult created =
        books.create({QStringLiteral("  店铺 "), QStringLiteral(" p "), QStringLiteral(" p "),
                      QStringLiteral(" 我的电话 "), QStringLiteral("\t110 ")});
    QVERIFY(created.ok());
    const StoredRow row = rowOf(env.ctx->accountDb, created.id);
    QCOMPARE(row.name, QStringLiteral("店铺"));
    QCOMPARE(row.wt, QStringLiteral("我的电话"));
    QCOMPARE(row.da, QStringLiteral("110"));
    // Blanks are part of a password.
    QCOMPARE(books.login(QStringLiteral("店铺"), QStringLiteral(" p ")).status, CheckStatus::Ok);
    QCOMPARE(books.login(QStringLiteral("店铺"), QStringLiteral("p")).status, CheckStatus::Wrong);
}

// query_only makes every write fail while reads still work, so create returns its write-failure
// message, not a check message, and the count of zero shows no row was left behind.
void AccountsTest::failedInsertStoresNothing()
{
    TestEnv env;
    QVERIFY(env.ctx->accountDb.execute(QStringLiteral("PRAGMA query_only = ON")));
    const AccountBooks::CreateResult result = AccountBooks(env.ctx->accountDb).create(valid());
    QCOMPARE(result.error, QStringLiteral("添加账户失败，请检查是否被杀毒软件误拦截了？"));
    QCOMPARE(env.count(env.ctx->accountDb, QStringLiteral("SELECT COUNT(*) FROM admin_tuvo")), 0);
}

// Rows go in directly, and names() must give them in code point order, not by locale: B before a,
// 中 (U+4E2D) before the fullwidth ｚ (U+FF5A), and U+20000 last. Ordering by UTF-16 units would put
// Astral, whose first unit is 0xD840, before ｚ.
void AccountsTest::namesAreInCodePointOrder()
{
    TestEnv env;
    for (const QString& name : {QStringLiteral("中文"), QStringLiteral("b"), Astral, QStringLiteral("a"),
                                QStringLiteral("B"), QStringLiteral("ｚ")})
        QVERIFY(
            env.ctx->accountDb.execute(QStringLiteral("INSERT INTO admin_tuvo (name, pass) VALUES (?, 'x')"), {name}));
    QCOMPARE(AccountBooks(env.ctx->accountDb).names(),
             (QStringList{QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("中文"),
                          QStringLiteral("ｚ"), Astral}));
}

// Only the exact name with its own password logs in; letter case in either, another book's
// password and an empty field each give Wrong, not Failed.
void AccountsTest::login_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ok");
    QTest::newRow("right") << QStringLiteral("Shop") << QStringLiteral("Pass1") << true;
    QTest::newRow("wrong") << QStringLiteral("Shop") << QStringLiteral("Pass2") << false;
    QTest::newRow("password case") << QStringLiteral("Shop") << QStringLiteral("pass1") << false;
    QTest::newRow("name case") << QStringLiteral("shop") << QStringLiteral("Pass1") << false;
    QTest::newRow("other book's password") << QStringLiteral("Shop") << QStringLiteral("Other1") << false;
    QTest::newRow("empty") << QStringLiteral("Shop") << QString() << false;
    QTest::newRow("no name") << QString() << QStringLiteral("Pass1") << false;
}

void AccountsTest::login()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, ok);
    // A fresh AccountBooks on the shared database for each row; these logins only read, so the
    // rows do not affect each other.
    const AccountBooks::LoginResult result = AccountBooks(books_->ctx->accountDb).login(name, password);
    QCOMPARE(result.status, ok ? CheckStatus::Ok : CheckStatus::Wrong);
    if (ok) {
        QCOMPARE(result.book.id, shopId_);
        QCOMPARE(result.book.name, QStringLiteral("Shop"));
    }
}

// Two books named Shop, the twin stored as an earlier release could: verifyPassword checks only
// the row with the given id, so each id takes its own password and no other, and an id past the
// last one, twin + 1, gives Wrong rather than Failed.
void AccountsTest::verifyPasswordGoesByTheBookId()
{
    TestEnv env;
    Database& db = env.ctx->accountDb;
    const qint64 other = env.addBook(QStringLiteral("Other"), QStringLiteral("Other1"));
    const qint64 shop = env.addBook(QStringLiteral("Shop"), QStringLiteral("Pass1"));
    const qint64 twin = insertTwin(db, QStringLiteral("Shop"), QStringLiteral("Twin1"));
    AccountBooks books(db);
    QCOMPARE(books.verifyPassword(shop, QStringLiteral("Pass1")), CheckStatus::Ok);
    QCOMPARE(books.verifyPassword(shop, QStringLiteral("Twin1")), CheckStatus::Wrong);
    QCOMPARE(books.verifyPassword(twin, QStringLiteral("Twin1")), CheckStatus::Ok);
    QCOMPARE(books.verifyPassword(twin, QStringLiteral("Pass1")), CheckStatus::Wrong);
    QCOMPARE(books.verifyPassword(shop, QStringLiteral("Other1")), CheckStatus::Wrong);
    QCOMPARE(books.verifyPassword(other, QStringLiteral("Pass1")), CheckStatus::Wrong);
    QCOMPARE(books.verifyPassword(twin + 1, QStringLiteral("Pass1")), CheckStatus::Wrong);
    // Logging in goes by name: each same-named book opens with its own password.
    QCOMPARE(books.login(QStringLiteral("Shop"), QStringLiteral("Twin1")).book.id, twin);
    QCOMPARE(books.login(QStringLiteral("Shop"), QStringLiteral("Pass1")).book.id, shop);
}

void AccountsTest::databaseFailureIsNoWrongInput_data()
{
    QTest::addColumn<QString>("check");
    QTest::newRow("login") << "login";
    QTest::newRow("token login") << "token";
    QTest::newRow("identity check") << "verify";
    QTest::newRow("retrieve") << "retrieve";
}

// The token is issued while the table still works, so that a token which would otherwise pass is
// on hand when the failure is tested.
void AccountsTest::databaseFailureIsNoWrongInput()
{
    QFETCH(QString, check);
    TestEnv env;
    Database& db = env.ctx->accountDb;
    const qint64 id = env.addBook(QStringLiteral("Shop"), QStringLiteral("Pass1"));
    const QString token = LoginToken::issue(db, id);
    QVERIFY(!token.isEmpty());
    breakBookTable(db);

    // Right input throughout: only the failure can make these fail.
    AccountBooks books(db);
    if (check == QLatin1String("login")) {
        QCOMPARE(books.login(QStringLiteral("Shop"), QStringLiteral("Pass1")).status, CheckStatus::Failed);
    } else if (check == QLatin1String("token")) {
        QCOMPARE(books.loginWithToken(QStringLiteral("Shop"), token).status, CheckStatus::Failed);
    } else if (check == QLatin1String("verify")) {
        QCOMPARE(books.verifyPassword(id, QStringLiteral("Pass1")), CheckStatus::Failed);
    } else {
        const AccountBooks::RetrieveResult result =
            books.retrieve(QStringLiteral("Shop"), QStringLiteral("问题"), QStringLiteral("答案"));
        // A failed read is told apart from a failed update of the password, and no password is
        // handed out.
        QCOMPARE(result.status, AccountBooks::RetrieveResult::Status::ReadFailed);
        QVERIFY(result.password.isEmpty());
    }
}

// Every field must match the stored row with its letter case: the answer in lower case, the
// question in lower case or a longer name each give NoMatch, as do three empty fields.
void AccountsTest::retrieveNeedsExactMatch_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("answer");
    QTest::newRow("answer case") << QStringLiteral("Shop") << QStringLiteral("Pet?") << QStringLiteral("rex");
    QTest::newRow("other question") << QStringLiteral("Shop") << QStringLiteral("pet?") << QStringLiteral("Rex");
    QTest::newRow("unknown name") << QStringLiteral("Shops") << QStringLiteral("Pet?") << QStringLiteral("Rex");
    QTest::newRow("all empty") << QString() << QString() << QString();
}

void AccountsTest::retrieveNeedsExactMatch()
{
    QFETCH(QString, name);
    QFETCH(QString, question);
    QFETCH(QString, answer);
    TestEnv env;
    // Inserted directly with the literal 'stored' as its password column, which the test reads
    // back as id 1 to show NoMatch changed nothing.
    env.ctx->accountDb.execute(
        QStringLiteral("INSERT INTO admin_tuvo (name, pass, wt, da) VALUES ('Shop', 'stored', 'Pet?', 'Rex')"));
    const AccountBooks::RetrieveResult result = AccountBooks(env.ctx->accountDb).retrieve(name, question, answer);
    QCOMPARE(result.status, AccountBooks::RetrieveResult::Status::NoMatch);
    QVERIFY(result.password.isEmpty());
    QCOMPARE(rowOf(env.ctx->accountDb, 1).pass, QStringLiteral("stored"));
}

// retrieve trims name and question as create does, so " Shop" and "Pet? " match; it returns a new
// password of eight ASCII letters and digits, stores it in place of the old one and keeps the
// question.
void AccountsTest::retrieveReplacesThePassword()
{
    TestEnv env;
    AccountBooks books(env.ctx->accountDb);
    const qint64 id = books
                          .create({QStringLiteral("Shop"), QStringLiteral("old"), QStringLiteral("old"),
                                   QStringLiteral("Pet?"), QStringLiteral("Rex")})
                          .id;
    const AccountBooks::RetrieveResult result =
        books.retrieve(QStringLiteral(" Shop"), QStringLiteral("Pet? "), QStringLiteral("Rex"));
    QCOMPARE(result.status, AccountBooks::RetrieveResult::Status::Ok);
    QVERIFY2(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{8}$")).match(result.password).hasMatch(),
             qPrintable(result.password));
    QCOMPARE(books.login(QStringLiteral("Shop"), result.password).status, CheckStatus::Ok);
    QCOMPARE(books.login(QStringLiteral("Shop"), QStringLiteral("old")).status, CheckStatus::Wrong);
    QCOMPARE(rowOf(env.ctx->accountDb, id).wt, QStringLiteral("Pet?"));
}

// env.addBook stores 问题 and 答案 as question and answer, the pair given here; with writes refused,
// retrieve finds the match but cannot store a new password, so it reports UpdateFailed and the old
// password still logs in.
void AccountsTest::failedRetrieveKeepsTheOldPassword()
{
    TestEnv env;
    env.addBook(QStringLiteral("Shop"), QStringLiteral("old"));
    QVERIFY(env.ctx->accountDb.execute(QStringLiteral("PRAGMA query_only = ON")));
    AccountBooks books(env.ctx->accountDb);
    const AccountBooks::RetrieveResult result =
        books.retrieve(QStringLiteral("Shop"), QStringLiteral("问题"), QStringLiteral("答案"));
    QCOMPARE(result.status, AccountBooks::RetrieveResult::Status::UpdateFailed);
    QCOMPARE(books.login(QStringLiteral("Shop"), QStringLiteral("old")).status, CheckStatus::Ok);
}

void AccountsTest::tokenLogin()
{
    TestEnv env;
    Database& db = env.ctx->accountDb;
    const qint64 id = env.addBook(QStringLiteral("Shop"), QStringLiteral("old"));
    env.addBook(QStringLiteral("Other"), QStringLiteral("old"));
    AccountBooks books(db);
    const QString token = LoginToken::issue(db, id);
    // An issued token is well formed; malformedTokens covers the shapes that are not.
    QVERIFY(LoginToken::isWellFormed(token));

    const AccountBooks::LoginResult login = books.loginWithToken(QStringLiteral("Shop"), token);
    QCOMPARE(login.status, CheckStatus::Ok);
    QCOMPARE(login.book.id, id);
    QCOMPARE(login.book.name, QStringLiteral("Shop"));
    // The token opens only the book it was issued for, and an empty token opens none.
    QCOMPARE(books.loginWithToken(QStringLiteral("Other"), token).status, CheckStatus::Wrong);
    QCOMPARE(books.loginWithToken(QStringLiteral("Shop"), QString()).status, CheckStatus::Wrong);
    // The token is no password.
    QCOMPARE(books.login(QStringLiteral("Shop"), token).status, CheckStatus::Wrong);

    // The database keeps one row with a hash: neither it nor the stored password form logs in.
    QStringList rows;
    db.query(QStringLiteral("SELECT nl FROM sorali_set WHERE userid = ? AND name = '登录令牌'"), {id},
             [&](const Row& row) {
                 rows << row.text("nl");
                 // Returning true reads every matching row, so the size check shows there is only
                 // one.
                 return true;
             });
    QCOMPARE(rows.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(rows[0]).hasMatch(), qPrintable(rows[0]));
    QVERIFY(!rows[0].contains(token));
    QCOMPARE(books.loginWithToken(QStringLiteral("Shop"), rows[0]).status, CheckStatus::Wrong);
    QCOMPARE(books.loginWithToken(QStringLiteral("Shop"), rowOf(db, id).pass).status, CheckStatus::Wrong);

    // Rewriting the settings row leaves the token alone.
    AccountSettings settings;
    settings.gridRows = 70;
    // Written twice: the count of 2 afterwards is the settings row and the token row, so neither
    // write removed the token or added a second settings row.
    QVERIFY(AccountSettings::write(db, id, settings));
    QVERIFY(AccountSettings::write(db, id, settings));
    QCOMPARE(books.loginWithToken(QStringLiteral("Shop"), token).status, CheckStatus::Ok);
    QCOMPARE(env.count(db, QStringLiteral("SELECT COUNT(*) FROM sorali_set WHERE userid = ?"), {id}), 2);
}

void AccountsTest::tokenStopsWorking_data()
{
    QTest::addColumn<QString>("event");
    QTest::newRow("new token issued") << "reissue";
    QTest::newRow("forgotten") << "forget";
    QTest::newRow("password retrieved") << "retrieve";
    QTest::newRow("password set") << "set";
}

// Each event ends the old token. A reissue leaves exactly one row, the new token's; forget, a
// retrieved password and a set password leave the book none.
void AccountsTest::tokenStopsWorking()
{
    QFETCH(QString, event);
    TestEnv env;
    Database& db = env.ctx->accountDb;
    const qint64 id = env.addBook(QStringLiteral("Shop"), QStringLiteral("old"));
    const qint64 other = env.addBook(QStringLiteral("Other"), QStringLiteral("old"));
    const QString token = LoginToken::issue(db, id);
    const QString otherToken = LoginToken::issue(db, other);
    AccountBooks books(db);
    QCOMPARE(books.loginWithToken(QStringLiteral("Shop"), token).status, CheckStatus::Ok);

    QString next;
    if (event == QLatin1String("reissue")) {
        next = LoginToken::issue(db, id);
        // A reissued token must differ from the one it replaces.
        QVERIFY(!next.isEmpty() && next != token);
    } else if (event == QLatin1String("forget")) {
        QVERIFY(LoginToken::forget(db, id));
    } else if (event == QLatin1String("retrieve")) {
        QCOMPARE(books.retrieve(QStringLiteral("Shop"), QStringLiteral("问题"), QStringLiteral("答案")).status,
                 AccountBooks::RetrieveResult::Status::Ok);
    } else {
        QVERIFY(books.setPassword(id, QStringLiteral("new")));
        QCOMPARE(books.login(QStringLiteral("Shop"), QStringLiteral("new")).status, CheckStatus::Ok);
    }
    QCOMPARE(books.loginWithToken(QStringLiteral("Shop"), token).status, CheckStatus::Wrong);
    if (!next.isEmpty())
        QCOMPARE(books.loginWithToken(QStringLiteral("Shop"), next).status, CheckStatus::Ok);
    QCOMPARE(env.count(db, QStringLiteral("SELECT COUNT(*) FROM sorali_set WHERE userid = ?"), {id}),
             next.isEmpty() ? 0 : 1);
    // The other book's token is its own business.
    QCOMPARE(books.loginWithToken(QStringLiteral("Other"), otherToken).status, CheckStatus::Ok);
}

// good is 43 'A's, and the rows around it change one thing each: one character short or long, '='
// padding appended, a '*' outside base64, 43 CJK characters, or the 64 hex digits kept in
// sorali_set. The 35-character row has the length of a stored password form at the test cost.
void AccountsTest::malformedTokens_data()
{
    QTest::addColumn<QString>("token");
    const QString good = QString(43, QLatin1Char('A'));
    QTest::newRow("empty") << QString();
    QTest::newRow("stored password form") << QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    QTest::newRow("one short") << good.left(42);
    QTest::newRow("one long") << good + QLatin1Char('A');
    QTest::newRow("padding") << good + QLatin1Char('=');
    QTest::newRow("not base64") << good.left(42) + QLatin1Char('*');
    QTest::newRow("wide characters") << QString(43, QChar(0x4E00));
    QTest::newRow("hex hash") << QString(64, QLatin1Char('a'));
}

void AccountsTest::malformedTokens()
{
    QFETCH(QString, token);
    QVERIFY(!LoginToken::isWellFormed(token));
    // matches refuses them as well, given a stored value in the 64-digit hex form.
    QVERIFY(!LoginToken::matches(token, QString(64, QLatin1Char('0'))));
}

void AccountsTest::productionCostHashes()
{
    // The rest of the suite hashes at the lowest cost; this one keeps the program's own.
    PasswordHasher::setCost(PasswordHasher::Cost::Interactive);
    const QString stored = PasswordHasher::hash(QStringLiteral("密码pw"));
    QCOMPARE(stored.size(), PasswordHasher::StoredLength);
    QCOMPARE(PasswordHasher::verify(QStringLiteral("密码pw"), stored), PasswordHasher::Verdict::Match);
    QCOMPARE(PasswordHasher::verify(QStringLiteral("密码pW"), stored), PasswordHasher::Verdict::Mismatch);
    // The cost is part of the derivation: a test-cost hash never passes for a real one.
    PasswordHasher::setCost(PasswordHasher::Cost::Minimum);
    QCOMPARE(PasswordHasher::verify(QStringLiteral("密码pw"), stored), PasswordHasher::Verdict::Mismatch);
}

// The change checks run in their own order: the new password's length first, even for an empty
// BookChange, then any empty or blank field gives Incomplete, then a differing confirmation, then
// the lengths of name, question and answer measured after trimming.
void AccountsTest::changeChecksRunInOrder_data()
{
    QTest::addColumn<BookChange>("change");
    QTest::addColumn<QString>("message");
    const BookChange ok{QStringLiteral("家庭账本"), QStringLiteral("old"),      QStringLiteral("new"),
                        QStringLiteral("new"),      QStringLiteral("我的电话"), QStringLiteral("123")};
    auto with = [&](auto edit) {
        BookChange c = ok;
        edit(c);
        return c;
    };
    auto password = [](const QString& p) { return [p](BookChange& c) { c.password = c.confirmation = p; }; };
    const QString newLen = AccountMessages::NewPasswordLength;
    const QString incomplete = AccountMessages::Incomplete;
    QTest::newRow("valid") << ok << QString();
    QTest::newRow("empty new password first") << BookChange{} << newLen;
    QTest::newRow("new password 16") << with(password(repeat(QStringLiteral("密"), 16))) << QString();
    QTest::newRow("new password 17") << with(password(repeat(QStringLiteral("p"), 17))) << newLen;
    // Astral characters count as one each here too: 16 pass, 17 fail.
    QTest::newRow("16 outside GBK and the BMP") << with(password(repeat(Astral, 16))) << QString();
    QTest::newRow("17 outside GBK and the BMP") << with(password(repeat(Astral, 17))) << newLen;
    QTest::newRow("blanks are a password") << with(password(QStringLiteral(" a "))) << QString();
    QTest::newRow("no name") << with([](BookChange& c) { c.name.clear(); }) << incomplete;
    QTest::newRow("blank name") << with([](BookChange& c) { c.name = QStringLiteral("   "); }) << incomplete;
    QTest::newRow("no current password") << with([](BookChange& c) { c.currentPassword.clear(); }) << incomplete;
    QTest::newRow("no confirmation") << with([](BookChange& c) { c.confirmation.clear(); }) << incomplete;
    QTest::newRow("no question") << with([](BookChange& c) { c.question.clear(); }) << incomplete;
    QTest::newRow("blank answer") << with([](BookChange& c) { c.answer = QStringLiteral(" "); }) << incomplete;
    QTest::newRow("incomplete before confirmation")
        << with([](BookChange& c) { c.confirmation = QStringLiteral("x"), c.answer.clear(); }) << incomplete;
    QTest::newRow("confirmation differs")
        << with([](BookChange& c) { c.confirmation = QStringLiteral("New"); }) << AccountMessages::PasswordsDiffer;
    QTest::newRow("name 20 with blanks around")
        << with([](BookChange& c) { c.name = QStringLiteral(" ") + repeat(QStringLiteral("名"), 20) + ' '; })
        << QString();
    QTest::newRow("name 21") << with([](BookChange& c) { c.name = repeat(QStringLiteral("名"), 21); })
                             << AccountMessages::NameLength;
    QTest::newRow("question 31") << with([](BookChange& c) { c.question = repeat(QStringLiteral("问"), 31); })
                                 << AccountMessages::QuestionLength;
    QTest::newRow("answer 31") << with([](BookChange& c) { c.answer = repeat(QStringLiteral("a"), 31); })
                               << AccountMessages::AnswerLength;
}

void AccountsTest::changeChecksRunInOrder()
{
    QFETCH(BookChange, change);
    QFETCH(QString, message);
    QCOMPARE(AccountBooks::checkChange(change), message);
}

void AccountsTest::changeBookStoresTheRow()
{
    TestEnv env;
    Database& db = env.ctx->accountDb;
    const qint64 id = env.addBook(QStringLiteral("Shop"), QStringLiteral("old"));
    const qint64 other = env.addBook(QStringLiteral("Other"), QStringLiteral("other"));
    const QString oldToken = LoginToken::issue(db, id);
    const QString otherToken = LoginToken::issue(db, other);
    AccountBooks books(db);

    // Without a new token the old one is dropped.
    const QString password = QStringLiteral(" 新") + Astral;
    // Name, question and answer are trimmed, while the password " 新" plus Astral is stored as
    // typed, so its trimmed form no longer verifies.
    auto result = books.changeBook(id, {QStringLiteral(" Shop2 "), QStringLiteral("old"), password, password,
                                        QStringLiteral(" 问 "), QStringLiteral(" 答 ")});
    QCOMPARE(result.status, AccountBooks::ChangeResult::Status::Ok);
    QVERIFY(result.token.isEmpty());
    const StoredRow row = rowOf(db, id);
    QCOMPARE(row.name, QStringLiteral("Shop2"));
    QCOMPARE(row.wt, QStringLiteral("问"));
    QCOMPARE(row.da, QStringLiteral("答"));
    QCOMPARE(books.verifyPassword(id, password), CheckStatus::Ok);
    QCOMPARE(books.verifyPassword(id, password.trimmed()), CheckStatus::Wrong);
    QCOMPARE(books.verifyPassword(id, QStringLiteral("old")), CheckStatus::Wrong);
    QCOMPARE(books.loginWithToken(QStringLiteral("Shop2"), oldToken).status, CheckStatus::Wrong);
    QCOMPARE(env.count(db, QStringLiteral("SELECT COUNT(*) FROM sorali_set WHERE userid = ?"), {id}), 0);

    // With one: the same password again is allowed, and only the fresh token opens the book.
    result = books.changeBook(
        id, {QStringLiteral("Shop2"), password, password, password, QStringLiteral("问"), QStringLiteral("答")}, true);
    // Passing true asks for a fresh token, which comes back in result.token; the current password
    // is now the one set just above.
    QCOMPARE(result.status, AccountBooks::ChangeResult::Status::Ok);
    QCOMPARE(books.loginWithToken(QStringLiteral("Shop2"), result.token).book.id, id);
    QCOMPARE(books.verifyPassword(id, password), CheckStatus::Ok);
    // Neither change touched the other book's name or token.
    QCOMPARE(books.loginWithToken(QStringLiteral("Other"), otherToken).book.id, other);
    QCOMPARE(rowOf(db, other).name, QStringLiteral("Other"));
}

// Keeping its own name is no clash; another book's name is taken even with blanks around it, as
// the name is trimmed before the lookup, while a name differing only in letter case is free.
void AccountsTest::changeBookName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("taken");
    QTest::newRow("own name kept") << "Shop" << false;
    QTest::newRow("another book's name") << "Other" << true;
    QTest::newRow("another book's name with blanks") << " Other " << true;
    QTest::newRow("differs only in letter case") << "other" << false;
    QTest::newRow("new name") << "Neu" << false;
}

void AccountsTest::changeBookName()
{
    QFETCH(QString, name);
    QFETCH(bool, taken);
    TestEnv env;
    Database& db = env.ctx->accountDb;
    const qint64 id = env.addBook(QStringLiteral("Shop"), QStringLiteral("old"));
    env.addBook(QStringLiteral("Other"), QStringLiteral("other"));
    const StoredRow before = rowOf(db, id);
    // The last argument is a hook that changeBook calls with a token and whose false answer
    // refuses the change, as changeBookRollsBack shows; here it always agrees and records that it
    // was reached.
    bool committing = false;
    const auto result = AccountBooks(db).changeBook(id,
                                                    {name, QStringLiteral("old"), QStringLiteral("new"),
                                                     QStringLiteral("new"), QStringLiteral("问"), QStringLiteral("答")},
                                                    false, [&](const QString&) { return committing = true; });
    QCOMPARE(result.status,
             taken ? AccountBooks::ChangeResult::Status::NameTaken : AccountBooks::ChangeResult::Status::Ok);
    // A refused name is found before anything is written outside the database.
    QCOMPARE(committing, !taken);
    QCOMPARE(rowOf(db, id).name, taken ? before.name : name.trimmed());
    // A taken name leaves the stored password form as it was; an accepted change replaces it.
    QCOMPARE(rowOf(db, id).pass == before.pass, taken);
}

void AccountsTest::changeBookRollsBack_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("refused before commit") << "hook";
    QTest::newRow("no such book") << "missing";
    QTest::newRow("database failure") << "broken";
}

// Three ways a change fails after its checks pass: the hook refuses, the id names no book (id +
// 100), or a trigger aborts every update of admin_tuvo. Each must give Failed, no token, and the
// row and the remembered login as they were.
void AccountsTest::changeBookRollsBack()
{
    QFETCH(QString, failure);
    TestEnv env;
    Database& db = env.ctx->accountDb;
    const qint64 id = env.addBook(QStringLiteral("Shop"), QStringLiteral("old"));
    const QString token = LoginToken::issue(db, id);
    const StoredRow before = rowOf(db, id);
    if (failure == QLatin1String("broken"))
        QVERIFY(
            db.execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON admin_tuvo BEGIN "
                                      "SELECT RAISE(ABORT, 'locked'); END")));
    QString offered;
    const auto result =
        AccountBooks(db).changeBook(failure == QLatin1String("missing") ? id + 100 : id,
                                    {QStringLiteral("Neu"), QStringLiteral("old"), QStringLiteral("new"),
                                     QStringLiteral("new"), QStringLiteral("问"), QStringLiteral("答")},
                                    true, [&](const QString& t) {
                                        offered = t;
                                        return false;
                                    });
    QCOMPARE(result.status, AccountBooks::ChangeResult::Status::Failed);
    QVERIFY(result.token.isEmpty());
    // Only in the hook case is a token ever offered: with no book or an aborted update, changeBook
    // fails before calling the hook.
    QCOMPARE(offered.isEmpty(), failure != QLatin1String("hook"));
    const StoredRow after = rowOf(db, id);
    QCOMPARE(after.name, before.name);
    QCOMPARE(after.pass, before.pass);
    QCOMPARE(after.wt, before.wt);
    // The remembered login still works: its token was not dropped, and the offered one was never stored.
    AccountBooks books(db);
    QCOMPARE(books.loginWithToken(QStringLiteral("Shop"), token).book.id, id);
    if (!offered.isEmpty())
        QCOMPARE(books.loginWithToken(QStringLiteral("Shop"), offered).status, CheckStatus::Wrong);
}

// Runs the slots with a QCoreApplication, no GUI.
QTEST_GUILESS_MAIN(AccountsTest)
#include "tst_accounts.moc"
