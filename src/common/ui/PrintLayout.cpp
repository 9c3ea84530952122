#include "common/ui/PrintLayout.h"

#include "formats/PdfTextLayer.h"

#include <QFile>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QRawFont>
#include <QSaveFile>
#include <QSet>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <vector>

namespace PrintLayout {

namespace {

// Column widths come from the titles and at most this many rows spread over the list, so a long list does
// not measure every cell before the first page.
constexpr int MeasuredRows = 2000;
constexpr double CellPaddingMm = 1.5;
constexpr double TitleGapMm = 3;
constexpr double FooterFontSize = 9;
constexpr double FooterGapMm = 2;
constexpr double FrameLineMm = 0.4;
constexpr double InnerLineMm = 0.2;
// Share of the row height the text may take.
constexpr double TextShare = 0.9;

QString pageFooter(int page, int pages)
{
    return QStringLiteral("第 %1 页，共 %2 页").arg(page).arg(pages);
}

enum FontRole { TitleRole, HeaderRole, CellRole, FooterRole, FontRoles };

// The characters drawn in each font of the printout, to name them right in a PDF's text layer.
struct DrawnText {
    std::array<QSet<char32_t>, FontRoles> chars;
    void add(FontRole role, const QString& text)
    {
        for (const char32_t c : text.toUcs4())
            chars[role].insert(c);
    }
};

// What one page set of the job looks like in device pixels.
struct Geometry {
    double dpmX = 0;  // device pixels per millimetre
    QFont titleFont;
    QFont cellFont;
    QFont headerFont;
    QFont footerFont;
    double titleBand = 0;
    double footerBand = 0;
    double rowHeight = 0;
    double padding = 0;
    std::vector<double> widths;  // per printed column
    std::vector<Qt::Alignment> alignments;
};

// Table cells as one-line layouts of the cell font, each text shaped once for its width, its elision and its
// drawing. Shaping is what printing costs (at a printer's resolution the font engine keeps no glyph metrics, so
// every shaping loads each glyph's outline again); texts that repeat (categories, accounts, handlers) are shaped
// once for many pages. Drawing a layout gives the paint engine the same text items as drawText at the same x;
// the baseline differs by under 1/64 of a device pixel.
class CellTexts {
public:
    CellTexts(const QFont& font, const QPaintDevice* device)
        : font_(font), dpiX_(device->logicalDpiX()), dpiY_(device->logicalDpiY())
    {
    }

    bool fits(const QPaintDevice* device) const
    {
        return device->logicalDpiX() == dpiX_ && device->logicalDpiY() == dpiY_;
    }

    struct Text {
        std::shared_ptr<QTextLayout> layout;  // null for a text drawText lays out differently (a line break)
        double advance = 0;
        double ascent = 0;  // of the layout's line, whose fonts may reach higher than the cell font
    };

    Text get(const QString& text, QPaintDevice* device)
    {
        const auto found = texts_.constFind(text);
        if (found != texts_.constEnd())
            return *found;
        if (texts_.size() >= MaxTexts)
            texts_.clear();
        Text t;
        if (isPlain(text)) {
            t.layout = std::make_shared<QTextLayout>(text, font_, device);
            t.layout->setCacheEnabled(true);  // or drawing shapes it again
            t.layout->beginLayout();
            const QTextLine line = t.layout->createLine();
            t.layout->endLayout();
            t.advance = line.horizontalAdvance();
            t.ascent = line.ascent();
        } else {
            t.advance = QFontMetricsF(font_, device).horizontalAdvance(text);
        }
        return *texts_.insert(text, t);
    }

    // The text as drawn in room: itself when it fits, else cut short with an ellipsis as Qt elides it.
    QString shown(const QString& text, double room, QPaintDevice* device)
    {
        const auto key = std::make_pair(text, room);
        const auto found = elided_.find(key);
        if (found != elided_.end())
            return found->second;
        if (elided_.size() >= MaxTexts)
            elided_.clear();
        // A long note need not be shaped whole: when its start already overflows with clusters to spare,
        // eliding the start gives what eliding the whole text gives.
        QString shown;
        const QString start = overflowingStart(text, room, device);
        if (!start.isEmpty())
            shown = QFontMetricsF(font_, device).elidedText(start, Qt::ElideRight, room);
        else if (get(text, device).advance > room)
            shown = QFontMetricsF(font_, device).elidedText(text, Qt::ElideRight, room);
        else
            shown = text;
        elided_.emplace(key, shown);
        return shown;
    }

private:
    static constexpr qsizetype MaxTexts = 4096;
    static constexpr qsizetype StartChars = 16;
    // Shaping reaches a few clusters at most (kerning, ligatures): past that, what follows changes nothing.
    static constexpr int SpareClusters = 4;

    // The first characters of a long left-to-right text when they are wider than room even without the last
    // few clusters, else empty. Right-to-left and format characters (bidi controls, joiners) are left to Qt.
    QString overflowingStart(const QString& text, double room, QPaintDevice* device)
    {
        if (text.size() <= StartChars + SpareClusters)
            return {};
        for (const QChar c : text) {
            switch (c.direction()) {
            case QChar::DirR:
            case QChar::DirAL:
            case QChar::DirAN:
                return {};
            default:
                break;
            }
            if (c.category() == QChar::Other_Format)
                return {};
        }
        qsizetype n = StartChars;
        if (text[n - 1].isHighSurrogate())
            --n;
        const QString start = text.left(n);
        const Text t = get(start, device);
        if (!t.layout || t.advance <= room)
            return {};
        const QTextLine line = t.layout->lineAt(0);
        int spare = -1;
        for (int pos = 0; pos < n;) {
            pos = t.layout->nextCursorPosition(pos);
            if (spare >= 0)
                ++spare;
            else if (line.cursorToX(pos) > room)
                spare = 0;
        }
        return spare >= SpareClusters ? start : QString();
    }

    // Control characters and line or paragraph separators break a layout's line where drawText goes on.
    static bool isPlain(const QString& text)
    {
        for (const QChar c : text) {
            const auto category = c.category();
            if (category == QChar::Other_Control || category == QChar::Separator_Line ||
                category == QChar::Separator_Paragraph)
                return false;
        }
        return true;
    }

    QFont font_;
    int dpiX_;
    int dpiY_;
    QHash<QString, Text> texts_;
    std::map<std::pair<QString, double>, QString> elided_;
};

// Where a one-line text of that advance starts in a cell.
double textLeft(const QRectF& inner, double advance, Qt::Alignment alignment)
{
    if (alignment & Qt::AlignRight)
        return inner.right() - advance;
    if (alignment & Qt::AlignHCenter)
        return inner.left() + (inner.width() - advance) / 2;
    return inner.left();
}

// Vertically centred as a one-line text in the cell.
double baseline(const QRectF& cell, const QFontMetricsF& metrics)
{
    return cell.center().y() - metrics.height() / 2 + metrics.ascent();
}

Geometry measure(QPaintDevice* device, const QRectF& area, const Job& job, std::unique_ptr<CellTexts>& texts)
{
    const double dpmX = device->logicalDpiX() / 25.4;
    const double dpmY = device->logicalDpiY() / 25.4;
    const PrintPageSettings& s = job.settings;

    Geometry g;
    g.dpmX = dpmX;
    g.padding = CellPaddingMm * dpmX;
    g.titleFont = titleFont(s.titleFont);
    if (!s.title.isEmpty())
        g.titleBand = QFontMetricsF(g.titleFont, device).height() + TitleGapMm * dpmY;
    g.footerFont = QFont();
    g.footerFont.setPointSizeF(FooterFontSize);
    g.footerBand = QFontMetricsF(g.footerFont, device).height() + FooterGapMm * dpmY;

    const int rows = std::max(1, s.rowsPerPage);
    const double room = std::max(1.0, area.height() - g.titleBand - g.footerBand);
    g.rowHeight = std::min(s.rowHeight * dpmY / 10, room / (rows + 1));

    g.cellFont = QFont();
    g.cellFont.setPointSizeF(s.fontSize ? *s.fontSize : StandardFontSize);
    const double textHeight = QFontMetricsF(g.cellFont, device).height();
    if (textHeight > g.rowHeight * TextShare)
        g.cellFont.setPointSizeF(std::max(1.0, g.cellFont.pointSizeF() * g.rowHeight * TextShare / textHeight));
    g.headerFont = g.cellFont;
    g.headerFont.setBold(true);

    // Natural widths, then stretched or squeezed to the page width in proportion.
    texts = std::make_unique<CellTexts>(g.cellFont, device);
    const QFontMetricsF header(g.headerFont, device);
    std::vector<double> natural;
    for (int c : job.columns) {
        natural.push_back(header.horizontalAdvance(job.table.titles.value(c)));
        g.alignments.push_back(job.table.isNumeric(c) ? Qt::AlignRight : Qt::AlignHCenter);
    }
    const int count = job.table.rowCount;
    const int step = std::max(1, count / MeasuredRows);
    for (int r = 0; r < count; r += step) {
        const QStringList cells = job.table.row(r);
        for (size_t i = 0; i < natural.size(); ++i)
            natural[i] = std::max(natural[i], texts->get(cells.value(job.columns[int(i)]), device).advance);
    }
    double total = 0;
    for (double& w : natural) {
        w += 2 * g.padding;
        total += w;
    }
    g.widths = natural;
    if (total <= 0)
        return g;
    if (total <= area.width()) {
        for (double& w : g.widths)
            w *= area.width() / total;
        return g;
    }
    // Too wide: narrow columns (序号, amounts) keep their width, the widest give way down to one common cap.
    std::vector<double> sorted = natural;
    std::sort(sorted.begin(), sorted.end());
    double left = area.width();
    double cap = left / double(sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i) {
        cap = left / double(sorted.size() - i);
        if (sorted[i] > cap)
            break;
        left -= sorted[i];
    }
    for (double& w : g.widths)
        w = std::min(w, cap);
    return g;
}

void drawCell(QPainter& painter, const QFontMetricsF& metrics, const QRectF& cell, const QString& text,
              Qt::Alignment alignment, double padding, DrawnText* drawn, FontRole role)
{
    if (text.isEmpty())
        return;
    const QRectF inner = cell.adjusted(padding, 0, -padding, 0);
    const double room = std::max(0.0, inner.width());
    // Eliding lays the text out again; most cells fit and skip it.
    double advance = metrics.horizontalAdvance(text);
    QString shown = text;
    if (advance > room) {
        shown = metrics.elidedText(text, Qt::ElideRight, room);
        advance = metrics.horizontalAdvance(shown);
    }
    // Placed by hand at its baseline: drawing into a rectangle would lay the text out once more.
    painter.drawText(QPointF(textLeft(inner, advance, alignment), baseline(cell, metrics)), shown);
    if (drawn)
        drawn->add(role, shown);
}

void drawTableCell(QPainter& painter, CellTexts& texts, const QFontMetricsF& metrics, const QRectF& cell,
                   const QString& text, Qt::Alignment alignment, double padding, DrawnText* drawn)
{
    if (text.isEmpty())
        return;
    QPaintDevice* device = painter.device();
    const QRectF inner = cell.adjusted(padding, 0, -padding, 0);
    const double room = std::max(0.0, inner.width());
    const QString shownText = texts.shown(text, room, device);
    if (shownText.isEmpty())
        return;
    const CellTexts::Text shown = texts.get(shownText, device);
    const QPointF at(textLeft(inner, shown.advance, alignment), baseline(cell, metrics));
    if (shown.layout)
        shown.layout->draw(&painter, QPointF(at.x(), at.y() - shown.ascent));
    else
        painter.drawText(at, shownText);
    if (drawn)
        drawn->add(CellRole, shownText);
}

void drawPage(QPainter& painter, const QRectF& area, const Job& job, const Geometry& g, CellTexts& texts, int page,
              int pages, DrawnText* drawn)
{
    QPaintDevice* device = painter.device();
    const double dpmX = g.dpmX;
    const int perPage = std::max(1, job.settings.rowsPerPage);
    const int first = (page - 1) * perPage;
    const int rows = std::max(0, std::min(perPage, job.table.rowCount - first));
    painter.setPen(Qt::black);

    if (g.titleBand > 0) {
        painter.setFont(g.titleFont);
        const QRectF band(area.left(), area.top(), area.width(), g.titleBand);
        const QString title =
            QFontMetricsF(g.titleFont, device).elidedText(job.settings.title, Qt::ElideRight, area.width());
        painter.drawText(band, Qt::AlignHCenter | Qt::AlignTop, title);
        if (drawn)
            drawn->add(TitleRole, title);
    }

    const double top = area.top() + g.titleBand;
    const auto rowTop = [&](int r) { return top + r * g.rowHeight; };  // r 0 is the header

    const QFontMetricsF headerMetrics(g.headerFont, device);
    const QFontMetricsF cellMetrics(g.cellFont, device);
    painter.setFont(g.headerFont);
    double x = area.left();
    for (size_t i = 0; i < g.widths.size(); ++i) {
        drawCell(painter, headerMetrics, QRectF(x, rowTop(0), g.widths[i], g.rowHeight),
                 job.table.titles.value(job.columns[int(i)]), Qt::AlignHCenter, g.padding, drawn, HeaderRole);
        x += g.widths[i];
    }
    painter.setFont(g.cellFont);
    for (int r = 0; r < rows; ++r) {
        const QStringList cells = job.table.row(first + r);
        x = area.left();
        for (size_t i = 0; i < g.widths.size(); ++i) {
            drawTableCell(painter, texts, cellMetrics, QRectF(x, rowTop(r + 1), g.widths[i], g.rowHeight),
                          cells.value(job.columns[int(i)]), g.alignments[i], g.padding, drawn);
            x += g.widths[i];
        }
    }

    // Rulings: 1 full grid, 2 header line only, 3 row lines without column lines, 4 header and column lines.
    const int style = job.settings.lineStyle;
    const double bottom = rowTop(rows + 1);
    QPen inner(Qt::black, InnerLineMm * dpmX);
    inner.setCapStyle(Qt::FlatCap);
    painter.setPen(inner);
    painter.setBrush(Qt::NoBrush);
    const bool rowLines = style == 1 || style == 3;
    const bool columnLines = style == 1 || style == 4;
    QList<QLineF> lines;
    for (int r = 1; r <= rows; ++r) {
        if (r == 1 || rowLines)
            lines << QLineF(area.left(), rowTop(r), area.right(), rowTop(r));
    }
    if (columnLines) {
        x = area.left();
        for (size_t i = 0; i + 1 < g.widths.size(); ++i) {
            x += g.widths[i];
            lines << QLineF(x, top, x, bottom);
        }
    }
    painter.drawLines(lines);
    QPen frame(Qt::black, FrameLineMm * dpmX);
    frame.setJoinStyle(Qt::MiterJoin);
    painter.setPen(frame);
    painter.drawRect(QRectF(area.left(), top, area.width(), bottom - top));

    painter.setPen(Qt::black);
    painter.setFont(g.footerFont);
    const QString footer = pageFooter(page, pages);
    painter.drawText(QRectF(area.left(), area.bottom() - g.footerBand, area.width(), g.footerBand),
                     Qt::AlignHCenter | Qt::AlignBottom, footer);
    if (drawn)
        drawn->add(FooterRole, footer);
}

int paintPages(QPainter& painter, const QRectF& pageRect, const Job& job, const std::function<bool()>& newPage,
               const QPageRanges& ranges, Geometry& g, DrawnText* drawn)
{
    std::unique_ptr<CellTexts> texts;
    g = measure(painter.device(), pageRect, job, texts);
    const int pages = pageCount(job);
    int done = 0;
    for (int page = 1; page <= pages; ++page) {
        if (!ranges.isEmpty() && !ranges.contains(page))
            continue;
        if (done > 0 && !newPage())
            return done;
        drawPage(painter, pageRect, job, g, *texts, page, pages, drawn);
        ++done;
    }
    return done;
}

bool isRadical(char32_t c)
{
    return c >= 0x2E80 && c <= 0x2FDF;
}

// For one font as Qt's PDF writer embeds it: the name it gives each glyph (the lowest code point of the
// Basic Multilingual Plane the font maps to it) and the name the glyph should have (what was drawn with it,
// an ideograph before a radical).
void addNames(const QRawFont& font, const QSet<char32_t>& drawn, QHash<char16_t, char16_t>& names)
{
    static const QString plane = [] {
        QString s(0x10000, QLatin1Char(' '));
        for (int u = 0; u < 0x10000; ++u) {
            if (!QChar::isSurrogate(char32_t(u)))
                s[u] = QChar(char16_t(u));
        }
        return s;
    }();
    const QList<quint32> glyphs = font.glyphIndexesForString(plane);
    if (glyphs.size() != plane.size())
        return;
    QHash<quint32, char16_t> given;
    QHash<quint32, char16_t> wanted;
    for (const char32_t c : drawn) {
        if (c > 0xFFFF || QChar::isSurrogate(c) || glyphs[int(c)] == 0)
            continue;
        const quint32 g = glyphs[int(c)];
        const auto w = wanted.find(g);
        if (w == wanted.end())
            wanted.insert(g, char16_t(c));
        else if ((isRadical(*w) && !isRadical(c)) || (isRadical(*w) == isRadical(c) && c < *w))
            *w = char16_t(c);
    }
    for (int u = 1; u < 0x10000; ++u) {
        const quint32 g = glyphs[u];
        if (!QChar::isSurrogate(char32_t(u)) && wanted.contains(g) && !given.contains(g))
            given.insert(g, char16_t(u));
    }
    for (auto w = wanted.cbegin(); w != wanted.cend(); ++w) {
        const char16_t name = given.value(w.key());
        if (name != 0 && name != *w && !names.contains(name))
            names.insert(name, *w);
    }
}

// Which glyph names of the PDF to change, from the fonts Qt chose for what was drawn (fallbacks included).
QHash<char16_t, char16_t> textLayerNames(const DrawnText& drawn, const Geometry& g, QPaintDevice* device)
{
    const std::array<const QFont*, FontRoles> fonts{&g.titleFont, &g.headerFont, &g.cellFont, &g.footerFont};
    QSet<char32_t> all;
    std::vector<QRawFont> used;
    QSet<QString> seen;
    for (int role = 0; role < FontRoles; ++role) {
        if (drawn.chars[role].isEmpty())
            continue;
        all.unite(drawn.chars[role]);
        QString text;
        for (const char32_t c : drawn.chars[role])
            text += QString::fromUcs4(&c, 1);
        QTextLayout layout(text, *fonts[role], device);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns()) {
            const QRawFont font = run.rawFont();
            const QString key = font.familyName() + QLatin1Char('\n') + font.styleName();
            if (!seen.contains(key)) {
                seen.insert(key);
                used.push_back(font);
            }
        }
    }
    QHash<char16_t, char16_t> names;
    for (const QRawFont& font : used)
        addNames(font, all, names);
    return names;
}

// Gives the glyphs of a PDF file just written their right names; the file stays as it was when that fails.
void nameTextLayer(const QString& path, const QHash<char16_t, char16_t>& names)
{
    if (names.isEmpty())
        return;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return;
    QByteArray pdf = in.readAll();
    in.close();
    if (PdfTextLayer::rename(pdf, names) == 0)
        return;
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && out.write(pdf) == pdf.size())
        out.commit();
    else
        out.cancelWriting();
}

}  // namespace

struct Layout::Data {
    Job job;
    QRectF area;
    Geometry geometry;
    int pages = 1;
    // Kept from page to page while the painter's device has the resolution they were shaped for.
    mutable std::unique_ptr<CellTexts> texts;
};

Layout::Layout(QPaintDevice& device, const QRectF& pageRect, Job job)
{
    auto d = std::make_shared<Data>();
    d->job = std::move(job);
    d->area = pageRect;
    d->geometry = measure(&device, pageRect, d->job, d->texts);
    d->pages = pageCount(d->job);
    d_ = std::move(d);
}

int Layout::pages() const
{
    return d_->pages;
}

void Layout::drawPage(QPainter& painter, int page) const
{
    if (page < 1 || page > d_->pages)
        return;
    if (!d_->texts->fits(painter.device()))
        d_->texts = std::make_unique<CellTexts>(d_->geometry.cellFont, painter.device());
    PrintLayout::drawPage(painter, d_->area, d_->job, d_->geometry, *d_->texts, page, d_->pages, nullptr);
}

QPageSize paperSize(int paper)
{
    const auto custom = [](double w, double h, const QString& name) {
        return QPageSize(QSizeF(w, h), QPageSize::Millimeter, name, QPageSize::ExactMatch);
    };
    switch (paper) {
    case 0:
        return QPageSize(QPageSize::A3);
    case 2:
        return QPageSize(QPageSize::A5);
    // B4 and B5 as Windows printers have always meant them: the JIS sizes.
    case 3:
        return QPageSize(QPageSize::JisB4);
    case 4:
        return QPageSize(QPageSize::JisB5);
    // The Chinese book sizes (正度).
    case 5:
        return custom(390, 543, QStringLiteral("四开"));
    case 6:
        return custom(185, 260, QStringLiteral("十六开"));
    case 7:
        return custom(130, 184, QStringLiteral("三十二开"));
    default:
        return QPageSize(QPageSize::A4);
    }
}

QPageLayout pageLayout(const PrintPageSettings& settings)
{
    const auto m = MarginMillimetres;
    return QPageLayout(paperSize(settings.paper),
                       settings.orientation == 0 ? QPageLayout::Portrait : QPageLayout::Landscape,
                       QMarginsF(m, m, m, m), QPageLayout::Millimeter);
}

QFont titleFont(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    bool ok = false;
    const int points = parts.size() == 2 ? parts[1].trimmed().toInt(&ok) : 0;
    QFont font;
    if (ok && points > 0 && !parts[0].trimmed().isEmpty()) {
        font.setFamily(parts[0].trimmed());
        font.setPointSize(points);
    } else {
        font.setFamily(QStringLiteral("黑体"));
        font.setPointSize(22);
    }
    return font;
}

int pageCount(const Job& job)
{
    const int perPage = std::max(1, job.settings.rowsPerPage);
    return std::max(1, (job.table.rowCount + perPage - 1) / perPage);
}

int paint(QPainter& painter, const QRectF& pageRect, const Job& job, const std::function<bool()>& newPage,
          const QPageRanges& ranges)
{
    Geometry g;
    return paintPages(painter, pageRect, job, newPage, ranges, g, nullptr);
}

int print(QPagedPaintDevice& device, const Job& job)
{
    QPainter painter;
    if (!painter.begin(&device))
        return 0;
    // Not while the preview records the pages: its engine stands in for the printer's.
    auto* printer = dynamic_cast<QPrinter*>(&device);
    const bool pdfFile = printer && printer->outputFormat() == QPrinter::PdfFormat &&
                         !printer->outputFileName().isEmpty() && painter.paintEngine()->type() == QPaintEngine::Pdf;
    Geometry g;
    DrawnText drawn;
    const int pages = paintPages(
        painter, QRectF(0, 0, device.width(), device.height()), job, [&device] { return device.newPage(); },
        device.pageRanges(), g, pdfFile ? &drawn : nullptr);
    painter.end();
    if (pdfFile && pages > 0)
        nameTextLayer(printer->outputFileName(), textLayerNames(drawn, g, &device));
    return pages;
}

}  // namespace PrintLayout
