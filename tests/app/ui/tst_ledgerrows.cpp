/*
 * Runs the cell, alignment, header-arrow and reset checks against a ListModel whose rows come from
 * LedgerRows. LedgerRows reads LedgerPages on demand through a source callback, using the one
 * BackgroundWork object of this file. model() builds the list the way the main window does:
 * columns from LedgerRows::columns(), then setRows. It then asks for row 0 and waits until the
 * first page is cached, so tests can read cells at once. exportCellsAreTheShownTexts checks that
 * LedgerRows::exportTable's byte cells give the same texts as its shown rows, including a row gone
 * since the snapshot.
 */
#include "app/BackgroundWork.h"
#include "app/ui/LedgerRows.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The same three records as the LedgerModel tests, with ids 41, 7 and 9 in rows 0 to 2.
std::shared_ptr<const LedgerTable> sample()
{
    LedgerTableBuilder b;
    b.add(LedgerRecord{41, "2026-12-13 10:30:00", "餐饮", 0, 12.5, "现金", "张三", "早饭\r\n包子\n豆浆"});
    b.add(LedgerRecord{7, "2026-12-01 08:00:00", "工资", 0.1 + 0.2, 0, "银行", "", ""});
    // Amounts of old files: three decimals, beyond what can be typed today.
    b.add(LedgerRecord{9, "2019/03/04 10:00:00", "旧", 1.005, 1e308, "", "", ""});
    return b.finish();
}

QStringList headers(const ListModel& m)
{
    QStringList out;
    for (int c = 0; c < m.columnCount(); ++c)
        out << m.headerData(c, Qt::Horizontal).toString();
    return out;
}

// Every LedgerRows built here queues its page reads on this single object, which lives for the
// whole test program.
BackgroundWork work;

// The ledger list's rows of table, read a page at a time as from a view.
std::shared_ptr<LedgerRows> rowsOf(ListModel& m, std::shared_ptr<const LedgerTable> table)
{
    // With no table, the rows get neither a count nor a source, so the list has zero rows.
    if (!table)
        return std::make_shared<LedgerRows>(work, &m);
    const int n = table->size();
    // The lambda holds the table's shared_ptr by value, so the table stays alive as long as the
    // rows need it. The count n is given up front, and pages only fill rows in.
    return std::make_shared<LedgerRows>(work, &m, n, [table](qint64 first, int count) {
        LedgerPage page;
        page.first = first;
        // A request past the end returns a short page. For example, first 2 and count 4 on three
        // records give one record.
        for (qint64 r = first; r < first + count && r < table->size(); ++r)
            page.append(table->record(int(r)));
        // The source never returns nullopt, so no failed read is exercised here.
        return std::optional<LedgerPage>(page);
    });
}

// The ledger list's model as the main window sets it up, showing table once its first page is in.
std::unique_ptr<ListModel> model(std::shared_ptr<const LedgerTable> table = nullptr)
{
    auto m = std::make_unique<ListModel>(LedgerRows::columns());
    const auto rows = rowsOf(*m, std::move(table));
    m->setRows(rows);
    // An empty source has no page to wait for.
    if (rows->count() > 0) {
        // The result is dropped. This first call only asks for row 0's page, and qWaitFor then
        // polls, processing events, until the row is cached or its default 5 s pass.
        rows->cachedRow(0);
        if (!QTest::qWaitFor([&] { return rows->cachedRow(0) != nullptr; }))
            qWarning("the first page never came");
    }
    return m;
}

}  // namespace

class LedgerRowsTest : public QObject {
    Q_OBJECT
private slots:
    void cells_data();
    void cells();
    void alignment_data();
    void alignment();
    void arrows();
    void reset();
    void exportCellsAreTheShownTexts();
};

void LedgerRowsTest::cells_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QVariant>("raw");
    QTest::newRow("id") << 0 << 0 << "41" << QVariant(qint64(41));
    QTest::newRow("序号 counts from 1") << 1 << 1 << "2" << QVariant(2);
    QTest::newRow("时间") << 0 << 2 << "2026-12-13 10:30:00" << QVariant("2026-12-13 10:30:00");
    QTest::newRow("类别") << 1 << 3 << "工资" << QVariant("工资");
    QTest::newRow("收入 shortest form") << 1 << 4 << "0.3" << QVariant(0.1 + 0.2);
    QTest::newRow("支出") << 0 << 5 << "12.5" << QVariant(12.5);
    QTest::newRow("收入 zero") << 0 << 4 << "0" << QVariant(0.0);
    QTest::newRow("收入 rounded as typed") << 2 << 4 << "1.01" << QVariant(1.005);
    QTest::newRow("支出 beyond the cap as stored") << 2 << 5 << "1e+308" << QVariant(1e308);
    QTest::newRow("收支账户") << 0 << 6 << "现金" << QVariant("现金");
    QTest::newRow("经手人") << 0 << 7 << "张三" << QVariant("张三");
    QTest::newRow("备注 line breaks as blanks") << 0 << 8 << "早饭 包子 豆浆" << QVariant("早饭\r\n包子\n豆浆");
    QTest::newRow("备注 empty") << 1 << 8 << "" << QVariant("");
}

void LedgerRowsTest::cells()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, shown);
    QFETCH(QVariant, raw);
    const auto m = model(sample());
    const QModelIndex i = m->index(row, column);
    QCOMPARE(m->data(i).toString(), shown);
    QCOMPARE(m->data(i, ListModel::RawRole).toString(), raw.toString());
    // The raw type must match too: the id is a qint64, 序号 an int, amounts doubles and texts
    // QStrings.
    QCOMPARE(m->data(i, ListModel::RawRole).typeId(), raw.typeId());
    // The note's tip holds the whole note; other cells have none.
    QCOMPARE(m->data(i, Qt::ToolTipRole).toString(), column == LedgerRows::NoteColumn ? raw.toString() : QString());
}

void LedgerRowsTest::alignment_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("align");
    QTest::addColumn<int>("width");
    const int l = Qt::AlignLeft | Qt::AlignVCenter;
    const int c = Qt::AlignCenter;
    const int r = Qt::AlignRight | Qt::AlignVCenter;
    QTest::newRow("id") << 0 << l << 0;
    QTest::newRow("序号") << 1 << c << 60;
    QTest::newRow("时间") << 2 << c << 150;
    QTest::newRow("类别") << 3 << c << 150;
    QTest::newRow("收入") << 4 << r << 100;
    QTest::newRow("支出") << 5 << r << 100;
    QTest::newRow("收支账户") << 6 << c << 150;
    QTest::newRow("经手人") << 7 << c << 125;
    QTest::newRow("备注") << 8 << l << 150;
}

void LedgerRowsTest::alignment()
{
    QFETCH(int, column);
    QFETCH(int, align);
    QFETCH(int, width);
    const auto m = model(sample());
    QCOMPARE(m->data(m->index(1, column), Qt::TextAlignmentRole).toInt(), align);
    // Widths and hidden flags come from the column descriptions, and only the id column is hidden.
    QCOMPARE(m->columns().at(size_t(column)).width, width);
    QCOMPARE(m->columns().at(size_t(column)).hidden, column == LedgerRows::IdColumn);
}

void LedgerRowsTest::arrows()
{
    const auto owned = model();
    ListModel& m = *owned;
    const QStringList plain{"id", "序号", "时间", "类别", "收入", "支出", "收支账户", "经手人", "备注"};
    QCOMPARE(headers(m), plain);
    QSignalSpy changed(&m, &QAbstractItemModel::headerDataChanged);

    // The direction is a Qt::SortOrder here. DescendingOrder gives ↓ and AscendingOrder gives ↑.
    m.setSortIndicator(LedgerRows::IncomeColumn, Qt::DescendingOrder);
    QStringList expected = plain;
    expected[4] = "收入 ↓";
    QCOMPARE(headers(m), expected);

    m.setSortIndicator(LedgerRows::TimeColumn, Qt::AscendingOrder);
    expected = plain;
    expected[2] = "时间 ↑";
    QCOMPARE(headers(m), expected);

    // Column -1 clears the indicator. It still emits headerDataChanged, making the third signal.
    m.setSortIndicator(-1, Qt::AscendingOrder);
    QCOMPARE(headers(m), plain);
    QCOMPARE(changed.size(), 3);
}

void LedgerRowsTest::reset()
{
    const auto owned = model();
    ListModel& m = *owned;
    QCOMPARE(m.rowCount(), 0);
    QCOMPARE(m.columnCount(), 9);
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    // These rows are set without waiting for a page, so rowCount 3 comes from the count given to
    // LedgerRows and not from cached data.
    const auto rows = rowsOf(m, sample());
    m.setRows(rows);
    QCOMPARE(resets.size(), 1);
    QCOMPARE(m.rowCount(), 3);
    QCOMPARE(m.rows().get(), rows.get());
    QVERIFY(!m.data(m.index(3, 1)).isValid());
    // Replacing the rows with empty ones resets the model a second time.
    m.setRows(rowsOf(m, nullptr));
    QCOMPARE(resets.size(), 2);
    QCOMPARE(m.rowCount(), 0);
}

// The cells an export takes as bytes are the texts the list shows, for every kind of amount and for a row
// deleted since the snapshot (its 序号 alone).
void LedgerRowsTest::exportCellsAreTheShownTexts()
{
    const std::shared_ptr<const LedgerTable> table = sample();
    // The source serves one row past the table. That row, index 3, comes back as a gone entry
    // instead of a record.
    const auto source = [table](qint64 first, int count) {
        LedgerPage page;
        page.first = first;
        for (qint64 r = first; r < first + count && r < table->size() + 1; ++r) {
            if (r == table->size())
                page.appendGone(99);
            else
                page.append(table->record(int(r)));
        }
        return std::optional<LedgerPage>(page);
    };
    // Asks for four rows, the three records plus the gone one.
    const ExportTable t = LedgerRows::exportTable(table->size() + 1, source);
    QVERIFY(t.cells);
    // One ExportRow is reused for every row and reset to the number of titles before each fill.
    ExportRow cells;
    for (int r = 0; r < t.rowCount; ++r) {
        const QStringList shown = t.row(r);
        cells.reset(int(t.titles.size()));
        // cells fills the byte cells for row r. Each is read back as text and compared with the
        // row's shown texts.
        t.cells(r, cells);
        QStringList taken;
        for (int c = 0; c < cells.size(); ++c)
            taken << cells.toString(c);
        QCOMPARE(taken, shown);
    }
    // The gone row keeps only its 序号, which is 4 for index 3, and the other seven entries are
    // empty. The export row has eight entries, with no id column.
    QCOMPARE(t.row(table->size()), (QStringList{"4", "", "", "", "", "", "", ""}));
}

QTEST_GUILESS_MAIN(LedgerRowsTest)
#include "tst_ledgerrows.moc"
