/*
 * Tests LedgerModel, a table model over a LedgerTable. sample() builds three records whose ids are
 * not in row order. cells compares each cell's DisplayRole text with its RawRole value, and
 * alignment reads TextAlignmentRole and the static ColumnWidths. arrows follows the sort arrow in
 * the header texts and counts headerDataChanged signals, and reset counts modelReset signals from
 * setTable. Each test builds its own model, so only the sample data is shared.
 */
#include "app/ui/LedgerModel.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Row order differs from id order: row 0 has id 41, row 1 has id 7 and row 2 has id 9, so 序号 and
// id can never be confused.
std::shared_ptr<const LedgerTable> sample()
{
    LedgerTableBuilder b;
    // The note mixes a CRLF break and an LF break, so the display check sees both kinds turned
    // into blanks.
    b.add(LedgerRecord{41, "2026-12-13 10:30:00", "餐饮", 0, 12.5, "现金", "张三", "早饭\r\n包子\n豆浆"});
    b.add(LedgerRecord{7, "2026-12-01 08:00:00", "工资", 0.1 + 0.2, 0, "银行", "", ""});
    // Amounts of old files: three decimals, beyond what can be typed today.
    b.add(LedgerRecord{9, "2019/03/04 10:00:00", "旧", 1.005, 1e308, "", "", ""});
    return b.finish();
}

// Reads every horizontal header's display text in column order, so a whole header row, arrows
// included, can be compared in one QCOMPARE.
QStringList headers(const LedgerModel& m)
{
    QStringList out;
    for (int c = 0; c < m.columnCount(); ++c)
        out << m.headerData(c, Qt::Horizontal).toString();
    return out;
}

}  // namespace

class LedgerModelTest : public QObject {
    Q_OBJECT
private slots:
    void cells_data();
    void cells();
    void alignment_data();
    void alignment();
    void arrows();
    void reset();
};

void LedgerModelTest::cells_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QVariant>("raw");
    QTest::newRow("id") << 0 << 0 << "41" << QVariant(qint64(41));
    // 序号 is the row plus one, not the id: row 1 shows 2 while its id is 7.
    QTest::newRow("序号 counts from 1") << 1 << 1 << "2" << QVariant(2);
    QTest::newRow("时间") << 0 << 2 << "2026-12-13 10:30:00" << QVariant("2026-12-13 10:30:00");
    QTest::newRow("类别") << 1 << 3 << "工资" << QVariant("工资");
    // As a double, 0.1 + 0.2 is 0.30000000000000004. The cell still shows 0.3, and the raw side
    // only needs the stored double unchanged, because both sides go through the same toString.
    QTest::newRow("收入 shortest form") << 1 << 4 << "0.3" << QVariant(0.1 + 0.2);
    QTest::newRow("支出") << 0 << 5 << "12.5" << QVariant(12.5);
    QTest::newRow("收入 zero") << 0 << 4 << "0" << QVariant(0.0);
    // The nearest double to 1.005 lies just below it, so rounding the binary value to two places
    // would give 1.00. The expected 1.01 needs the amount rounded as its decimal was typed.
    QTest::newRow("收入 rounded as typed") << 2 << 4 << "1.01" << QVariant(1.005);
    // A huge amount shows in exponent form, not as a 309-digit fixed string.
    QTest::newRow("支出 beyond the cap as stored") << 2 << 5 << "1e+308" << QVariant(1e308);
    QTest::newRow("收支账户") << 0 << 6 << "现金" << QVariant("现金");
    QTest::newRow("经手人") << 0 << 7 << "张三" << QVariant("张三");
    // The CRLF pair gives a single blank, not two, and the raw value keeps the original breaks.
    QTest::newRow("备注 line breaks as blanks") << 0 << 8 << "早饭 包子 豆浆" << QVariant("早饭\r\n包子\n豆浆");
    QTest::newRow("备注 empty") << 1 << 8 << "" << QVariant("");
}

void LedgerModelTest::cells()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, shown);
    QFETCH(QVariant, raw);
    LedgerModel m;
    m.setTable(sample());
    const QModelIndex i = m.index(row, column);
    QCOMPARE(m.data(i).toString(), shown);
    QCOMPARE(m.data(i, LedgerModel::RawRole).toString(), raw.toString());
}

void LedgerModelTest::alignment_data()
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

void LedgerModelTest::alignment()
{
    QFETCH(int, column);
    QFETCH(int, align);
    QFETCH(int, width);
    LedgerModel m;
    m.setTable(sample());
    QCOMPARE(m.data(m.index(1, column), Qt::TextAlignmentRole).toInt(), align);
    QCOMPARE(LedgerModel::ColumnWidths.at(column), width);
}

void LedgerModelTest::arrows()
{
    // The model has no table yet, so header texts do not depend on rows.
    LedgerModel m;
    const QStringList plain{"id", "序号", "时间", "类别", "收入", "支出", "收支账户", "经手人", "备注"};
    QCOMPARE(headers(m), plain);
    QSignalSpy changed(&m, &QAbstractItemModel::headerDataChanged);

    // A true second argument gives ↓ and false gives ↑. Moving the indicator also takes the arrow
    // off the previous column.
    m.setSortIndicator(LedgerModel::IncomeColumn, true);
    QStringList expected = plain;
    expected[4] = "收入 ↓";
    QCOMPARE(headers(m), expected);

    m.setSortIndicator(LedgerModel::TimeColumn, false);
    expected = plain;
    expected[2] = "时间 ↑";
    QCOMPARE(headers(m), expected);

    m.clearSortIndicator();
    QCOMPARE(headers(m), plain);
    // One headerDataChanged per call: two moves and one clear make three.
    QCOMPARE(changed.size(), 3);
}

void LedgerModelTest::reset()
{
    LedgerModel m;
    QCOMPARE(m.rowCount(), 0);
    QCOMPARE(m.columnCount(), 9);
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    const auto table = sample();
    m.setTable(table);
    QCOMPARE(resets.size(), 1);
    QCOMPARE(m.rowCount(), 3);
    QCOMPARE(m.table().get(), table.get());
    // Row 3 lies past the last row (rows 0 to 2), so data() returns an invalid QVariant.
    QVERIFY(!m.data(m.index(3, 1)).isValid());
    m.setTable(nullptr);
    QCOMPARE(resets.size(), 2);
    QCOMPARE(m.rowCount(), 0);
    // After setTable(nullptr) the model still hands out a non-null, empty table.
    QVERIFY(m.table());
}

QTEST_GUILESS_MAIN(LedgerModelTest)
#include "tst_ledgermodel.moc"
