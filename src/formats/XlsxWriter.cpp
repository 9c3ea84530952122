// Office Open XML workbooks: the parts a spreadsheet program needs, the sheets' XML made row by row and
// deflated into the zip as it comes, so that memory holds one chunk of a sheet, never the sheet.

#include "formats/TableExport.h"
#include "formats/TableExportDetail.h"
#include "formats/ZipWriter.h"

#include <QFile>

#include <zlib.h>

#include <cmath>
#include <string>

using namespace TableExport::Detail;

namespace {

// More columns than this make writeXlsx fail before any part is written.
constexpr int MaxColumns = 16384;
// XML deflates well even at the fastest level; higher levels cost several times the time for a few percent.
constexpr int SheetLevel = 1;
// Sheet XML gathers in the buffer until it holds at least this many bytes (65536), then goes to
// the zip in one write.
constexpr size_t FlushAt = 1 << 16;

const char* const XmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// Namespace of the workbook, styles and worksheet parts; RelNs is bound to the r prefix and starts
// each relationship type.
const char* const MainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Digits are collected lowest first and appended in reverse; the do-while makes 0 come out as "0",
// and 24 places hold the 20 digits of the largest quint64.
void appendNumber(std::string& out, quint64 n)
{
    char digits[24];
    int i = 0;
    do {
        digits[i++] = char('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (i > 0)
        out += digits[--i];
}

// "A", "B", ... "Z", "AA", ...
std::string columnName(int column)
{
    std::string name;
    // Bijective base 26 over column + 1: for column 27, c = 28 gives 'B', then c = 1 gives 'A', so
    // "AB"; column 25 gives "Z" alone.
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.insert(name.begin(), char('A' + (c - 1) % 26));
    return name;
}

// Four upper-case hex digits between "_x" and "_", e.g. a carriage return (0x0D) becomes
// "_x000D_".
void appendHex4(std::string& out, char16_t c)
{
    static const char hex[] = "0123456789ABCDEF";
    out += "_x";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += hex[(c >> shift) & 0xF];
    out += '_';
}

// Whether text at i reads as an escaped character "_xHHHH_", which spreadsheet programs would turn into that
// character: its underscore is then written escaped itself.
bool looksEscaped(QStringView text, qsizetype i)
{
    // Needs seven characters from i: the underscore at i, "x", four hex digits of either case,
    // "_". "_x0041_" matches, so it goes out as "_x005F_x0041_", which reads back as the literal
    // text.
    if (i + 7 > text.size() || text[i + 1] != u'x' || text[i + 6] != u'_')
        return false;
    for (qsizetype k = i + 2; k < i + 6; ++k) {
        const char16_t c = text[k].unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

// The text as UTF-8 character data: markup characters as entities; characters XML cannot hold (controls,
// U+FFFE, U+FFFF, half of a surrogate pair) and carriage returns (which XML readers turn into line feeds) as
// "_xHHHH_", the form spreadsheet programs read back as the character.
void appendXmlText(std::string& out, QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        // UTF-16 code units are encoded to UTF-8 by hand; printable ASCII is copied except markup
        // characters and the underscore case.
        if (c < 0x80) {
            if (c >= 0x20) {
                switch (c) {
                case u'&':
                    out += "&amp;";
                    break;
                case u'<':
                    out += "&lt;";
                    break;
                case u'>':
                    out += "&gt;";
                    break;
                case u'_':
                    out += looksEscaped(text, i) ? "_x005F_" : "_";
                    break;
                default:
                    out += char(c);
                }
            } else if (c == u'\t' || c == u'\n') {
                out += char(c);
            } else {
                appendHex4(out, c);
            }
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            const char32_t u = QChar::surrogateToUcs4(c, text[i + 1].unicode());
            ++i;
            out += char(0xF0 | (u >> 18));
            out += char(0x80 | ((u >> 12) & 0x3F));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        } else if (QChar::isSurrogate(c) || c >= 0xFFFE) {
            appendHex4(out, c);
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
}

// appendXmlText for valid UTF-8: the same bytes, taken over as they are but for the characters it escapes.
void appendXmlUtf8(std::string& out, QByteArrayView text)
{
    const qsizetype n = text.size();
    const char* p = text.data();
    qsizetype plain = 0;  // the start of bytes not yet taken over
    // Copies the run from plain up to end unchanged.
    const auto take = [&](qsizetype end) { out.append(p + plain, size_t(end - plain)); };
    // Bytes needing no change are passed over with continue, so each run of them is copied with
    // one append when an escape or the end comes; bytes from 0x80 up go through as they are, so
    // the input must be valid UTF-8.
    for (qsizetype i = 0; i < n; ++i) {
        const uchar c = uchar(p[i]);
        const char* escaped = nullptr;
        qsizetype length = 1;
        if (c < 0x20) {
            if (c == '\t' || c == '\n')
                continue;
        } else if (c == '&') {
            escaped = "&amp;";
        } else if (c == '<') {
            escaped = "&lt;";
        } else if (c == '>') {
            escaped = "&gt;";
        } else if (c == '_') {
            // Only up to seven bytes from i are widened for the check; fewer than seven left means
            // no match.
            if (!looksEscaped(QString::fromLatin1(p + i, std::min<qsizetype>(7, n - i)), 0))
                continue;
            escaped = "_x005F_";
        } else if (c == 0xEF && i + 2 < n && uchar(p[i + 1]) == 0xBF && (uchar(p[i + 2]) & 0xFE) == 0xBE) {
            length = 3;  // U+FFFE or U+FFFF
        } else {
            continue;
        }
        // The plain run before the byte goes out first; a control byte with no entity is written
        // as its own hex form.
        take(i);
        if (escaped)
            out += escaped;
        else
            appendHex4(out, length == 3 ? char16_t(0xFFFE | (uchar(p[i + 2]) & 1)) : char16_t(c));
        // In the three-byte case this skips the two continuation bytes; the next run starts after
        // the escaped bytes.
        i += length - 1;
        plain = i + 1;
    }
    // The last run, empty when the text ends with an escape.
    take(n);
}

// A blank at either end makes the cell's text carry xml:space="preserve", so readers keep those
// blanks.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Column width as spreadsheet programs store it for a width of chars characters of the default font.
double storedWidth(int chars)
{
    // Worked: 10 characters give 75 pixels, 75 / 7 * 256 = 2742.86, floored to 2742, stored as
    // 10.7109375; the floor keeps the width on a 1/256 step.
    const int pixels = chars * 7 + 5;
    return std::floor(double(pixels) / 7 * 256) / 256;
}

// Widths from the titles and the first rows: the sheet's columns come before its first row.
ColumnWidths sampleWidths(const ExportTable& table)
{
    ColumnWidths widths(int(table.titles.size()));
    for (int c = 0; c < table.titles.size(); ++c)
        widths.add(c, table.titles[c]);
    ExportRow cells;
    // Only the first 1000 data rows are sampled, so longer text further down does not widen a
    // column; the same widths serve every sheet.
    for (int r = 0; r < std::min(table.rowCount, 1000); ++r) {
        fetchRow(table, r, cells);
        for (int c = 0; c < cells.size(); ++c)
            widths.add(c, cells);
    }
    return widths;
}

QByteArray contentTypes(int sheets)
{
    QByteArray x = XmlHead;
    x += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
         "<Override PartName=\"/xl/styles.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    // One override per sheet part, numbered from 1 like the entries writeXlsx creates.
    for (int s = 1; s <= sheets; ++s) {
        x += "<Override PartName=\"/xl/worksheets/sheet" + QByteArray::number(s) +
             ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    }
    x += "</Types>";
    return x;
}

QByteArray packageRelations()
{
    return QByteArray(XmlHead) +
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
           "Target=\"xl/workbook.xml\"/></Relationships>";
}

QByteArray workbook(int sheets)
{
    QByteArray x = XmlHead;
    x += QByteArray("<workbook xmlns=\"") + MainNs + "\" xmlns:r=\"" + RelNs +
         "\"><bookViews><workbookView/></bookViews><sheets>";
    for (int s = 0; s < sheets; ++s) {
        const QByteArray n = QByteArray::number(s + 1);
        // Sheet s gets sheetId s + 1 and relationship rId(s + 1), which workbookRelations points
        // at worksheets/sheet(s + 1).xml.
        x += "<sheet name=\"" + TableExport::Detail::sheetName(s).toUtf8() + "\" sheetId=\"" + n + "\" r:id=\"rId" + n +
             "\"/>";
    }
    x += "</sheets></workbook>";
    return x;
}

QByteArray workbookRelations(int sheets)
{
    QByteArray x = XmlHead;
    x += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (int s = 1; s <= sheets; ++s) {
        const QByteArray n = QByteArray::number(s);
        x += "<Relationship Id=\"rId" + n + "\" Type=\"" + RelNs + "/worksheet\" Target=\"worksheets/sheet" + n +
             ".xml\"/>";
    }
    // The stylesheet takes the id after the last sheet's, so no id repeats.
    x += "<Relationship Id=\"rId" + QByteArray::number(sheets + 1) + "\" Type=\"" + RelNs +
         "/styles\" Target=\"styles.xml\"/></Relationships>";
    return x;
}

QByteArray styles()
{
    // One font, two fills, one border and one cell format at index 0; no cell sets a style, so
    // every cell uses that format.
    return QByteArray(XmlHead) + "<styleSheet xmlns=\"" + MainNs +
           "\"><fonts count=\"1\"><font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/>"
           "<family val=\"2\"/><scheme val=\"minor\"/></font></fonts>"
           "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
           "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
           "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
           "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
           "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
           "</styleSheet>";
}

class SheetXml {
public:
    SheetXml(const ExportTable& table, const ColumnWidths& widths) : table_(table), widths_(widths)
    {
        for (int c = 0; c < table.titles.size(); ++c)
            names_.push_back(columnName(c));
        // Column letters are made once per table; the reserve leaves room for the row that crosses
        // FlushAt, so the buffer usually need not grow.
        buffer_.reserve(FlushAt + (1 << 12));
    }

    std::string& buffer() { return buffer_; }

    // Writes everything before the first row; rows counts the title row too. With 3 columns and
    // rows = 101 the dimension is "A1:C101", while one row of one column stays "A1". Only the
    // first sheet is marked selected.
    void start(bool first, int rows)
    {
        buffer_ += XmlHead;
        buffer_ += std::string("<worksheet xmlns=\"") + MainNs + "\" xmlns:r=\"" + RelNs + "\"><dimension ref=\"A1";
        if (rows > 1 || table_.titles.size() > 1) {
            buffer_ += ':' + names_.back();
            appendNumber(buffer_, quint64(rows));
        }
        buffer_ += "\"/><sheetViews><sheetView ";
        if (first)
            buffer_ += "tabSelected=\"1\" ";
        buffer_ += "workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/><cols>";
        for (size_t c = 0; c < names_.size(); ++c) {
            buffer_ += "<col min=\"";
            appendNumber(buffer_, c + 1);
            buffer_ += "\" max=\"";
            appendNumber(buffer_, c + 1);
            // Seventeen significant digits write the double exactly.
            buffer_ += "\" width=\"" + QByteArray::number(storedWidth(widths_.width(int(c))), 'g', 17).toStdString() +
                       "\" customWidth=\"1\"/>";
        }
        buffer_ += "</cols><sheetData>";
    }

    // Row 1 holds the titles; an empty title leaves its cell out.
    void titleRow(const QStringList& titles)
    {
        startRow(1);
        for (int c = 0; c < int(names_.size()); ++c) {
            if (!titles[c].isEmpty())
                textCell(c, titles[c]);
        }
        buffer_ += "</row>";
    }

    // number is the row within this sheet, title row included. Cells come as QString text or UTF-8
    // bytes; empty ones are left out, text in a numeric column that isPlainNumber accepts becomes
    // a number cell, anything else an inline string.
    void row(quint64 number, const ExportRow& cells)
    {
        startRow(number);
        for (int c = 0; c < int(names_.size()); ++c) {
            if (cells.isText(c)) {
                const QString& text = cells.text(c);
                if (text.isEmpty())
                    continue;
                if (table_.isNumeric(c) && TableExport::isPlainNumber(text))
                    numberCell(c, text.toLatin1());
                else
                    textCell(c, text);
                continue;
            }
            // The UTF-8 form goes out without a QString in between.
            const QByteArrayView text = cells.utf8(c);
            if (text.isEmpty())
                continue;
            if (table_.isNumeric(c) && TableExport::isPlainNumber(text)) {
                numberCell(c, text);
                continue;
            }
            cellStart(c);
            // Only ASCII blanks are tested, so reading the first and last byte as Latin-1
            // suffices; both exist since empty text was skipped.
            buffer_ += isBlank(QLatin1Char(text.front())) || isBlank(QLatin1Char(text.back()))
                           ? "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                           : "\" t=\"inlineStr\"><is><t>";
            appendXmlUtf8(buffer_, text);
            buffer_ += "</t></is></c>";
        }
        buffer_ += "</row>";
    }

    void end()
    {
        buffer_ +=
            "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
            "footer=\"0.3\"/></worksheet>";
    }

private:
    // The row's number is written once and copied into each cell's reference.
    void startRow(quint64 number)
    {
        rowNumber_.clear();
        appendNumber(rowNumber_, number);
        buffer_ += "<row r=\"";
        buffer_ += rowNumber_;
        buffer_ += "\">";
    }
    // Opens a cell with its reference, e.g. column 2 of row 5 as r="C5, leaving the quote for the
    // caller to close with or without a type.
    void cellStart(int c)
    {
        buffer_ += "<c r=\"";
        buffer_ += names_[size_t(c)];
        buffer_ += rowNumber_;
    }
    // The text itself: a plain decimal of at most 15 digits reads back as the same number.
    void numberCell(int c, QByteArrayView ascii)
    {
        cellStart(c);
        buffer_ += "\"><v>";
        buffer_.append(ascii.data(), size_t(ascii.size()));
        buffer_ += "</v></c>";
    }
    // Callers pass only non-empty text, since front and back need a character.
    void textCell(int c, const QString& text)
    {
        cellStart(c);
        buffer_ += isBlank(text.front()) || isBlank(text.back()) ? "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                                                                 : "\" t=\"inlineStr\"><is><t>";
        appendXmlText(buffer_, text);
        buffer_ += "</t></is></c>";
    }

    // Held by reference: the table and widths must outlive the SheetXml.
    const ExportTable& table_;
    const ColumnWidths& widths_;
    std::vector<std::string> names_;
    std::string rowNumber_;
    std::string buffer_;
};

}  // namespace

namespace TableExport {

ExportResult writeXlsx(QIODevice& device, const ExportTable& table, const ExportProgress& progress)
{
    const int columns = int(table.titles.size());
    if (columns > MaxColumns)
        return failed(QStringLiteral("表格有%1列，XLSX表格最多只能有%2列。").arg(columns).arg(MaxColumns));
    // Each sheet also carries the title row, so it gets one data row fewer than XlsxRowsPerSheet.
    const SheetSplit split{XlsxRowsPerSheet - 1, table.rowCount};
    const ColumnWidths widths = sampleWidths(table);
    Ticker ticker(progress, table.rowCount);
    ZipWriter zip(device);
    const auto part = [&](const char* name, const QByteArray& xml) {
        // The small fixed parts are each written whole at zlib's default level.
        return zip.beginEntry(QString::fromLatin1(name), Z_DEFAULT_COMPRESSION) && zip.write(xml) && zip.endEntry();
    };
    // Part order: these fixed parts, then the sheets, then the central directory written by
    // finish.
    if (!part("[Content_Types].xml", contentTypes(split.sheets())) || !part("_rels/.rels", packageRelations()) ||
        !part("xl/workbook.xml", workbook(split.sheets())) ||
        !part("xl/_rels/workbook.xml.rels", workbookRelations(split.sheets())) || !part("xl/styles.xml", styles()))
        return failed(zip.error());

    SheetXml xml(table, widths);
    std::string& buffer = xml.buffer();
    ExportRow cells;
    // Passes the buffered XML to the zip's deflater and empties the buffer, even when the write
    // fails.
    const auto flush = [&] {
        const bool ok = zip.write(buffer.data(), qsizetype(buffer.size()));
        buffer.clear();
        return ok;
    };
    for (int s = 0; s < split.sheets(); ++s) {
        if (!zip.beginEntry(QStringLiteral("xl/worksheets/sheet%1.xml").arg(s + 1), SheetLevel))
            return failed(zip.error());
        // Data rows of this sheet plus its title row.
        xml.start(s == 0, split.end(s) - split.first(s) + 1);
        xml.titleRow(table.titles);
        for (int r = split.first(s); r < split.end(s); ++r) {
            fetchRow(table, r, cells);
            // Table row split.first(s) becomes sheet row 2, just below the titles.
            xml.row(quint64(r - split.first(s) + 2), cells);
            // Checked after whole rows only, so a flush never cuts a row.
            if (buffer.size() >= FlushAt && !flush())
                return failed(zip.error());
            // Cancelling returns at once; the archive gets no central directory.
            if (!ticker.step())
                return cancelled();
        }
        xml.end();
        // The sheet's tail must go out before endEntry closes the deflate stream.
        if (!flush() || !zip.endEntry())
            return failed(zip.error());
    }
    if (!zip.finish())
        return failed(zip.error());
    return {true, false, {}};
}

ExportResult writeXlsx(const QString& path, const ExportTable& table, const ExportProgress& progress)
{
    QFile file(path);
    // Unbuffered: the zip writer already hands over whole chunks.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failed(QStringLiteral("写入XLSX表格失败：%1").arg(file.errorString()));
    const ExportResult result = writeXlsx(file, table, progress);
    file.close();
    // Any result that is not ok removes the file, so no partial workbook stays on disk.
    if (!result.ok)
        file.remove();
    return result;
}

}  // namespace TableExport
