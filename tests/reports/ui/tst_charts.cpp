/*
 * Tests the chart widgets, the label-layout helpers and the two chart windows against a small
 * ledger. initTestCase writes rows into two books and logs into one, and every later test reads
 * those same rows through the shared env. The widget tests paint charts into a black 600x320 image
 * with render, then check the geometry accessors (plot area, bar rectangles, points, slice angles,
 * label spots) against the pixels they produced. The window tests work controls by object name,
 * click the confirm button, wait for the built signal and compare chart figures and table cells. A
 * window must report isReady before its controls are driven, and settle drains the global thread
 * pool before any count is read.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QThreadPool>
#include <QWheelEvent>

#include <numbers>

#include "common/Money.h"
#include "reports/PeriodSums.h"
#include "reports/PieGroups.h"
#include "reports/ui/ChartLayout.h"
#include "reports/ui/ChartWidgets.h"
#include "reports/ui/ChartsEntry.h"
#include "reports/ui/CompareChartsWindow.h"
#include "reports/ui/ItemChartWindow.h"
#include "support/TestSupport.h"
#include "support/WorkbookReaders.h"
#include "support/ui/UiSupport.h"

using namespace Charts;

namespace {

// One size shared by render and by every geometry query, so the rectangles the charts report line
// up with the image's pixels.
const QRect Canvas(0, 0, 600, 320);

QImage render(const std::function<void(QPainter&, const QRect&)>& paint)
{
    QImage image(Canvas.size(), QImage::Format_RGB32);
    // Black is a colour the charts are not expected to paint, so any pixel a chart leaves
    // untouched can be told from its background.
    image.fill(Qt::black);
    QPainter painter(&image);
    paint(painter, Canvas);
    return image;
}

// Pixels of exactly the given colour in column x between the rows top and bottom.
int colouredPixels(const QImage& image, int x, int top, int bottom, const QColor& colour)
{
    int n = 0;
    // Rows are clamped to the image, so callers may pass a range that starts above the top, such
    // as plot.top() - 20. Matching is exact, so antialiased edge pixels are not counted, and
    // callers allow for that.
    for (int y = std::max(0, top); y <= std::min(image.height() - 1, bottom); ++y)
        n += image.pixelColor(x, y) == colour;
    return n;
}

// Nonzero periods of an axis chart as "label income expense", joined by "|".
QString chartFigures(const AxisChart& chart)
{
    QStringList out;
    for (int i = 0; i < chart.labels().size(); ++i) {
        // Periods where both series are zero are skipped, so a month with no records yields an
        // empty string, which the April row of compareBuilds expects.
        if (chart.value(0, i) != 0 || chart.value(1, i) != 0)
            out << chart.labels()[i] + QLatin1Char(' ') + Money::format(chart.value(0, i)) + QLatin1Char(' ') +
                       Money::format(chart.value(1, i));
    }
    return out.join(QLatin1Char('|'));
}

// Each slice as "label value share", joined by "|". A pie with no slices gives an empty string,
// which itemChartBuilds expects for empty ranges.
QString pieFigures(const PieChart& pie)
{
    QStringList out;
    for (const PieChart::Slice& s : pie.slices())
        out << s.label + QLatin1Char(' ') + Money::format(s.value) + QLatin1Char(' ') + s.share;
    return out.join(QLatin1Char('|'));
}

// Pixels of exactly the colour lying outside every one of the rectangles: the drawing went where the layout said.
int strayPixels(const QImage& image, const QColor& colour, const std::vector<QRectF>& rects)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Compares packed RGB values, so only pixels of exactly this colour are checked
            // against the rectangles.
            if (image.pixel(x, y) != colour.rgb())
                continue;
            // The pixel's centre is tested, so a pixel whose square only grazes a rectangle's edge
            // counts as outside unless its centre lies within.
            const QPointF p(x + 0.5, y + 0.5);
            n += std::none_of(rects.begin(), rects.end(), [&p](const QRectF& r) { return r.contains(p); });
        }
    }
    return n;
}

// Checks every unordered pair once, a before b, with rectOf mapping an item to its rectangle; the
// failure message names the pair by index after the what prefix.
template <typename T, typename Rect>
void verifyApart(const std::vector<T>& items, Rect rectOf, const char* what)
{
    for (size_t a = 0; a < items.size(); ++a) {
        for (size_t b = a + 1; b < items.size(); ++b) {
            QVERIFY2(!ChartLayout::overlaps(rectOf(items[a]), rectOf(items[b])),
                     qPrintable(QStringLiteral("%1 %2 and %3 overlap").arg(what).arg(a).arg(b)));
        }
    }
}

std::vector<PieChart::Slice> manySlices(int count)
{
    // As the item chart gives them: largest first, shares of the total.
    std::vector<PieChart::Slice> slices;
    // Values run from count down to 1, so the total is count(count+1)/2. For count 3 that is 6:
    // values 3703.5, 2469 and 1234.5, with shares "50.00%", "33.33%" and "16.67%".
    double total = 0;
    for (int i = 0; i < count; ++i)
        total += count - i;
    for (int i = 0; i < count; ++i) {
        // The shares come from the integer weights, not from v, but the scale factor cancels, so
        // they match v's share of the sum.
        const double v = (count - i) * 1234.5;
        slices.push_back({QStringLiteral("类别%1").arg(i + 1), v,
                          QString::number((count - i) / total * 100, 'f', 2) + QLatin1Char('%')});
    }
    return slices;
}

void choose(QComboBox* box, const QString& text)
{
    // qFatal stops the whole run when the text is absent. Otherwise the box would keep its old
    // choice and a later comparison would fail with a misleading message.
    const int i = box->findText(text);
    if (i < 0)
        qFatal("%s offers no %s", qPrintable(box->objectName()), qPrintable(text));
    box->setCurrentIndex(i);
}

// Every background job done and its result handed back.
void settle()
{
    // Blocks until every pooled job has finished. Their results still arrive as queued events, so
    // the event loop must then run.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // The second pass delivers events posted while the first pass was being handled, such as a
    // signal emitted once a result is applied.
    QCoreApplication::processEvents();
}

}  // namespace

// Each private slot is one test, run in declared order; a slot ending in _data supplies the rows
// for the slot of the same name.
class ChartsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void chartsRender_data();
    void chartsRender();
    void barsFollowValuesAndMaximum_data();
    void barsFollowValuesAndMaximum();
    void curvePointsFollowValues();
    void pieAnglesCloseTheCircle();
    void labelPlacement_data();
    void labelPlacement();
    void linesAndEllipses();
    void sliceColoursKeepNeighboursApart();
    void valueLabelsNeverOverlap_data();
    void valueLabelsNeverOverlap();
    void pieLabelsAndLegend_data();
    void pieLabelsAndLegend();
    void pieLegendScrollsThroughEverySlice();
    void toolTipsGiveEveryFigure();
    void compareStartsAsDesigned();
    void compareBuilds_data();
    void compareBuilds();
    void compareChartKindAndScale_data();
    void compareChartKindAndScale();
    void compareChartKindIsOneChoice();
    void compareNewestBuildWins();
    void compareExport();
    void itemChartStartsWithPlaceholder();
    void itemChartBuilds_data();
    void itemChartBuilds();
    void itemChartThreeDimensionalKeepsSlices();
    void openingWritesLogEntries();

private:
    // Holds the context, databases and prompter shared by all tests; the ledger rows written in
    // initTestCase stay for the whole run.
    TestEnv env;
    // Ids of the logged-in book and of the second book whose rows must never be counted; both are
    // zero until initTestCase runs.
    qint64 book = 0;
    qint64 other = 0;
};

void ChartsTest::initTestCase()
{
    // Two books are created so every sum below can show that only the logged-in book's rows are
    // read.
    book = env.addBook(QStringLiteral("家庭账本"));
    other = env.addBook(QStringLiteral("别人的账本"));
    // Logging into book scopes every window to its rows.
    env.login(book, QStringLiteral("家庭账本"));
    Database& db = env.ctx->accountDb;
    const QString food = QStringLiteral("餐饮");
    const QString pay = QStringLiteral("工资");
    // Expense 10.5 in the last second of one day and income 1000 in the first second of the next,
    // so the daily view must split them across two periods.
    insertLedgerRow(db, book, {"2026-02-01 23:59:59", food, 0, 10.5});
    insertLedgerRow(db, book, {"2026-02-02 00:00:00", pay, 1000, 0});
    // Income 7 with an empty category and account; the item chart is expected to group it under an
    // unknown label.
    insertLedgerRow(db, book, {"2026-02-02 08:00:00", "", 7, 0, ""});
    // Income 3 and expense 2 in the same row. With the rows before, this gives the month 1010
    // income and 12.5 expense.
    insertLedgerRow(db, book, {"2026-02-28 12:00:00", food, 3, 2});
    // The only row with an account named, so it stands apart from the rest when the item chart
    // groups by account.
    insertLedgerRow(db, book, {"2026-07-15 09:00:00", QStringLiteral("交通"), 0, 20, QStringLiteral("银行卡")});
    // A year before the others, so the year list starts one year back and the yearly view has two
    // periods.
    insertLedgerRow(db, book, {"2025-03-01 10:00:00", pay, 500, 0});
    // At midnight on the first of the next month, so it belongs to that month and to the first
    // quarter, giving totals of 1010.1 and 12.7.
    insertLedgerRow(db, book, {"2026-03-01 00:00:00", food, 0.1, 0.2});
    // Another book's rows in the same days: never counted.
    insertLedgerRow(db, other, {"2026-02-01 12:00:00", food, 999, 999});
    insertLedgerRow(db, other, {"2026-02-02 08:00:00", pay, 999, 999});
    // Older than every row of book, so a year list that read other's rows would start too early.
    insertLedgerRow(db, other, {"2024-05-05 08:00:00", pay, 999, 999});
}

// ---- chart widgets

void ChartsTest::chartsRender_data()
{
    // Five kinds times three counts give fifteen rows: empty, single and crowded data for each
    // kind.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("count");
    for (const char* kind : {"bar", "bar3d", "curve", "pie", "pie3d"}) {
        for (const int count : {0, 1, 40}) {
            QTest::addRow("%s %d", kind, count) << QString::fromLatin1(kind) << count;
        }
    }
}

// Every kind draws empty, single and crowded data inside its rectangle, and the figures show.
void ChartsTest::chartsRender()
{
    QFETCH(QString, kind);
    QFETCH(int, count);
    QStringList labels;
    std::vector<double> income;
    std::vector<double> expense;
    // Income rises from 100 to 4000 at 40 periods, while expense falls from 12345678.9. With the
    // maximum of 5000, most expense bars therefore run past the top.
    for (int i = 0; i < count; ++i) {
        labels << QString::number(i + 1) + QStringLiteral("日");
        income.push_back(100.0 * (i + 1));
        expense.push_back(12345678.9 / (i + 1));
    }
    QImage image;
    if (kind.startsWith(QLatin1String("pie"))) {
        PieChart pie;
        pie.setUnit(QStringLiteral("元"));
        pie.setThreeDimensional(kind.endsWith(QLatin1String("3d")));
        std::vector<PieChart::Slice> slices;
        for (int i = 0; i < count; ++i)
            slices.push_back({labels[i], income[i], QStringLiteral("1%")});
        pie.setSlices(slices);
        image = render([&](QPainter& p, const QRect& r) { pie.paint(p, r); });
        // With one slice the whole disc is that slice, so a point 8 pixels left of and below the
        // centre must show the first series colour.
        if (count == 1)
            QCOMPARE(image.pixelColor(pie.pieRect(Canvas).center().toPoint() + QPoint(-8, 8)), seriesColor(0));
    } else {
        std::unique_ptr<AxisChart> chart;
        if (kind == QLatin1String("curve")) {
            chart = std::make_unique<CurveChart>();
        } else {
            auto bar = std::make_unique<BarChart>();
            bar->setThreeDimensional(kind == QLatin1String("bar3d"));
            chart = std::move(bar);
        }
        chart->setUnit(QStringLiteral("元"));
        chart->setSeriesNames({QStringLiteral("收入"), QStringLiteral("支出")});
        chart->setLabels(labels);
        chart->setSeries(0, income);
        chart->setSeries(1, expense);
        chart->setMaximum(5000);
        image = render([&](QPainter& p, const QRect& r) { chart->paint(p, r); });
    }
    // Everything inside the rectangle is painted over; nothing is left of the black underneath.
    QCOMPARE(image.pixelColor(0, 0), QColor(Qt::white));
    QCOMPARE(image.pixelColor(Canvas.right(), Canvas.bottom()), QColor(Qt::white));
}

void ChartsTest::barsFollowValuesAndMaximum_data()
{
    QTest::addColumn<bool>("threeD");
    QTest::addColumn<double>("maximum");
    // Row order is series 0 for slots A, B and C, then series 1, matching the s * 3 + i index
    // below.
    QTest::addColumn<QList<double>>("ratios");  // income A, B, C, expense A, B, C as parts of the plot height
    // At maximum 100, income 100, 50 and 0 give 1, 0.5 and 0; expense 25 gives 0.25, and 200 is
    // capped at 1.
    QTest::newRow("flat") << false << 100.0 << QList<double>{1, 0.5, 0, 0.25, 1, 0};
    QTest::newRow("3d") << true << 100.0 << QList<double>{1, 0.5, 0, 0.25, 1, 0};
    // At maximum 400 nothing is capped: 100/400 = 0.25, 50/400 = 0.125, 25/400 = 0.0625 and
    // 200/400 = 0.5.
    QTest::newRow("higher maximum") << false << 400.0 << QList<double>{0.25, 0.125, 0, 0.0625, 0.5, 0};
    // A maximum of zero must yield flat bars rather than a division by zero.
    QTest::newRow("maximum 0 draws nothing") << false << 0.0 << QList<double>{0, 0, 0, 0, 0, 0};
}

// Bars are as high as value over maximum, capped at the top, and the image shows them so.
void ChartsTest::barsFollowValuesAndMaximum()
{
    QFETCH(bool, threeD);
    QFETCH(double, maximum);
    QFETCH(QList<double>, ratios);
    BarChart chart;
    chart.setThreeDimensional(threeD);
    chart.setLabels({"A", "B", "C"});
    chart.setSeries(0, {100, 50, 0});
    chart.setSeries(1, {25, 200});  // the missing third counts as 0; 200 runs past the top
    chart.setMaximum(maximum);
    const QRectF plot = chart.plotArea(Canvas);
    const QImage image = render([&](QPainter& p, const QRect& r) { chart.paint(p, r); });
    for (int s = 0; s < 2; ++s) {
        for (int i = 0; i < 3; ++i) {
            const QRectF bar = chart.barRect(s, i, Canvas);
            // The expected height is the plot height times the ratio, so a capped bar is exactly
            // as tall as the plot.
            const double expected = ratios[s * 3 + i] * plot.height();
            QVERIFY2(std::abs(bar.height() - expected) < 0.01,
                     qPrintable(QStringLiteral("bar %1/%2: %3, not %4").arg(s).arg(i).arg(bar.height()).arg(expected)));
            QCOMPARE(bar.bottom(), plot.bottom());
            // Counts the series colour down the bar's centre column, from 20 pixels above the plot
            // to 2 below it. Any paint above the reported top then shows up as extra pixels, and
            // the tolerance of 2 absorbs edge rows.
            const int pixels = colouredPixels(image, int(bar.center().x()), int(plot.top()) - 20,
                                              int(plot.bottom()) + 2, seriesColor(s));
            QVERIFY2(
                std::abs(pixels - expected) <= 2,
                qPrintable(QStringLiteral("bar %1/%2: %3 pixels, not %4").arg(s).arg(i).arg(pixels).arg(expected)));
        }
    }
    // The two series of a slot stand side by side, in order.
    QVERIFY(chart.barRect(0, 0, Canvas).right() <= chart.barRect(1, 0, Canvas).left() + 0.01);
    // Between slots there must be a real gap.
    QVERIFY(chart.barRect(1, 0, Canvas).right() < chart.barRect(0, 1, Canvas).left());
}

void ChartsTest::curvePointsFollowValues()
{
    CurveChart chart;
    chart.setLabels({"一月", "二月", "三月"});
    chart.setSeries(0, {0, 50, 100});
    chart.setMaximum(100);
    const QRectF plot = chart.plotArea(Canvas);
    // A point's height is the plot bottom minus value/maximum times the plot height, so 0, 50 and
    // 100 of 100 land at the bottom, the middle and the top.
    QCOMPARE(chart.point(0, 0, Canvas).y(), plot.bottom());
    QCOMPARE(chart.point(0, 1, Canvas).y(), plot.bottom() - plot.height() / 2);
    QCOMPARE(chart.point(0, 2, Canvas).y(), plot.top());
    QVERIFY(chart.point(0, 0, Canvas).x() < chart.point(0, 1, Canvas).x());
    const QImage image = render([&](QPainter& p, const QRect& r) { chart.paint(p, r); });
    const QPoint middle = chart.point(0, 1, Canvas).toPoint();
    // The series line must pass exactly through the middle point in series 0's colour.
    QCOMPARE(image.pixelColor(middle), seriesColor(0));
}

void ChartsTest::pieAnglesCloseTheCircle()
{
    PieChart pie;
    pie.setSlices({{"a", 1, {}}, {"b", 0, {}}, {"c", 1, {}}, {"d", 1, {}}});
    int sum = 0;
    // Qt measures angles in sixteenths of a degree, counterclockwise from 3 o'clock, so 90 * 16 =
    // 1440 starts the first slice at 12 o'clock.
    int next = 90 * 16;
    for (int i = 0; i < 4; ++i) {
        const auto [start, span] = pie.sliceAngles(i);
        // Each slice starts where the one before ended, including after the zero-value slice.
        QCOMPARE(start, next);
        next = start + span;
        sum += span;
    }
    // -5760 is -360 * 16: the slices close the circle, and negative spans run clockwise.
    QCOMPARE(sum, -5760);
    QCOMPARE(pie.sliceAngles(1).second, 0);
    // Three equal slices of value 1 share the circle, so each spans -5760 / 3 = -1920, that is 120
    // degrees.
    QCOMPARE(pie.sliceAngles(0).second, -1920);
    pie.setThreeDimensional(true);
    const QRectF top = pie.pieRect(Canvas);
    // Tilted, from half as high as wide up to three quarters, with its rim inside the drawing.
    QVERIFY(top.height() >= top.width() * 0.5 - 0.01 && top.height() <= top.width() * 0.75 + 0.01);
    // The rim below the tilted disc is taken as a tenth of the disc's width, the same depth
    // pieLabelsAndLegend passes as rim.
    QVERIFY(QRectF(Canvas).contains(top.adjusted(0, 0, 0, top.width() * 0.1)));
}

// ---- layout rules

using Rects = QList<QRectF>;

void ChartsTest::labelPlacement_data()
{
    QTest::addColumn<QList<Rects>>("labels");  // each label's candidates, best first
    QTest::addColumn<Rects>("obstacles");
    // For each label, the index of the candidate expected to be taken, or -1 when the label is
    // left out.
    QTest::addColumn<QList<int>>("chosen");
    const QRectF a(0, 0, 10, 10);
    const QRectF b(5, 5, 10, 10);   // overlaps a
    const QRectF c(10, 0, 10, 10);  // touches a along an edge only
    const QRectF far(30, 30, 10, 10);
    const QRectF outside(95, 95, 10, 10);
    QTest::newRow("apart") << QList<Rects>{{a}, {QRectF(50, 50, 5, 5)}} << Rects{} << QList<int>{0, 0};
    // b overlaps a, so the second label falls back to c, which only shares an edge with a; an edge
    // contact does not count as overlap.
    QTest::newRow("second moves") << QList<Rects>{{a}, {b, c}} << Rects{} << QList<int>{0, 1};
    QTest::newRow("second left out") << QList<Rects>{{a}, {b}} << Rects{} << QList<int>{0, -1};
    // The first label takes b, so the second's a, which overlaps b, is refused and far is taken.
    QTest::newRow("earlier wins") << QList<Rects>{{b}, {a, far}} << Rects{} << QList<int>{0, 1};
    // outside reaches 105, past the 100x100 bounds, so the label must fall back to a.
    QTest::newRow("out of bounds") << QList<Rects>{{outside, a}} << Rects{} << QList<int>{1};
    QTest::newRow("obstacle") << QList<Rects>{{a, far}} << Rects{b} << QList<int>{1};
    // A label with an empty candidate list always gets -1.
    QTest::newRow("nothing fits") << QList<Rects>{{outside}, {}} << Rects{} << QList<int>{-1, -1};
}

void ChartsTest::labelPlacement()
{
    QFETCH(QList<Rects>, labels);
    QFETCH(Rects, obstacles);
    QFETCH(QList<int>, chosen);
    std::vector<ChartLayout::Candidates> candidates;
    for (const Rects& rects : labels) {
        ChartLayout::Candidates spots;
        for (const QRectF& r : rects)
            spots.push_back(r);
        candidates.push_back(spots);
    }
    // All rows share a 100x100 bounding area.
    const std::vector<int> got = ChartLayout::placeLabels(candidates, QRectF(0, 0, 100, 100),
                                                          std::vector<QRectF>(obstacles.begin(), obstacles.end()));
    QCOMPARE(QList<int>(got.begin(), got.end()), chosen);
}

// A line to a label never runs through another label, in either order of placing.
void ChartsTest::linesAndEllipses()
{
    const QRectF box(10, 10, 20, 10);
    QVERIFY(ChartLayout::crosses(QLineF(0, 15, 40, 15), box));
    QVERIFY(ChartLayout::crosses(QLineF(20, 0, 20, 12), box));
    // Lines that run along an edge or end on it do not cross; only passing through the inside
    // counts.
    QVERIFY(!ChartLayout::crosses(QLineF(0, 10, 40, 10), box));  // along the edge
    QVERIFY(!ChartLayout::crosses(QLineF(0, 0, 10, 15), box));   // up to the edge
    QVERIFY(!ChartLayout::crosses(QLineF(0, 0, 40, 5), box));
    // This spot's leader runs from (0,15) towards (60,5). At x=10 it is near y=13.3, inside box's
    // rows 10 to 20, so it crosses box.
    const ChartLayout::Spot lined(QRectF(60, 0, 10, 10), false, QLineF(0, 15, 60, 5));
    const ChartLayout::Spot plain(box);
    // Whichever label is placed first, the other is refused: plain's box lies on lined's leader.
    QCOMPARE(ChartLayout::placeLabels({{plain}, {lined}}, QRectF(0, 0, 100, 100)), (std::vector<int>{0, -1}));
    QCOMPARE(ChartLayout::placeLabels({{lined}, {plain}}, QRectF(0, 0, 100, 100)), (std::vector<int>{0, -1}));

    // The ellipse is the one inscribed in this 100x50 rectangle.
    const QRectF disc(0, 0, 100, 50);
    QVERIFY(ChartLayout::meetsEllipse(QRectF(40, 20, 5, 5), disc));
    QVERIFY(ChartLayout::meetsEllipse(QRectF(-10, 20, 15, 5), disc));
    QVERIFY(!ChartLayout::meetsEllipse(QRectF(0, 0, 8, 4), disc));  // the corner of the box, off the disc
    // The rectangle starts at y=52, below the disc's bottom edge at 50.
    QVERIFY(!ChartLayout::meetsEllipse(QRectF(40, 52, 20, 10), disc));
    // The extra argument extends the disc downward by 10, to y=60, so the same rectangle now meets
    // it.
    QVERIFY(ChartLayout::meetsEllipse(QRectF(40, 52, 20, 10), disc, 10));  // on the rim below
    // Every place around a disc lies outside it and its rim, and its line ends on the label.
    for (const double angle : {0.0, 45.0, 90.0, 135.0, 200.0, 270.0, 330.0}) {
        // Every spot offered at each angle is checked, with the same rim depth of 10 used in the
        // meetsEllipse check below.
        for (const ChartLayout::Spot& s : ChartLayout::aroundEllipse(disc, 10, 8, angle, QSizeF(40, 14), 5, 40)) {
            QVERIFY2(!ChartLayout::meetsEllipse(s.rect, disc, 10), qPrintable(QString::number(angle)));
            // The tolerance of 0.01 lets a leader end exactly on the rectangle's border.
            QVERIFY(s.rect.adjusted(-0.01, -0.01, 0.01, 0.01).contains(s.leader.p2()));
        }
    }
}

void ChartsTest::sliceColoursKeepNeighboursApart()
{
    for (int count = 0; count <= 120; ++count) {
        const std::vector<QColor> colours = ChartLayout::sliceColors(count);
        QCOMPARE(int(colours.size()), count);
        QSet<QRgb> seen;
        for (int i = 0; i < count; ++i) {
            seen.insert(colours[i].rgb());
            // A single slice would be its own neighbour, so the neighbour check starts at two
            // slices.
            if (count < 2)
                continue;
            // The modulo pairs the last slice with the first, since on a circle they touch too.
            const QColor& next = colours[(i + 1) % count];
            QVERIFY2(ChartLayout::colourDistance(colours[i], next) >= ChartLayout::NeighbourDistance,
                     qPrintable(QStringLiteral("%1 slices: %2 and %3 alike").arg(count).arg(i).arg((i + 1) % count)));
        }
        // Every colour must also be distinct, not only neighbours.
        QCOMPARE(int(seen.size()), count);
    }
    // A two-slice pie uses the two series colours of the axis charts.
    QCOMPARE(ChartLayout::sliceColors(2), (std::vector<QColor>{seriesColor(0), seriesColor(1)}));

    // The pie paints each slice in its colour: the middle of every slice wide enough to hit.
    PieChart pie;
    pie.setSlices(manySlices(40));
    const QImage image = render([&](QPainter& p, const QRect& r) { pie.paint(p, r); });
    const QRectF top = pie.pieRect(Canvas);
    int checked = 0;
    for (int i = 0; i < 40; ++i) {
        const auto [start, span] = pie.sliceAngles(i);
        // Slices narrower than 6 degrees (96 sixteenths) are skipped. Of manySlices(40), slice i
        // covers (40-i)/820 of the circle, so the 27 slices with 40-i >= 14 are checked.
        if (std::abs(span) < 6 * 16)
            continue;
        // Converts the slice's middle angle from sixteenths of a degree to radians.
        const double middle = (start + span / 2.0) / 16 * std::numbers::pi / 180;
        // 0.45 of the width and height from the centre stays inside the disc, whose radius is 0.5.
        // The sine is subtracted because Qt's angles run counterclockwise while image rows grow
        // downward.
        const QPoint at(int(top.center().x() + top.width() * 0.45 * std::cos(middle)),
                        int(top.center().y() - top.height() * 0.45 * std::sin(middle)));
        QCOMPARE(image.pixel(at), pie.colours()[i].rgb());
        ++checked;
    }
    QVERIFY(checked >= 10);
}

void ChartsTest::valueLabelsNeverOverlap_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<int>("figures");  // periods with figures; the rest are 0
    for (const char* kind : {"bar", "bar3d", "curve"}) {
        // Largest income is 12345678.91 * 4, about 49.4 million, so a maximum of 50 million fits
        // every bar.
        QTest::addRow("%s, a month fitted", kind) << QString::fromLatin1(kind) << 50000000.0 << 31;
        // A maximum of 1 million puts most bars past the top, where labels have less room.
        QTest::addRow("%s, a month past the top", kind) << QString::fromLatin1(kind) << 1000000.0 << 31;
        QTest::addRow("%s, three days", kind) << QString::fromLatin1(kind) << 50000000.0 << 3;
    }
}

// A month of large figures in the window's chart size: no two labels meet, none leaves its room or covers another
// figure, the text stays inside the label's rectangle, and with room enough every figure is labelled.
void ChartsTest::valueLabelsNeverOverlap()
{
    QFETCH(QString, kind);
    QFETCH(double, maximum);
    QFETCH(int, figures);
    std::unique_ptr<AxisChart> chart;
    BarChart* bar = nullptr;
    CurveChart* curve = nullptr;
    if (kind == QLatin1String("curve")) {
        chart = std::make_unique<CurveChart>();
        curve = static_cast<CurveChart*>(chart.get());
    } else {
        auto b = std::make_unique<BarChart>();
        b->setThreeDimensional(kind == QLatin1String("bar3d"));
        bar = b.get();
        chart = std::move(b);
    }
    QStringList labels;
    std::vector<double> income(31, 0);
    std::vector<double> expense(31, 0);
    for (int d = 0; d < 31; ++d) {
        labels << QString::number(d + 1) + QStringLiteral("日");
        // The step is 31 / figures: every day for 31 figures, and days 0, 10 and 20 for 3, since d
        // / 10 < 3 excludes day 30. At day 10, income is 12345678.91 * (1 + 70 % 4) = 12345678.91
        // * 3.
        if (d % (31 / figures) == 0 && d / (31 / figures) < figures) {
            income[d] = 12345678.91 * (1 + (d * 7) % 4);
            expense[d] = 9876543.21 * (1 + (d * 3) % 4);
        }
    }
    chart->setSeriesNames({QStringLiteral("收入"), QStringLiteral("支出")});
    chart->setUnit(QStringLiteral("元"));
    chart->setLabels(labels);
    chart->setSeries(0, income);
    chart->setSeries(1, expense);
    chart->setMaximum(maximum);
    // The size the comparison window gives its chart at start, per compareStartsAsDesigned.
    const QRect rect(0, 0, 750, 273);

    const std::vector<AxisChart::ValueLabel> placed = chart->valueLabels(rect);
    verifyApart(
        placed, [](const AxisChart::ValueLabel& l) { return l.spot.rect; }, "labels");
    const QRectF bounds = chart->labelBounds(rect);
    const int wanted = 2 * figures;
    for (const AxisChart::ValueLabel& l : placed) {
        QVERIFY(bounds.adjusted(-0.01, -0.01, 0.01, 0.01).contains(l.spot.rect));
        // A label's text must be its own figure formatted with the window's ${v} template.
        QCOMPARE(l.text, valueLabel(QStringLiteral("${v}"), chart->value(l.series, l.label)));
        for (int s = 0; s < 2; ++s) {
            for (int i = 0; i < 31; ++i) {
                if (chart->value(s, i) == 0)
                    continue;
                // A curve point is treated as a 4x4 square around it.
                const QRectF figure =
                    bar ? bar->barRect(s, i, rect) : QRectF(curve->point(s, i, rect) - QPointF(2, 2), QSizeF(4, 4));
                QVERIFY2(
                    !ChartLayout::overlaps(l.spot.rect, figure),
                    qPrintable(QStringLiteral("label of %1/%2 covers %3/%4").arg(l.series).arg(l.label).arg(s).arg(i)));
            }
        }
    }
    // Three days leave room for all six labels, two series of three figures; a crowded month only
    // needs at least six.
    if (figures <= 3)
        QCOMPARE(int(placed.size()), wanted);
    else
        QVERIFY(placed.size() >= 6);

    QImage image(rect.size(), QImage::Format_RGB32);
    QPainter painter(&image);
    chart->paint(painter, rect);
    painter.end();
    for (int s = 0; s < 2; ++s) {
        std::vector<QRectF> mine;
        for (const AxisChart::ValueLabel& l : placed)
            if (l.series == s)
                mine.push_back(l.spot.rect);
        // The test takes the series colour darkened by 150 as the label text colour; any such
        // pixel outside that series' own label rectangles is a label drawn where the layout did
        // not put it.
        QCOMPARE(strayPixels(image, seriesColor(s).darker(150), mine), 0);
    }
}

void ChartsTest::pieLabelsAndLegend_data()
{
    QTest::addColumn<bool>("threeD");
    QTest::addColumn<int>("count");
    for (const bool threeD : {false, true}) {
        for (const int count : {3, 12, 40})
            QTest::addRow("%s %d", threeD ? "3d" : "flat", count) << threeD << count;
    }
}

// In the item chart's size: every slice in the legend, whole; shares on the pie or beside it, never meeting each
// other, the legend or the pie; the text drawn inside those rectangles.
void ChartsTest::pieLabelsAndLegend()
{
    QFETCH(bool, threeD);
    QFETCH(int, count);
    PieChart pie;
    pie.setUnit(QStringLiteral("元"));
    pie.setThreeDimensional(threeD);
    std::vector<PieChart::Slice> slices = manySlices(count);
    if (count == 3)  // one slice of 1%: once too narrow to carry its share
        slices = {{"甲", 50, "50%"}, {"乙", 1, "1%"}, {"丙", 49, "49%"}};
    pie.setSlices(slices);
    // The size the item chart window gives its pie at start, per itemChartStartsWithPlaceholder.
    const QRect rect(0, 0, 808, 512);

    const PieChart::Legend legend = pie.legend(rect);
    // An empty more text means every slice fits in the legend at once.
    QVERIFY(legend.more.isEmpty());
    QCOMPARE(int(legend.entries.size()), count);
    for (int i = 0; i < count; ++i) {
        const PieChart::LegendEntry& e = legend.entries[i];
        QCOMPARE(e.slice, i);
        // A legend entry reads the slice label, two spaces, and ends with the share.
        QVERIFY2(e.text.startsWith(slices[i].label + QStringLiteral("  ")) && e.text.endsWith(slices[i].share),
                 qPrintable(e.text));
        QVERIFY(QRectF(rect).contains(e.textRect));
    }
    verifyApart(
        legend.entries, [](const PieChart::LegendEntry& e) { return e.box.united(e.textRect); }, "legend");

    const std::vector<PieChart::SliceLabel> labels = pie.sliceLabels(rect);
    verifyApart(
        labels, [](const PieChart::SliceLabel& l) { return l.rect; }, "shares");
    const QRectF top = pie.pieRect(rect);
    // The rim depth is a tenth of the width when tilted and zero when flat, so meetsEllipse below
    // checks the disc and its side.
    const double rim = threeD ? top.width() * 0.1 : 0;
    // The pie fills its area as the flat one does: as wide, and the tilted disc nearly as high where it has room.
    PieChart flat;
    flat.setUnit(QStringLiteral("元"));
    flat.setSlices(slices);
    const QRectF flatTop = flat.pieRect(rect);
    QVERIFY(top.width() >= flatTop.width() - 1);
    if (threeD)
        QVERIFY2(top.height() + rim >= 0.8 * std::min(flatTop.height(), legend.area.height()),
                 qPrintable(QStringLiteral("%1 + %2 of %3").arg(top.height()).arg(rim).arg(flatTop.height())));
    std::vector<QRectF> outsideRects;
    QSet<int> labelled;
    for (const PieChart::SliceLabel& l : labels) {
        labelled.insert(l.slice);
        QVERIFY(QRectF(rect).contains(l.rect));
        QVERIFY(!ChartLayout::overlaps(l.rect, legend.area));
        // A share label meets the pie exactly when it is not marked outside: inside labels sit on
        // the pie, outside ones stand off it.
        QCOMPARE(ChartLayout::meetsEllipse(l.rect, top, rim), !l.outside);
        if (l.outside) {
            outsideRects.push_back(l.rect);
            for (const PieChart::SliceLabel& other : labels)
                QVERIFY(other.slice == l.slice || !ChartLayout::crosses(l.leader, other.rect));
        }
    }
    if (count == 3)
        QCOMPARE(labelled.size(), 3);
    else
        QVERIFY(labelled.size() >= std::min(count, 20));

    QImage image(rect.size(), QImage::Format_RGB32);
    QPainter painter(&image);
    pie.paint(painter, rect);
    painter.end();
    // Saves each row's image under its data tag when the variable names a folder, for looking at
    // the layout by eye.
    if (qEnvironmentVariableIsSet("SONGGUO_SCREENSHOTS"))
        image.save(qEnvironmentVariable("SONGGUO_SCREENSHOTS") +
                   QStringLiteral("/pie-%1.png").arg(QTest::currentDataTag()));
    std::vector<QRectF> texts = outsideRects;
    for (const PieChart::LegendEntry& e : legend.entries)
        texts.push_back(e.textRect);
    // Every pixel of this grey must lie within an outside share label or a legend entry's text.
    QCOMPARE(strayPixels(image, QColor(0x33, 0x33, 0x33), texts), 0);
}

// More slices than two columns hold: the legend says which it shows, and the wheel brings every slice into view.
void ChartsTest::pieLegendScrollsThroughEverySlice()
{
    PieChart pie;
    pie.resize(808, 512);
    pie.setSlices(manySlices(150));
    QSet<int> seen;
    int shown = 0;
    // 200 notches are far more than 150 slices need, so the legend is driven past its end.
    for (int turn = 0; turn < 200; ++turn) {
        const PieChart::Legend legend = pie.legend(pie.rect());
        QVERIFY(legend.more.contains(QStringLiteral("共150项")));
        shown = int(legend.entries.size());
        for (const PieChart::LegendEntry& e : legend.entries)
            seen.insert(e.slice);
        // A delta of -120 is one wheel notch downward.
        QWheelEvent wheel(QPointF(700, 200), pie.mapToGlobal(QPointF(700, 200)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&pie, &wheel);
    }
    // More than 40 entries shown at once means the legend uses both columns.
    QVERIFY(shown > 40);
    QCOMPARE(seen.size(), 150);
    // At the end, the last slice is shown last, so the legend stops there instead of scrolling to
    // empty space.
    QCOMPARE(pie.legend(pie.rect()).entries.back().slice, 149);
    // One turn back shows earlier slices at once, however far the wheel was turned past the end.
    QWheelEvent back(QPointF(700, 200), pie.mapToGlobal(QPointF(700, 200)), QPoint(), QPoint(0, 120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&pie, &back);
    // The last shown moves from 149 to 147 after one notch, so the position was held at the end
    // rather than counting the extra turns.
    QCOMPARE(pie.legend(pie.rect()).entries.back().slice, 147);
    // New slices start the legend at the top again.
    pie.setSlices(manySlices(150));
    // setSlices resets the scroll, even with the same data.
    QCOMPARE(pie.legend(pie.rect()).entries.front().slice, 0);
}

void ChartsTest::toolTipsGiveEveryFigure()
{
    BarChart bar;
    bar.resize(750, 273);
    bar.setUnit(QStringLiteral("元"));
    bar.setSeriesNames({QStringLiteral("收入"), QStringLiteral("支出")});
    bar.setLabels({QStringLiteral("1日"), QStringLiteral("2日")});
    bar.setSeries(0, {12345678.9, 0});
    bar.setSeries(1, {0.5, 3});
    // A maximum of 100 caps the 12345678.9 income bar at the full plot height.
    bar.setMaximum(100);
    // The centre of period 2's expense bar; its tooltip must still list the zero income.
    const QPoint second = bar.barRect(1, 1, bar.rect()).center().toPoint();
    QCOMPARE(bar.toolTipAt(second), QStringLiteral("2日\n收入：0元\n支出：3元"));
    // 30 pixels above the centre of the capped income bar is still inside it. The figure appears
    // in full, without rounding or separators.
    QCOMPARE(bar.toolTipAt(bar.barRect(0, 0, bar.rect()).center().toPoint() - QPoint(0, 30)),
             QStringLiteral("1日\n收入：12345678.9元\n支出：0.5元"));
    // A point in the corner margin hits no bar and gives no tooltip.
    QVERIFY(bar.toolTipAt(QPoint(2, 2)).isEmpty());

    PieChart pie;
    pie.resize(808, 512);
    pie.setUnit(QStringLiteral("元"));
    pie.setSlices({{"甲", 50, "50%"}, {"乙", 1, "1%"}, {"丙", 49, "49%"}});
    const QRectF top = pie.pieRect(pie.rect());
    // Clockwise from 12 o'clock: 甲 on the right, 丙 on the left; 乙 a sliver just past 6 o'clock.
    QCOMPARE(pie.toolTipAt((top.center() + QPointF(top.width() / 4, 0)).toPoint()), QStringLiteral("甲：50元，50%"));
    QCOMPARE(pie.toolTipAt((top.center() - QPointF(top.width() / 4, 0)).toPoint()), QStringLiteral("丙：49元，49%"));
    // The 1% slice is too thin to hit on the disc, so its legend text, entry 1, must give its
    // tooltip.
    const PieChart::LegendEntry entry = pie.legend(pie.rect()).entries[1];
    QCOMPARE(pie.toolTipAt(entry.textRect.center().toPoint()), QStringLiteral("乙：1元，1%"));
    QVERIFY(pie.toolTipAt(QPoint(2, 2)).isEmpty());
}

// ---- comparison charts window

void ChartsTest::compareStartsAsDesigned()
{
    CompareChartsWindow w(*env.ctx);
    QCOMPARE(w.windowTitle(), QStringLiteral("收入、支出的图表"));
    QCOMPARE(w.size(), QSize(950, 600));
    // Polls until the window reports ready, so no control is touched while it is still loading.
    QTRY_VERIFY(w.isReady());
    w.show();
    QVERIFY(child<QRadioButton>(w, "单选框4")->isChecked());
    QVERIFY(child<QRadioButton>(w, "单选框1")->isChecked());
    QVERIFY(child<QComboBox>(w, "组合框3")->isHidden());
    QVERIFY(child<QWidget>(w, "标签3")->isHidden());
    QVERIFY(w.barChart()->isVisible());
    QVERIFY(!w.curveChart()->isVisible());
    QCOMPARE(w.barChart()->geometry(), QRect(12, 71, 750, 273));
    QCOMPARE(child<QWidget>(w, "超级列表框1")->geometry(), QRect(12, 360, 896, 200));
    // The bar and curve charts start with different maximums, 10000 and 100.
    QCOMPARE(w.barChart()->maximum(), 10000.0);
    QCOMPARE(w.curveChart()->maximum(), 100.0);
    QCOMPARE(w.barChart()->steps(), 10);
    QCOMPARE(w.barChart()->unit(), QStringLiteral("元"));
    QCOMPARE(w.barChart()->labelTemplate(), QStringLiteral("${v}"));
    // The curve chart starts with a single label.
    QCOMPARE(w.curveChart()->labels(), QStringList{QStringLiteral("一月")});
    auto* list = child<QTableWidget>(w, "超级列表框1");
    QCOMPARE(list->columnCount(), 1);
    QCOMPARE(list->horizontalHeaderItem(0)->text(), QStringLiteral("类别"));
    QCOMPARE(list->columnWidth(0), 50);
    // Years from the oldest record of this book (not the other's 2024) to this year; this month chosen.
    auto* years = child<QComboBox>(w, "组合框2");
    QCOMPARE(years->count(), 2);
    QCOMPARE(years->itemText(0), QStringLiteral("2025"));
    QCOMPARE(years->currentText(), QStringLiteral("2026"));
    QCOMPARE(child<QComboBox>(w, "组合框3")->currentText(), QStringLiteral("12"));
    QCOMPARE(child<QComboBox>(w, "组合框5")->itemText(0), QStringLiteral("全部"));
    auto* scale = child<QComboBox>(w, "组合框1");
    QVERIFY(scale->isEditable());
    // The scale box takes typed values as well as its 8 presets.
    QCOMPARE(scale->count(), 8);
    // The month choice shows for the daily view only; a click on the daily view chosen at start shows it.
    child<QRadioButton>(w, "单选框4")->click();
    QVERIFY(child<QComboBox>(w, "组合框3")->isVisible());
    child<QRadioButton>(w, "单选框5")->click();
    QVERIFY(child<QComboBox>(w, "组合框3")->isHidden());
    child<QRadioButton>(w, "单选框4")->click();
    QVERIFY(child<QComboBox>(w, "组合框3")->isVisible());
    child<QRadioButton>(w, "单选框7")->click();
    // The yearly view covers every year, so the year box is disabled.
    QVERIFY(!years->isEnabled());
    // Resizing gives the room to the chart and the list.
    w.resize(1200, 800);
    QVERIFY(w.barChart()->width() > 750 && w.barChart()->height() > 273);
    const QRect listRect = list->geometry();
    // The list stays below the chart and inside the enlarged window.
    QVERIFY(listRect.top() >= w.barChart()->geometry().bottom() && listRect.bottom() < 800);
}

void ChartsTest::compareBuilds_data()
{
    QTest::addColumn<QString>("radio");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("periods");
    QTest::addColumn<QString>("figures");
    // Only the first cells of the income row are compared: the row label, then the first periods.
    QTest::addColumn<QStringList>("incomeRow");  // the list's first cells
    QTest::addColumn<QString>("incomeTotal");

    QTest::newRow("daily, 23:59:59 and 00:00:00 apart")
        << "单选框4"
        << "2026"
        << "2"
        << "全部" << 28 << "1日 0 10.5|2日 1007 0|28日 3 2" << QStringList{"收入", "0", "1007", "0"} << "1010";
    QTest::newRow("daily, one category") << "单选框4"
                                         << "2026"
                                         << "2"
                                         << "餐饮" << 28 << "1日 0 10.5|28日 3 2" << QStringList{"收入", "0", "0", "0"}
                                         << "3";
    QTest::newRow("daily, March 1 at midnight")
        << "单选框4"
        << "2026"
        << "3"
        << "全部" << 31 << "1日 0.1 0.2" << QStringList{"收入", "0.1", "0"} << "0.1";
    QTest::newRow("daily, April") << "单选框4"
                                  << "2026"
                                  << "4"
                                  << "全部" << 30 << "" << QStringList{"收入", "0"} << "0";
    QTest::newRow("monthly") << "单选框5"
                             << "2026"
                             << ""
                             << "全部" << 12 << "2月 1010 12.5|3月 0.1 0.2|7月 0 20"
                             << QStringList{"收入", "0", "1010", "0.1"} << "1010.1";
    QTest::newRow("quarterly") << "单选框6"
                               << "2026"
                               << ""
                               << "全部" << 4 << "第1季度 1010.1 12.7|第3季度 0 20"
                               << QStringList{"收入", "1010.1", "0", "0", "0"} << "1010.1";
    QTest::newRow("yearly") << "单选框7"
                            << ""
                            << ""
                            << "全部" << 2 << "2025年 500 0|2026年 1010.1 32.7" << QStringList{"收入", "500", "1010.1"}
                            << "1510.1";
    QTest::newRow("yearly, one category")
        << "单选框7"
        << ""
        << ""
        << "工资" << 2 << "2025年 500 0|2026年 1000 0" << QStringList{"收入", "500", "1000"} << "1500";
}

// The controls drive the build: the chart and the list show this book's sums of the chosen periods only.
void ChartsTest::compareBuilds()
{
    QFETCH(QString, radio);
    QFETCH(QString, year);
    QFETCH(QString, month);
    QFETCH(QString, category);
    QFETCH(int, periods);
    QFETCH(QString, figures);
    QFETCH(QStringList, incomeRow);
    QFETCH(QString, incomeTotal);

    CompareChartsWindow w(*env.ctx);
    QTRY_VERIFY(w.isReady());
    // The spy starts after the window is ready, so it counts only builds that follow this test's
    // click.
    QSignalSpy built(&w, &CompareChartsWindow::built);
    child<QRadioButton>(w, radio)->click();
    if (!year.isEmpty())
        choose(child<QComboBox>(w, "组合框2"), year);
    if (!month.isEmpty())
        choose(child<QComboBox>(w, "组合框3"), month);
    choose(child<QComboBox>(w, "组合框5"), category);
    QTest::mouseClick(child<QPushButton>(w, "超级按钮1"), Qt::LeftButton);
    // The build completes asynchronously, so the count is polled rather than read at once.
    QTRY_COMPARE(built.count(), 1);

    QCOMPARE(w.barChart()->labels().size(), periods);
    QCOMPARE(chartFigures(*w.barChart()), figures);
    auto* list = child<QTableWidget>(w, "超级列表框1");
    QCOMPARE(list->columnCount(), periods + 2);  // 类别, the periods, 合计
    QCOMPARE(list->horizontalHeaderItem(0)->text(), QStringLiteral("类别"));
    QCOMPARE(list->horizontalHeaderItem(1)->text(), w.barChart()->labels().first());
    QCOMPARE(list->horizontalHeaderItem(periods + 1)->text(), QStringLiteral("合计"));
    // Three rows: income, expense, then 结余.
    QCOMPARE(list->rowCount(), 3);
    for (int col = 0; col < incomeRow.size(); ++col)
        QCOMPARE(list->item(0, col)->text(), incomeRow[col]);
    // The last column holds the row's total over all periods.
    QCOMPARE(list->item(0, periods + 1)->text(), incomeTotal);
    QCOMPARE(list->item(1, 0)->text(), QStringLiteral("支出"));
    QCOMPARE(list->item(2, 0)->text(), QStringLiteral("结余"));
}

void ChartsTest::compareChartKindAndScale_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<QString>("shown");
    QTest::newRow("flat, chosen") << "单选框1"
                                  << "5000" << 5000.0 << "5000";
    QTest::newRow("3d, typed") << "单选框2"
                               << "2500" << 2500.0 << "2500";
    // A typed value above 10,000,000 is limited to that, and the box then shows the limit.
    QTest::newRow("curve, too large limited") << "单选框3"
                                              << "20000000" << 10000000.0 << "10000000";
    // Nothing typed fits the axis to the largest figure (1007 yuan).
    QTest::newRow("empty fits the figures") << "单选框1"
                                            << "" << 2000.0 << "";
    QTest::newRow("negative limited to 0, fitted") << "单选框1"
                                                   << "-5" << 2000.0 << "0";
}

void ChartsTest::compareChartKindAndScale()
{
    QFETCH(QString, kind);
    QFETCH(QString, typed);
    QFETCH(double, maximum);
    QFETCH(QString, shown);
    CompareChartsWindow w(*env.ctx);
    w.show();
    QTRY_VERIFY(w.isReady());
    QSignalSpy built(&w, &CompareChartsWindow::built);
    // The month with known figures, so every row can compare the same chart contents.
    choose(child<QComboBox>(w, "组合框3"), "2");
    child<QRadioButton>(w, kind)->click();
    auto* scale = child<QComboBox>(w, "组合框1");
    // Cleared first, so the typed text is not appended to the preset already shown.
    scale->lineEdit()->clear();
    typeText(scale->lineEdit(), typed);
    QTest::mouseClick(child<QPushButton>(w, "超级按钮1"), Qt::LeftButton);
    QTRY_COMPARE(built.count(), 1);

    const bool curve = kind == "单选框3";
    QCOMPARE(w.curveChart()->isVisible(), curve);
    QCOMPARE(w.barChart()->isVisible(), !curve);
    QCOMPARE(w.barChart()->isThreeDimensional(), kind == "单选框2");
    AxisChart* chart = curve ? static_cast<AxisChart*>(w.curveChart()) : w.barChart();
    QCOMPARE(chart->maximum(), maximum);
    QCOMPARE(chartFigures(*chart), QStringLiteral("1日 0 10.5|2日 1007 0|28日 3 2"));
    // The box shows the value actually used, after any limiting.
    QCOMPARE(scale->currentText(), shown);
}

// The three chart kinds act as one choice beside the view radios: each click leaves exactly the clicked one checked,
// whichever was checked before, and 确定 draws that kind.
void ChartsTest::compareChartKindIsOneChoice()
{
    CompareChartsWindow w(*env.ctx);
    w.show();
    QTRY_VERIFY(w.isReady());
    const QStringList kinds{"单选框1", "单选框2", "单选框3"};
    // Collects the kind radios that are checked, so a failure shows every one that stayed on.
    auto checkedKinds = [&] {
        QStringList out;
        for (const QString& k : kinds)
            if (child<QRadioButton>(w, k)->isChecked())
                out << k;
        return out;
    };
    QCOMPARE(checkedKinds(), QStringList{"单选框1"});
    // Every kind after every kind, itself included.
    for (const QString& before : kinds) {
        for (const QString& after : kinds) {
            // Nine pairs in all, each clicking before and then after.
            QTest::mouseClick(child<QRadioButton>(w, before), Qt::LeftButton);
            QTest::mouseClick(child<QRadioButton>(w, after), Qt::LeftButton);
            QVERIFY2(checkedKinds() == QStringList{after},
                     qPrintable(before + QStringLiteral(" then ") + after + QStringLiteral(": ") +
                                checkedKinds().join(QLatin1Char(' '))));
        }
    }
    // The view radios stay a choice of their own.
    QVERIFY(child<QRadioButton>(w, "单选框4")->isChecked());

    QSignalSpy built(&w, &CompareChartsWindow::built);
    choose(child<QComboBox>(w, "组合框3"), "2");
    // Curves are chosen before confirming, so the build must show the curve chart.
    QTest::mouseClick(child<QRadioButton>(w, "单选框3"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(w, "超级按钮1"), Qt::LeftButton);
    QTRY_COMPARE(built.count(), 1);
    QVERIFY(w.curveChart()->isVisible());
    // Back to flat bars, which the next build must draw without 3D.
    QTest::mouseClick(child<QRadioButton>(w, "单选框1"), Qt::LeftButton);
    QCOMPARE(checkedKinds(), QStringList{"单选框1"});
    QTest::mouseClick(child<QPushButton>(w, "超级按钮1"), Qt::LeftButton);
    QTRY_COMPARE(built.count(), 2);
    QVERIFY(w.barChart()->isVisible());
    QVERIFY(!w.curveChart()->isVisible());
    QVERIFY(!w.barChart()->isThreeDimensional());
}

// A slower earlier build never overwrites a later one.
void ChartsTest::compareNewestBuildWins()
{
    CompareChartsWindow w(*env.ctx);
    QTRY_VERIFY(w.isReady());
    QSignalSpy built(&w, &CompareChartsWindow::built);
    choose(child<QComboBox>(w, "组合框3"), "2");
    auto* ok = child<QPushButton>(w, "超级按钮1");
    // The daily build starts, and the yearly build is requested before it can finish.
    QTest::mouseClick(ok, Qt::LeftButton);
    child<QRadioButton>(w, "单选框7")->click();
    QTest::mouseClick(ok, Qt::LeftButton);
    // Both jobs are run to completion before counting.
    settle();
    // One signal means the older result was dropped, not applied and then overwritten; the figures
    // are the yearly ones.
    QCOMPARE(built.count(), 1);
    QCOMPARE(chartFigures(*w.barChart()), QStringLiteral("2025年 500 0|2026年 1010.1 32.7"));
}

void ChartsTest::compareExport()
{
    CompareChartsWindow w(*env.ctx);
    QTRY_VERIFY(w.isReady());
    QSignalSpy built(&w, &CompareChartsWindow::built);
    QSignalSpy exported(&w, &CompareChartsWindow::exported);
    // Quarterly, so the exported sheet has four periods.
    child<QRadioButton>(w, "单选框6")->click();
    QTest::mouseClick(child<QPushButton>(w, "超级按钮1"), Qt::LeftButton);
    QTRY_COMPARE(built.count(), 1);
    QAction* action = child<QMenu>(w, "菜单一")->actions().value(0);
    QCOMPARE(action->text(), QStringLiteral("导出表格"));

    // Cancelled: no file, no message.
    QDir(env.ctx->xlsDir).removeRecursively();
    // No file name is queued, so the save prompt returns none and the export is cancelled.
    env.prompter.clear();
    action->trigger();
    settle();
    // Only the save prompt was shown, with no message afterwards.
    QCOMPARE(env.prompter.messages.size(), 1u);
    QCOMPARE(env.prompter.messages[0].kind, QStringLiteral("save"));
    QCOMPARE(env.prompter.messages[0].title, QStringLiteral("保存为XLS表格"));
    QVERIFY(QDir(env.ctx->xlsDir).exists());
    QVERIFY(QDir(env.ctx->xlsDir).entryList(QDir::Files).isEmpty());
    QCOMPARE(exported.count(), 0);

    // A name typed without the extension still gets a workbook.
    const QString path = env.ctx->xlsDir + QStringLiteral("/季度收支");
    env.prompter.clear();
    // The queued name becomes the prompt's answer.
    env.prompter.fileNames.push_back(path);
    action->trigger();
    QTRY_COMPARE(exported.count(), 1);
    QCOMPARE(env.prompter.lastTitle(), QStringLiteral("松果恭喜您："));
    QCOMPARE(env.prompter.lastText(), QStringLiteral("导出表格成功！"));
    // The workbook is read at the name with .xls appended.
    const ReadWorkbook book = readXls(readFileBytes(path + QStringLiteral(".xls")));
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    const QList<QVariantList> rows = book.sheets.value(0).rows;
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0], QVariantList({"类别", "第1季度", "第2季度", "第3季度", "第4季度", "合计"}));
    QCOMPARE(rows[1], QVariantList({"收入", 1010.1, 0.0, 0.0, 0.0, 1010.1}));
    QCOMPARE(rows[2], QVariantList({"支出", 12.7, 0.0, 20.0, 0.0, 32.7}));
    // Balance is income minus expense: 1010.1 - 12.7 = 997.4, 0 - 20 = -20, and 1010.1 - 32.7 =
    // 977.4 in total.
    QCOMPARE(rows[3], QVariantList({"结余", 997.4, 0.0, -20.0, 0.0, 977.4}));
}

// ---- item chart window

void ChartsTest::itemChartStartsWithPlaceholder()
{
    ItemChartWindow w(*env.ctx);
    QCOMPARE(w.windowTitle(), QStringLiteral("松果记账本 - 项目图表"));
    QCOMPARE(w.size(), QSize(827, 595));
    QCOMPARE(w.pie()->geometry(), QRect(6, 48, 808, 512));
    QVERIFY(child<QRadioButton>(w, "单选框1")->isChecked());
    QCOMPARE(child<QComboBox>(w, "组合框1")->currentText(), QStringLiteral("收入"));
    QVERIFY(!child<QCheckBox>(w, "选择框1")->isChecked());
    QCOMPARE(w.pie()->slices().size(), 1u);
    // Before any build, the pie holds only the placeholder slice.
    QCOMPARE(w.pie()->slices()[0].label, ItemChartWindow::PlaceholderLabel);
    QCOMPARE(child<QDateEdit>(w, "日期框1")->date(), QDate(2026, 12, 1));
    QCOMPARE(child<QDateEdit>(w, "日期框2")->date(), QDate(2026, 12, 13));
}

void ChartsTest::itemChartBuilds_data()
{
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<bool>("byAccount");
    QTest::addColumn<QString>("side");
    QTest::addColumn<QString>("slices");

    QTest::newRow("income by category, empty category unknown")
        << QDate(2026, 2, 1) << QDate(2026, 2, 28) << false << "收入"
        << "工资 1000 99.01%|松果未知 7 0.69%|餐饮 3 0.3%";
    QTest::newRow("expense by category") << QDate(2026, 2, 1) << QDate(2026, 2, 28) << false << "支出"
                                         << "餐饮 12.5 100%";
    QTest::newRow("expense by account") << QDate(2026, 1, 1) << QDate(2026, 7, 31) << true << "支出"
                                        << "银行卡 20 61.16%|现金 12.7 38.84%";
    QTest::newRow("income by account, empty account unknown")
        << QDate(2026, 2, 2) << QDate(2026, 2, 2) << true << "收入"
        << "现金 1000 99.3%|松果未知 7 0.7%";
    QTest::newRow("one whole day") << QDate(2026, 2, 1) << QDate(2026, 2, 1) << false << "支出"
                                   << "餐饮 10.5 100%";
    QTest::newRow("first after last") << QDate(2026, 3, 1) << QDate(2026, 2, 1) << false << "收入"
                                      << "";
    QTest::newRow("no records") << QDate(2023, 1, 1) << QDate(2023, 12, 31) << false << "收入"
                                << "";
}

void ChartsTest::itemChartBuilds()
{
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(bool, byAccount);
    QFETCH(QString, side);
    QFETCH(QString, slices);
    ItemChartWindow w(*env.ctx);
    QSignalSpy built(&w, &ItemChartWindow::built);
    child<QDateEdit>(w, "日期框1")->setDate(first);
    child<QDateEdit>(w, "日期框2")->setDate(last);
    child<QRadioButton>(w, byAccount ? "单选框2" : "单选框1")->click();
    choose(child<QComboBox>(w, "组合框1"), side);
    QTest::mouseClick(child<QPushButton>(w, "超级按钮2"), Qt::LeftButton);
    QTRY_COMPARE(built.count(), 1);
    QCOMPARE(pieFigures(*w.pie()), slices);
    // Shares kept in hundredths of a percent must sum exactly to 10000, as 9901 + 69 + 30 does;
    // they sum to 0 when there are no slices.
    int basisPoints = 0;
    for (const PieGroups::Slice& s : w.groups().slices)
        basisPoints += s.shareBasisPoints;
    QCOMPARE(basisPoints, slices.isEmpty() ? 0 : 10000);
}

void ChartsTest::itemChartThreeDimensionalKeepsSlices()
{
    ItemChartWindow w(*env.ctx);
    QSignalSpy built(&w, &ItemChartWindow::built);
    // Only the first date is set; the second keeps its starting value.
    child<QDateEdit>(w, "日期框1")->setDate(QDate(2026, 2, 1));
    QTest::mouseClick(child<QPushButton>(w, "超级按钮2"), Qt::LeftButton);
    QTRY_COMPARE(built.count(), 1);
    const QString before = pieFigures(*w.pie());
    QVERIFY(!before.isEmpty());
    const QRectF flat = w.pie()->pieRect(w.pie()->rect());
    child<QCheckBox>(w, "选择框1")->click();
    QVERIFY(w.pie()->isThreeDimensional());
    QCOMPARE(pieFigures(*w.pie()), before);
    // Tilting flattens the disc, so its height drops below the flat one's.
    QVERIFY(w.pie()->pieRect(w.pie()->rect()).height() < flat.height());
    // Toggling 3D redraws the current slices without a new build.
    QCOMPARE(built.count(), 1);
    child<QCheckBox>(w, "选择框1")->click();
    QVERIFY(!w.pie()->isThreeDimensional());
}

// ---- log

void ChartsTest::openingWritesLogEntries()
{
    // Logging is enabled only for this test and disabled again at its end, so the other tests
    // write no entries.
    env.ctx->log.setEnabled(true);
    Database& log = env.ctx->logDb;
    // The table is emptied so the counts below are exact.
    log.execute(QStringLiteral("DELETE FROM log_sorali"));
    QWidget parent;
    openCompareCharts(*env.ctx, &parent);
    openItemChart(*env.ctx, &parent);
    // Both open without waiting for the user.
    QTRY_COMPARE(parent.findChildren<QDialog*>().size(), 2);
    // Counts the entries for one user and one name whose nl column is empty.
    const QString count = QStringLiteral("SELECT COUNT(*) FROM log_sorali WHERE userid = ? AND name = ? AND nl = ''");
    QCOMPARE(env.count(log, count, {book, QStringLiteral("查看对比图表")}), 1);
    QCOMPARE(env.count(log, count, {book, QStringLiteral("查看项目图表")}), 1);
    // Exactly two entries in all: one per window, and no others.
    QCOMPARE(env.count(log, QStringLiteral("SELECT COUNT(*) FROM log_sorali")), 2);
    for (QDialog* d : parent.findChildren<QDialog*>())
        d->close();
    // Dialogs are closed and background work drained before logging is turned off.
    settle();
    env.ctx->log.setEnabled(false);
}

// QTEST_MAIN creates the application and runs every slot; the moc include is needed because
// ChartsTest is declared in this file with Q_OBJECT.
QTEST_MAIN(ChartsTest)
#include "tst_charts.moc"
