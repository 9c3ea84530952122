// Excel 97 (BIFF8) workbooks after the public [MS-XLS] and [MS-CFB] documentation.
//
// The string table comes before the sheets in the stream, and each sheet's position is written before the
// sheet, so the cells are written after a first pass that learns the distinct texts and the size of every sheet.
// Cell records have fixed sizes, which makes the first pass exact. The records the first pass makes wait in a
// temporary file; without one the rows are read a second time.

#include "common/TextCodec.h"
#include "formats/CompoundFile.h"
#include "formats/TableExport.h"
#include "formats/TableExportDetail.h"

#include <QHashFunctions>
#include <QTemporaryFile>
#include <QtEndian>

#include <string>

using namespace TableExport::Detail;

namespace {

enum Record : quint16 {
    Bof = 0x0809,
    Eof = 0x000A,
    CodePage = 0x0042,
    Window1 = 0x003D,
    Font = 0x0031,
    Xf = 0x00E0,
    Style = 0x0293,
    BoundSheet = 0x0085,
    Sst = 0x00FC,
    Continue = 0x003C,
    ExtSst = 0x00FF,
    WsBool = 0x0081,
    DefColWidth = 0x0055,
    ColInfo = 0x007D,
    Dimensions = 0x0200,
    Window2 = 0x023E,
    LabelSst = 0x00FD,
    Number = 0x0203,
};

constexpr qsizetype MaxRecordData = 8224;
constexpr quint16 CellXf = 15;  // the first 15 XF records are styles; 15 is the default cell format
constexpr int LabelSstSize = 4 + 10;
constexpr int NumberSize = 4 + 14;
constexpr int MaxColumns = 256;

class Body {
public:
    Body& u8(quint8 v)
    {
        b_.append(char(v));
        return *this;
    }
    Body& u16(quint16 v)
    {
        char x[2];
        qToLittleEndian(v, x);
        b_.append(x, 2);
        return *this;
    }
    Body& u32(quint32 v)
    {
        char x[4];
        qToLittleEndian(v, x);
        b_.append(x, 4);
        return *this;
    }
    Body& utf16(QStringView s)
    {
        for (const QChar c : s)
            u16(c.unicode());
        return *this;
    }
    const QByteArray& bytes() const { return b_; }

private:
    QByteArray b_;
};

void append(QByteArray& out, quint16 type, const QByteArray& body)
{
    Body header;
    header.u16(type).u16(quint16(body.size()));
    out += header.bytes();
    out += body;
}

// Distinct texts in first-seen order, each held once in the form the string table stores it: a flag byte
// (1: UTF-16LE, 0: one byte per character, when every character is below U+0100) and the characters.
class SharedStrings {
public:
    SharedStrings() : slots_(1024, 0) { starts_.push_back(0); }

    template <class Text>
    quint32 add(Text text)
    {
        encode(text);
        size_t slot = slotFor();
        if (slots_[slot] != 0)
            return slots_[slot] - 1;
        const quint32 index = count();
        blob_ += scratch_;
        starts_.push_back(blob_.size());
        slots_[slot] = index + 1;
        if (size_t(count()) * 2 > slots_.size())
            grow();
        return index;
    }

    template <class Text>
    std::optional<quint32> find(Text text)
    {
        encode(text);
        const size_t slot = slotFor();
        if (slots_[slot] == 0)
            return std::nullopt;
        return slots_[slot] - 1;
    }

    quint32 count() const { return quint32(starts_.size() - 1); }

    // SST with its CONTINUE records, then EXTSST; streamPos is where the SST record begins in the stream.
    QByteArray records(quint32 streamPos, quint32 total) const;

private:
    std::string_view entry(quint32 k) const
    {
        return std::string_view(blob_).substr(starts_[k], starts_[k + 1] - starts_[k]);
    }

    static size_t hash(std::string_view bytes) { return qHash(QByteArrayView(bytes.data(), qsizetype(bytes.size()))); }

    void encode(QStringView text)
    {
        scratch_.clear();
        bool wide = false;
        for (const QChar c : text)
            wide = wide || c.unicode() > 0xFF;
        scratch_.push_back(char(wide));
        for (const QChar c : text) {
            scratch_.push_back(char(c.unicode() & 0xFF));
            if (wide)
                scratch_.push_back(char(c.unicode() >> 8));
        }
    }

    // The same for valid UTF-8.
    void encode(QByteArrayView text)
    {
        scratch_.clear();
        bool wide = false;
        bool ascii = true;
        for (const char b : text) {
            if (uchar(b) >= 0x80) {
                ascii = false;
                // A lead byte above 0xC3 starts a character above U+00FF.
                if (uchar(b) >= 0xC4) {
                    wide = true;
                    break;
                }
            }
        }
        scratch_.push_back(char(wide));
        if (ascii) {
            scratch_.append(text.data(), size_t(text.size()));
            return;
        }
        for (qsizetype i = 0; i < text.size();) {
            const char32_t c = nextUtf8(text, i);
            if (c > 0xFFFF) {
                const char16_t units[2] = {QChar::highSurrogate(c), QChar::lowSurrogate(c)};
                for (const char16_t u : units) {
                    scratch_.push_back(char(u & 0xFF));
                    scratch_.push_back(char(u >> 8));
                }
                continue;
            }
            scratch_.push_back(char(c & 0xFF));
            if (wide)
                scratch_.push_back(char(c >> 8));
        }
    }

    // The slot holding scratch_, or the free slot where it belongs.
    size_t slotFor() const
    {
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash(scratch_) & mask;; i = (i + 1) & mask) {
            if (slots_[i] == 0 || entry(slots_[i] - 1) == scratch_)
                return i;
        }
    }

    void grow()
    {
        std::vector<quint32> bigger(slots_.size() * 2, 0);
        const size_t mask = bigger.size() - 1;
        for (quint32 k = 0; k < count(); ++k) {
            size_t i = hash(entry(k)) & mask;
            while (bigger[i] != 0)
                i = (i + 1) & mask;
            bigger[i] = k + 1;
        }
        slots_.swap(bigger);
    }

    std::string blob_;
    std::vector<size_t> starts_;
    std::vector<quint32> slots_;  // open addressing: entry index + 1, 0 when free
    std::string scratch_;
};

QByteArray SharedStrings::records(quint32 streamPos, quint32 total) const
{
    QByteArray out;
    QByteArray rec;
    quint32 recordPos = streamPos;
    bool first = true;
    const auto endRecord = [&] {
        append(out, first ? Sst : Continue, rec);
        recordPos += quint32(4 + rec.size());
        rec.clear();
        first = false;
    };
    const auto add16 = [&](quint16 v) {
        char x[2];
        qToLittleEndian(v, x);
        rec.append(x, 2);
    };
    const auto add32 = [&](quint32 v) {
        char x[4];
        qToLittleEndian(v, x);
        rec.append(x, 4);
    };
    add32(total);
    add32(count());

    // Excel finds strings through buckets of at least 8 strings; 128 buckets at most keep EXTSST one record.
    const quint32 perBucket = std::max<quint32>(8, (count() + 127) / 128);
    Body ext;
    ext.u16(quint16(perBucket));

    for (quint32 k = 0; k < count(); ++k) {
        const std::string_view e = entry(k);
        const bool wide = e[0] != 0;
        const qsizetype unit = wide ? 2 : 1;
        const std::string_view chars = e.substr(1);
        // A string's count and flags never split, and at least one character follows them.
        if (rec.size() + 3 + unit > MaxRecordData)
            endRecord();
        if (k % perBucket == 0)
            ext.u32(recordPos + 4 + quint32(rec.size())).u16(quint16(4 + rec.size())).u16(0);
        add16(quint16(chars.size() / size_t(unit)));
        rec.append(char(wide));
        size_t done = 0;
        for (;;) {
            const size_t room = size_t((MaxRecordData - rec.size()) / unit * unit);
            const size_t n = std::min(room, chars.size() - done);
            rec.append(chars.data() + done, qsizetype(n));
            done += n;
            if (done == chars.size())
                break;
            // The rest goes on in a CONTINUE record that starts with the flag byte again; a character is never
            // split.
            endRecord();
            rec.append(char(wide));
        }
    }
    endRecord();
    append(out, ExtSst, ext.bytes());
    return out;
}

enum class Cell { Empty, Text, Number };

Cell kind(const ExportTable& table, int column, const ExportRow& cells, double* number)
{
    if (cells.isEmpty(column))
        return Cell::Empty;
    if (table.isNumeric(column)) {
        const std::optional<double> v = cells.isText(column) ? TableExport::plainNumber(cells.text(column))
                                                             : TableExport::plainNumber(cells.utf8(column));
        if (v) {
            *number = *v;
            return Cell::Number;
        }
    }
    return Cell::Text;
}

QByteArray bof(quint16 type)
{
    Body b;
    // BIFF8; build and year as Excel 97 writes them; saved on Windows; lowest BIFF version 8.
    b.u16(0x0600).u16(type).u16(0x0DBB).u16(0x07CC).u32(0x00000001).u32(0x00000006);
    return b.bytes();
}

QByteArray globalsBeforeSheets()
{
    QByteArray out;
    append(out, Bof, bof(0x0005));
    append(out, CodePage, Body().u16(1200).bytes());  // UTF-16
    append(out, Window1,
           Body().u16(0).u16(0).u16(0x4000).u16(0x2000).u16(0x0038).u16(0).u16(0).u16(1).u16(600).bytes());
    // Excel expects fonts 0 to 3 to exist (there is no font 4).
    const QString face = QStringLiteral("宋体");
    for (int i = 0; i < 4; ++i) {
        Body f;
        f.u16(220).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(134).u8(0);
        f.u8(quint8(face.size())).u8(1).utf16(face);
        append(out, Font, f.bytes());
    }
    for (int i = 0; i < 16; ++i) {
        const bool style = i < 15;
        Body x;
        x.u16(0).u16(0);                          // font 0, number format General
        x.u16(style ? 0xFFF5 : 0x0001);           // locked; styles have no parent, cells inherit style 0
        x.u8(0x20).u8(0).u8(0);                   // bottom aligned
        x.u8(style && i > 0 ? 0xF4 : 0x00);       // styles 1 to 14 define the font only
        x.u32(0).u32(0).u16(0x40 | (0x41 << 7));  // no borders; automatic pattern colours
        append(out, Xf, x.bytes());
    }
    append(out, Style, Body().u16(0x8000).u8(0).u8(0xFF).bytes());  // built-in Normal on XF 0
    return out;
}

QByteArray boundSheet(quint32 position, const QString& name)
{
    Body b;
    b.u32(position).u8(0).u8(0).u8(quint8(name.size())).u8(0);
    for (const QChar c : name)
        b.u8(quint8(c.unicode()));
    QByteArray out;
    append(out, BoundSheet, b.bytes());
    return out;
}

QByteArray sheetStart(int columns, int rows, const ColumnWidths& widths)
{
    QByteArray out;
    append(out, Bof, bof(0x0010));
    append(out, WsBool, Body().u16(0x04C1).bytes());
    append(out, DefColWidth, Body().u16(8).bytes());
    for (int c = 0; c < columns; ++c) {
        const quint16 col = quint16(c);
        append(out, ColInfo,
               Body().u16(col).u16(col).u16(quint16(widths.width(c) * 256)).u16(CellXf).u16(0).u16(0).bytes());
    }
    append(out, Dimensions, Body().u32(0).u32(quint32(rows)).u16(0).u16(quint16(columns)).u16(0).bytes());
    return out;
}

QByteArray sheetEnd(bool firstSheet)
{
    // Grid lines, headers, zeros and outline symbols shown; the first sheet is the one selected.
    const quint16 flags = firstSheet ? 0x06B6 : 0x00B6;
    QByteArray out;
    append(out, Window2, Body().u16(flags).u16(0).u16(0).u16(0x40).u16(0).u16(0).u16(0).u16(0).u16(0).bytes());
    append(out, Eof, {});
    return out;
}

void putLabel(std::string& out, int row, int col, quint32 index)
{
    char r[LabelSstSize];
    qToLittleEndian(quint16(LabelSst), r);
    qToLittleEndian(quint16(10), r + 2);
    qToLittleEndian(quint16(row), r + 4);
    qToLittleEndian(quint16(col), r + 6);
    qToLittleEndian(CellXf, r + 8);
    qToLittleEndian(index, r + 10);
    out.append(r, sizeof r);
}

void putNumber(std::string& out, int row, int col, double value)
{
    char r[NumberSize];
    qToLittleEndian(quint16(Number), r);
    qToLittleEndian(quint16(14), r + 2);
    qToLittleEndian(quint16(row), r + 4);
    qToLittleEndian(quint16(col), r + 6);
    qToLittleEndian(CellXf, r + 8);
    qToLittleEndian(value, r + 10);
    out.append(r, sizeof r);
}

// The stream's bytes, gathered into large writes.
class StreamOut {
public:
    StreamOut(CompoundFileWriter& file, quint64 size) : file_(file), size_(size) { buffer_.reserve(1 << 17); }
    std::string& buffer() { return buffer_; }
    bool put(const QByteArray& bytes)
    {
        buffer_.append(bytes.constData(), size_t(bytes.size()));
        return flushIfFull();
    }
    bool flushIfFull() { return buffer_.size() < (1 << 16) || flush(); }
    bool flush()
    {
        if (written_ + buffer_.size() > size_) {
            overflow_ = true;
            return false;
        }
        written_ += buffer_.size();
        const bool ok = file_.write(buffer_.data(), qint64(buffer_.size()));
        buffer_.clear();
        return ok;
    }
    bool overflowed() const { return overflow_; }
    quint64 written() const { return written_ + buffer_.size(); }

private:
    CompoundFileWriter& file_;
    quint64 size_;
    quint64 written_ = 0;
    bool overflow_ = false;
    std::string buffer_;
};

ExportResult tableChanged()
{
    return failed(QStringLiteral("表格在导出时发生了变化，请重新导出。"));
}

}  // namespace

namespace TableExport {

ExportResult writeXls(QIODevice& device, const ExportTable& table, const ExportProgress& progress)
{
    const int columns = int(table.titles.size());
    if (columns > MaxColumns)
        return failed(QStringLiteral("表格有%1列，XLS表格最多只能有%2列。").arg(columns).arg(MaxColumns));
    const SheetSplit split{XlsRowsPerSheet - 1, table.rowCount};
    Ticker ticker(progress, 2 * qint64(table.rowCount));

    // First pass: distinct texts, sheet sizes, column widths.
    SharedStrings strings;
    ColumnWidths widths(columns);
    quint32 labels = 0;
    quint64 titleBytes = 0;
    for (int c = 0; c < columns; ++c) {
        widths.add(c, table.titles[c]);
        if (!table.titles[c].isEmpty()) {
            strings.add(QStringView(table.titles[c]));
            titleBytes += LabelSstSize;
        }
    }
    const quint32 titleLabels = quint32(titleBytes / LabelSstSize);
    const quint64 fixedSheetBytes = quint64(sheetStart(columns, 0, widths).size() + sheetEnd(false).size());
    std::vector<quint64> sheetSizes;
    std::vector<quint64> spooledSizes;  // the cell records of each sheet's rows in the spool
    quint64 cellsTotal = 0;
    ExportRow cells;
    // The cell records made on the first pass, kept for the second in a temporary file: reading the rows again
    // would cost more than the table took to write. Without the file the rows are read again.
    QTemporaryFile spoolFile;
    bool spooled = spoolFile.open();
    std::string spool;
    const auto spoolOut = [&] {
        if (spooled && !spool.empty())
            spooled = TextCodec::writeAll(spoolFile, QByteArray::fromRawData(spool.data(), qsizetype(spool.size())));
        spool.clear();
    };
    for (int s = 0; s < split.sheets(); ++s) {
        quint64 size = fixedSheetBytes + titleBytes;
        quint64 spooledSize = 0;
        labels += titleLabels;
        for (int r = split.first(s); r < split.end(s); ++r) {
            const int row = r - split.first(s) + 1;
            fetchRow(table, r, cells);
            for (int c = 0; c < columns; ++c) {
                double number = 0;
                switch (kind(table, c, cells, &number)) {
                case Cell::Empty:
                    break;
                case Cell::Number:
                    size += NumberSize;
                    widths.add(c, cells);
                    if (spooled)
                        putNumber(spool, row, c, number);
                    break;
                case Cell::Text: {
                    size += LabelSstSize;
                    ++labels;
                    const quint32 index =
                        cells.isText(c) ? strings.add(QStringView(cells.text(c))) : strings.add(cells.utf8(c));
                    widths.add(c, cells);
                    if (spooled)
                        putLabel(spool, row, c, index);
                    break;
                }
                }
            }
            if (spool.size() >= (1 << 16)) {
                spooledSize += spool.size();
                spoolOut();
            }
            if (!ticker.step())
                return cancelled();
        }
        spooledSize += spool.size();
        spoolOut();
        sheetSizes.push_back(size);
        spooledSizes.push_back(spooledSize);
        cellsTotal += size;
        if (cellsTotal > CompoundFileWriter::MaxStreamSize)
            return failed(QStringLiteral("表格太大，无法写成XLS表格。"));
    }
    spooled = spooled && spoolFile.flush() && spoolFile.seek(0);

    // Globals: their size is known before the sheet positions written into them.
    const QByteArray head = globalsBeforeSheets();
    qsizetype sheetListSize = 0;
    for (int s = 0; s < split.sheets(); ++s)
        sheetListSize += boundSheet(0, sheetName(s)).size();
    const QByteArray sst = strings.records(quint32(head.size() + sheetListSize), labels);
    const quint64 globalsSize = quint64(head.size() + sheetListSize + sst.size() + 4);
    const quint64 contentSize = globalsSize + cellsTotal;
    if (contentSize > CompoundFileWriter::MaxStreamSize)
        return failed(QStringLiteral("表格太大，无法写成XLS表格。"));
    // Small streams would belong in the mini stream: zeros after the last EOF make the stream big enough.
    const quint64 streamSize = std::max(contentSize, CompoundFileWriter::MinStreamSize);

    CompoundFileWriter file(device, QStringLiteral("Workbook"), streamSize);
    if (!file.begin())
        return writeFailed(device);
    StreamOut out(file, streamSize);
    QByteArray globals = head;
    quint64 position = globalsSize;
    for (int s = 0; s < split.sheets(); ++s) {
        globals += boundSheet(quint32(position), sheetName(s));
        position += sheetSizes[size_t(s)];
    }
    globals += sst;
    append(globals, Eof, {});
    if (!out.put(globals))
        return writeFailed(device);

    // Second pass: the cells.
    for (int s = 0; s < split.sheets(); ++s) {
        const quint64 sheetBegin = out.written();
        const int rows = split.end(s) - split.first(s) + 1;
        if (!out.put(sheetStart(columns, rows, widths)))
            return writeFailed(device);
        for (int c = 0; c < columns; ++c) {
            if (!table.titles[c].isEmpty())
                putLabel(out.buffer(), 0, c, *strings.find(QStringView(table.titles[c])));
        }
        if (spooled) {
            for (quint64 left = spooledSizes[size_t(s)]; left > 0;) {
                std::string& buffer = out.buffer();
                const qint64 n = qint64(std::min<quint64>(left, 1 << 16));
                const size_t at = buffer.size();
                buffer.resize(at + size_t(n));
                if (spoolFile.read(buffer.data() + at, n) != n)
                    return failed(QStringLiteral("读取临时文件失败：%1").arg(spoolFile.errorString()));
                left -= quint64(n);
                if (!out.flushIfFull())
                    return writeFailed(device);
            }
            for (int r = split.first(s); r < split.end(s); ++r) {
                if (!ticker.step())
                    return cancelled();
            }
        }
        for (int r = split.first(s); !spooled && r < split.end(s); ++r) {
            const int row = r - split.first(s) + 1;
            fetchRow(table, r, cells);
            for (int c = 0; c < columns; ++c) {
                double number = 0;
                switch (kind(table, c, cells, &number)) {
                case Cell::Empty:
                    break;
                case Cell::Number:
                    putNumber(out.buffer(), row, c, number);
                    break;
                case Cell::Text: {
                    const std::optional<quint32> index =
                        cells.isText(c) ? strings.find(QStringView(cells.text(c))) : strings.find(cells.utf8(c));
                    if (!index)
                        return tableChanged();
                    putLabel(out.buffer(), row, c, *index);
                    break;
                }
                }
            }
            if (!out.flushIfFull())
                return out.overflowed() ? tableChanged() : writeFailed(device);
            if (!ticker.step())
                return cancelled();
        }
        if (!out.put(sheetEnd(s == 0)))
            return out.overflowed() ? tableChanged() : writeFailed(device);
        if (out.written() - sheetBegin != sheetSizes[size_t(s)])
            return tableChanged();
    }
    if (streamSize > contentSize && !out.put(QByteArray(qsizetype(streamSize - contentSize), '\0')))
        return writeFailed(device);
    if (!out.flush())
        return out.overflowed() ? tableChanged() : writeFailed(device);
    if (!file.finish())
        return writeFailed(device);
    return {true, false, {}};
}

}  // namespace TableExport
