#include "app/BackgroundWork.h"
#include "common/ui/PagedRows.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <map>
#include <mutex>

namespace {

// Row r holds r and r * r. Counts the reads of each first row; while closed, reads wait until opened. A read
// still running when its test ends keeps it alive.
class Source : public std::enable_shared_from_this<Source> {
public:
    PagedRows::Source function()
    {
        return [this, self = shared_from_this()](qint64 first, int count) -> std::optional<PagedRows::Page> {
            {
                std::lock_guard lock(mutex_);
                ++reads_[first];
                order_.push_back(first);
            }
            if (closed_) {
                gate_.acquire();
                gate_.release();
            }
            if (failing)
                return std::nullopt;
            PagedRows::Page page;
            for (qint64 r = first; r < first + count; ++r)
                page.push_back({r, r * r});
            return page;
        };
    }
    int reads(qint64 first) const
    {
        std::lock_guard lock(mutex_);
        const auto found = reads_.find(first);
        return found == reads_.end() ? 0 : found->second;
    }
    std::vector<qint64> order() const
    {
        std::lock_guard lock(mutex_);
        return order_;
    }
    void close() { closed_ = true; }
    void open()
    {
        closed_ = false;
        gate_.release();
    }
    std::atomic<bool> failing{false};

private:
    mutable std::mutex mutex_;
    std::map<qint64, int> reads_;
    std::vector<qint64> order_;
    std::atomic<bool> closed_{false};
    QSemaphore gate_;
};

std::vector<ListColumn> twoColumns()
{
    return {{QStringLiteral("n")}, {QStringLiteral("平方")}};
}

}  // namespace

class PagedRowsTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void cellsComeFromTheSourceOncePerPage();
    void heldPagesStayBounded();
    void newestRequestGoesFirst();
    void pagesOfAReplacedRowsSetAreDropped();
    void exportReadsInChunks();

private:
    BackgroundWork work;
};

void PagedRowsTest::cleanup()
{
    // No read outlives the source of its test.
    work.waitForWorkers();
}

void PagedRowsTest::cellsComeFromTheSourceOncePerPage()
{
    const auto sourceShared = std::make_shared<Source>();
    Source& source = *sourceShared;
    ListModel model(twoColumns());
    const PagedRows::Options options{10, 16, 2};
    auto rows = std::make_shared<PagedRows>(work, &model, 95, source.function(), options);
    model.setRows(rows);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QCOMPARE(model.rowCount(), 95);
    // Not yet held: empty, and asked for however often the cell is drawn meanwhile.
    QCOMPARE(model.index(93, 1).data().toString(), QString());
    QVERIFY(!model.index(93, 1).data(ListModel::RawRole).isValid());
    model.index(91, 0).data();
    QTRY_COMPARE(model.index(93, 1).data().toString(), QString("8649"));
    QCOMPARE(model.index(94, 0).data(ListModel::RawRole), QVariant(qint64(94)));
    QCOMPARE(changed.first().at(0).value<QModelIndex>(), model.index(90, 0));
    QCOMPARE(changed.first().at(1).value<QModelIndex>(), model.index(94, 1));
    // Every cell of the list equals the source's, each page read once.
    for (int r = 0; r < 95; ++r) {
        QTRY_VERIFY(rows->cachedRow(r));
        QCOMPARE(model.index(r, 0).data().toString(), QString::number(r));
        QCOMPARE(model.index(r, 1).data().toString(), QString::number(r * r));
    }
    QTRY_VERIFY(!rows->reading());
    for (int first = 0; first < 95; first += 10)
        QCOMPARE(source.reads(first), 1);
    QVERIFY(!model.index(95, 0).data().isValid());
}

void PagedRowsTest::heldPagesStayBounded()
{
    const auto sourceShared = std::make_shared<Source>();
    Source& source = *sourceShared;
    ListModel model(twoColumns());
    auto rows = std::make_shared<PagedRows>(work, &model, 1000, source.function(), PagedRows::Options{10, 4, 2});
    model.setRows(rows);
    // Scrolling down the list page by page.
    for (int r = 0; r < 200; r += 10) {
        QTRY_VERIFY(rows->cachedRow(r));
        QVERIFY(rows->pagesHeld() <= 4);
    }
    QTRY_VERIFY(!rows->reading());
    QCOMPARE(source.reads(0), 1);
    // The least recently used went; the page just read is kept.
    QVERIFY(!rows->cachedRow(0));
    QVERIFY(rows->cachedRow(190));
    QTRY_VERIFY(rows->cachedRow(0));
    QCOMPARE(source.reads(0), 2);
    QCOMPARE(source.reads(190), 1);
    QVERIFY(rows->pagesHeld() <= 4);
}

void PagedRowsTest::newestRequestGoesFirst()
{
    const auto sourceShared = std::make_shared<Source>();
    Source& source = *sourceShared;
    source.close();
    ListModel model(twoColumns());
    auto rows = std::make_shared<PagedRows>(work, &model, 1000, source.function(), PagedRows::Options{10, 8, 1});
    model.setRows(rows);
    rows->cachedRow(0);  // read at once; its neighbour waits
    rows->cachedRow(500);
    rows->cachedRow(900);
    rows->cachedRow(905);  // the same page: no second read
    source.open();
    QTRY_COMPARE(source.order().size(), size_t(6));
    QTRY_VERIFY(!rows->reading());
    // The rows on screen now, then those asked for before, then the neighbours ahead.
    const std::vector<qint64> expected{0, 900, 500, 10, 510, 910};
    QCOMPARE(source.order(), expected);
}

void PagedRowsTest::pagesOfAReplacedRowsSetAreDropped()
{
    const auto sourceShared = std::make_shared<Source>();
    Source& source = *sourceShared;
    source.close();
    ListModel model(twoColumns());
    auto old = std::make_shared<PagedRows>(work, &model, 100, source.function(), PagedRows::Options{10, 4, 2});
    model.setRows(old);
    old->cachedRow(0);
    // A new load replaces the rows while the old page is read.
    const auto newerShared = std::make_shared<Source>();
    Source& newer = *newerShared;
    auto fresh = std::make_shared<PagedRows>(work, &model, 3, newer.function(), PagedRows::Options{10, 4, 2});
    model.setRows(fresh);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    source.open();
    QTRY_VERIFY(!old->reading());
    QCOMPARE(source.reads(0), 1);
    QCOMPARE(old->pagesHeld(), 0);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(model.rowCount(), 3);

    // A failed read leaves the page empty and asks again the next time it is drawn.
    newer.failing = true;
    QCOMPARE(model.index(2, 1).data().toString(), QString());
    QTRY_VERIFY(!fresh->reading());
    QCOMPARE(fresh->pagesHeld(), 0);
    newer.failing = false;
    model.index(2, 1).data();
    QTRY_COMPARE(model.index(2, 1).data().toString(), QString("4"));
    QCOMPARE(newer.reads(0), 2);
}

void PagedRowsTest::exportReadsInChunks()
{
    const auto sourceShared = std::make_shared<Source>();
    Source& source = *sourceShared;
    const ExportTable table = PagedRows::exportTable(
        {"n", "平方"}, {0, 1}, 2500, source.function(),
        [](qint64 row, const PagedRows::Row& values) {
            return QStringList{QString::number(row), values.value(1).toString()};
        },
        1000);
    QCOMPARE(table.rowCount, 2500);
    QCOMPARE(table.titles, QStringList({"n", "平方"}));
    // The writers go through the rows in order, some twice.
    for (int pass = 0; pass < 2; ++pass) {
        for (int r = 0; r < 2500; ++r)
            QCOMPARE(table.row(r), QStringList({QString::number(r), QString::number(qint64(r) * r)}));
    }
    QCOMPARE(source.order(), std::vector<qint64>({0, 1000, 2000, 0, 1000, 2000}));

    // A worker summing rows goes through them once, in chunks, and may stop early.
    qint64 sum = 0;
    QCOMPARE(PagedRows::readAll(source.function(), 5, 2000, 1000,
                                [&](qint64 row, const PagedRows::Row& values) {
                                    sum += values.value(0).toLongLong();
                                    return row < 1500;
                                }),
             std::optional<bool>(false));
    QCOMPARE(sum, (5 + 1500) * qint64(1496) / 2);
    source.failing = true;
    QCOMPARE(PagedRows::readAll(source.function(), 0, 10, 5, [](qint64, const PagedRows::Row&) { return true; }),
             std::optional<bool>());
}

QTEST_MAIN(PagedRowsTest)
#include "tst_pagedrows.moc"
