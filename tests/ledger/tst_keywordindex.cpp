#include "ledger/KeywordIndex.h"
#include "ledger/LedgerColumns.h"
#include "ledger/LedgerFilter.h"
#include "ledger/LedgerQueries.h"
#include "storage/AccountSettings.h"
#include "storage/Database.h"
#include "storage/Schema.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The search index must give exactly the rows the LIKE rule gives, and must never be used when it may be out
// of step with the book.
class KeywordIndexTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void indexGivesTheLikeRows_data();
    void indexGivesTheLikeRows();
    void keptInStepWithEveryWriter();
    void untrustworthyIndexIsNeverUsed_data();
    void untrustworthyIndexIsNeverUsed();
    void rebuiltIndexReplacesTheAttachedOne();
    void savesGoOnWhileTheIndexIsBuilt();
    void copyTakenDuringABuildIsNeverTrusted();

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString bookPath;
    Database writer;  // the program's own connection
    Database reader;  // the connection lists are read on
};

namespace {

constexpr qint64 Book = 1;
enum Field { Category = 0, Account = 1, Handler = 2, Note = 3 };

QString makeBook(const QString& folder)
{
    QString error;
    if (!Schema::prepareAccountFile(folder, &error))
        qFatal("no book: %s", qPrintable(error));
    return folder + QLatin1Char('/') + QLatin1String(Schema::AccountFileName);
}

void add(Database& db, qint64 book, const QVariant& category, const QVariant& account, const QVariant& handler,
         const QVariant& note)
{
    const Outcome done = db.execute(
        QStringLiteral(
            "INSERT INTO main_tuvo (addtime, lb, q1, q2, fl, bs, userid, ljr) VALUES (?, ?, 1.5, 0, ?, ?, ?, ?)"),
        {QStringLiteral("2026-12-01 08:00:00"), category, account, note, QVariant(book), handler});
    if (!done)
        qFatal("row not added: %s", qPrintable(done.error));
}

QVariant u(const char* text)
{
    return QString::fromUtf8(text);
}

// Rows as real files hold them: mixed case, wildcard characters, numbers bound as numbers (stored as their
// text), a blob, NULL handlers from before that column existed, and another book's rows.
void fill(Database& db)
{
    add(db, Book, u("餐饮"), u("现金"), u("张三"), u("午餐和同事聚餐"));
    add(db, Book, u("餐饮费用"), u("招商银行卡"), QVariant(), u("Hello World 晚餐"));
    add(db, Book, u("交通"), u("支付宝"), u("李四"), u("地铁 abc_def 100%"));
    add(db, Book, u("工资"), u("银行卡"), u("张三丰"), QVariant(12.5));
    add(db, Book, u("Shopping"), u("微信"), QVariant(), u("ABCxDEF 12.50元"));
    add(db, Book, u("购物"), u("现金"), u("王五"), QVariant(QByteArray("blob 12.5 text")));
    add(db, Book, u("餐饮"), QVariant(), u("张三"), QVariant());
    add(db, Book, QVariant(1234.5), u("现金"), u("赵六"), u("Été été"));
    add(db, 2, u("餐饮"), u("现金"), u("张三"), u("别人的午餐和聚餐"));
}

QVector<qint64> ids(Database& db, const LedgerQueries::Statement& st)
{
    QVector<qint64> out;
    const Outcome done = db.query(st.sql, st.values, [&](const Row& row) {
        out << row.integer("id");
        return true;
    });
    if (!done)
        qFatal("list failed: %s\n%s", qPrintable(done.error), qPrintable(st.sql));
    return out;
}

LedgerFilter keyword(int field, bool negated, const QString& text)
{
    return LedgerFilters::keyword(field, negated, text);
}

// The rows of the filter through the index, or nothing when the index does not take the keyword.
std::optional<QVector<qint64>> indexed(Database& db, const LedgerFilter& filter)
{
    const std::optional<KeywordIndex::Condition> c = KeywordIndex::condition(filter);
    if (!c)
        return std::nullopt;
    return ids(db, LedgerQueries::listStatement(Book, filter, c));
}

QVector<qint64> byLike(Database& db, const LedgerFilter& filter)
{
    return ids(db, LedgerQueries::listStatement(Book, filter));
}

int logSize(Database& db)
{
    int n = -1;
    db.query(QStringLiteral("SELECT count(*) FROM search_changes"), {}, [&](const Row& row) {
        n = int(row.integer(0));
        return false;
    });
    return n;
}

// A book's count and sums in fen from its rows; none when an amount has no fen.
std::optional<KeywordIndex::BookTotals> totalsOf(Database& db, qint64 book)
{
    std::optional<KeywordIndex::BookTotals> totals;
    db.query(QStringLiteral("SELECT count(*), fen_sum(q1), fen_sum(q2) FROM main_tuvo WHERE userid = ?"),
             {QVariant(book)}, [&](const Row& row) {
                 if (!row.isNull(1) && !row.isNull(2))
                     totals = KeywordIndex::BookTotals{row.integer(0), row.integer(1), row.integer(2)};
                 return false;
             });
    return totals;
}

std::optional<QStringList> categoriesOf(Database& db, qint64 book)
{
    QStringList names;
    db.query(QStringLiteral("SELECT DISTINCT lb FROM main_tuvo WHERE userid = ? AND lb <> '' ORDER BY lb"),
             {QVariant(book)}, [&](const Row& row) {
                 names << row.text(0);
                 return true;
             });
    return names;
}

}  // namespace

namespace KeywordIndex {
bool operator==(const BookTotals& a, const BookTotals& b)
{
    return a.count == b.count && a.income == b.income && a.expense == b.expense;
}
char* toString(const BookTotals& t)
{
    return QTest::toString(QStringLiteral("%1 rows, %2 / %3 fen").arg(t.count).arg(t.income).arg(t.expense));
}
}  // namespace KeywordIndex

void KeywordIndexTest::init()
{
    reader.close();
    writer.close();
    dir = std::make_unique<QTemporaryDir>();
    bookPath = makeBook(dir->path());
    QVERIFY(writer.open(bookPath));
    QVERIFY(writer.useWriteAheadLog());
    QVERIFY(reader.open(bookPath));
    fill(writer);
    QString error;
    QVERIFY2(KeywordIndex::build(bookPath, &error, nullptr, 3), qPrintable(error));
    QCOMPARE(KeywordIndex::prepare(reader), KeywordIndex::Readiness::Ready);
}

void KeywordIndexTest::indexGivesTheLikeRows_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("negated");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("throughIndex");  // false: too short for the index, the LIKE test is used
    QTest::addColumn<int>("count");          // the LIKE rule's count: the case tests what it means to

    auto row = [](const char* name, int field, bool negated, const char* keyword, bool throughIndex, int count) {
        QTest::newRow(name) << field << negated << QString::fromUtf8(keyword) << throughIndex << count;
    };
    row("one Chinese character", Category, false, "餐", false, 3);
    row("two Chinese characters", Category, false, "餐饮", true, 3);
    row("three Chinese characters", Note, false, "和同事", true, 1);
    row("four, only in a longer value", Category, false, "餐饮费用", true, 1);
    row("ASCII in another case", Note, false, "hello", true, 1);
    row("case folds ASCII only, not É", Note, false, "ÉTÉ", true, 0);
    row("underscore is any one character", Note, false, "abc_def", true, 2);
    row("underscore between short runs", Note, false, "c_d", false, 2);
    row("percent is any run", Note, false, "BC%DE", true, 2);
    row("runs in the other order", Note, false, "DE%BC", true, 0);
    row("percent between long runs", Note, false, "abc%def", true, 2);
    row("literal percent sign inside", Note, false, "100%", true, 1);
    row("number bound as a number; a blob never matches", Note, false, "12.5", true, 2);
    row("number stored in a text column", Category, false, "234.5", true, 1);
    row("quote stays literal", Note, false, "a'b", true, 0);
    row("double quote stays literal", Note, false, "A\"b\"c", true, 0);
    row("nothing matches", Account, false, "不存在的账户", true, 0);
    row("handler with NULL rows", Handler, false, "张三丰", true, 1);
    row("NOT LIKE skips NULL handlers", Handler, true, "张三丰", false, 5);
    row("NOT LIKE skips NULL notes, takes the blob", Note, true, "12.5", false, 5);
    row("NOT LIKE short", Category, true, "餐", false, 5);
    row("only wildcards", Note, false, "%_%", false, 6);
}

void KeywordIndexTest::indexGivesTheLikeRows()
{
    QFETCH(int, field);
    QFETCH(bool, negated);
    QFETCH(QString, text);
    QFETCH(bool, throughIndex);
    QFETCH(int, count);
    const LedgerFilter filter = keyword(field, negated, text);
    const QVector<qint64> expected = byLike(reader, filter);
    QCOMPARE(expected.size(), count);
    const std::optional<QVector<qint64>> got = indexed(reader, filter);
    QCOMPARE(got.has_value(), throughIndex);
    if (got)
        QCOMPARE(*got, expected);
    // The date-range search joins the keyword with OR inside the book's condition.
    LedgerFilter either = LedgerFilters::dateRange(QStringLiteral("2030-01-01 00:00:00"),
                                                   QStringLiteral("2030-12-31 23:59:59"), field, negated, text, true);
    if (const std::optional<QVector<qint64>> viaIndex = indexed(reader, either))
        QCOMPARE(*viaIndex, byLike(reader, either));
}

// Every write reaches the index before the next search: the program's own through LedgerQueries and another
// connection's (a second running copy of the program) alike; and the book's change log does not grow.
void KeywordIndexTest::keptInStepWithEveryWriter()
{
    const LedgerFilter lunch = keyword(Note, false, QStringLiteral("午餐和"));
    const LedgerFilter handler = keyword(Handler, false, QStringLiteral("张三丰"));
    auto same = [&] {
        QCOMPARE(KeywordIndex::prepare(reader), KeywordIndex::Readiness::Ready);
        QCOMPARE(*indexed(reader, lunch), byLike(reader, lunch));
        QCOMPARE(*indexed(reader, handler), byLike(reader, handler));
        for (const qint64 book : {Book, qint64(2), qint64(3)}) {
            QCOMPARE(KeywordIndex::bookTotals(reader, book), totalsOf(reader, book));
            QCOMPARE(KeywordIndex::categories(reader, book), categoriesOf(reader, book));
        }
    };
    QVERIFY(LedgerQueries::addRecords(writer, Book, QStringLiteral("2026-12-02 09:00:00"),
                                      {{QStringLiteral("餐饮"), 0, 20, QStringLiteral("现金"), QStringLiteral("张三丰"),
                                        QStringLiteral("又一次午餐和晚餐")}}));
    same();
    QCOMPARE(indexed(reader, lunch)->size(), 2);

    LedgerRecord edited;
    edited.id = 1;
    edited.addtime = QStringLiteral("2026-12-01 08:00:00");
    edited.category = QStringLiteral("餐饮");
    edited.note = QStringLiteral("改了备注");
    edited.handler = QStringLiteral("张三丰");
    QVERIFY(LedgerQueries::updateRecord(writer, Book, edited));
    same();
    QCOMPARE(indexed(reader, lunch)->size(), 1);

    QVERIFY(LedgerQueries::deleteRecords(writer, Book, {4}));
    same();

    Database other;
    QVERIFY(other.open(bookPath));
    QVERIFY(other.execute(QStringLiteral("UPDATE main_tuvo SET bs = '第二个程序的午餐和' WHERE id = 3")));
    QVERIFY(other.execute(QStringLiteral("UPDATE main_tuvo SET id = 100 WHERE id = 2")));
    QVERIFY(other.execute(QStringLiteral("UPDATE main_tuvo SET ljr = NULL WHERE id = 100")));
    same();
    QCOMPARE(indexed(reader, lunch)->size(), 2);
    // A search leaves the book as it is; the keeper of the index drops what the index has taken in.
    QVERIFY(logSize(writer) > 1);
    QVERIFY(KeywordIndex::ensure(bookPath));
    QCOMPARE(logSize(writer), 1);

    // Amounts and books changed by themselves reach the kept totals too; an amount with no fen leaves a book's
    // totals to its rows until it is gone.
    QVERIFY(other.execute(QStringLiteral("UPDATE main_tuvo SET q2 = 99.99, q1 = -3.01 WHERE id = 3")));
    QVERIFY(other.execute(QStringLiteral("UPDATE main_tuvo SET userid = 3 WHERE id = 100")));
    QVERIFY(other.execute(QStringLiteral("UPDATE main_tuvo SET lb = '交通费' WHERE lb = '交通'")));
    QVERIFY(other.execute(QStringLiteral("UPDATE main_tuvo SET lb = '' WHERE lb = '购物'")));
    same();
    QCOMPARE(KeywordIndex::bookTotals(reader, 3)->count, 1);
    QVERIFY(other.execute(QStringLiteral("UPDATE main_tuvo SET q1 = 1e308 WHERE id = 5")));
    QCOMPARE(KeywordIndex::prepare(reader), KeywordIndex::Readiness::Ready);
    QVERIFY(!KeywordIndex::bookTotals(reader, Book));
    QVERIFY(KeywordIndex::bookTotals(reader, 2));
    QVERIFY(other.execute(QStringLiteral("DELETE FROM main_tuvo WHERE id = 5")));
    same();
}

void KeywordIndexTest::untrustworthyIndexIsNeverUsed_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("readiness");
    QTest::newRow("missing") << "missing" << int(KeywordIndex::Readiness::Missing);
    QTest::newRow("cut short") << "cut short" << int(KeywordIndex::Readiness::Outdated);
    QTest::newRow("not a database") << "garbage" << int(KeywordIndex::Readiness::Outdated);
    QTest::newRow("another book's index") << "another book" << int(KeywordIndex::Readiness::Outdated);
    QTest::newRow("book restored from an older copy") << "older book" << int(KeywordIndex::Readiness::Outdated);
    QTest::newRow("too many changes to take in") << "many changes" << int(KeywordIndex::Readiness::Outdated);
    QTest::newRow("change log dropped") << "log dropped" << int(KeywordIndex::Readiness::Outdated);
    QTest::newRow("change trigger dropped") << "trigger dropped" << int(KeywordIndex::Readiness::Outdated);
    QTest::newRow("change trigger changed") << "trigger changed" << int(KeywordIndex::Readiness::Outdated);
    QTest::newRow("table rebuilt by a table tool") << "table rebuilt" << int(KeywordIndex::Readiness::Outdated);
}

void KeywordIndexTest::untrustworthyIndexIsNeverUsed()
{
    QFETCH(QString, damage);
    QFETCH(int, readiness);
    const QString index = KeywordIndex::pathFor(bookPath);
    KeywordIndex::detach(reader);
    const QString copy = dir->path() + QStringLiteral("/copy.tuvo");
    if (damage == QLatin1String("missing")) {
        QVERIFY(QFile::remove(index));
    } else if (damage == QLatin1String("cut short")) {
        QFile f(index);
        QVERIFY(f.resize(f.size() - 1024));
    } else if (damage == QLatin1String("garbage")) {
        QFile f(index);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(8192, 'x'));
    } else if (damage == QLatin1String("another book")) {
        QTemporaryDir otherDir;
        const QString otherBook = makeBook(otherDir.path());
        Database other;
        QVERIFY(other.open(otherBook));
        fill(other);
        QVERIFY(KeywordIndex::build(otherBook));
        QVERIFY(QFile::remove(index));
        QVERIFY(QFile::copy(KeywordIndex::pathFor(otherBook), index));
    } else if (damage == QLatin1String("older book")) {
        // The copy is taken, the index then follows later changes, and the copy comes back in place.
        QVERIFY(writer.backupTo(copy));
        QVERIFY(LedgerQueries::deleteRecords(writer, Book, {1}));
        QCOMPARE(KeywordIndex::prepare(reader), KeywordIndex::Readiness::Ready);
        reader.close();
        writer.close();
        QVERIFY(QFile::remove(bookPath));
        QVERIFY(QFile::rename(copy, bookPath));
        QVERIFY(writer.open(bookPath));
        QVERIFY(reader.open(bookPath));
    } else if (damage == QLatin1String("many changes")) {
        QVERIFY(writer.transaction([&] {
            for (int i = 0; i <= KeywordIndex::MaxPendingChanges; ++i)
                add(writer, Book, u("餐饮"), u("现金"), u("张三"), u("批量的午餐和"));
            return true;
        }));
    } else if (damage == QLatin1String("log dropped")) {
        QVERIFY(writer.execute(QStringLiteral("DELETE FROM search_changes")));
    } else if (damage == QLatin1String("trigger dropped")) {
        QVERIFY(writer.execute(QStringLiteral("DROP TRIGGER search_added")));
        add(writer, 2, u("餐饮"), u("现金"), u("张三"), u("没记进日志的午餐和"));
    } else if (damage == QLatin1String("trigger changed")) {
        QVERIFY(writer.execute(QStringLiteral("DROP TRIGGER search_removed")));
        QVERIFY(
            writer.execute(QStringLiteral("CREATE TRIGGER search_removed AFTER DELETE ON main_tuvo WHEN old.userid "
                                          "<> 2 BEGIN INSERT INTO search_changes (id, mark) VALUES (old.id, "
                                          "random()); END")));
        QVERIFY(writer.execute(QStringLiteral("DELETE FROM main_tuvo WHERE userid = 2")));
    } else if (damage == QLatin1String("table rebuilt")) {
        // What a table tool does to change a column: the triggers go with the old table.
        QVERIFY(writer.transaction([&] {
            const char* steps[] = {
                "ALTER TABLE main_tuvo RENAME TO main_tuvo_old",
                "CREATE TABLE main_tuvo (id INTEGER PRIMARY KEY UNIQUE, addtime DATETIME, lb VARCHAR (30), q1 DOUBLE, "
                "q2 DOUBLE, fl VARCHAR (50), bs TEXT, userid INT, ljr varchar(30))",
                "INSERT INTO main_tuvo SELECT * FROM main_tuvo_old",
                "DROP TABLE main_tuvo_old",
            };
            for (const char* sql : steps) {
                if (!writer.execute(QString::fromUtf8(sql)))
                    return false;
            }
            return true;
        }));
        add(writer, Book, u("餐饮"), u("现金"), u("张三"), u("表重建后的午餐和"));
        QVERIFY(writer.execute(QStringLiteral("DELETE FROM main_tuvo WHERE userid = 2")));
    }
    QCOMPARE(int(KeywordIndex::prepare(reader)), readiness);
    QVERIFY(!KeywordIndex::bookTotals(reader, Book));
    // A build puts it right, and the index then answers as LIKE does.
    QString error;
    QVERIFY2(KeywordIndex::build(bookPath, &error), qPrintable(error));
    QCOMPARE(KeywordIndex::prepare(reader), KeywordIndex::Readiness::Ready);
    const LedgerFilter lunch = keyword(Note, false, QStringLiteral("午餐和"));
    QCOMPARE(*indexed(reader, lunch), byLike(reader, lunch));
    for (const qint64 book : {Book, qint64(2)})
        QCOMPARE(KeywordIndex::bookTotals(reader, book), totalsOf(reader, book));
    // The program's own changes after the build reach the index again.
    add(writer, Book, u("餐饮"), u("现金"), u("张三"), u("之后的午餐和"));
    QCOMPARE(KeywordIndex::prepare(reader), KeywordIndex::Readiness::Ready);
    QCOMPARE(*indexed(reader, lunch), byLike(reader, lunch));
    QCOMPARE(KeywordIndex::bookTotals(reader, Book), totalsOf(reader, Book));
}

// A build while a connection has the old file attached: the connection's next search uses the new file.
void KeywordIndexTest::rebuiltIndexReplacesTheAttachedOne()
{
    const LedgerFilter lunch = keyword(Note, false, QStringLiteral("午餐和"));
    QCOMPARE(indexed(reader, lunch)->size(), 1);
    // The log is cleared behind the index's back: only a new build can bring it back in step.
    QVERIFY(writer.execute(QStringLiteral("DROP TRIGGER search_added")));
    add(writer, Book, u("餐饮"), u("现金"), u("张三"), u("没记进日志的午餐和"));
    QVERIFY(KeywordIndex::build(bookPath));
    QCOMPARE(KeywordIndex::prepare(reader), KeywordIndex::Readiness::Ready);
    QCOMPARE(indexed(reader, lunch)->size(), 2);
    // The build put the trigger back.
    add(writer, Book, u("餐饮"), u("现金"), u("张三"), u("第三次午餐和"));
    QCOMPARE(KeywordIndex::prepare(reader), KeywordIndex::Readiness::Ready);
    QCOMPARE(indexed(reader, lunch)->size(), 3);
}

// The window thread's writes never wait for the build: it reads the book in a snapshot of its own and writes only
// its own file. Each chunk is copied while a list holds a long read too.
void KeywordIndexTest::savesGoOnWhileTheIndexIsBuilt()
{
    Database window;
    QVERIFY(window.open(bookPath, nullptr, 100));
    QVERIFY(reader.execute(QStringLiteral("BEGIN")));
    QVERIFY(reader.query(QStringLiteral("SELECT count(*) FROM main_tuvo"), {}, [](const Row&) { return false; }));
    AccountSettings settings;
    int saves = 0;
    QString failure;
    const auto save = [&] {
        QString error;
        settings.closeChoice =
            settings.closeChoice == CloseChoice::Exit ? CloseChoice::MinimiseToTray : CloseChoice::Exit;
        if (!LedgerQueries::addRecords(window, Book, QStringLiteral("2026-12-03 10:00:00"),
                                       {{QStringLiteral("餐饮"), 0, 8, {}, {}, QStringLiteral("建索引时记的午餐和")}},
                                       &error) ||
            !AccountSettings::write(window, Book, settings, &error))
            failure = error;
        else
            ++saves;
    };
    QString error;
    QVERIFY2(KeywordIndex::build(bookPath, &error, nullptr, 2, save), qPrintable(error));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(saves, 5);
    QVERIFY(reader.execute(QStringLiteral("COMMIT")));
    const LedgerFilter lunch = keyword(Note, false, QStringLiteral("午餐和"));
    QCOMPARE(KeywordIndex::prepare(reader), KeywordIndex::Readiness::Ready);
    QCOMPARE(indexed(reader, lunch)->size(), 6);
    QCOMPARE(KeywordIndex::bookTotals(reader, Book), totalsOf(reader, Book));
}

// A copy of the book taken while the index is built, put back after the build went on reading the book as it
// changed, must not be trusted: the index holds rows the copy does not.
void KeywordIndexTest::copyTakenDuringABuildIsNeverTrusted()
{
    for (int i = 0; i < 20; ++i)
        add(writer, 2, u("房租"), u("银行卡"), u("王五"), u("另一个账本的房租"));
    const QString copy = dir->path() + QStringLiteral("/copy.tuvo");
    bool copied = false;
    QString error;
    QVERIFY2(KeywordIndex::build(bookPath, &error, nullptr, 4,
                                 [&] {
                                     if (copied)
                                         return;
                                     copied = writer.backupTo(copy).ok;
                                     writer.execute(QStringLiteral("DELETE FROM main_tuvo WHERE userid = 2"));
                                 }),
             qPrintable(error));
    QVERIFY(copied);
    QCOMPARE(KeywordIndex::prepare(reader), KeywordIndex::Readiness::Ready);
    QCOMPARE(KeywordIndex::bookTotals(reader, 2), totalsOf(reader, 2));

    reader.close();
    writer.close();
    QVERIFY(QFile::remove(bookPath));
    QVERIFY(QFile::rename(copy, bookPath));
    QVERIFY(reader.open(bookPath));
    QCOMPARE(KeywordIndex::prepare(reader), KeywordIndex::Readiness::Outdated);
    QVERIFY(KeywordIndex::ensure(bookPath));
    QCOMPARE(KeywordIndex::bookTotals(reader, 2)->count, 21);
    QCOMPARE(KeywordIndex::bookTotals(reader, 2), totalsOf(reader, 2));
}

QTEST_GUILESS_MAIN(KeywordIndexTest)
#include "tst_keywordindex.moc"
