/*
 * Tests ListModel, which shows rows from a ListRows source through a table of column specs, and
 * setUpList, which sets up a QTableView around such a model. Squares computes every cell from the
 * row number, so each expected value follows by arithmetic. The first test loads rows with setRows
 * and then checks each data role and the sort arrow in the header. The second checks how the view
 * is set up.
 */
#include "common/ui/ListModel.h"

#include <QHeaderView>
#include <QTableView>
#include <QTest>

namespace {

class Squares : public ListRows {
public:
    explicit Squares(int n) : n_(n) {}
    int count() const override { return n_; }
    QString text(int row, int column) const override
    {
        return column == 0 ? QString::number(row * 100) : QString::number(row * row);
    }
    // Column 0's raw value is built as qint64 so RawRole returns a 64-bit number, which the test
    // reads back with toLongLong.
    QVariant raw(int row, int column) const override { return column == 0 ? QVariant(qint64(row) * 100) : row * row; }
    QString toolTip(int row, int column) const override
    {
        return column == 1 ? QStringLiteral("平方%1").arg(row) : QString();
    }

private:
    int n_;
};

}  // namespace

class ListModelTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheRowsThroughTheColumnTable();
    void setsUpAReadOnlyList();
};

void ListModelTest::showsTheRowsThroughTheColumnTable()
{
    ListModel model({{QStringLiteral("id"), 0, Qt::AlignLeft | Qt::AlignVCenter, true},
                     {QStringLiteral("平方"), 80, Qt::AlignRight | Qt::AlignVCenter}});
    // Before setRows is called, the model has no source and reports zero rows.
    QCOMPARE(model.rowCount(), 0);  // before the first load
    model.setRows(std::make_shared<Squares>(5));
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.data(model.index(3, 1)).toString(), QStringLiteral("9"));
    QCOMPARE(model.data(model.index(3, 0), ListModel::RawRole).toLongLong(), 300);
    QCOMPARE(model.data(model.index(3, 1), Qt::ToolTipRole).toString(), QStringLiteral("平方3"));
    QVERIFY(!model.data(model.index(3, 0), Qt::ToolTipRole).isValid());
    QCOMPARE(model.data(model.index(3, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    // Row 5 is one past the last of five rows, so data must return an invalid variant.
    QVERIFY(!model.data(model.index(5, 1)).isValid());

    // The header text gains " ↓" or " ↑" for the sorted column. Passing column -1 clears the arrow
    // and leaves the plain name.
    model.setSortIndicator(1, Qt::DescendingOrder);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("平方 ↓"));
    model.setSortIndicator(1, Qt::AscendingOrder);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("平方 ↑"));
    model.setSortIndicator(-1, Qt::AscendingOrder);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("平方"));
}

void ListModelTest::setsUpAReadOnlyList()
{
    ListModel model(
        {{QStringLiteral("id"), 0, Qt::AlignLeft, true}, {QStringLiteral("时间"), 150}, {QStringLiteral("备注"), 90}});
    QTableView view;
    setUpList(&view, &model, QAbstractItemView::SingleSelection);
    QCOMPARE(view.model(), &model);
    QVERIFY(view.isColumnHidden(0));
    QCOMPARE(view.columnWidth(1), 150);
    QVERIFY(!view.verticalHeader()->isVisible());
    QCOMPARE(view.editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(view.selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(view.selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(view.horizontalHeader()->stretchLastSection());
}

QTEST_MAIN(ListModelTest)
#include "tst_listmodel.moc"
