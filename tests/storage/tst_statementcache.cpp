/*
 * Checks that Database's reused prepared statements behave like new ones. Bindings from an earlier
 * run never leak into the next, a statement can run again inside its own row callback and after
 * stopping early, and reuse survives both a schema change and closing and reopening the
 * connection. Each test builds its own TestEnv and writes into main_tuvo.
 */
#include "storage/Database.h"
#include "support/TestSupport.h"

#include <QTest>

// Database keeps prepared statements for reuse; a reused one must behave like a fresh one.
class StatementCacheTest : public QObject {
    Q_OBJECT
private slots:
    void reusedStatementStartsClean();
    void sameTextNestedInItsOwnRows();
    void survivesSchemaChangeAndClose();
};

namespace {

// Collects bs for each row, writing NULL as the text "NULL" so a null stays apart from an empty
// string.
QStringList rows(Database& db, const QString& sql, const QVariantList& values = {})
{
    QStringList out;
    db.query(sql, values, [&](const Row& r) {
        out << (r.isNull("bs") ? QStringLiteral("NULL") : r.text("bs"));
        return true;
    });
    return out;
}

// Shared by the tests, so each call reuses the same statement text.
const QString Insert = QStringLiteral("INSERT INTO main_tuvo (bs, userid) VALUES (?, ?)");

}  // namespace

void StatementCacheTest::reusedStatementStartsClean()
{
    TestEnv env;
    Database& db = env.ctx->accountDb;
    QVERIFY(db.execute(Insert, {"一", 1}));
    QVERIFY(db.execute(Insert, {"二"}));  // the second value is unbound now: NULL, not the 1 of before
    // Three values for two placeholders must fail, and the next run with the right count must
    // still bind cleanly.
    QVERIFY(!db.execute(Insert, {"三", 1, "too many"}));
    QVERIFY(db.execute(Insert, {"四", 2}));
    QCOMPARE(rows(db, "SELECT bs FROM main_tuvo WHERE userid = ? ORDER BY id", {1}), QStringList{"一"});
    QCOMPARE(rows(db, "SELECT bs FROM main_tuvo WHERE userid IS NULL ORDER BY id"), QStringList{"二"});
    QCOMPARE(rows(db, "SELECT bs FROM main_tuvo WHERE userid = ? ORDER BY id", {2}), QStringList{"四"});
}

void StatementCacheTest::sameTextNestedInItsOwnRows()
{
    TestEnv env;
    Database& db = env.ctx->accountDb;
    for (const char* note : {"a", "b", "c"})
        QVERIFY(db.execute(Insert, {note, 1}));
    const QString select = QStringLiteral("SELECT bs FROM main_tuvo WHERE userid = ? ORDER BY id");
    QStringList outer;
    QStringList inner;
    // The inner rows call uses the same text while the outer statement is mid-step, so it cannot
    // be handed that same statement.
    QVERIFY(db.query(select, {1}, [&](const Row& r) {
        outer << r.text("bs");
        inner << rows(db, select, {1}).join(QString());
        return outer.size() < 2;  // stops early: the statement goes back half read
    }));
    QCOMPARE(outer, QStringList({"a", "b"}));
    QCOMPARE(inner, QStringList({"abc", "abc"}));
    // After the early stop, the statement reads from the first row again.
    QCOMPARE(rows(db, select, {1}), QStringList({"a", "b", "c"}));
}

void StatementCacheTest::survivesSchemaChangeAndClose()
{
    TestEnv env;
    Database& db = env.ctx->accountDb;
    const QString select = QStringLiteral("SELECT * FROM main_tuvo");
    QVERIFY(db.execute(Insert, {"x", 1}));
    QCOMPARE(rows(db, select), QStringList{"x"});
    // Adding a column changes what SELECT * returns, and the reused statement must pick up the new
    // column.
    QVERIFY(db.execute("ALTER TABLE main_tuvo ADD COLUMN extra TEXT DEFAULT 'e'"));
    int columns = 0;
    db.query(select, {}, [&](const Row& r) {
        columns = r.index("extra");
        return false;
    });
    QVERIFY(columns > 0);
    const QString path = db.path();
    // Closing drops the kept statements along with the connection, so after reopening they must be
    // prepared again.
    db.close();
    QVERIFY(db.open(path));
    QCOMPARE(rows(db, select), QStringList{"x"});
}

QTEST_GUILESS_MAIN(StatementCacheTest)
#include "tst_statementcache.moc"
