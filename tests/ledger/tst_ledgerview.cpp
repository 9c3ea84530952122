#include "common/Money.h"
#include "ledger/KeywordIndex.h"
#include "ledger/LedgerFilter.h"
#include "ledger/LedgerQueries.h"
#include "ledger/LedgerView.h"
#include "storage/Database.h"
#include "support/TestSupport.h"

#include <QTest>

#include <cmath>
#include <limits>

// A view read page by page, in any order of pages, must give exactly the rows, the order and the totals of the
// full load of the same filter.
class LedgerViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pagesGiveTheFullLoad_data();
    void pagesGiveTheFullLoad();
    void keywordFirstScreenFromTheFirstRecords();
    void cancelledViewStops();
    void rowDeletedBetweenPageReads();
    void removeAllLeavesEverythingOutsideTheView();
    void largeRemovalLeavesNoSearchIndexTrusted();

private:
    std::unique_ptr<TestEnv> env;
};

namespace {

constexpr qint64 Book = 1;
constexpr qint64 OtherBook = 2;
constexpr qint64 OddBook = 3;  // amounts an old file may hold: beyond MaxFen, infinite, NaN
constexpr int NoteField = 3;   // 备注 in the search field box
constexpr int CategoryField = 0;
const QDate Today(2026, 12, 13);

void row(Database& db, qint64 book, const QVariant& addtime, const char* category, double income, double expense,
         const QVariant& note)
{
    const Outcome done = db.execute(
        QStringLiteral(
            "INSERT INTO main_tuvo (addtime, lb, q1, q2, fl, bs, userid, ljr) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {addtime, QString::fromUtf8(category), income, expense, QStringLiteral("现金"), note, QVariant(book),
         QVariant()});
    if (!done)
        qFatal("row not inserted: %s", qPrintable(done.error));
}

// Batches sharing a time, rows without a time or with a number for one, NULL notes, half-fen amounts, notes
// with % and _ in them, and the other books' rows between.
void fill(Database& db)
{
    const char* categories[] = {"餐饮", "工资", "交通", "餐饮"};
    const double amounts[] = {1.005, 2.675, 0.1, 0.2, 0, 100, 0.125};
    const char* notes[] = {"打折 50% 的单", "打折 50 的单", "报销 A_1", "报销 AB1", "聚餐", ""};
    db.transaction([&] {
        for (int i = 0; i < 60; ++i) {
            const QString time =
                QStringLiteral("2026-%1-%2 08:00:00").arg(11 + i % 2).arg(1 + (i * 7) % 28, 2, 10, QLatin1Char('0'));
            const QVariant note = i % 7 == 0 ? QVariant() : QVariant(QString::fromUtf8(notes[i % 6]));
            row(db, Book, time, categories[i % 4], amounts[i % 7], amounts[(i + 3) % 7], note);
            if (i % 4 == 0)
                row(db, Book, time, categories[(i + 1) % 4], 1.5, 0, note);  // same time, next id
            if (i % 3 == 0)
                row(db, OtherBook, time, "别人的", 9, 1.005, note);
            if (i % 13 == 0)
                row(db, Book, QVariant(), "无时间", 2, 0, QStringLiteral("聚餐无时间"));
        }
        row(db, Book, QVariant(qint64(20261213)), "数字时间", 3, 0, QVariant());
        row(db, Book, QVariant(20261213.5), "数字时间", 4, 0, QStringLiteral("聚餐"));
        const double odd[] = {
            1e308, 5, std::numeric_limits<double>::infinity(), 1.005, std::numeric_limits<double>::quiet_NaN(), -1e13};
        for (int i = 0; i < 6; ++i)
            row(db, OddBook, QStringLiteral("2026-12-0%1 10:00:00").arg(i + 1), "奇", odd[i], odd[(i + 2) % 6],
                QVariant());
        return true;
    });
}

LedgerFilter sorted(LedgerFilter f, int column, bool descending)
{
    LedgerFilters::sortBy(f, column);
    if (f.orderDescending != descending)
        LedgerFilters::sortBy(f, column);
    return f;
}

QString text(const LedgerRecord& r)
{
    return QStringList{QString::number(r.id),    r.addtime, r.category, Money::format(r.income),
                       Money::format(r.expense), r.account, r.handler,  r.note}
        .join(QLatin1Char('|'));
}

// The pages of the view in the given order of page numbers, laid out by position.
QStringList readPages(LedgerView& view, qint64 total, int size, const QList<qint64>& pages)
{
    QStringList out;
    out.resize(total);
    for (const qint64 p : pages) {
        QString error;
        const std::optional<LedgerPage> page = view.rows(p * size, size, &error);
        if (!page) {
            qWarning("page %lld: %s", p, qPrintable(error));
            return {};
        }
        if (page->first != p * size)
            return {QStringLiteral("page %1 starts at %2").arg(p).arg(page->first)};
        for (int i = 0; i < page->size(); ++i)
            out[int(page->first) + i] = text(page->record(i));
    }
    return out;
}

}  // namespace

void LedgerViewTest::initTestCase()
{
    env = std::make_unique<TestEnv>();
    fill(env->ctx->accountDb);
}

void LedgerViewTest::pagesGiveTheFullLoad_data()
{
    QTest::addColumn<qint64>("book");
    QTest::addColumn<LedgerFilter>("filter");
    QTest::addColumn<bool>("searchIndex");
    const LedgerFilter all = LedgerFilters::period(Period::All, Today);
    const LedgerFilter rangeOr =
        LedgerFilters::dateRange("2026-11-05 00:00:00", "2026-12-20 23:59:59", NoteField, false, "聚餐", true);
    const LedgerFilter rangeAnd =
        LedgerFilters::dateRange("2026-11-05 00:00:00", "2026-12-20 23:59:59", CategoryField, false, "餐", false);
    const LedgerFilter percent = LedgerFilters::keyword(NoteField, false, "50%");
    const LedgerFilter underscore = LedgerFilters::keyword(NoteField, false, "A_1");
    const LedgerFilter notLike = LedgerFilters::keyword(NoteField, true, "聚餐");
    QTest::newRow("all, newest first") << Book << all << false;
    QTest::newRow("all, oldest first") << Book << sorted(all, 1, false) << false;
    const char* names[] = {"序号", "时间", "类别", "收入", "支出", "收支账户", "经手人", "备注"};
    for (int column = 0; column < 8; ++column) {
        for (const bool down : {false, true}) {
            const QByteArray name = QByteArray("all, by ") + names[column] + (down ? " down" : " up");
            QTest::newRow(name.constData()) << Book << sorted(all, column, down) << false;
        }
    }
    QTest::newRow("this month") << Book << LedgerFilters::period(Period::ThisMonth, Today) << false;
    QTest::newRow("last month, oldest first")
        << Book << sorted(LedgerFilters::period(Period::LastMonth, Today), 1, false) << false;
    QTest::newRow("keyword with %") << Book << percent << false;
    QTest::newRow("keyword with _, by income") << Book << sorted(underscore, 3, true) << false;
    QTest::newRow("keyword negated, by id") << Book << sorted(notLike, 0, false) << false;
    QTest::newRow("keyword negated, oldest first") << Book << sorted(notLike, 1, false) << false;
    QTest::newRow("range and keyword") << Book << rangeAnd << false;
    QTest::newRow("range or keyword") << Book << rangeOr << false;
    QTest::newRow("range or keyword, oldest first") << Book << sorted(rangeOr, 1, false) << false;
    QTest::newRow("range or keyword, by id down") << Book << sorted(rangeOr, 0, true) << false;
    QTest::newRow("range or keyword, by note down") << Book << sorted(rangeOr, 7, true) << false;
    QTest::newRow("the other book") << OtherBook << all << false;
    QTest::newRow("amounts without fen") << OddBook << all << false;
    QTest::newRow("amounts without fen, by income") << OddBook << sorted(all, 3, false) << false;
    // Keywords with a run of three characters, which the index narrows down; the LIKE rule still decides.
    const LedgerFilter discount = LedgerFilters::keyword(NoteField, false, "打折 50%");
    const LedgerFilter untimedOr =
        LedgerFilters::dateRange("2026-11-05 00:00:00", "2026-11-20 23:59:59", NoteField, false, "聚餐无时间", true);
    QTest::newRow("keyword with %, through the search index") << Book << discount << true;
    QTest::newRow("keyword with _, through the search index")
        << Book << LedgerFilters::keyword(NoteField, false, "报销 A_1") << true;
    QTest::newRow("range or keyword, by note, through the search index") << Book << sorted(untimedOr, 7, true) << true;
    QTest::newRow("range or keyword, oldest first, through the search index")
        << Book << sorted(untimedOr, 1, false) << true;
    // Two characters are enough for the index; without 或者 the snapshot comes from the matches themselves.
    const LedgerFilter dinner = LedgerFilters::keyword(NoteField, false, "聚餐");
    QTest::newRow("two characters, through the search index") << Book << dinner << true;
    QTest::newRow("two characters, by 类别 down, through the search index") << Book << sorted(dinner, 2, true) << true;
    QTest::newRow("two characters, oldest first, through the search index") << Book << sorted(dinner, 1, false) << true;
    QTest::newRow("range and keyword, through the search index")
        << Book
        << LedgerFilters::dateRange("2026-11-05 00:00:00", "2026-12-20 23:59:59", NoteField, false, "聚餐", false)
        << true;
    QTest::newRow("keyword of the other book, through the search index") << OtherBook << dinner << true;
    QTest::newRow("nothing matches") << Book << LedgerFilters::keyword(NoteField, false, "没有这个") << false;
    // A whole book's count and totals come from the sums the index keeps; a book with an amount that has no fen
    // from its rows.
    QTest::newRow("all, totals beside the book") << Book << all << true;
    QTest::newRow("the other book, totals beside the book") << OtherBook << sorted(all, 2, false) << true;
    QTest::newRow("amounts without fen, totals beside the book") << OddBook << all << true;
}

void LedgerViewTest::pagesGiveTheFullLoad()
{
    QFETCH(qint64, book);
    QFETCH(LedgerFilter, filter);
    QFETCH(bool, searchIndex);
    const QString path = env->ctx->readDb.path();
    QString error;
    if (searchIndex) {
        QVERIFY(!filter.hasKeyword() || KeywordIndex::condition(filter));
        QVERIFY2(KeywordIndex::build(path, &error), qPrintable(error));
    }
    const auto table = LedgerQueries::load(env->ctx->readDb, book, filter, &error);
    QVERIFY2(table, qPrintable(error));
    QStringList expected;
    for (int i = 0; i < table->size(); ++i)
        expected << text(table->record(i));
    const QString totals = LedgerQueries::totalsLine(*table);

    for (const int chunkRows : {2, 1000}) {
        for (const int size : {1, 7, 50}) {
            const qint64 pages = (expected.size() + size - 1) / size;
            const QList<QList<qint64>> orders = pageOrders(pages);
            for (int o = 0; o < orders.size() * 2; ++o) {
                const QString what =
                    QStringLiteral("chunks of %1, pages of %2, order %3").arg(chunkRows).arg(size).arg(o);
                const auto view = LedgerView::open(path, book, filter, &error, chunkRows);
                QVERIFY2(view, qPrintable(error));
                if (searchIndex && filter.hasKeyword())
                    QVERIFY2(view->useKeywordIndex(&error), qPrintable(error));
                const std::optional<LedgerViewSummary> summary = view->summary(&error);
                QVERIFY2(summary, qPrintable(error));
                QCOMPARE(summary->count, qint64(expected.size()));
                QCOMPARE(QStringLiteral("当前记录总收入：") + summary->income.text() + QStringLiteral(" 元，总支出：") +
                             summary->expense.text() + QStringLiteral(" 元，结余：") +
                             (summary->income - summary->expense).text() + QStringLiteral(" 元"),
                         totals);
                // The second round reads every page from the id snapshot.
                if (o >= orders.size())
                    QVERIFY2(view->buildPositions(&error), qPrintable(error));
                QVERIFY2(readPages(*view, summary->count, size, orders[o % orders.size()]) == expected,
                         qPrintable(what));
            }
        }
    }
}

// A keyword list's first screen from the first records when they hold it, the rest of the list from the index's
// matches gathered afterwards, the two joining without a row lost or shown twice; past the budget, or for an
// order the scan cannot give, none.
void LedgerViewTest::keywordFirstScreenFromTheFirstRecords()
{
    const QString path = env->ctx->readDb.path();
    QString error;
    QVERIFY2(KeywordIndex::build(path, &error), qPrintable(error));
    const LedgerFilter dinner = LedgerFilters::keyword(NoteField, false, "聚餐");
    const auto table = LedgerQueries::load(env->ctx->readDb, Book, dinner, &error);
    QVERIFY2(table && table->size() > 14, qPrintable(error));
    QStringList expected;
    for (int i = 0; i < table->size(); ++i)
        expected << text(table->record(i));

    const auto view = LedgerView::open(path, Book, dinner, &error, 1000, false);
    QVERIFY2(view, qPrintable(error));
    const std::optional<LedgerPage> first = view->firstRowsByScan(7, LedgerView::FirstScreenScanChunks, &error);
    QVERIFY2(first, qPrintable(error));
    QStringList shown;
    for (int i = 0; i < first->size(); ++i)
        shown << text(first->record(i));
    QCOMPARE(shown, expected.mid(0, 7));
    QVERIFY(view->useKeywordIndex(&error));
    QCOMPARE(view->summary(&error)->count, qint64(expected.size()));
    QCOMPARE(readPages(*view, expected.size(), 7, {1, 2, 0}).mid(7), expected.mid(7));

    // Chunks of two records hold too few dinners for a page.
    const auto narrow = LedgerView::open(path, Book, dinner, &error, 2, false);
    QVERIFY(!narrow->firstRowsByScan(7, 2, &error));
    QVERIFY(error.isEmpty());
    QVERIFY(!LedgerView::open(path, Book, sorted(dinner, 2, true), &error, 1000, false)->firstRowsByScan(7, 12));
}

void LedgerViewTest::cancelledViewStops()
{
    TestEnv own;
    fill(own.ctx->accountDb);
    const int before = own.count(own.ctx->accountDb, "SELECT COUNT(*) AS n FROM main_tuvo");
    const LedgerFilter all = LedgerFilters::period(Period::All, Today);
    for (const LedgerFilter& filter : {all, sorted(all, 2, false)}) {
        const auto view = LedgerView::open(own.ctx->readDb.path(), Book, filter, nullptr, 2);
        QVERIFY(view);
        QVERIFY(view->rows(0, 5));
        view->cancel();
        QString error;
        QVERIFY(!view->summary(&error));
        QCOMPARE(error, LedgerView::Cancelled);
        error.clear();
        QVERIFY(!view->rows(10, 5, &error));
        QCOMPARE(error, LedgerView::Cancelled);
        error.clear();
        QVERIFY(!view->buildPositions(&error));
        QCOMPARE(error, LedgerView::Cancelled);
        QCOMPARE(view->hasPositions(), view->needsSorting());  // a sorted first page needed them
        error.clear();
        QVERIFY(!view->removeAll(&error));
        QCOMPARE(error, LedgerView::Cancelled);
    }
    QCOMPARE(own.count(own.ctx->accountDb, "SELECT COUNT(*) AS n FROM main_tuvo"), before);
}

// A second program deletes a row between two page reads: before the id snapshot the next page continues after
// the rows already read and skips the deleted one; after it, every position keeps its id and the deleted row
// is marked gone, so no page shifts onto other rows.
void LedgerViewTest::rowDeletedBetweenPageReads()
{
    TestEnv own;
    fill(own.ctx->accountDb);
    const QString path = own.ctx->readDb.path();
    const LedgerFilter all = LedgerFilters::period(Period::All, Today);
    const auto table = LedgerQueries::load(own.ctx->readDb, Book, all);
    QVERIFY(table && table->size() > 20);
    const auto idAt = [&](int i) { return table->id(i); };
    const auto ids = [](const LedgerPage& page) {
        QList<qint64> out;
        for (int i = 0; i < page.size(); ++i)
            out << (page.gone(i) ? -page.id(i) : page.id(i));
        return out;
    };

    const auto byKey = LedgerView::open(path, Book, all, nullptr, 3);
    const auto bySnapshot = LedgerView::open(path, Book, all, nullptr, 3);
    QVERIFY(byKey && bySnapshot);
    QVERIFY(bySnapshot->buildPositions());
    QVERIFY(byKey->rows(0, 5) && bySnapshot->rows(0, 5));
    QVERIFY(LedgerQueries::deleteRecords(own.ctx->accountDb, Book, {idAt(7)}));

    const std::optional<LedgerPage> next = byKey->rows(5, 5);
    QVERIFY(next);
    QCOMPARE(ids(*next), (QList<qint64>{idAt(5), idAt(6), idAt(8), idAt(9), idAt(10)}));
    const std::optional<LedgerPage> fixed = bySnapshot->rows(5, 5);
    QVERIFY(fixed);
    QCOMPARE(ids(*fixed), (QList<qint64>{idAt(5), idAt(6), -idAt(7), idAt(8), idAt(9)}));
    QCOMPARE(fixed->record(3).category, table->category(8));
}

void LedgerViewTest::removeAllLeavesEverythingOutsideTheView()
{
    TestEnv own;
    Database& db = own.ctx->accountDb;
    fill(db);
    const LedgerFilter filter = LedgerFilters::keyword(NoteField, false, "聚餐");
    const auto inView = [&] {
        return own.count(db, "SELECT COUNT(*) AS n FROM main_tuvo WHERE userid = 1 AND bs LIKE '%聚餐%'");
    };
    const int all = own.count(db, "SELECT COUNT(*) AS n FROM main_tuvo");
    const int matching = inView();
    const int others = own.count(db, "SELECT COUNT(*) AS n FROM main_tuvo WHERE userid <> 1");
    QVERIFY(matching > 5);

    const auto view = LedgerView::open(own.ctx->readDb.path(), Book, filter, nullptr, 2);
    QVERIFY(view && view->buildPositions());
    QCOMPARE(view->count().value_or(-1), qint64(matching));
    // After the snapshot: one row of the view leaves it by an edit, and a new one joins it; both stay.
    const qint64 edited = own.count(db, "SELECT MIN(id) AS n FROM main_tuvo WHERE userid = 1 AND bs = '聚餐'");
    QVERIFY(db.execute("UPDATE main_tuvo SET bs = '改了' WHERE id = ?", {edited}));
    row(db, Book, QStringLiteral("2026-12-01 09:00:00"), "新", 1, 0, QStringLiteral("新的聚餐"));

    QString error;
    const std::optional<qint64> removed = view->removeAll(&error);
    QVERIFY2(removed, qPrintable(error));
    QCOMPARE(*removed, qint64(matching - 1));
    QCOMPARE(inView(), 1);
    QCOMPARE(own.count(db, "SELECT COUNT(*) AS n FROM main_tuvo WHERE id = ? AND bs = '改了'", {edited}), 1);
    QCOMPARE(own.count(db, "SELECT COUNT(*) AS n FROM main_tuvo"), all + 1 - (matching - 1));
    QCOMPARE(own.count(db, "SELECT COUNT(*) AS n FROM main_tuvo WHERE userid <> 1"), others);
}

// A removal past the changes the search index takes in one by one logs no change per row: the index must then be
// built again, never trusted with the removed rows in it, while the triggers keep logging every later change.
void LedgerViewTest::largeRemovalLeavesNoSearchIndexTrusted()
{
    TestEnv own;
    Database& db = own.ctx->accountDb;
    const int rows = int(KeywordIndex::MaxPendingChanges) + 10;
    QVERIFY(db.transaction([&] {
        for (int i = 0; i < rows; ++i)
            row(db, Book, QStringLiteral("2026-12-01 09:00:00"), "餐饮", 0, 1, QStringLiteral("聚餐会%1").arg(i));
        row(db, OtherBook, QStringLiteral("2026-12-01 09:00:00"), "餐饮", 0, 1, QStringLiteral("聚餐会"));
        return true;
    }));
    const QString path = db.path();
    QString error;
    QVERIFY2(KeywordIndex::build(path, &error), qPrintable(error));
    const int logged = own.count(db, "SELECT COUNT(*) FROM search_changes");

    const auto view = LedgerView::open(path, Book, LedgerFilters::period(Period::All, Today));
    const std::optional<qint64> removed = view->removeAll(&error);
    QVERIFY2(removed, qPrintable(error));
    QCOMPARE(*removed, qint64(rows));
    QCOMPARE(own.count(db, "SELECT COUNT(*) FROM main_tuvo"), 1);
    // No change row per removed record.
    QVERIFY(own.count(db, "SELECT COUNT(*) FROM search_changes") <= logged);
    Database reader;
    QVERIFY(reader.open(path));
    QCOMPARE(KeywordIndex::prepare(reader), KeywordIndex::Readiness::Outdated);

    // Built again, it is kept in step with a later change and finds what LIKE finds.
    QVERIFY2(KeywordIndex::build(path, &error), qPrintable(error));
    QVERIFY(db.execute("UPDATE main_tuvo SET bs = '改过' WHERE userid = ?", {OtherBook}));
    QCOMPARE(KeywordIndex::prepare(reader), KeywordIndex::Readiness::Ready);
    const auto search = LedgerView::open(path, OtherBook, LedgerFilters::keyword(NoteField, false, "聚餐会"));
    QVERIFY(search->useKeywordIndex());
    QCOMPARE(search->summary()->count, 0);
}

QTEST_GUILESS_MAIN(LedgerViewTest)
#include "tst_ledgerview.moc"
