/*
 * Tests free printing of a list. PrintLayout's paging, column choice and widths, eliding, rulings,
 * row heights and fonts are drawn onto RecordingDevice, an in-memory A4 landscape page whose
 * RecordingEngine keeps the texts, lines and rectangles of each page, or printed into PDF bytes
 * that readPdf counts and measures. FreePrintDialog is driven through Fixture to test how it
 * loads, checks and saves print.ini; Fixture swaps the real preview for a runner that counts calls
 * and can paint into a PDF file. PrintPreview is tested for drawing on demand and for zooming, and
 * pdfText runs pdftotext to confirm that a PDF's text layer holds what was printed.
 */
#include "common/TextCodec.h"
#include "common/ui/FreePrintDialog.h"
#include "common/ui/PrintLayout.h"
#include "common/ui/PrintPreview.h"
#include "support/TestSupport.h"
#include "support/ui/UiSupport.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPaintEngine>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <set>

namespace {

// The eight column titles in column order; jobs choose columns by index into this list, for
// example 1 for 时间 and 7 for 备注.
const QStringList LedgerTitles = {
    QStringLiteral("序号"), QStringLiteral("时间"),     QStringLiteral("类别"),   QStringLiteral("收入"),
    QStringLiteral("支出"), QStringLiteral("收支账户"), QStringLiteral("经手人"), QStringLiteral("备注"),
};

// Rows like the ledger list's: every cell says its column and row ("类别7号"), 序号 counts from 1.
ExportTable ledgerTable(int rows)
{
    // Rows are produced on demand from their index, so a table of 100,000 rows costs nothing to
    // build; index 6 gives {"7", "时间7号", "类别7号", …}.
    ExportTable t;
    t.titles = LedgerTitles;
    // 序号, 收入 and 支出 are the numeric columns.
    t.numericColumns = {0, 3, 4};
    t.rowCount = rows;
    t.row = [](int r) {
        QStringList cells{QString::number(r + 1)};
        for (int c = 1; c < LedgerTitles.size(); ++c)
            cells << LedgerTitles[c] + QString::number(r + 1) + QStringLiteral("号");
        return cells;
    };
    return t;
}

// A paint device that keeps what was drawn on each page: the texts with their fonts, the lines and the rects.
class RecordingEngine : public QPaintEngine {
public:
    struct Text {
        QString text;
        double points;
    };
    struct Page {
        std::vector<Text> texts;
        QList<QLineF> lines;
        QList<QRectF> rects;
        // A text in several fonts (Han and digits) comes in several items, so items are joined without a break.
        QString joined() const
        {
            QString out;
            for (const Text& t : texts)
                out += t.text;
            return out;
        }
    };
    // Claiming every feature keeps QPainter from emulating any of them through other calls, so
    // texts, lines and rects reach the overrides below as themselves.
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    // The engine needs no device setup, so begin and end both report success.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    // Each text item goes to the page being drawn, the last one, with its font's point size, which
    // tableTextSize reads.
    void drawTextItem(const QPointF&, const QTextItem& item) override
    {
        pages.back().texts.push_back({item.text(), item.font().pointSizeF()});
    }
    void drawLines(const QLineF* lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            pages.back().lines << lines[i];
    }
    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            pages.back().rects << rects[i];
    }
    // User marks an engine that belongs to none of Qt's own kinds.
    Type type() const override { return QPaintEngine::User; }

    // Starts with one page, because the first page is drawn without a new-page call; each new-page
    // callback appends another.
    std::vector<Page> pages{1};
};

// An A4 landscape page inside 10 mm margins at 300 dots per inch.
class RecordingDevice : public QPaintDevice {
public:
    // dots rounds millimetres to device dots: 277 mm × 300 / 25.4 ≈ 3271.65, which gives 3272 dots
    // wide; 190 mm gives 2244.09, so 2244 dots high.
    static constexpr int Dpi = 300;
    static int dots(double mm) { return int(std::lround(mm * Dpi / 25.4)); }

    // paintEngine is const, which is why the engine member is mutable.
    QPaintEngine* paintEngine() const override { return &engine; }
    // The metrics describe a 297 by 210 mm page less 10 mm on each side: 277 by 190 mm of drawing
    // area.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return dots(277);
        case PdmHeight:
            return dots(190);
        case PdmWidthMM:
            return 277;
        case PdmHeightMM:
            return 190;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return Dpi;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // With a device pixel ratio of 1, the scaled ratio equals the scale factor itself.
            return int(devicePixelRatioFScale());
        }
        // Metrics not listed above report 0.
        return 0;
    }

    // Draws the job and returns the pages as they were drawn.
    std::vector<RecordingEngine::Page> record(const PrintLayout::Job& job)
    {
        QPainter painter(this);
        // The first page is drawn straight onto the engine's initial page; the callback appends a
        // page before each later one.
        const int drawn = PrintLayout::paint(painter, QRectF(0, 0, width(), height()), job, [this] {
            engine.pages.emplace_back();
            return true;
        });
        painter.end();
        // Every test that records relies on paint's page count matching the pages drawn, so a
        // mismatch ends the run.
        if (drawn != int(engine.pages.size()))
            qFatal("paint reported %d pages but drew %d", drawn, int(engine.pages.size()));
        return engine.pages;
    }

    mutable RecordingEngine engine;
};

// Twenty rows per page, and a row height of 60, which is 6 mm in the tenths of a millimetre the
// settings use.
PrintLayout::Job makeJob(int rows, QList<int> columns = {0, 1, 2, 3, 4, 5, 6, 7})
{
    // The job is the table, the chosen column indexes and default settings.
    PrintLayout::Job job{ledgerTable(rows), std::move(columns), {}};
    job.settings.rowsPerPage = 20;
    job.settings.rowHeight = 60;
    return job;
}

// Pages and their media boxes in points, as a PDF reader sees them.
struct PdfFacts {
    int pages = 0;
    QList<QSizeF> media;
};

PdfFacts readPdf(const QByteArray& pdf)
{
    PdfFacts f;
    // A page object's "/Type /Page" is followed by a newline, return, slash or space; "/Type
    // /Pages" of the page tree matches none of these and is not counted.
    f.pages = int(pdf.count("/Type /Page\n")) + int(pdf.count("/Type /Page\r")) + int(pdf.count("/Type /Page/")) +
              int(pdf.count("/Type /Page "));
    // Collects each media box of the form [0 0 w h], in points, in the order the pages appear in
    // the file.
    static const QRegularExpression box(QStringLiteral("/MediaBox \\[\\s*0 0 ([0-9.]+) ([0-9.]+)\\s*\\]"));
    // fromLatin1 turns each byte into one character, so binary streams neither fail to decode nor
    // shift the matches.
    auto it = box.globalMatch(QString::fromLatin1(pdf));
    while (it.hasNext()) {
        const auto m = it.next();
        f.media << QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    return f;
}

QByteArray printToPdf(const PrintLayout::Job& job, int* drawn = nullptr, const QPageRanges& ranges = {})
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageLayout(PrintLayout::pageLayout(job.settings));
        // Empty ranges mean every page.
        writer.setPageRanges(ranges);
        const int pages = PrintLayout::print(writer, job);
        if (drawn)
            *drawn = pages;
    }
    return buffer.data();
}

// The text layer of a PDF file as pdftotext (poppler-utils) reads it: what searching and copying find.
QString pdfText(const QString& path)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // A missing tool gives an explanatory text instead of the PDF's text, so each contains check
    // fails and shows why.
    if (tool.isEmpty())
        return QStringLiteral("pdftotext is missing: install poppler-utils (scripts/deps.sh)");
    QProcess p;
    // The output file "-" sends the text to standard output, encoded as UTF-8.
    p.start(tool, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    // Waits up to two minutes; a timeout or a nonzero exit yields the tool's error output instead.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return QStringLiteral("pdftotext failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct Fixture {
    TestEnv env;
    std::unique_ptr<FreePrintDialog> dialog;
    // Counts runner calls; preview() waits on it and tests compare it to zero after refused input.
    int previews = 0;
    std::vector<QPageLayout> previewLayouts;
    QString pdfPath;  // when set, the preview "prints" to this PDF file as the print dialog's file choice does
    int printedPages = 0;

    // Each call builds a new dialog, which reads print.ini afresh, so a second open shows what an
    // earlier preview stored.
    void open(int rows = 3)
    {
        dialog = std::make_unique<FreePrintDialog>(*env.ctx, ledgerTable(rows));
        // The runner stands in for the real preview: it records the printer's page layout and,
        // only when pdfPath is set, sends the printer to that PDF file and paints through the
        // dialog's callback.
        dialog->setPreviewRunner([this](QPrinter& printer, const std::function<void(QPrinter*)>& paint) {
            ++previews;
            previewLayouts.push_back(printer.pageLayout());
            if (pdfPath.isEmpty())
                return;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdfPath);
            paint(&printer);
        });
    }
    template <typename T = QWidget>
    T* w(const char* name)
    {
        return child<T>(*dialog, QString::fromUtf8(name));
    }
    QListWidget* columns() { return w<QListWidget>("选择列表框"); }
    // Titles of the checked items, in list order rather than the order in which they were checked.
    QStringList checkedColumns()
    {
        QStringList out;
        for (int i = 0; i < columns()->count(); ++i) {
            if (columns()->item(i)->checkState() == Qt::Checked)
                out << columns()->item(i)->text();
        }
        return out;
    }
    // Leaves exactly the given titles checked and unchecks every other item.
    void check(const QStringList& titles)
    {
        for (int i = 0; i < columns()->count(); ++i)
            columns()->item(i)->setCheckState(titles.contains(columns()->item(i)->text()) ? Qt::Checked
                                                                                          : Qt::Unchecked);
    }
    void setText(const char* box, const QString& text) { w<QLineEdit>(box)->setText(text); }
    // 打印预览, then waits for 时钟2 to make the preview.
    void preview()
    {
        const int before = previews;
        QTest::mouseClick(w<QPushButton>("按钮1"), Qt::LeftButton);
        if (!w<QTimer>("时钟2")->isActive())
            return;
        QTRY_VERIFY(previews > before);
    }
    QString printIni() const { return env.ctx->dataDir + QStringLiteral("/print.ini"); }
};

}  // namespace

class FreePrintTest : public QObject {
    Q_OBJECT
private slots:
    void pageCountFollowsRowsPerPage_data();
    void pageCountFollowsRowsPerPage();
    void printsThePagesAskedFor();
    void paperAndOrientationReachThePdf_data();
    void paperAndOrientationReachThePdf();
    void drawsOnlyTheChosenColumnsPageByPage();
    void aLongColumnGivesWayToNarrowOnes();
    void longTextsAreElidedAsAWhole_data();
    void longTextsAreElidedAsAWhole();
    void rulings_data();
    void rulings();
    void rowHeightIsInTenthsOfAMillimetreAndGivesWayToRowsPerPage();
    void tableTextSize_data();
    void tableTextSize();
    void titleFont_data();
    void titleFont();

    void opensWithDefaultsWithoutPrintIni();
    void opensWithTheStoredSettings();
    void selectAllChecksAndUnchecksEveryColumn();
    void fontButtonAsksForTheTitleFont();
    void badInputIsRefused_data();
    void badInputIsRefused();
    void previewWritesPrintIniOnlyWhenAsked();
    void previewPrintsToAPdfFile();
    void pdfTextLayerSaysWhatWasPrinted();
    void cancelClosesWithoutWriting();
    void previewDrawsOnlyThePageShown();
    void previewZooms();
};

void FreePrintTest::pageCountFollowsRowsPerPage_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("perPage");
    QTest::addColumn<int>("pages");
    // An empty list still prints one page, carrying the title and the header row.
    QTest::newRow("empty list: title and header") << 0 << 20 << 1;
    QTest::newRow("one row") << 1 << 20 << 1;
    QTest::newRow("exactly one page") << 20 << 20 << 1;
    QTest::newRow("one row over") << 21 << 20 << 2;
    // 45 rows at 10 a page fill four pages and leave 5 rows for a fifth.
    QTest::newRow("five pages of ten") << 45 << 10 << 5;
    QTest::newRow("one row a page") << 3 << 1 << 3;
}

void FreePrintTest::pageCountFollowsRowsPerPage()
{
    QFETCH(int, rows);
    QFETCH(int, perPage);
    QFETCH(int, pages);
    PrintLayout::Job job = makeJob(rows);
    job.settings.rowsPerPage = perPage;
    // pageCount, the count paint returns and the pages in the PDF must all agree.
    QCOMPARE(PrintLayout::pageCount(job), pages);
    int drawn = 0;
    const QByteArray pdf = printToPdf(job, &drawn);
    QCOMPARE(drawn, pages);
    QCOMPARE(readPdf(pdf).pages, pages);
}

void FreePrintTest::printsThePagesAskedFor()
{
    // Pages 2 and 4 of five, as the print dialog's page range asks: rows 11 to 20 and 31 to 40.
    PrintLayout::Job job = makeJob(45, {1});
    job.settings.rowsPerPage = 10;
    QPageRanges ranges;
    // Page numbers in QPageRanges count from 1.
    ranges.addPage(2);
    ranges.addPage(4);
    int drawn = 0;
    QCOMPARE(readPdf(printToPdf(job, &drawn, ranges)).pages, 2);
    QCOMPARE(drawn, 2);

    RecordingDevice device;
    QPainter painter(&device);
    // paint takes the same ranges and draws only the pages in them; the callback adds the one page
    // recorded after the first.
    QCOMPARE(PrintLayout::paint(
                 painter, QRectF(0, 0, device.width(), device.height()), job,
                 [&device] {
                     device.engine.pages.emplace_back();
                     return true;
                 },
                 ranges),
             2);
    painter.end();
    QCOMPARE(int(device.engine.pages.size()), 2);
    // The first page drawn is page 2 of the printout, which holds rows 11 to 20.
    const QString second = device.engine.pages[0].joined();
    QVERIFY(second.contains(QStringLiteral("时间11号")) && second.contains(QStringLiteral("时间20号")));
    QVERIFY(!second.contains(QStringLiteral("时间10号")) && !second.contains(QStringLiteral("时间21号")));
    // The footer keeps the page's number within the whole printout, not among the pages printed.
    QVERIFY(second.contains(QStringLiteral("第 2 页，共 5 页")));
    QVERIFY(device.engine.pages[1].joined().contains(QStringLiteral("时间31号")));
}

void FreePrintTest::paperAndOrientationReachThePdf_data()
{
    // Paper indexes run A3, A4, A5, B4, B5, 四开, 十六开, 三十二开 from 0; orientation 0 is portrait and 1
    // is landscape.
    QTest::addColumn<int>("paper");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSizeF>("millimetres");  // width and height as printed
    QTest::newRow("A4 landscape") << 1 << 1 << QSizeF(297, 210);
    QTest::newRow("A4 portrait") << 1 << 0 << QSizeF(210, 297);
    QTest::newRow("A3 portrait") << 0 << 0 << QSizeF(297, 420);
    QTest::newRow("A5 landscape") << 2 << 1 << QSizeF(210, 148);
    QTest::newRow("B4 portrait") << 3 << 0 << QSizeF(257, 364);
    QTest::newRow("B5 portrait") << 4 << 0 << QSizeF(182, 257);
    QTest::newRow("四开 portrait") << 5 << 0 << QSizeF(390, 543);
    QTest::newRow("十六开 landscape") << 6 << 1 << QSizeF(260, 185);
    QTest::newRow("三十二开 portrait") << 7 << 0 << QSizeF(130, 184);
}

void FreePrintTest::paperAndOrientationReachThePdf()
{
    QFETCH(int, paper);
    QFETCH(int, orientation);
    QFETCH(QSizeF, millimetres);
    // 30 rows at 20 a page make two pages, so every media box is checked, not only the first.
    PrintLayout::Job job = makeJob(30);
    job.settings.paper = paper;
    job.settings.orientation = orientation;
    const PdfFacts pdf = readPdf(printToPdf(job));
    QCOMPARE(pdf.pages, 2);
    QCOMPARE(pdf.media.size(), 2);
    // PDF boxes are in points: millimetres × 72 / 25.4, so 297 mm is about 841.9 points; 1.5
    // points of tolerance allows for rounded paper sizes.
    for (const QSizeF& points : pdf.media) {
        QVERIFY2(std::abs(points.width() - millimetres.width() * 72 / 25.4) < 1.5,
                 qPrintable(QString::number(points.width())));
        QVERIFY2(std::abs(points.height() - millimetres.height() * 72 / 25.4) < 1.5,
                 qPrintable(QString::number(points.height())));
    }
}

void FreePrintTest::drawsOnlyTheChosenColumnsPageByPage()
{
    // 时间 and 备注 of 25 rows at 10 a page: the header on every page, each row on its page only.
    PrintLayout::Job job = makeJob(25, {1, 7});
    job.settings.rowsPerPage = 10;
    job.settings.title = QStringLiteral("家庭账目");
    RecordingDevice device;
    const auto pages = device.record(job);
    QCOMPARE(int(pages.size()), 3);
    for (int p = 0; p < 3; ++p) {
        const QString text = pages[p].joined();
        QVERIFY(text.contains(QStringLiteral("家庭账目")));
        // The header row's titles are drawn next to each other, so the joined text has them
        // without a break.
        QVERIFY(text.contains(QStringLiteral("时间备注")));  // the header row
        for (int r = 1; r <= 25; ++r) {
            // Row r belongs on page (r − 1) / 10: rows 1 to 10 on page 0, 11 to 20 on page 1, 21
            // to 25 on page 2.
            const bool here = (r - 1) / 10 == p;
            QCOMPARE(text.contains(QStringLiteral("时间%1号").arg(r)), here);
            QCOMPARE(text.contains(QStringLiteral("备注%1号").arg(r)), here);
        }
        for (const QString& absent :
             {QStringLiteral("序号"), QStringLiteral("类别"), QStringLiteral("收入"), QStringLiteral("经手人")})
            QVERIFY2(!text.contains(absent), qPrintable(absent));
        QVERIFY(text.contains(QStringLiteral("第 %1 页，共 3 页").arg(p + 1)));
    }
}

void FreePrintTest::aLongColumnGivesWayToNarrowOnes()
{
    PrintLayout::Job job = makeJob(3, {0, 7});
    // Only 序号 and a 300-character note are filled; every other cell stays empty.
    job.table.row = [](int r) {
        QStringList cells(LedgerTitles.size());
        cells[0] = QString::number(r + 1);
        cells[7] = QString(300, QChar(0x957F));  // 长长长…
        return cells;
    };
    RecordingDevice device;
    const RecordingEngine::Page page = device.record(job)[0];
    const QString text = page.joined();
    QVERIFY(text.contains(QStringLiteral("序号")));
    // One ellipsis (U+2026) for each of the three rows.
    QCOMPARE(text.count(QChar(0x2026)), 3);  // each note cut short with an ellipsis
    QVERIFY(!text.contains(QString(300, QChar(0x957F))));
    const QList<QLineF>& lines = page.lines;
    // The first vertical line drawn is taken as the border between the two columns; the outer
    // frame is a rect, not lines.
    const auto column = std::find_if(lines.begin(), lines.end(), [](const QLineF& l) { return l.x1() == l.x2(); });
    QVERIFY(column != lines.end());
    // A fifth of 3272 dots is about 654 dots, some 55 mm.
    QVERIFY(column->x1() < device.width() / 5);  // 序号 stays narrow
}

void FreePrintTest::longTextsAreElidedAsAWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("fits") << QStringLiteral("现金");
    QTest::newRow("Han") << QStringLiteral(
        "和家人买了牛奶和面包，共12件。今天天气不错，顺路去菜市场看了看，猪肉又涨价了");
    QTest::newRow("kerning") << QStringLiteral("AVAVAVAVAVAVAVAVAVAVAVAV To. To. To. AVAVAV");
    QTest::newRow("ligatures") << QStringLiteral("official affluent offices ffi ffl fifi flfl");
    QTest::newRow("digits") << QStringLiteral("2023-05-06 12:34:56 2023-05-06 12:34:56");
    QTest::newRow("surrogate pairs") << QStringLiteral("𠮷野家𠮷野家𠮷野家𠮷野家𠮷野家𠮷野家𠮷野家𠮷野家");
    QTest::newRow("combining marks") << QString(QStringLiteral("e\u0301a\u0300")).repeated(15);
    QTest::newRow("right to left") << QStringLiteral("שלום עולם שלום עולם שלום עולם שלום עולם שלום");
    QTest::newRow("line break") << QStringLiteral("买菜\n下次记得要发票，下次记得要发票，下次记得要发票");
}

void FreePrintTest::longTextsAreElidedAsAWhole()
{
    // One column of large text, so each of these is cut a few clusters in: the cell shows what Qt makes of the
    // whole text, however much of it the printout shapes.
    QFETCH(QString, text);
    PrintLayout::Job job = makeJob(1, {7});
    job.settings.title.clear();
    job.settings.rowsPerPage = 1;
    // A 45 mm row with 90-point text, so even short texts run out of room after a few clusters.
    job.settings.rowHeight = 450;
    job.settings.fontSize = 90;
    job.table.row = [text](int) {
        QStringList cells(LedgerTitles.size());
        cells[7] = text;
        return cells;
    };
    RecordingDevice device;
    const QString printed = device.record(job)[0].joined();
    QFont font;
    font.setPointSizeF(90);
    // The room is the page width less 1.5 mm of padding on each side of the cell: 3272 − 2 × 1.5 ×
    // 300 / 25.4 ≈ 3236.6 dots.
    const double room = device.width() - 2 * 1.5 * RecordingDevice::Dpi / 25.4;
    // The expected cell is Qt's own elision of the whole string at that width, with this device's
    // metrics.
    const QString expected = QFontMetricsF(font, &device).elidedText(text, Qt::ElideRight, room);
    QVERIFY(!expected.isEmpty());
    QVERIFY2(printed.contains(expected), qPrintable(printed + " / " + expected));
    // An ellipsis appears only when the text was cut.
    QCOMPARE(printed.count(QChar(0x2026)), expected == text ? 0 : 1);
}

void FreePrintTest::rulings_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("rowLines");     // across the page, the frame aside
    QTest::addColumn<int>("columnLines");  // down the table
    // Three rows, three columns: a line under the header and two between rows; two between columns.
    QTest::newRow("1 full grid") << 1 << 3 << 2;
    QTest::newRow("2 header line only") << 2 << 1 << 0;
    QTest::newRow("3 rows, no columns") << 3 << 3 << 0;
    QTest::newRow("4 header and columns") << 4 << 1 << 2;
}

void FreePrintTest::rulings()
{
    QFETCH(int, style);
    QFETCH(int, rowLines);
    QFETCH(int, columnLines);
    // Three rows and three columns, as the counts in the data assume.
    PrintLayout::Job job = makeJob(3, {0, 2, 3});
    job.settings.lineStyle = style;
    RecordingDevice device;
    const auto pages = device.record(job);
    QCOMPARE(int(pages.size()), 1);
    const RecordingEngine::Page& page = pages[0];
    // The outer frame is the only rect drawn; all rulings are lines.
    QCOMPARE(page.rects.size(), 1);  // the outer frame
    const QRectF frame = page.rects[0];
    int across = 0;
    int down = 0;
    for (const QLineF& line : page.lines) {
        // Lines with equal y count as row rulings and the rest as column rulings; each must lie
        // strictly inside the frame, so the frame's own edges never add to the counts.
        if (qFuzzyCompare(line.y1(), line.y2())) {
            ++across;
            QVERIFY(line.y1() > frame.top() && line.y1() < frame.bottom());
        } else {
            ++down;
            QVERIFY(line.x1() > frame.left() && line.x1() < frame.right());
        }
    }
    QCOMPARE(across, rowLines);
    QCOMPARE(down, columnLines);
}

void FreePrintTest::rowHeightIsInTenthsOfAMillimetreAndGivesWayToRowsPerPage()
{
    // 300 / 25.4 ≈ 11.81 dots per millimetre.
    const double dotsPerMm = RecordingDevice::Dpi / 25.4;
    {
        // 5 rows of 10 mm and the header: 60 mm of table.
        PrintLayout::Job job = makeJob(5);
        job.settings.rowsPerPage = 5;
        job.settings.rowHeight = 100;
        RecordingDevice device;
        const QRectF frame = device.record(job)[0].rects[0];
        // 60 mm is about 708.7 dots; the frame's height may differ by under one dot.
        QVERIFY2(std::abs(frame.height() - 60 * dotsPerMm) < 1, qPrintable(QString::number(frame.height())));
        // The frame spans the whole width of the drawing area.
        QCOMPARE(frame.width(), double(device.width()));
    }
    {
        // 40 rows of 10 mm do not fit in 190 mm: all 40 stay on the page, lower, with the page number below.
        PrintLayout::Job job = makeJob(40);
        job.settings.rowsPerPage = 40;
        job.settings.rowHeight = 100;
        RecordingDevice device;
        const auto pages = device.record(job);
        QCOMPARE(int(pages.size()), 1);
        const QRectF frame = pages[0].rects[0];
        QVERIFY(frame.bottom() < device.height());
        // At full height 41 rows of 10 mm would take 410 mm on a 190 mm page, so the rows were
        // made lower to keep all 40 and the footer on one page.
        QVERIFY(frame.height() < 41 * 10 * dotsPerMm);
        QVERIFY(pages[0].joined().contains(QStringLiteral("时间40号")));
    }
}

void FreePrintTest::tableTextSize_data()
{
    QTest::addColumn<QString>("fontSize");
    QTest::addColumn<int>("rowHeight");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    // The font size is given as text so that an empty string can stand for no size; a row height
    // of 150 is 15 mm.
    QTest::newRow("as asked when the row is high enough") << "20" << 150 << 20.0 << 20.0;
    QTest::newRow("standard size when empty")
        << "" << 150 << PrintLayout::StandardFontSize << PrintLayout::StandardFontSize;
    // A 4.5 mm row cannot hold 20-point text, so the size shrinks to somewhere between 5 and 12
    // points.
    QTest::newRow("shrunk into a low row") << "20" << 45 << 5.0 << 12.0;
}

void FreePrintTest::tableTextSize()
{
    QFETCH(QString, fontSize);
    QFETCH(int, rowHeight);
    QFETCH(double, low);
    QFETCH(double, high);
    PrintLayout::Job job = makeJob(2, {2});
    job.settings.title.clear();
    job.settings.rowsPerPage = 2;
    job.settings.rowHeight = rowHeight;
    // Empty text becomes std::nullopt, which the layout prints at StandardFontSize.
    job.settings.fontSize = fontSize.isEmpty() ? std::nullopt : std::optional<int>(fontSize.toInt());
    RecordingDevice device;
    const auto pages = device.record(job);
    bool seen = false;
    // Everything but the page number is the table: its header and its cells.
    for (const RecordingEngine::Text& t : pages[0].texts) {
        // Only items holding 类别 are checked: the header title and the cells 类别1号 and 类别2号.
        if (t.text.contains(QStringLiteral("类别"))) {
            seen = true;
            // A tolerance of 0.01 points absorbs floating-point rounding of the chosen size.
            QVERIFY2(t.points >= low - 0.01 && t.points <= high + 0.01, qPrintable(QString::number(t.points)));
        }
    }
    QVERIFY(seen);
}

void FreePrintTest::titleFont_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("points");
    // A title font is "face,size" with blanks trimmed; any other shape falls back to 黑体 at 22
    // points, as the rows below show.
    QTest::newRow("face and size") << "宋体,16"
                                   << "宋体" << 16;
    QTest::newRow("blanks around") << " 楷体 , 30 "
                                   << "楷体" << 30;
    QTest::newRow("no comma") << "宋体"
                              << "黑体" << 22;
    QTest::newRow("three parts") << "宋体,16,3"
                                 << "黑体" << 22;
    QTest::newRow("size not a number") << "宋体,大"
                                       << "黑体" << 22;
    QTest::newRow("no face") << ",16"
                             << "黑体" << 22;
}

void FreePrintTest::titleFont()
{
    QFETCH(QString, text);
    QFETCH(QString, family);
    QFETCH(int, points);
    const QFont font = PrintLayout::titleFont(text);
    QCOMPARE(font.family(), family);
    QCOMPARE(font.pointSize(), points);
}

void FreePrintTest::opensWithDefaultsWithoutPrintIni()
{
    Fixture f;
    f.open();
    QCOMPARE(f.dialog->windowTitle(), QStringLiteral("自由打印"));
    // The dialog has a fixed size, independent of style and fonts.
    QCOMPARE(f.dialog->size(), QSize(414, 283));
    QCOMPARE(f.columns()->count(), LedgerTitles.size());
    QCOMPARE(f.columns()->item(7)->text(), QStringLiteral("备注"));
    QCOMPARE(f.columns()->geometry(), QRect(8, 15, 104, 200));
    QCOMPARE(f.columns()->parentWidget(), f.w("分组框1"));
    // Without print.ini no column is checked and 全选 is off.
    QVERIFY(f.checkedColumns().isEmpty());
    QVERIFY(!f.w<QCheckBox>("全部选择框")->isChecked());
    QCOMPARE(f.w<QLineEdit>("标题编辑框")->text(), QStringLiteral("高级表格自由打印"));
    QCOMPARE(f.w<QLineEdit>("字体编辑框")->text(), QStringLiteral("黑体,22"));
    QVERIFY(f.w<QLineEdit>("字体编辑框")->isReadOnly());
    QCOMPARE(f.w<QComboBox>("纸型组合框")->currentText(), QStringLiteral("#A4纸"));
    // Eight paper types, with A4 chosen by default.
    QCOMPARE(f.w<QComboBox>("纸型组合框")->count(), 8);
    QCOMPARE(f.w<QComboBox>("打印方向组合框")->currentText(), QStringLiteral("#横向"));
    QCOMPARE(f.w<QLineEdit>("行数编辑框")->text(), QStringLiteral("20"));
    QCOMPARE(f.w<QLineEdit>("编辑框1")->text(), QStringLiteral("100"));  // 行高's default in print.ini
    QCOMPARE(f.w<QLineEdit>("字体大小")->text(), QStringLiteral("20"));
    // At most two characters, so a font size runs up to 99.
    QCOMPARE(f.w<QLineEdit>("字体大小")->maxLength(), 2);
    QVERIFY(f.w<QRadioButton>("线型1")->isChecked());
    QCOMPARE(f.w<QRadioButton>("线型3")->parentWidget(), f.w("分组框2"));
    QCOMPARE(f.w<QRadioButton>("线型3")->geometry(), QRect(131, 17, 41, 19));
    QVERIFY(!f.w<QLabel>("图片框2")->pixmap().isNull());
    QVERIFY(!f.w<QCheckBox>("保存配置")->isChecked());
    QCOMPARE(f.w<QPushButton>("按钮1")->text(), QStringLiteral("打印预览(&P)"));
    QCOMPARE(f.w<QPushButton>("按钮2")->geometry(), QRect(320, 215, 80, 25));
    QVERIFY(f.w<QLabel>("标签7")->isHidden());
    QVERIFY(!f.w<QTimer>("时钟2")->isActive());
    QVERIFY(!QFile::exists(f.printIni()));  // opening writes nothing

    // The narrow paper box shows its item whole beside a whole arrow, not a sliver of one.
    auto* paper = f.w<QComboBox>("纸型组合框");
    QCOMPARE(paper->geometry(), QRect(339, 58, 57, 22));
    QStyleOptionComboBox option;
    option.initFrom(paper);
    option.subControls = QStyle::SC_All;
    const QRect field =
        paper->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, paper);
    // The current text plus 2 pixels must fit in the edit field.
    QVERIFY(paper->fontMetrics().horizontalAdvance(paper->currentText()) + 2 <= field.width());
    const QRect arrow = paper->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, paper);
    const QImage drawn = paper->grab().toImage();
    int widest = 0;
    // Looks for the longest horizontal run of dark pixels (gray below 140) in the arrow, 3 pixels
    // in from its top and bottom and 2 from its sides; a run of at least 6 means the arrow was
    // drawn whole.
    for (int y = arrow.top() + 3; y <= arrow.bottom() - 3; ++y) {
        int run = 0;
        for (int x = arrow.left() + 2; x <= arrow.right() - 2; ++x) {
            run = qGray(drawn.pixel(x, y)) < 140 ? run + 1 : 0;
            widest = std::max(widest, run);
        }
    }
    QVERIFY2(widest >= 6, qPrintable(QString::number(widest)));
    // Saves a screenshot only when the variable names a folder.
    if (qEnvironmentVariableIsSet("SONGGUO_SCREENSHOTS"))
        f.dialog->grab().save(qEnvironmentVariable("SONGGUO_SCREENSHOTS") + QStringLiteral("/freeprint.png"));
}

void FreePrintTest::opensWithTheStoredSettings()
{
    Fixture f;
    // As an older release wrote it: GBK, blanks before the indexes, an empty font size.
    const QString ini = QStringLiteral(
        "[打印本页设置]\r\n标题=三月账目\r\n字体=宋体,18\r\n纸型= 3\r\n打印方向=0\r\n行数=30\r\n行高=45\r\n"
        "线型= 4\r\n字体大小=\r\n保存配置=真\r\n全选=假\r\n打印字段=时间|收入|备注\r\n");
    // The text lies within GBK, so its GB18030 bytes are the same as GBK's.
    QVERIFY(TextCodec::writeFileAtomically(f.printIni(), *TextCodec::toGb18030(ini)));
    f.open();
    QCOMPARE(f.checkedColumns(), (QStringList{QStringLiteral("时间"), QStringLiteral("收入"), QStringLiteral("备注")}));
    QCOMPARE(f.w<QLineEdit>("标题编辑框")->text(), QStringLiteral("三月账目"));
    QCOMPARE(f.w<QLineEdit>("字体编辑框")->text(), QStringLiteral("宋体,18"));
    // " 3" is read as index 3 despite the blank, which is B4.
    QCOMPARE(f.w<QComboBox>("纸型组合框")->currentText(), QStringLiteral("#B4纸"));
    QCOMPARE(f.w<QComboBox>("打印方向组合框")->currentText(), QStringLiteral("#纵向"));
    QCOMPARE(f.w<QLineEdit>("行数编辑框")->text(), QStringLiteral("30"));
    QCOMPARE(f.w<QLineEdit>("编辑框1")->text(), QStringLiteral("45"));
    QVERIFY(f.w<QRadioButton>("线型4")->isChecked());
    QVERIFY(!f.w<QRadioButton>("线型1")->isChecked());
    // An empty 字体大小 stays empty instead of taking the default of 20.
    QCOMPARE(f.w<QLineEdit>("字体大小")->text(), QString());
    QVERIFY(f.w<QCheckBox>("保存配置")->isChecked());
    QVERIFY(!f.w<QCheckBox>("全部选择框")->isChecked());
}

void FreePrintTest::selectAllChecksAndUnchecksEveryColumn()
{
    Fixture f;
    f.open();
    // One column is checked first, so the first click of 全选 has to check the rest as well, not
    // just flip the box.
    f.check({QStringLiteral("类别")});
    auto* all = f.w<QCheckBox>("全部选择框");
    QTest::mouseClick(all, Qt::LeftButton);
    QVERIFY(all->isChecked());
    // Every title, in list order.
    QCOMPARE(f.checkedColumns(), LedgerTitles);
    QTest::mouseClick(all, Qt::LeftButton);
    QVERIFY(f.checkedColumns().isEmpty());
}

void FreePrintTest::fontButtonAsksForTheTitleFont()
{
    Fixture f;
    f.open();
    // The prompter answers the next font request with this text.
    f.env.prompter.fonts.push_back(QStringLiteral("楷体,28"));
    QTest::mouseClick(f.w<QPushButton>("按钮3"), Qt::LeftButton);
    QCOMPARE(f.env.prompter.messages.back().kind, QStringLiteral("font"));
    // The prompter records the font text the dialog was started from.
    QCOMPARE(f.env.prompter.lastText(), QStringLiteral("黑体,22"));  // the dialog starts from the current font
    QCOMPARE(f.w<QLineEdit>("字体编辑框")->text(), QStringLiteral("楷体,28"));
    // Cancelled: the box keeps its font.
    QTest::mouseClick(f.w<QPushButton>("按钮3"), Qt::LeftButton);
    QCOMPARE(f.env.prompter.lastText(), QStringLiteral("楷体,28"));
    QCOMPARE(f.w<QLineEdit>("字体编辑框")->text(), QStringLiteral("楷体,28"));
}

void FreePrintTest::badInputIsRefused_data()
{
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QStringList some{QStringLiteral("时间")};
    // Each row gives the columns to check, the box to fill, its text and the one warning expected.
    QTest::newRow("no column") << QStringList() << "行数编辑框"
                               << "20" << FreePrintTexts::NoColumns;
    QTest::newRow("rows zero") << some << "行数编辑框"
                               << "0" << FreePrintTexts::BadRows;
    QTest::newRow("rows empty") << some << "行数编辑框"
                                << "" << FreePrintTexts::BadRows;
    QTest::newRow("rows negative") << some << "行数编辑框"
                                   << "-3" << FreePrintTexts::BadRows;
    QTest::newRow("rows not a number") << some << "行数编辑框"
                                       << "二十" << FreePrintTexts::BadRows;
    QTest::newRow("rows too many to keep") << some << "行数编辑框"
                                           << "10000" << FreePrintTexts::BadRows;
    QTest::newRow("row height zero") << some << "编辑框1"
                                     << "0" << FreePrintTexts::BadRowHeight;
    // A row height is a whole number of tenths of a millimetre, so a fraction is refused.
    QTest::newRow("row height with a fraction") << some << "编辑框1"
                                                << "4.5" << FreePrintTexts::BadRowHeight;
    // "00" reads as zero; the box's two-character limit leaves no other way to write zero.
    QTest::newRow("font size zero") << some << "字体大小"
                                    << "00" << FreePrintTexts::BadFontSize;
}

void FreePrintTest::badInputIsRefused()
{
    QFETCH(QStringList, columns);
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, message);
    Fixture f;
    f.open();
    f.check(columns);
    // 保存配置 is ticked, so an unwritten print.ini shows that refused input stops before saving.
    f.w<QCheckBox>("保存配置")->setChecked(true);
    f.setText(box.toUtf8().constData(), text);
    f.preview();
    // Exactly one message, the expected warning.
    QCOMPARE(f.env.prompter.texts(), QStringList{message});
    QCOMPARE(f.env.prompter.lastTitle(), Titles::Warning);
    // The input is refused before 时钟2 starts, so no preview is pending.
    QVERIFY(!f.w<QTimer>("时钟2")->isActive());
    QVERIFY(f.w<QLabel>("标签7")->isHidden());
    QCOMPARE(f.previews, 0);
    QVERIFY(!QFile::exists(f.printIni()));
}

void FreePrintTest::previewWritesPrintIniOnlyWhenAsked()
{
    Fixture f;
    f.open();
    f.check({QStringLiteral("类别"), QStringLiteral("序号"), QStringLiteral("支出")});
    f.setText("标题编辑框", QStringLiteral("年度账目"));
    // Index 6 is 十六开; with orientation 0 (portrait) the page is 185 by 260 mm.
    f.w<QComboBox>("纸型组合框")->setCurrentIndex(6);
    f.w<QComboBox>("打印方向组合框")->setCurrentIndex(0);
    // Blanks around the number are accepted.
    f.setText("行数编辑框", QStringLiteral(" 25 "));
    f.setText("编辑框1", QStringLiteral("80"));
    // An empty font size is accepted and stored as no size at all.
    f.setText("字体大小", QString());
    QTest::mouseClick(f.w("图片框3"), Qt::LeftButton);  // the picture of a line type chooses it
    QVERIFY(f.w<QRadioButton>("线型3")->isChecked());

    // Not ticked: the preview opens, nothing is written.
    f.preview();
    QCOMPARE(f.previews, 1);
    QVERIFY(f.env.prompter.messages.empty());
    QVERIFY(!QFile::exists(f.printIni()));
    QCOMPARE(f.previewLayouts.back().orientation(), QPageLayout::Portrait);
    // Rounded to whole millimetres before comparing.
    QCOMPARE(f.previewLayouts.back().pageSize().size(QPageSize::Millimeter).toSize(), QSize(185, 260));

    // The click ticks 保存配置, so the next preview writes print.ini.
    QTest::mouseClick(f.w<QCheckBox>("保存配置"), Qt::LeftButton);
    f.preview();
    QCOMPARE(f.previews, 2);
    PrintPageSettings expected;
    expected.title = QStringLiteral("年度账目");
    expected.paper = 6;
    expected.orientation = 0;
    expected.rowsPerPage = 25;
    expected.rowHeight = 80;
    expected.lineStyle = 3;
    expected.fontSize.reset();
    expected.saveSettings = true;
    expected.printColumns = {QStringLiteral("序号"), QStringLiteral("类别"), QStringLiteral("支出")};  // list order
    // Reading print.ini back gives every setting entered above.
    QCOMPARE(PrintPageSettings::read(f.env.ctx->dataDir), expected);
    const QString bytes = TextCodec::fromGb18030(readFileBytes(f.printIni()));
    QVERIFY(bytes.contains(QStringLiteral("保存配置=真")));
    // The line style is written with a blank before its index, the same form
    // opensWithTheStoredSettings reads.
    QVERIFY(bytes.contains(QStringLiteral("线型= 3")));

    // Used later without saving: the next opening shows what was stored.
    f.setText("标题编辑框", QStringLiteral("草稿"));
    // Unticking means this preview writes nothing, so print.ini keeps the title and the ticked
    // 保存配置 from the previous save.
    QTest::mouseClick(f.w<QCheckBox>("保存配置"), Qt::LeftButton);
    f.preview();
    QCOMPARE(f.previews, 3);
    // Opening again builds a new dialog that reads print.ini.
    f.open();
    QCOMPARE(f.w<QLineEdit>("标题编辑框")->text(), QStringLiteral("年度账目"));
    QVERIFY(f.w<QCheckBox>("保存配置")->isChecked());
    QCOMPARE(f.w<QLineEdit>("字体大小")->text(), QString());
}

void FreePrintTest::previewPrintsToAPdfFile()
{
    // What the print dialog's "Print to File (PDF)" does with the preview's printer: 45 rows at 20 a page.
    Fixture f;
    // 45 rows at 20 a page give three pages.
    f.open(45);
    f.pdfPath = f.env.root() + QStringLiteral("/账目.pdf");
    f.check({QStringLiteral("时间"), QStringLiteral("收入")});
    f.preview();
    QCOMPARE(f.previews, 1);
    // 标签7 is hidden again once the preview has run.
    QVERIFY(f.w<QLabel>("标签7")->isHidden());
    const PdfFacts pdf = readPdf(readFileBytes(f.pdfPath));
    QCOMPARE(pdf.pages, 3);
    // 297 mm × 72 / 25.4 ≈ 841.9 points wide.
    QVERIFY(std::abs(pdf.media.value(0).width() - 297 * 72 / 25.4) < 1.5);  // A4 landscape
    QVERIFY(std::abs(pdf.media.value(0).height() - 210 * 72 / 25.4) < 1.5);
    // Searching the file finds what was printed.
    const QString text = pdfText(f.pdfPath);
    for (const QString& shown :
         {QStringLiteral("高级表格自由打印"), QStringLiteral("时间45号"), QStringLiteral("第 3 页，共 3 页")})
        QVERIFY2(text.contains(shown), qPrintable(shown + QStringLiteral(" not in: ") + text));

    // Default settings give a printer named after the default title, on A4 landscape.
    const std::unique_ptr<QPrinter> printer = FreePrintDialog::makePrinter(PrintPageSettings{});
    QCOMPARE(printer->docName(), QStringLiteral("高级表格自由打印"));
    QCOMPARE(printer->pageLayout().orientation(), QPageLayout::Landscape);
    QCOMPARE(printer->pageLayout().pageSize().id(), QPageSize::A4);
}

// Noto Sans CJK draws 工 and the Kangxi radical ⼯ with one glyph, 页 and ⻚, 胶 and 㬵 likewise; the PDF's
// text layer must name the characters that were printed, not the rarer ones that share their glyphs.
void FreePrintTest::pdfTextLayerSaysWhatWasPrinted()
{
    const QStringList cells{QStringLiteral("工支目页人入手行金"), QStringLiteral("胶水、户口、长"),
                            QStringLiteral("收支账户 ABC 123.45")};
    // One column, 备注, with each test string as a row.
    PrintLayout::Job job{
        ExportTable::fromRows({QStringLiteral("备注")}, {{cells[0]}, {cells[1]}, {cells[2]}}), {0}, {}};
    job.settings.title = QStringLiteral("工行支出");
    job.settings.rowsPerPage = 20;
    job.settings.rowHeight = 60;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("账目.pdf"));
    {
        // The printer lives only in this block, so the PDF file is complete before it is read.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPageLayout(PrintLayout::pageLayout(job.settings));
        QCOMPARE(PrintLayout::print(printer, job), 1);
    }
    QCOMPARE(readPdf(readFileBytes(path)).pages, 1);
    const QString text = pdfText(path);
    for (const QString& shown :
         cells + QStringList{QStringLiteral("工行支出"), QStringLiteral("备注"), QStringLiteral("第 1 页，共 1 页")})
        QVERIFY2(text.contains(shown), qPrintable(shown + QStringLiteral(" not in: ") + text));
}

void FreePrintTest::cancelClosesWithoutWriting()
{
    Fixture f;
    f.open();
    f.check(LedgerTitles);
    f.w<QCheckBox>("保存配置")->setChecked(true);
    f.dialog->show();
    // 按钮2 rejects the dialog without previewing or saving.
    QTest::mouseClick(f.w<QPushButton>("按钮2"), Qt::LeftButton);
    QVERIFY(f.dialog->isHidden());
    QCOMPARE(f.dialog->result(), int(QDialog::Rejected));
    QCOMPARE(f.previews, 0);
    QVERIFY(!QFile::exists(f.printIni()));
}

// A list of 100,000 rows opens in the preview at once: laid out once, it draws the page shown and asks the
// list for that page's rows only, never for every page; the page count is the layout's.
void FreePrintTest::previewDrawsOnlyThePageShown()
{
    PrintLayout::Job job = makeJob(100000);
    // Shared, so every copy of the row function records into the same set.
    auto asked = std::make_shared<std::set<int>>();
    const auto rows = job.table.row;
    // Wraps the table's row function to record each index asked for before answering.
    job.table.row = [rows, asked](int r) {
        asked->insert(r);
        return rows(r);
    };
    const std::unique_ptr<QPrinter> printer = FreePrintDialog::makePrinter(job.settings);
    int printed = 0;
    PrintPreview preview(*printer, job, [&](QPrinter*) { ++printed; });
    QCOMPARE(preview.pageCount(), PrintLayout::pageCount(job));
    // 100,000 rows at 20 a page give 5000 pages.
    QCOMPARE(preview.pageCount(), 5000);
    QCOMPARE(child<QLabel>(preview, "页数")->text(), QStringLiteral("共 5000 页"));
    // Column widths come from a sample of the rows, not from every row.
    QVERIFY(asked->size() <= 2000);

    const auto rowsOf = [](int first, int count) {
        std::set<int> out;
        for (int r = first; r < first + count; ++r)
            out.insert(r);
        return out;
    };
    // Sets a size before grabbing so the page has a definite area to draw in.
    preview.resize(600, 700);
    asked->clear();
    preview.grab();
    // Page 1 asks for rows 0 to 19 and no others.
    QCOMPARE(*asked, rowsOf(0, 20));
    asked->clear();
    QTest::mouseClick(child<QPushButton>(preview, "末页"), Qt::LeftButton);
    QCOMPARE(child<QSpinBox>(preview, "页码")->value(), 5000);
    preview.grab();
    // Page 5000 asks only for rows 99,980 to 99,999.
    QCOMPARE(*asked, rowsOf(99980, 20));
    asked->clear();
    child<QSpinBox>(preview, "页码")->setValue(2);
    preview.grab();
    // Page 2 asks for rows 20 to 39.
    QCOMPARE(*asked, rowsOf(20, 20));
    // Drawing the preview never calls the print function.
    QCOMPARE(printed, 0);

    // The page drawn on demand is the page of the printout.
    PrintLayout::Job small = makeJob(45);
    RecordingDevice device;
    // Laid out once for this device and area; drawPage then draws any single page from it.
    const PrintLayout::Layout layout(device, QRectF(0, 0, device.width(), device.height()), small);
    QCOMPARE(layout.pages(), 3);
    QPainter painter(&device);
    // Pages count from 1 here: page 3 holds rows 41 to 45.
    layout.drawPage(painter, 3);
    painter.end();
    const QString text = device.engine.pages.back().joined();
    QVERIFY(text.contains(QStringLiteral("时间45号")));
    // Row 40 belongs to page 2.
    QVERIFY(!text.contains(QStringLiteral("时间40号")));
    QVERIFY(text.contains(QStringLiteral("第 3 页，共 3 页")));
}

// An A3 landscape page is read at the width of the view, whole, or as large as on paper; Ctrl with the wheel
// zooms, the wheel alone scrolls through the page and then turns it.
void FreePrintTest::previewZooms()
{
    PrintLayout::Job job = makeJob(45);
    job.settings.paper = 0;
    job.settings.orientation = 1;
    const std::unique_ptr<QPrinter> printer = FreePrintDialog::makePrinter(job.settings);
    PrintPreview preview(*printer, job, [](QPrinter*) {});
    preview.resize(900, 800);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    auto* area = child<QScrollArea>(preview, "页面区");
    auto* zoom = child<QLabel>(preview, "缩放");
    // The width in screen pixels of an A3 landscape page at 100%: 420 mm / 25.4 × the logical dpi,
    // about 1587 at 96 dpi.
    const double a3Wide = 420 / 25.4 * area->logicalDpiX();
    // Height over width of A3 landscape, about 0.707.
    const double aspect = 297.0 / 420.0;

    // At first, and after 适应宽度: the page takes the width of the view.
    QCOMPARE(preview.fit(), PrintPreview::Fit::Width);
    // Fitting the width leaves 20 pixels of margin: the page is the viewport's width less 20.
    QTRY_VERIFY(std::abs(preview.shownPageSize().width() - (area->viewport()->width() - 20)) <= 1);
    QVERIFY(preview.shownPageSize().width() > 800);
    // The zoom percent is the shown width over the page's width at 100%.
    QVERIFY(std::abs(preview.zoomPercent() - 100.0 * preview.shownPageSize().width() / a3Wide) < 0.5);
    QCOMPARE(zoom->text(), PrintPreviewTexts::zoom(preview.zoomPercent()));

    QTest::mouseClick(child<QPushButton>(preview, "适应页面"), Qt::LeftButton);
    QSize page = preview.shownPageSize();
    // Fitting the page keeps the page's proportions and keeps it inside the margins both ways,
    // with one side filling its room to within a pixel.
    QVERIFY(page.width() <= area->viewport()->width() - 20);
    QVERIFY(page.height() <= area->viewport()->height() - 20);
    QVERIFY(std::abs(page.height() - page.width() * aspect) <= 1);
    QVERIFY(area->viewport()->height() - 20 - page.height() <= 1 || area->viewport()->width() - 20 - page.width() <= 1);

    QTest::mouseClick(child<QPushButton>(preview, "100%"), Qt::LeftButton);
    QCOMPARE(zoom->text(), QStringLiteral("100%"));
    QVERIFY(std::abs(preview.shownPageSize().width() - a3Wide) <= 1);

    const auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        QWidget* view = child<QWidget>(preview, "页面");
        const QPointF at(view->width() / 2.0, 40);
        QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
    };
    wheel(120, Qt::ControlModifier);
    // One notch up from 100% is 125%.
    QCOMPARE(zoom->text(), QStringLiteral("125%"));
    wheel(-120, Qt::ControlModifier);
    wheel(-120, Qt::ControlModifier);
    // Two notches down from 125% go back through 100% to 80%.
    QCOMPARE(zoom->text(), QStringLiteral("80%"));
    for (int i = 0; i < 40; ++i)
        wheel(120, Qt::ControlModifier);
    // Forty notches up stop at MaxZoom.
    QCOMPARE(preview.zoomPercent(), PrintPreview::MaxZoom);

    // Scrolling down a page taller than the view ends on the next page's top.
    QScrollBar* bar = area->verticalScrollBar();
    // At the largest zoom the page is taller than the view, so it can scroll.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(preview.currentPage(), 1);
    // Wheeling down scrolls to the page's end before turning; the bound of 200 notches keeps a
    // failure from looping forever.
    for (int i = 0; i < 200 && preview.currentPage() == 1; ++i)
        wheel(-120, Qt::NoModifier);
    QCOMPARE(preview.currentPage(), 2);
    // A page turned by scrolling down opens at its top.
    QCOMPARE(bar->value(), 0);
    // A whole page turns with each notch.
    preview.fitPage();
    wheel(-120, Qt::NoModifier);
    QCOMPARE(preview.currentPage(), 3);
    if (qEnvironmentVariableIsSet("SONGGUO_SCREENSHOTS"))
        preview.grab().save(qEnvironmentVariable("SONGGUO_SCREENSHOTS") + QStringLiteral("/preview-a3.png"));
}

QTEST_MAIN(FreePrintTest)
#include "tst_freeprint.moc"
