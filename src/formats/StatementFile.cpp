/*
 * Reads a bank statement file into a Table whose rows keep the line or row number they came from,
 * or fails with a message for the user. read() checks the size, picks the format from the first
 * bytes and records the size and modification time, refusing the result if either changed by the
 * end. CSV bytes are decoded as UTF-8 or GB18030 line by line, so a failure names its line, then
 * split into cells. XLSX parts are streamed from the zip, strings and styles before the sheet; XLS
 * goes through FreeXL, falling back to XlsReader.
 */
#include "formats/StatementFile.h"

#include "common/Timestamp.h"
#include "formats/XlsReader.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QXmlStreamReader>

#include <freexl.h>
#include <unicode/ucnv.h>
#include <zip.h>

#include <cmath>
#include <memory>

namespace StatementFile {

namespace {

QString fileMessage(const QString& file, const QString& text)
{
    // The text is appended straight after the quoted name, so callers write it as the sentence's
    // continuation.
    return QStringLiteral("文件“%1”").arg(file) + text;
}

QString lineMessage(const QString& file, int line, const QString& text)
{
    return QStringLiteral("文件“%1”第%2行：").arg(file).arg(line) + text;
}

QString tooManyCells(const QString& file, int line)
{
    // The limit is shown in units of ten thousand: a limit of 1,000,000 cells would read as 100.
    return lineMessage(file, line, QStringLiteral("表格太大（单元格超过%1万个），无法导入。").arg(MaxCells / 10000));
}

QString tooManyColumns(const QString& file, int line)
{
    return lineMessage(file, line, QStringLiteral("这一行超过%1列，不是账单表格。").arg(MaxColumns));
}

Result failure(const QString& error)
{
    return {std::nullopt, error};
}

// Drops empty cells at the end of each row and empty rows at the end of the table: a workbook's used range
// often reaches past its contents.
void trimTable(std::vector<Row>& rows)
{
    // Only trailing empties go; an empty cell between filled ones stays, keeping the later cells
    // in their columns.
    for (Row& row : rows) {
        while (!row.cells.isEmpty() && row.cells.back().isEmpty())
            row.cells.removeLast();
    }
    while (!rows.empty() && rows.back().cells.isEmpty())
        rows.pop_back();
}

// ---- Text encodings ----

// Length of the valid UTF-8 sequence at p (1 to 4), 0 when invalid, -1 when cut off by the end.
int utf8Sequence(const uchar* p, const uchar* end)
{
    const uchar c = *p;
    if (c < 0x80)
        return 1;
    int n = 0;
    // low and high bound the second byte only; later continuation bytes take the whole 0x80–0xBF
    // range.
    uchar low = 0x80, high = 0xBF;
    // Lead bytes 0xC0, 0xC1, 0xF5 and above, and stray continuation bytes, fall to the else branch
    // and are invalid.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        // The narrower second-byte ranges reject overlong forms and surrogates: E0 80 80 is
        // invalid, while E0 A0 80 is the first valid three-byte sequence.
        if (c == 0xE0)
            low = 0xA0;
        else if (c == 0xED)
            high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0)
            low = 0x90;
        else if (c == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    for (int i = 1; i < n; ++i) {
        // A cut counts only when every byte read so far was valid; a bad byte before the end gives
        // 0.
        if (p + i >= end)
            return -1;
        const uchar b = p[i];
        if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF))
            return 0;
    }
    return n;
}

enum class LineKind { Ascii, Utf8, Other, CutUtf8 };

// A line is Ascii only if every byte is below 0x80. The first invalid sequence makes it Other at
// once, even after valid multibyte text.
LineKind classify(const uchar* p, const uchar* end)
{
    bool wide = false;
    while (p < end) {
        const int n = utf8Sequence(p, end);
        if (n == 0)
            return LineKind::Other;
        if (n < 0)
            return LineKind::CutUtf8;
        wide = wide || n > 1;
        p += n;
    }
    return wide ? LineKind::Utf8 : LineKind::Ascii;
}

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

// GB18030 that holds no invalid or cut-off sequence; the ICU status tells which when it fails.
std::optional<QString> strictGb18030(QByteArrayView bytes, UErrorCode* why = nullptr)
{
    // An empty view gives empty text without opening a converter.
    if (bytes.isEmpty())
        return QString();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> c(ucnv_open("GB18030", &status));
    if (U_FAILURE(status))
        return std::nullopt;
    // The stop callback makes the conversion fail at the first illegal or truncated sequence
    // instead of putting in a replacement character.
    ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // No GB18030 sequence of n bytes decodes to more than n UTF-16 units, so this buffer holds any
    // result.
    QString out(bytes.size() + 2, Qt::Uninitialized);
    const int32_t n = ucnv_toUChars(c.get(), reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), bytes.data(),
                                    int32_t(bytes.size()), &status);
    if (U_FAILURE(status)) {
        if (why)
            *why = status;
        return std::nullopt;
    }
    out.truncate(n);
    return out;
}

struct Decoded {
    std::optional<QString> text;
    Encoding encoding = Encoding::Utf8;
    QString error;
};

Decoded decode(const QByteArray& bytes, const QString& file, Encoding wanted)
{
    static const QByteArray mark("\xEF\xBB\xBF");
    // A UTF-8 byte order mark is stripped before the lines are split and forces the UTF-8 path
    // below.
    const bool marked = bytes.startsWith(mark);
    const QByteArrayView body(bytes.constData() + (marked ? mark.size() : 0),
                              bytes.size() - (marked ? mark.size() : 0));
    const auto* begin = reinterpret_cast<const uchar*>(body.data());
    const auto* end = begin + body.size();

    struct Line {
        int number;
        const uchar* begin;
        const uchar* end;
        LineKind kind;
    };
    std::vector<Line> lines;
    {
        int number = 1;
        const uchar* start = begin;
        // Lines end at "\n", "\r" or "\r\n" counted as one break, the same way parseCsv counts
        // lines, so both report the same numbers. A final line is recorded even when empty.
        for (const uchar* p = begin;; ++p) {
            if (p == end || *p == '\n' || *p == '\r') {
                lines.push_back({number, start, p, classify(start, p)});
                if (p == end)
                    break;
                if (*p == '\r' && p + 1 < end && p[1] == '\n')
                    ++p;
                start = p + 1;
                ++number;
            }
        }
    }
    // A truncated sequence on the last line means the file ended in the middle of a character.
    const auto cut = [&](int line) {
        return Decoded{std::nullopt, wanted,
                       lineMessage(file, line, QStringLiteral("文件在这一行中间断了，内容不完整，无法导入。"))};
    };
    const auto isLast = [&](const Line& l) { return l.end == end; };

    const auto asUtf8 = [&]() -> Decoded {
        for (const Line& l : lines) {
            if (l.kind == LineKind::CutUtf8 && isLast(l))
                return cut(l.number);
            // A cut sequence on any other line is followed by a line break, so it is as invalid as
            // Other.
            if (l.kind == LineKind::Other || l.kind == LineKind::CutUtf8) {
                // The message depends on how UTF-8 was chosen: by the byte order mark, by the
                // caller, or in Auto because the first non-ASCII line was UTF-8.
                if (marked && wanted == Encoding::Auto)
                    return {
                        std::nullopt, Encoding::Utf8,
                        lineMessage(file, l.number,
                                    QStringLiteral("文件开头标明是UTF-8编码，这一行的文字却不是UTF-8（可能是GB18030），"
                                                   "无法读取。请把整个文件另存为同一种编码后再导入。"))};
                if (wanted == Encoding::Utf8)
                    return {std::nullopt, Encoding::Utf8,
                            lineMessage(file, l.number,
                                        QStringLiteral("这一行的文字不是UTF-8编码，无法读取。请换一种编码再试。"))};
                return {std::nullopt, Encoding::Utf8,
                        lineMessage(file, l.number,
                                    QStringLiteral("文字的编码从这一行起与前面不同（混用了UTF-8和GB18030），无法读取。"
                                                   "请把整个文件另存为同一种编码后再导入。"))};
            }
        }
        // Every line has passed the check, so the whole body is decoded at once.
        return {QString::fromUtf8(body.data(), body.size()), Encoding::Utf8, {}};
    };

    const auto asGb18030 = [&]() -> Decoded {
        if (marked)
            return {std::nullopt, Encoding::Gb18030,
                    lineMessage(file, 1,
                                QStringLiteral("文件开头标明是UTF-8编码，文字却不是UTF-8（可能是GB18030），无法读取。"
                                               "请把整个文件另存为同一种编码后再导入。"))};
        // The whole body is tried first; only when that fails is each line converted alone to find
        // the one to name.
        if (std::optional<QString> text = strictGb18030(body))
            return {std::move(*text), Encoding::Gb18030, {}};
        for (const Line& l : lines) {
            UErrorCode why = U_ZERO_ERROR;
            if (strictGb18030(QByteArrayView(l.begin, l.end - l.begin), &why))
                continue;
            if (why == U_TRUNCATED_CHAR_FOUND && isLast(l))
                return cut(l.number);
            return {std::nullopt, Encoding::Gb18030,
                    lineMessage(file, l.number,
                                QStringLiteral("这一行的文字不是GB18030编码，无法读取。请换一种编码再试。"))};
        }
        // Reached when each line converts alone but the whole body does not.
        return {std::nullopt, Encoding::Gb18030, fileMessage(file, QStringLiteral("的文字无法读取。"))};
    };

    // A byte order mark overrides a caller's choice of GB18030.
    if (wanted == Encoding::Utf8 || marked)
        return asUtf8();
    if (wanted == Encoding::Gb18030)
        return asGb18030();
    // Auto: the first line that is not plain ASCII decides; every later one must agree.
    const Line* first = nullptr;
    for (const Line& l : lines) {
        if (l.kind != LineKind::Ascii) {
            first = &l;
            break;
        }
    }
    if (!first || first->kind != LineKind::Other)
        return asUtf8();
    for (const Line& l : lines) {
        if (l.kind == LineKind::Utf8)
            return {std::nullopt, Encoding::Gb18030,
                    lineMessage(file, l.number,
                                QStringLiteral("文字的编码从这一行起与前面不同（混用了GB18030和UTF-8），无法读取。"
                                               "请把整个文件另存为同一种编码后再导入。"))};
    }
    return asGb18030();
}

// ---- CSV ----

// The quote opened on line `opened` was followed on line `at` by a quote that cannot end a field.
QString unclosedQuote(int opened, int at)
{
    // opened equals at when the bad quote lies on the line where the quote opened.
    const QString where = at == opened ? QStringLiteral("这一行的一个引号")
                                       : QStringLiteral("这一行开始的引号一直连到第%1行，那里的引号").arg(at);
    return QStringLiteral("引号没有闭合：") + where +
           QStringLiteral("后面紧跟着别的文字，看不出这一格在哪里结束，无法导入。请检查这一行的引号是否成对。");
}

// Splits text into rows at line breaks and into cells at commas; a quoted cell may hold commas,
// doubled quotes and line breaks. Each row records the line it starts on, and line also counts
// breaks inside quoted cells, so later rows keep their true numbers.
Result parseCsv(const QString& text, Table table)
{
    std::vector<Row>& rows = table.rows;
    const QChar* p = text.constData();
    const QChar* const end = p + text.size();
    int line = 1;
    qint64 cells = 0;
    qsizetype width = 0;  // of the row before: the next is most likely as wide
    while (p < end) {
        Row row;
        row.line = line;
        row.cells.reserve(width);
        bool more = true;
        while (more) {
            // Text is taken a run at a time, up to the next character that means something.
            QString cell;
            if (p < end && *p == u'"') {
                // The opening quote's line is kept for messages, since the cell may run over
                // several lines.
                const int opened = line;
                ++p;
                for (;;) {
                    const QChar* run = p;
                    while (p < end && *p != u'"' && *p != u'\r' && *p != u'\n')
                        ++p;
                    cell.append(run, p - run);
                    if (p == end)
                        return failure(lineMessage(
                            table.fileName, opened,
                            QStringLiteral("这里开始的引号没有配对的结束引号，文件可能不完整，无法导入。")));
                    if (*p == u'"') {
                        // A doubled quote inside quotes stands for one quote character.
                        if (p + 1 < end && p[1] == u'"') {
                            cell += u'"';
                            p += 2;
                            continue;
                        }
                        ++p;
                        // A quote that ends a field stands before a comma or a line end (blanks may come
                        // between). Any other is a later quote, and taking it as the end would swallow the
                        // records between into this one cell.
                        const QChar* after = p;
                        // Example: in "a" ,b the closing quote is followed by a blank and a comma,
                        // so it ends the cell; in "a"b it is followed by b and parsing fails.
                        while (after < end && (*after == u' ' || *after == u'\t'))
                            ++after;
                        if (after < end && *after != u',' && *after != u'\r' && *after != u'\n')
                            return failure(lineMessage(table.fileName, opened, unclosedQuote(opened, line)));
                        break;
                    }
                    // A line break inside quotes stays in the cell, "\r\n" as both characters, and
                    // counts as one line.
                    if (*p == u'\r' && p + 1 < end && p[1] == u'\n')
                        cell += *p++;
                    ++line;
                    cell += *p++;
                }
            }
            // Unquoted text, or what follows a closing quote, runs to the next comma or line end.
            const QChar* run = p;
            // Text after a closing quote is appended too, so "a" ,b gives the cell "a " with its
            // blank. An unquoted cell keeps any quote inside it as plain text.
            while (p < end && *p != u',' && *p != u'\r' && *p != u'\n')
                ++p;
            // Building the cell directly skips an append to an empty string; both give the same
            // text.
            if (cell.isEmpty())
                cell = QString(run, p - run);
            else
                cell.append(run, p - run);
            row.cells << std::move(cell);
            // Both limits are checked at each cell, so an oversized table fails before the rest is
            // built.
            if (row.cells.size() > MaxColumns)
                return failure(tooManyColumns(table.fileName, row.line));
            if (++cells > MaxCells)
                return failure(tooManyCells(table.fileName, row.line));
            // A comma right before the end of the text makes the loop add one more, empty, cell.
            if (p < end && *p == u',') {
                ++p;
            } else {
                more = false;
                if (p < end) {
                    if (*p == u'\r' && p + 1 < end && p[1] == u'\n')
                        ++p;
                    ++p;
                    ++line;
                }
            }
        }
        // A blank line becomes a row with no cells instead of one empty cell. It keeps its place,
        // and only trailing ones are dropped below.
        if (row.cells.size() == 1 && row.cells.front().isEmpty())
            row.cells.clear();
        width = row.cells.size();
        rows.push_back(std::move(row));
    }
    while (!rows.empty() && rows.back().cells.isEmpty())
        rows.pop_back();
    return {std::move(table), {}};
}

// ---- XLSX ----

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Reads the first worksheet of an XLSX workbook. read() opens the zip and calls the readers in
// order. The workbook gives the first sheet's relationship id and the date system, and the
// relationships turn that id into a part name and locate the strings and styles parts. readSheet
// then uses the strings and styles kept in the members. error_ carries the first failure's message
// out.
class Xlsx {
public:
    Xlsx(const QString& path, QString fileName, const Progress& progress, qint64 maxPartBytes)
        : path_(path), file_(std::move(fileName)), progress_(progress), maxPartBytes_(maxPartBytes)
    {
    }

    Result read();

private:
    // Feeds the part's XML to onToken as it inflates, never holding more than a chunk of it; false on any
    // failure, with error_ set. A part that is absent: false with error_ empty.
    bool streamXml(const QString& part, const std::function<bool(QXmlStreamReader&)>& onToken);
    bool readRelationships();
    bool readWorkbook();
    bool readStyles();
    bool readSharedStrings();
    bool readSheet(Table& table);
    QString cellText(int line);

    QString path_;
    QString file_;
    const Progress& progress_;
    qint64 maxPartBytes_;
    std::unique_ptr<zip_t, ZipCloser> zip_;
    QString error_;
    // inflated_ counts uncompressed bytes over all parts, and total_ is the estimate from the zip
    // directory; together they drive progress.
    qint64 inflated_ = 0;
    qint64 total_ = 0;

    QString firstSheetId_;
    QHash<QString, QString> targets_;  // relationship id → part
    QString sheetPart_, stringsPart_, stylesPart_;
    bool date1904_ = false;
    // Stays empty when the workbook has no shared strings part; a cell that needs one then fails
    // the read.
    std::optional<QStringList> strings_;
    QList<int> styleFormats_;    // numFmtId of each cell style
    QHash<int, QString> codes_;  // custom number formats

    // The cell being read.
    QString type_, value_, inline_;
    int style_ = -1;
};

bool Xlsx::streamXml(const QString& part, const std::function<bool(QXmlStreamReader&)>& onToken)
{
    const QByteArray name = part.toUtf8();
    // An exact name is tried first, then any letter case.
    zip_int64_t index = zip_name_locate(zip_.get(), name.constData(), 0);
    if (index < 0)
        index = zip_name_locate(zip_.get(), name.constData(), ZIP_FL_NOCASE);
    if (index < 0)
        return false;
    std::unique_ptr<zip_file_t, ZipFileCloser> entry(zip_fopen_index(zip_.get(), zip_uint64_t(index), 0));
    const QString broken = fileMessage(file_, QStringLiteral("已损坏（“%1”无法解压），无法导入。").arg(part));
    if (!entry) {
        error_ = broken;
        return false;
    }
    QXmlStreamReader xml;
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    qint64 partBytes = 0;
    bool atEnd = false;
    // The reader parses what it has been given. A premature end means it needs more input, so
    // another chunk of up to 64 KiB is inflated and added.
    for (;;) {
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.hasError())
                break;
            if (!onToken(xml))
                return false;
        }
        // No error with the reader at its end means the document closed properly.
        if (xml.error() == QXmlStreamReader::NoError)
            return true;
        // Once the entry is exhausted, a premature end is real: the part is truncated.
        if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError || atEnd) {
            error_ = fileMessage(
                file_, QStringLiteral("已损坏（“%1”的内容不完整或有误：%2），无法导入。").arg(part, xml.errorString()));
            return false;
        }
        const zip_int64_t n = zip_fread(entry.get(), chunk.data(), zip_uint64_t(chunk.size()));
        if (n < 0) {
            error_ = broken;
            return false;
        }
        if (n == 0) {
            atEnd = true;
            continue;
        }
        partBytes += n;
        inflated_ += n;
        // The limit applies to this part's inflated size, so a small compressed entry that expands
        // hugely stops there.
        if (partBytes > maxPartBytes_) {
            error_ = fileMessage(
                file_, QStringLiteral("中的“%1”解压后超过%2MB，无法导入。").arg(part).arg(maxPartBytes_ >> 20));
            return false;
        }
        // inflated_ can pass the directory estimate, so it is clamped to total_. A callback
        // returning false cancels the read.
        if (progress_ && !progress_(std::min(inflated_, total_), total_)) {
            error_ = QStringLiteral("读取已取消。");
            return false;
        }
        xml.addData(QByteArray(chunk.constData(), n));
    }
}

bool Xlsx::readWorkbook()
{
    const bool found = streamXml(QStringLiteral("xl/workbook.xml"), [this](QXmlStreamReader& xml) {
        if (!xml.isStartElement())
            return true;
        if (xml.name() == u"workbookPr") {
            const QStringView v = xml.attributes().value(QLatin1String("date1904"));
            // date1904 switches serial dates to the other base in serialDateText.
            date1904_ = v == u"1" || v == u"true";
        } else if (xml.name() == u"sheet" && firstSheetId_.isEmpty()) {
            for (const QXmlStreamAttribute& a : xml.attributes()) {
                // The sheet's relationship id is its namespaced attribute named id; only the first
                // sheet element is taken.
                if (a.name() == u"id" && !a.namespaceUri().isEmpty())
                    firstSheetId_ = a.value().toString();
            }
        }
        return true;
    });
    if (!found && error_.isEmpty())
        error_ = fileMessage(file_, QStringLiteral("是压缩文件，但不是XLSX工作簿，无法导入。"));
    return found;
}

bool Xlsx::readRelationships()
{
    const bool found = streamXml(QStringLiteral("xl/_rels/workbook.xml.rels"), [this](QXmlStreamReader& xml) {
        if (!xml.isStartElement() || xml.name() != u"Relationship")
            return true;
        const QXmlStreamAttributes a = xml.attributes();
        QString target = a.value(QLatin1String("Target")).toString();
        // Targets are relative to xl/ unless they start with "/", which makes them relative to the
        // package root: "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml".
        target = target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
        const QStringView type = a.value(QLatin1String("Type"));
        targets_.insert(a.value(QLatin1String("Id")).toString(), target);
        if (type.endsWith(u"/sharedStrings"))
            stringsPart_ = target;
        else if (type.endsWith(u"/styles"))
            stylesPart_ = target;
        return true;
    });
    // A missing relationships part is not an error: the defaults below are used.
    if (!found && !error_.isEmpty())
        return false;
    // An unknown or empty sheet id falls back to the usual first sheet part.
    sheetPart_ = targets_.value(firstSheetId_, QStringLiteral("xl/worksheets/sheet1.xml"));
    if (stringsPart_.isEmpty())
        stringsPart_ = QStringLiteral("xl/sharedStrings.xml");
    if (stylesPart_.isEmpty())
        stylesPart_ = QStringLiteral("xl/styles.xml");
    return true;
}

bool Xlsx::readStyles()
{
    // The flag marks being inside cellXfs, so xf elements of other lists are not taken.
    int depth = 0;  // inside cellXfs
    const bool found = streamXml(stylesPart_, [&](QXmlStreamReader& xml) {
        if (xml.isStartElement()) {
            if (xml.name() == u"numFmt") {
                const QXmlStreamAttributes a = xml.attributes();
                codes_.insert(a.value(QLatin1String("numFmtId")).toInt(),
                              a.value(QLatin1String("formatCode")).toString());
            } else if (xml.name() == u"cellXfs") {
                depth = 1;
            } else if (depth == 1 && xml.name() == u"xf") {
                // The position of each xf in this list is the style index that a cell's s
                // attribute refers to.
                styleFormats_ << xml.attributes().value(QLatin1String("numFmtId")).toInt();
            }
        } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
            depth = 0;
        }
        return true;
    });
    // A missing styles part leaves no formats, and every number is then shown plain.
    return found || error_.isEmpty();
}

bool Xlsx::readSharedStrings()
{
    QStringList strings;
    QString current;
    bool inText = false;
    int phonetic = 0;
    qint64 chars = 0;
    const bool found = streamXml(stringsPart_, [&](QXmlStreamReader& xml) {
        if (xml.isStartElement()) {
            if (xml.name() == u"si")
                current.clear();
            else if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t")
                inText = phonetic == 0;
        } else if (xml.isEndElement()) {
            if (xml.name() == u"si") {
                chars += current.size();
                // Each si adds exactly one string, even an empty one, so indexes stay aligned with
                // the cells' references.
                strings << current;
            } else if (xml.name() == u"rPh") {
                --phonetic;
            } else if (xml.name() == u"t") {
                inText = false;
            }
        } else if (xml.isCharacters() && inText) {
            current += xml.text();
        }
        return true;
    });
    if (found)
        strings_ = std::move(strings);
    // When the part is absent, strings_ stays empty and reading goes on.
    return found || error_.isEmpty();
}

QString Xlsx::cellText(int line)
{
    // The t attribute picks the reading: "s" is an index into the shared strings, and an index out
    // of range fails the read.
    if (type_ == u"s") {
        if (!strings_) {
            error_ = lineMessage(
                file_, line, QStringLiteral("工作簿缺少共享字符串部分（sharedStrings.xml），文字无法读取，无法导入。"));
            return {};
        }
        bool ok = false;
        const int i = value_.trimmed().toInt(&ok);
        if (!ok || i < 0 || i >= strings_->size()) {
            error_ = lineMessage(file_, line, QStringLiteral("单元格指向不存在的共享字符串，文件已损坏，无法导入。"));
            return {};
        }
        return strings_->at(i);
    }
    if (type_ == u"inlineStr")
        return inline_;
    if (type_ == u"str" || type_ == u"e")
        return value_;
    // Booleans read as TRUE or FALSE; an ISO date goes through Timestamp, and any other "d" text
    // is returned as it stands.
    if (type_ == u"b")
        return value_.trimmed() == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    if (type_ == u"d") {
        QDateTime at = QDateTime::fromString(value_.trimmed(), Qt::ISODate);
        return at.isValid() ? Timestamp::text(at) : value_;
    }
    // Without a known type the value is a number shown through the cell's number format; a value
    // that does not parse as a number is returned trimmed.
    const QString v = value_.trimmed();
    if (v.isEmpty())
        return {};
    bool ok = false;
    const double number = v.toDouble(&ok);
    if (!ok)
        return v;
    // A style index that is absent or outside the list uses format 0.
    const int format = style_ >= 0 && style_ < styleFormats_.size() ? styleFormats_[style_] : 0;
    return formattedNumberText(number, format, codes_.value(format), date1904_);
}

bool Xlsx::readSheet(Table& table)
{
    std::vector<Row>& rows = table.rows;
    Row row;
    // nextRow and nextColumn place a row or cell that lacks an r attribute right after the
    // previous one.
    int nextRow = 1, nextColumn = 0, column = 0;
    bool inValue = false, inInline = false;
    int phonetic = 0;
    qint64 cells = 0;
    // Turns the letters of a reference into a zero-based column: "A1" gives 0, "Z3" 25, "AA3" 26.
    // Reading stops at the first digit, and the cap keeps a long run of letters from overflowing,
    // leaving a value past MaxColumns.
    const auto columnOf = [](QStringView ref) {
        int c = 0;
        for (const QChar ch : ref) {
            if (ch < u'A' || ch > u'Z')
                break;
            c = c * 26 + (ch.unicode() - u'A' + 1);
            if (c > 1 << 20)
                break;
        }
        return c - 1;
    };
    const bool found = streamXml(sheetPart_, [&](QXmlStreamReader& xml) {
        if (xml.isStartElement()) {
            const QStringView name = xml.name();
            if (name == u"row") {
                bool ok = false;
                const int r = xml.attributes().value(QLatin1String("r")).toInt(&ok);
                // Rows absent from the XML are not made here, so row numbers can jump.
                row = Row{ok && r > 0 ? r : nextRow, {}};
                nextRow = row.line + 1;
                nextColumn = 0;
            } else if (name == u"c") {
                const QXmlStreamAttributes a = xml.attributes();
                const QStringView ref = a.value(QLatin1String("r"));
                column = ref.isEmpty() ? nextColumn : columnOf(ref);
                nextColumn = column + 1;
                type_ = a.value(QLatin1String("t")).toString();
                bool ok = false;
                style_ = a.value(QLatin1String("s")).toInt(&ok);
                if (!ok)
                    style_ = -1;
                value_.clear();
                inline_.clear();
            } else if (name == u"v") {
                inValue = true;
            } else if (name == u"is") {
                inInline = true;
            } else if (name == u"rPh") {
                ++phonetic;
            }
        } else if (xml.isEndElement()) {
            const QStringView name = xml.name();
            if (name == u"v") {
                inValue = false;
            } else if (name == u"is") {
                inInline = false;
            } else if (name == u"rPh") {
                --phonetic;
            } else if (name == u"c") {
                // A cell past the column limit fails the whole read.
                if (column < 0 || column >= MaxColumns) {
                    error_ = tooManyColumns(file_, row.line);
                    return false;
                }
                QString text = cellText(row.line);
                if (!error_.isEmpty())
                    return false;
                // Empty cells create nothing, so only a later non-empty cell widens the row.
                if (text.isEmpty())
                    return true;
                // cells counts every slot created, gaps included: a cell in column C on an empty
                // row adds 3.
                if (row.cells.size() <= column) {
                    cells += column + 1 - row.cells.size();
                    row.cells.resize(column + 1);
                }
                row.cells[column] = std::move(text);
            } else if (name == u"row") {
                // The cell limit is checked once per row, after its cells are in.
                if (cells > MaxCells) {
                    error_ = tooManyCells(file_, row.line);
                    return false;
                }
                rows.push_back(std::move(row));
                row = Row{};
            }
        } else if (xml.isCharacters()) {
            // Inline text inside rPh runs is left out, as it is for shared strings.
            if (inValue)
                value_ += xml.text();
            else if (inInline && phonetic == 0)
                inline_ += xml.text();
        }
        return true;
    });
    if (!found && error_.isEmpty())
        error_ = fileMessage(file_, QStringLiteral("中找不到第一张工作表，文件已损坏，无法导入。"));
    return found;
}

Result Xlsx::read()
{
    int code = 0;
    zip_.reset(zip_open(QFile::encodeName(path_).constData(), ZIP_RDONLY, &code));
    if (!zip_)
        return failure(fileMessage(file_, QStringLiteral("不完整或已损坏，无法作为XLSX工作簿读取。")));
    total_ = 0;
    const zip_int64_t entries = zip_get_num_entries(zip_.get(), 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_stat_t st;
        // Each entry's uncompressed size counts toward the progress total, capped at MaxPartBytes.
        if (zip_stat_index(zip_.get(), zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            total_ += qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(MaxPartBytes)));
    }
    // The order matters: readRelationships needs the sheet id from readWorkbook, and readSheet
    // needs the styles and strings.
    if (!readWorkbook() || !readRelationships() || !readStyles() || !readSharedStrings())
        return failure(error_);
    Table table;
    table.fileName = file_;
    table.format = Format::Xlsx;
    if (!readSheet(table))
        return failure(error_);
    trimTable(table.rows);
    return {std::move(table), {}};
}

// ---- XLS ----

struct FreeXlCloser {
    void operator()(const void* h) const { freexl_close(h); }
};

// Reads one FreeXL sheet into rows numbered from 1, failing on the first cell that cannot be read.
bool readXlsSheet(const void* handle, unsigned short sheet, std::vector<Row>& rows, const QString& file, QString* error)
{
    unsigned int rowCount = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, sheet) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rowCount, &columns) != FREEXL_OK) {
        *error = fileMessage(file, QStringLiteral("的工作表无法读取，文件已损坏，无法导入。"));
        return false;
    }
    // Checked from the dimensions before any cell is read: 10,000 rows of 200 columns make
    // 2,000,000 cells.
    if (qint64(rowCount) * columns > MaxCells) {
        *error = tooManyCells(file, int(rowCount));
        return false;
    }
    for (unsigned int r = 0; r < rowCount; ++r) {
        Row row{int(r) + 1, {}};
        row.cells.reserve(columns);
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK) {
                *error = lineMessage(file, int(r) + 1, QStringLiteral("单元格无法读取，文件已损坏，无法导入。"));
                return false;
            }
            switch (cell.type) {
            case FREEXL_CELL_INT:
                row.cells << QString::number(cell.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                // Doubles go through numberText, so they read the same as XLSX numbers.
                row.cells << numberText(cell.value.double_value);
                break;
            case FREEXL_CELL_NULL:
                row.cells << QString();
                break;
            default:  // text; dates and times come as their text
                row.cells << QString::fromUtf8(cell.value.text_value);
                break;
            }
        }
        rows.push_back(std::move(row));
    }
    trimTable(rows);
    return true;
}

}  // namespace

Format sniff(const QByteArray& head)
{
    // A zip's first local header, or the end record of an empty zip, means XLSX. Anything matching
    // neither signature is taken as CSV and checked as text later.
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
        return Format::Xlsx;
    if (head.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
        return Format::Xls;
    return Format::Csv;
}

// Rounds to 15 significant digits, then prints the shortest form that reads back as that value:
// 0.1 + 0.2, stored as 0.30000000000000004, prints "0.3".
QString numberText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    const double shown = QString::number(value, 'g', 15).toDouble();
    QString text = QString::number(shown, 'f', QLocale::FloatingPointShortest);
    // Negative zero prints as 0.
    if (text == u"-0")
        text = QStringLiteral("0");
    return text;
}

// Turns a spreadsheet serial day number into text: whole days count from the base date, and the
// fraction is the time of day. Out-of-range values give empty text, and the caller then shows the
// number.
QString serialDateText(double serial, bool date1904, bool withDate, bool withTime)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return {};
    qint64 days = qint64(std::floor(serial));
    // Rounding to whole seconds can reach 86400, which carries into the next day.
    qint64 seconds = std::llround((serial - double(days)) * 86400.0);
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    // Serial 60 is the 29 February 1900 spreadsheets count though it never was; days before it lie one later.
    if (!date1904 && days < 61)
        ++days;
    // Example: serial 1.5 gives one day and 43200 seconds. Being below 61, the day count becomes
    // 2, so the result is two days after the base, at 12:00:00.
    const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const QDate day = base.addDays(days);
    // The year is checked only when a date is shown.
    if (withDate && (day.year() < 1900 || day.year() > 9999))
        return {};
    const QTime time = QTime(0, 0).addSecs(int(seconds));
    if (!withDate)
        return time.toString(QStringLiteral("HH:mm:ss"));
    if (!withTime)
        return day.toString(QStringLiteral("yyyy-MM-dd"));
    return Timestamp::text(QDateTime(day, time));
}

// Decides whether a number format shows a date or a time, and which parts. The built-in ids in the
// lists below decide by id alone; other ids decide by the format code. Both flags are set before
// any test.
bool isDateFormat(int id, const QString& code, bool* withDate, bool* withTime)
{
    *withDate = true;
    *withTime = false;
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 50 && id <= 58) || id == 36)
        return true;
    if (id == 22) {
        *withTime = true;
        return true;
    }
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47)) {
        *withDate = false;
        *withTime = true;
        return true;
    }
    if (code.isEmpty())
        return false;
    // The letters outside quoted text, escapes and [colour] or [$-locale] brackets tell a date or time.
    QString letters;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            // Quoted literal text is skipped whole; an unclosed quote ends the scan.
            i = code.indexOf(u'"', i + 1);
            if (i < 0)
                break;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const qsizetype close = code.indexOf(u']', i);
            const QString inner = code.mid(i + 1, close - i - 1).toLower();
            // Inside brackets only elapsed-time units count; colours and locale tags add no
            // letters.
            if (inner == u"h" || inner == u"hh" || inner == u"mm" || inner == u"ss")
                letters += inner;
            if (close < 0)
                break;
            i = close;
        } else if (c == u';') {
            break;
        } else {
            letters += c.toLower();
        }
    }
    // An "m" alone is a month unless hours or seconds are present, when it reads as minutes:
    // "yyyy-mm" is a date, "h:mm" a time only, and "[h]:mm:ss" a time through its bracket.
    const bool date = letters.contains(u'y') || letters.contains(u'd') || letters.contains(u'e');
    const bool time = letters.contains(u'h') || letters.contains(u's');
    const bool month = letters.contains(u'm');
    if (!date && !time && !month)
        return false;
    *withDate = date || (month && !time);
    *withTime = time;
    return true;
}

QString formattedNumberText(double value, int formatId, const QString& formatCode, bool date1904)
{
    bool withDate = false, withTime = false;
    if (isDateFormat(formatId, formatCode, &withDate, &withTime)) {
        // A time of day in a cell shown as a date alone is still the statement's time.
        const QString text = serialDateText(value, date1904, withDate, withTime || value != std::floor(value));
        // Empty text from serialDateText falls back to the plain number.
        if (!text.isEmpty())
            return text;
    }
    return numberText(value);
}

Result readCsv(const QByteArray& bytes, const QString& fileName, Encoding encoding)
{
    // A NUL byte means the file is not text, so it is refused before decoding.
    if (bytes.contains('\0'))
        return failure(fileMessage(fileName, QStringLiteral("不是账单文件（既不是CSV表格，也不是XLS或XLSX工作簿）。")));
    Decoded decoded = decode(bytes, fileName, encoding);
    if (!decoded.text)
        return failure(decoded.error);
    Table table;
    table.fileName = fileName;
    table.format = Format::Csv;
    table.encoding = decoded.encoding;
    return parseCsv(*decoded.text, std::move(table));
}

Result readXlsx(const QString& path, const Progress& progress, qint64 maxPartBytes)
{
    // Messages show the file name alone, without its directory.
    Xlsx xlsx(path, QFileInfo(path).fileName(), progress, maxPartBytes);
    return xlsx.read();
}

namespace {

// Sheet 1, then each further sheet whose first row is sheet 1's.
Table joinSheets(const QString& file, const std::function<bool(size_t, std::vector<Row>&)>& sheet, size_t sheets,
                 QString* error)
{
    // Sheet 0 is always read. Each later sheet whose first row equals sheet 0's first row adds its
    // other rows, each keeping the row number it had in its own sheet. A sheet that fails stops
    // the joining, and if sheet 0 fails or has no first row, no other sheet is read.
    Table table;
    table.fileName = file;
    table.format = Format::Xls;
    if (!sheet(0, table.rows))
        return table;
    const QStringList first = table.rows.empty() ? QStringList() : table.rows.front().cells;
    for (size_t s = 1; s < sheets && !first.isEmpty() && error->isEmpty(); ++s) {
        std::vector<Row> more;
        if (!sheet(s, more))
            break;
        if (more.empty() || more.front().cells != first)
            continue;
        for (size_t i = 1; i < more.size(); ++i)
            table.rows.push_back(std::move(more[i]));
    }
    return table;
}

// Our own reader, for the workbooks FreeXL cannot open or finds no sheet in.
Result readXlsOwn(const QString& path, const QString& file)
{
    const QString broken = fileMessage(file, QStringLiteral("不是有效的XLS工作簿，或者已损坏、不完整，无法导入。"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return failure(broken);
    // XlsReader gets the cell limit, so an oversized workbook stops with TooBig.
    XlsReader::Workbook book = XlsReader::read(f.readAll(), MaxCells);
    switch (book.status) {
    case XlsReader::Status::Ok:
        break;
    case XlsReader::Status::Encrypted:
        return failure(fileMessage(file, QStringLiteral("设有密码，无法读取。请在表格程序中去掉密码后再导入。")));
    case XlsReader::Status::TooBig:
        return failure(
            fileMessage(file, QStringLiteral("表格太大（单元格超过%1万个），无法导入。").arg(MaxCells / 10000)));
    case XlsReader::Status::Broken:
        return failure(broken);
    }
    if (book.sheets.empty())
        return failure(broken);
    QString error;
    Table table = joinSheets(
        file,
        [&](size_t s, std::vector<Row>& rows) {
            // Rows are moved out of the workbook, which is not used again.
            std::vector<QStringList>& cells = book.sheets[s].rows;
            for (size_t r = 0; r < cells.size(); ++r)
                rows.push_back({int(r) + 1, std::move(cells[r])});
            trimTable(rows);
            return true;
        },
        book.sheets.size(), &error);
    return {std::move(table), {}};
}

}  // namespace

Result readXls(const QString& path)
{
    const QString file = QFileInfo(path).fileName();
    const void* raw = nullptr;
    const int opened = freexl_open(QFile::encodeName(path).constData(), &raw);
    std::unique_ptr<const void, FreeXlCloser> handle(raw);
    // FreeXL reports success without a handle for a small workbook that is not first in the mini stream.
    if (opened != FREEXL_OK || !raw)
        return readXlsOwn(path, file);
    unsigned int password = 0;
    if (freexl_get_info(raw, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK && password == FREEXL_BIFF_OBFUSCATED)
        return failure(fileMessage(file, QStringLiteral("设有密码，无法读取。请在表格程序中去掉密码后再导入。")));
    unsigned int sheets = 0;
    freexl_get_info(raw, FREEXL_BIFF_SHEET_COUNT, &sheets);
    // A workbook that FreeXL opens but finds no sheet in goes to the own reader too.
    if (sheets == 0)
        return readXlsOwn(path, file);
    QString error;
    Table table = joinSheets(
        file,
        [&](size_t s, std::vector<Row>& rows) { return readXlsSheet(raw, (unsigned short)(s), rows, file, &error); },
        sheets, &error);
    if (!error.isEmpty())
        return failure(error);
    return {std::move(table), {}};
}

Result read(const QString& path, Encoding encoding, const Progress& progress)
{
    // The size and modification time taken before opening are the reference for the checks at the
    // end.
    const QFileInfo before(path);
    const QString file = before.fileName();
    const qint64 size = before.size();
    const QDateTime modified = before.lastModified();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("无法打开文件“%1”：%2").arg(file, f.errorString()));
    if (f.size() == 0)
        return failure(fileMessage(file, QStringLiteral("是空的，没有可以导入的内容。")));
    if (f.size() > MaxFileBytes)
        return failure(fileMessage(file, QStringLiteral("太大了（超过%1MB），无法导入。").arg(MaxFileBytes >> 20)));
    // peek reads the first eight bytes without moving the read position, so the CSV loop below
    // still starts at byte 0.
    const Format format = sniff(f.peek(8));
    Result result;
    if (format == Format::Csv) {
        // Only the bytes the file had when it was opened: a file that keeps growing is refused, not read on.
        QByteArray bytes;
        bytes.reserve(size);
        while (bytes.size() < size) {
            const QByteArray chunk = f.read(std::min<qint64>(1 << 20, size - bytes.size()));
            if (chunk.isEmpty())
                break;
            bytes += chunk;
            if (progress && !progress(bytes.size(), size))
                return failure(QStringLiteral("读取已取消。"));
        }
        if (f.error() != QFileDevice::NoError)
            return failure(QStringLiteral("无法读取文件“%1”：%2").arg(file, f.errorString()));
        // Fewer bytes than the size at the start, or any byte beyond it, means the file changed
        // while being read.
        if (bytes.size() != size || !f.read(1).isEmpty())
            return failure(fileMessage(file, QStringLiteral("在读取时被修改了。请等文件不再变化后重新导入。")));
        f.close();
        result = readCsv(bytes, file, encoding);
    } else {
        // The XLS and XLSX readers open the file by path themselves, so this handle is closed
        // first.
        f.close();
        result = format == Format::Xls ? readXls(path) : readXlsx(path, progress);
    }
    const QFileInfo after(path);
    // Checked after every format, so a workbook rewritten during reading is refused even when
    // parsing succeeded.
    if (after.size() != size || after.lastModified() != modified)
        return failure(fileMessage(file, QStringLiteral("在读取时被修改了。请等文件不再变化后重新导入。")));
    return result;
}

}  // namespace StatementFile
