/*
 * Reads workbook files back without going through the program's writer, so tests can check what
 * other readers would find. A strict compound-file parser pulls out a named stream. A BIFF8 record
 * walker and an SST reader turn the Workbook stream into sheets of QVariants. A small zip reader
 * with zlib inflate feeds an XML-based xlsx reader, and FreeXL gives a third-party view of the
 * same xls file. Every reader fills a ReadWorkbook through place(), where a non-empty error means
 * the read failed. firstDifference compares two sheet lists cell by cell and names the first
 * mismatch.
 */
#include "support/WorkbookReaders.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtEndian>

#include <freexl.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

namespace {

// Little-endian reads at a byte offset; the caller must make sure at least 2 or 4 bytes exist at
// that offset.
quint16 u16(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

quint32 u32(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// ---- Compound file ----

constexpr quint32 FreeSect = 0xFFFFFFFF;
// FAT sector markers. NoStream has the same value as FreeSect but means "no sibling or child" in a
// directory entry.
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FatSect = 0xFFFFFFFD;
constexpr quint32 DifSect = 0xFFFFFFFC;
constexpr quint32 NoStream = 0xFFFFFFFF;

// Keeps a reference to the file bytes, so the array must outlive the object. Sector ids count from
// the first 512-byte block after the header.
class CompoundFile {
public:
    explicit CompoundFile(const QByteArray& file) : f_(file) {}

    // Checks the header, collects the FAT sector ids from the header's 109 slots and then the
    // DIFAT chain, loads the FAT, reads the directory through it, and searches the tree for a
    // stream with this name. Every inconsistency ends in an error string instead of a partial
    // read.
    std::optional<QByteArray> stream(const QString& name, QString* error, int* difatSectors)
    {
        const auto fail = [&](const QString& e) {
            *error = e;
            return std::nullopt;
        };
        static const QByteArray signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        if (f_.size() < 512 || !f_.startsWith(signature))
            return fail("no compound file signature");
        // Header fields: major version 3 at 26, byte order 0xFFFE at 28, sector shift 9 (512
        // bytes) at 30 and mini sector shift 6 (64 bytes) at 32.
        if (u16(f_, 26) != 3 || u16(f_, 28) != 0xFFFE || u16(f_, 30) != 9 || u16(f_, 32) != 6)
            return fail("not a version 3 little-endian compound file");
        if (f_.size() % 512 != 0)
            return fail("file size is not a whole number of sectors");
        // The header takes one sector's worth of bytes, so a 2560-byte file has 4 sectors,
        // numbered 0 to 3.
        sectors_ = quint32(f_.size() / 512 - 1);
        // Header offsets: 44 is the FAT sector count, 48 the first directory sector, 56 the mini
        // stream cutoff, 68 the first DIFAT sector and 72 the DIFAT sector count.
        const quint32 fatCount = u32(f_, 44);
        const quint32 firstDir = u32(f_, 48);
        if (u32(f_, 56) != 4096)
            return fail("mini stream cutoff is not 4096");
        quint32 difat = u32(f_, 68);
        const quint32 difatCount = u32(f_, 72);
        *difatSectors = int(difatCount);

        std::vector<quint32> fatSectors;
        // The header's own DIFAT holds up to 109 FAT sector ids, starting at 76. Slots beyond
        // fatCount must read as free.
        for (int i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(u32(f_, 76 + 4 * i));
        for (int i = int(fatSectors.size()); i < 109; ++i) {
            if (u32(f_, 76 + 4 * i) != FreeSect)
                return fail("unused header DIFAT entry is not free");
        }
        std::vector<quint32> difatSectorIds;
        while (difat != EndOfChain) {
            // The count check allows one sector past the header's count before failing. This stops
            // a looping chain, and a chain that is too long is then reported by the count
            // comparison below.
            if (difat >= sectors_ || difatSectorIds.size() > difatCount)
                return fail("DIFAT chain runs wild");
            difatSectorIds.push_back(difat);
            const QByteArray s = sector(difat);
            // Each DIFAT sector carries 127 FAT sector ids, and its last 4 bytes hold the next
            // DIFAT sector.
            for (int i = 0; i < 127; ++i) {
                const quint32 id = u32(s, 4 * i);
                if (fatSectors.size() < fatCount)
                    fatSectors.push_back(id);
                else if (id != FreeSect)
                    return fail("unused DIFAT entry is not free");
            }
            difat = u32(s, 508);
        }
        if (difatSectorIds.size() != difatCount)
            return fail("DIFAT sector count differs from the header");
        if (fatSectors.size() != fatCount)
            return fail("DIFAT lists fewer FAT sectors than the header");
        // Each FAT sector maps 128 sectors, so a 200-sector file needs at least 2 FAT sectors.
        // This check also keeps fat_[id] in range for every id below sectors_.
        if (quint64(fatCount) * 128 < sectors_)
            return fail("FAT does not cover the file");
        for (const quint32 id : fatSectors) {
            if (id >= sectors_)
                return fail("FAT sector out of the file");
            const QByteArray s = sector(id);
            for (int i = 0; i < 128; ++i)
                fat_.push_back(u32(s, 4 * i));
        }
        for (const quint32 id : fatSectors) {
            if (fat_[id] != FatSect)
                return fail("a FAT sector is not marked FATSECT");
        }
        for (const quint32 id : difatSectorIds) {
            if (fat_[id] != DifSect)
                return fail("a DIFAT sector is not marked DIFSECT");
        }

        const std::optional<QByteArray> dir = chain(firstDir, error);
        if (!dir)
            return std::nullopt;
        // Directory entries are 128 bytes. Offset 64 holds the name length in bytes including the
        // terminator, 66 the type (5 root, 2 stream), 68 and 72 the left and right siblings, 76
        // the child, 116 the start sector and 120 the size.
        const auto entry = [&](quint32 i) { return dir->mid(qsizetype(i) * 128, 128); };
        const quint32 entries = quint32(dir->size() / 128);
        const QByteArray root = entry(0);
        if (root.at(66) != 5)
            return fail("first directory entry is not the root");
        // Walk the root's children as a tree, as readers do.
        std::vector<quint32> todo{u32(root, 76)};
        std::set<quint32> seen;
        while (!todo.empty()) {
            const quint32 i = todo.back();
            todo.pop_back();
            if (i == NoStream)
                continue;
            // seen catches an entry reached twice, so a cyclic tree fails instead of looping.
            if (i >= entries || !seen.insert(i).second)
                return fail("directory tree runs wild");
            const QByteArray e = entry(i);
            const int nameBytes = u16(e, 64);
            // The length counts the UTF-16 terminator, which the loop leaves out: "Workbook" is
            // stored as 18 bytes and read as 8 characters.
            if (nameBytes < 2 || nameBytes > 64 || nameBytes % 2 != 0)
                return fail("bad directory entry name length");
            QString entryName;
            for (int k = 0; k + 2 < nameBytes; k += 2)
                entryName += QChar(u16(e, k));
            // Only siblings are pushed, never a storage's children, so the search stays at the
            // root's level.
            if (e.at(66) == 2 && entryName == name) {
                const quint64 size = qFromLittleEndian<quint64>(e.constData() + 120);
                // A stream under 4096 bytes would live in the mini stream, which this reader does
                // not follow, so it is reported as a failure.
                if (size < 4096)
                    return fail("stream is below the mini stream cutoff");
                std::optional<QByteArray> data = chain(u32(e, 116), error);
                if (!data)
                    return std::nullopt;
                // The chain must be exactly the whole sectors the size needs: a size of 5000 needs
                // 10 sectors, or 5120 bytes, which are then cut back to 5000.
                if (quint64(data->size()) != (size + 511) / 512 * 512)
                    return fail("stream chain length differs from its size");
                data->truncate(qsizetype(size));
                return data;
            }
            todo.push_back(u32(e, 68));
            todo.push_back(u32(e, 72));
        }
        return fail("no stream named " + name);
    }

private:
    QByteArray sector(quint32 id) const { return f_.mid((qsizetype(id) + 1) * 512, 512); }

    std::optional<QByteArray> chain(quint32 start, QString* error) const
    {
        QByteArray out;
        quint32 steps = 0;
        // The step count stops a cyclic chain after sectors_ steps. The fat_ size check keeps the
        // next lookup in range.
        for (quint32 s = start; s != EndOfChain; s = fat_[s]) {
            if (s >= sectors_ || s >= fat_.size() || ++steps > sectors_) {
                *error = "sector chain runs wild";
                return std::nullopt;
            }
            out += sector(s);
        }
        return out;
    }

    const QByteArray& f_;
    quint32 sectors_ = 0;
    std::vector<quint32> fat_;
};

// ---- BIFF8 ----

struct BiffRecord {
    quint16 type;
    QByteArray data;
    quint32 pos;  // of the record header in the stream
};

// Keeps a reference to the stream. Each record is a 16-bit type, a 16-bit length and then the
// body, which BIFF8 limits to 8224 bytes.
class Biff {
public:
    explicit Biff(const QByteArray& stream) : s_(stream) {}
    // On success pos moves past the record; on failure pos is left unchanged and error is set.
    std::optional<BiffRecord> next(quint32& pos, QString* error) const
    {
        if (pos + 4 > quint32(s_.size())) {
            *error = "stream ends inside a record header";
            return std::nullopt;
        }
        const quint16 type = u16(s_, pos);
        const quint16 len = u16(s_, pos + 2);
        if (len > 8224 || pos + 4 + len > quint32(s_.size())) {
            *error = QString("record 0x%1 too long").arg(type, 4, 16, QChar('0'));
            return std::nullopt;
        }
        BiffRecord r{type, s_.mid(pos + 4, len), pos};
        pos += 4 + len;
        return r;
    }

private:
    const QByteArray& s_;
};

// Reads strings over an SST record and its CONTINUE records.
class SstReader {
public:
    // parts[0] is the SST record (total count, unique count, then strings), and any further parts
    // are its CONTINUE records, in stream order. The vector must outlive the reader.
    explicit SstReader(const std::vector<BiffRecord>& parts) : parts_(parts) {}

    // When a record ends between strings, the next string header starts at byte 0 of the next
    // part. Inside a string, each CONTINUE begins with a flags byte that gives the width of the
    // remaining characters. starts gets each string's stream position and its offset from its
    // record's header, the two values EXTSST uses.
    bool read(QStringList& strings, std::vector<std::pair<quint32, quint16>>& starts, quint32& total, QString* error)
    {
        if (parts_.empty() || parts_[0].data.size() < 8)
            return fail(error, "SST too short");
        total = u32(parts_[0].data, 0);
        const quint32 unique = u32(parts_[0].data, 4);
        at_ = 8;
        for (quint32 k = 0; k < unique; ++k) {
            if (at_ == parts_[part_].data.size()) {
                if (++part_ == parts_.size())
                    return fail(error, "SST ends early");
                at_ = 0;
            }
            const QByteArray& d = parts_[part_].data;
            if (at_ + 3 > d.size())
                return fail(error, "string header split over records");
            // The stream position is the record's header position, plus the 4 header bytes, plus
            // the offset in the body. The second value is the offset from the record header
            // itself.
            starts.emplace_back(parts_[part_].pos + 4 + quint32(at_), quint16(4 + at_));
            const quint16 cch = u16(d, at_);
            const quint8 flags = quint8(d.at(at_ + 2));
            at_ += 3;
            // Only bit 0 (wide characters) may be set; rich-text and extended strings carry extra
            // data this reader does not skip.
            if (flags & ~0x01)
                return fail(error, "rich or extended strings are not expected");
            bool wide = flags & 1;
            QString text;
            while (text.size() < cch) {
                if (at_ == parts_[part_].data.size()) {
                    if (++part_ == parts_.size())
                        return fail(error, "SST ends inside a string");
                    const QByteArray& c = parts_[part_].data;
                    if (c.isEmpty())
                        return fail(error, "empty CONTINUE record");
                    // The width can change mid-string: an 8-bit start can go on in 16-bit
                    // characters after a CONTINUE.
                    wide = c.at(0) & 1;
                    at_ = 1;
                }
                const QByteArray& cur = parts_[part_].data;
                if (wide) {
                    if (at_ + 2 > cur.size())
                        return fail(error, "character split over records");
                    text += QChar(u16(cur, at_));
                    at_ += 2;
                } else {
                    text += QChar(quint8(cur.at(at_)));
                    at_ += 1;
                }
            }
            strings << text;
        }
        // Every byte of every part must be used up by the unique strings; anything left over is an
        // error.
        if (part_ + 1 != parts_.size() || at_ != parts_[part_].data.size())
            return fail(error, "bytes left over after the last SST string");
        return true;
    }

private:
    static bool fail(QString* error, const char* e)
    {
        *error = e;
        return false;
    }
    const std::vector<BiffRecord>& parts_;
    size_t part_ = 0;
    qsizetype at_ = 0;
};

// Rows and cells grow as needed, with invalid QVariants as blanks. Placing at row 2, column 1 of
// an empty sheet gives three rows, and the last row has an invalid cell followed by the value.
void place(ReadSheet& sheet, int row, int col, const QVariant& value)
{
    while (sheet.rows.size() <= row)
        sheet.rows.append(QVariantList());
    QVariantList& r = sheet.rows[row];
    while (r.size() <= col)
        r.append(QVariant());
    r[col] = value;
}

// ---- Zip ----

std::optional<QByteArray> inflateRaw(const QByteArray& in, qsizetype outSize)
{
    // Negative window bits select raw deflate with no zlib header, as zip entries hold it. A
    // single Z_FINISH call must produce exactly outSize bytes.
    QByteArray out(outSize, Qt::Uninitialized);
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (rc != Z_STREAM_END || z.total_out != uLong(outSize))
        return std::nullopt;
    return out;
}

// Only uppercase letters count as the column: for "AB12", A gives 1 and B gives 1*26+2=28, so the
// result is 27 and row is 11, both zero-based.
int columnOf(QStringView ref, int* row)
{
    int col = 0;
    qsizetype i = 0;
    while (i < ref.size() && ref[i].isUpper())
        col = col * 26 + (ref[i++].unicode() - 'A' + 1);
    *row = ref.mid(i).toInt() - 1;
    return col - 1;
}

QString elementText(QXmlStreamReader& xml)
{
    return xml.readElementText(QXmlStreamReader::IncludeChildElements);
}

// Text as spreadsheet programs read it from a workbook: "_xHHHH_" is the character HHHH (how characters XML
// cannot hold are written), so "_x005F_" is an underscore.
QString unescapeXstring(const QString& text)
{
    static const QRegularExpression escape("_x([0-9A-Fa-f]{4})_");
    QString out;
    qsizetype at = 0;
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(at, m.capturedStart() - at);
        // Each match becomes the one UTF-16 unit with that hex value.
        out += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        at = m.capturedEnd();
    }
    return out + text.mid(at);
}

QString describe(const QVariant& v)
{
    if (!v.isValid())
        return "(empty)";
    if (v.typeId() == QMetaType::Double)
        return QString("number %1").arg(v.toDouble(), 0, 'g', 17);
    return QString("text \"%1\"").arg(v.toString());
}

}  // namespace

std::optional<QByteArray> readCompoundStream(const QByteArray& file, const QString& name, QString* error,
                                             int* difatSectors)
{
    int ignored = 0;
    return CompoundFile(file).stream(name, error, difatSectors ? difatSectors : &ignored);
}

// The first pass walks the globals up to EOF, counting FONT and XF records and collecting
// BOUNDSHEETs, the SST with its CONTINUEs, and EXTSST. After checking the SST against EXTSST, it
// reads each sheet from the offset its BOUNDSHEET gives. Any failure after the stream is found
// clears the sheets.
ReadWorkbook readXls(const QByteArray& file)
{
    ReadWorkbook book;
    const std::optional<QByteArray> stream = readCompoundStream(file, "Workbook", &book.error, &book.difatSectors);
    if (!stream)
        return book;
    const Biff biff(*stream);
    const auto fail = [&](const QString& e) {
        book.error = e;
        book.sheets.clear();
        return book;
    };

    quint32 pos = 0;
    std::optional<BiffRecord> r = biff.next(pos, &book.error);
    if (!r)
        return book;
    // BOF 0x0809 with version 0x0600 (BIFF8) and type 0x0005 (workbook globals).
    if (r->type != 0x0809 || r->data.size() < 4 || u16(r->data, 0) != 0x0600 || u16(r->data, 2) != 0x0005)
        return fail("workbook does not begin with a BIFF8 globals BOF");
    QList<std::pair<quint32, QString>> sheetList;
    std::vector<BiffRecord> sst;
    std::optional<BiffRecord> extSst;
    int fonts = 0;
    int xfs = 0;
    quint16 last = 0;
    for (;;) {
        r = biff.next(pos, &book.error);
        if (!r)
            return book;
        if (r->type == 0x000A)
            break;
        if (r->type == 0x0031)
            ++fonts;
        if (r->type == 0x00E0)
            ++xfs;
        // BOUNDSHEET: the stream offset of the sheet's BOF at 0, the name length at 6, the flags
        // at 7 and the name from 8.
        if (r->type == 0x0085) {
            const QByteArray& d = r->data;
            const int cch = quint8(d.at(6));
            const bool wide = d.at(7) & 1;
            QString name;
            for (int i = 0; i < cch; ++i)
                name += wide ? QChar(u16(d, 8 + 2 * i)) : QChar(quint8(d.at(8 + i)));
            sheetList.append({u32(d, 0), name});
        }
        // A CONTINUE is taken only once the SST has been taken and only straight after it or after
        // a taken CONTINUE, so CONTINUEs of other records stay out of the strings.
        if (r->type == 0x00FC || (r->type == 0x003C && (last == 0x00FC || last == 0x003C) && !sst.empty()))
            sst.push_back(*r);
        if (r->type == 0x00FF)
            extSst = r;
        last = r->type;
    }
    if (fonts < 1 || xfs < 16)
        return fail("too few FONT or XF records");
    if (sheetList.isEmpty())
        return fail("no BOUNDSHEET");

    QStringList strings;
    std::vector<std::pair<quint32, quint16>> starts;
    quint32 total = 0;
    if (!sst.empty() && !SstReader(sst).read(strings, starts, total, &book.error))
        return fail(book.error);
    if (!sst.empty()) {
        // Excel looks strings up through EXTSST: every bucket must point at the start of its first string.
        if (!extSst || extSst->data.size() < 2)
            return fail("SST without EXTSST");
        const quint16 perBucket = u16(extSst->data, 0);
        if (perBucket < 8)
            return fail("EXTSST bucket below 8 strings");
        // Example: 20 strings with 8 per bucket make 3 buckets and a body of 2+3*8=26 bytes, and
        // bucket b must point at string b*8.
        const qsizetype buckets = (strings.size() + perBucket - 1) / perBucket;
        if (extSst->data.size() != 2 + 8 * buckets)
            return fail("EXTSST bucket count is wrong");
        for (qsizetype b = 0; b < buckets; ++b) {
            const auto& s = starts[size_t(b * perBucket)];
            // Each 8-byte bucket holds the stream position (u32) and the offset in the record
            // (u16); the last 2 bytes are not checked.
            if (u32(extSst->data, 2 + 8 * b) != s.first || u16(extSst->data, 6 + 8 * b) != s.second)
                return fail(QString("EXTSST bucket %1 points elsewhere").arg(b));
        }
    }

    quint32 labels = 0;
    for (const auto& [offset, name] : sheetList) {
        ReadSheet sheet;
        sheet.name = name;
        // Each sheet is read from its own offset, independent of where the globals walk stopped.
        quint32 p = offset;
        r = biff.next(p, &book.error);
        if (!r)
            return fail(book.error);
        // Substream type 0x0010 marks a worksheet.
        if (r->type != 0x0809 || u16(r->data, 2) != 0x0010)
            return fail("sheet " + name + " does not begin with a worksheet BOF");
        quint32 rowEnd = 0;
        int colEnd = 0;
        bool dimensions = false;
        bool window2 = false;
        for (;;) {
            r = biff.next(p, &book.error);
            if (!r)
                return fail(book.error);
            const QByteArray& d = r->data;
            if (r->type == 0x000A)
                break;
            // DIMENSIONS holds one past the last row as a u32 at 4 and one past the last column at
            // 10, and every cell must lie below both.
            if (r->type == 0x0200) {
                dimensions = true;
                rowEnd = u32(d, 4);
                colEnd = u16(d, 10);
            } else if (r->type == 0x023E) {
                window2 = true;
            } else if (r->type == 0x00FD || r->type == 0x0203 || r->type == 0x0204) {
                if (!dimensions)
                    return fail("cell before DIMENSIONS");
                const int row = u16(d, 0);
                const int col = u16(d, 2);
                if (quint32(row) >= rowEnd || col >= colEnd)
                    return fail(QString("cell %1,%2 outside DIMENSIONS").arg(row).arg(col));
                if (r->type == 0x00FD) {
                    // LABELSST carries row, column and XF as u16s, then the SST index as a u32 at
                    // 6.
                    const quint32 isst = u32(d, 6);
                    if (isst >= quint32(strings.size()))
                        return fail("LABELSST index beyond the SST");
                    ++labels;
                    place(sheet, row, col, strings[isst]);
                } else if (r->type == 0x0203) {
                    place(sheet, row, col, qFromLittleEndian<double>(d.constData() + 6));
                } else {
                    // LABEL stores its text inline: count at 6, flags at 8, characters from 9.
                    const int cch = u16(d, 6);
                    const bool wide = d.at(8) & 1;
                    QString text;
                    for (int i = 0; i < cch; ++i)
                        text += wide ? QChar(u16(d, 9 + 2 * i)) : QChar(quint8(d.at(9 + i)));
                    place(sheet, row, col, text);
                }
            }
        }
        if (!window2)
            return fail("sheet " + name + " has no WINDOW2");
        book.sheets.append(sheet);
    }
    // The SST's first field, its total, must equal the LABELSST cells counted over all sheets.
    if (!sst.empty() && labels != total)
        return fail("SST total differs from the LABELSST cells");
    return book;
}

// Finds the end-of-central-directory record, then for each central entry checks its local header
// and takes the data as stored or deflated, checking the CRC. On any error it sets err and returns
// an empty map; only methods 0 and 8 are read.
QMap<QString, QByteArray> readZip(const QByteArray& file, QString* error)
{
    QMap<QString, QByteArray> entries;
    QString ignored;
    QString& err = error ? *error : ignored;
    qsizetype eocd = -1;
    // The search starts at the last place the 22-byte record fits and goes back at most 65535
    // bytes, the longest comment it may have.
    for (qsizetype i = file.size() - 22; i >= 0 && i >= file.size() - 22 - 65535; --i) {
        if (u32(file, i) == 0x06054b50) {
            eocd = i;
            break;
        }
    }
    if (eocd < 0) {
        err = "no end of central directory";
        return entries;
    }
    const int count = u16(file, eocd + 10);
    qsizetype at = u32(file, eocd + 16);
    for (int n = 0; n < count; ++n) {
        if (at + 46 > file.size() || u32(file, at) != 0x02014b50) {
            err = "bad central directory";
            return {};
        }
        const int method = u16(file, at + 10);
        const quint32 crc = u32(file, at + 16);
        const quint32 packed = u32(file, at + 20);
        const quint32 size = u32(file, at + 24);
        const int nameLen = u16(file, at + 28);
        const int extraLen = u16(file, at + 30);
        const int commentLen = u16(file, at + 32);
        const qsizetype local = u32(file, at + 42);
        const QString name = QString::fromUtf8(file.mid(at + 46, nameLen));
        at += 46 + nameLen + extraLen + commentLen;
        if (local + 30 > file.size() || u32(file, local) != 0x04034b50) {
            err = "bad local header for " + name;
            return {};
        }
        // The local header has its own name and extra lengths, which can differ from the central
        // ones, so the data offset is taken from the local header.
        const qsizetype data = local + 30 + u16(file, local + 26) + u16(file, local + 28);
        const QByteArray raw = file.mid(data, packed);
        std::optional<QByteArray> content;
        if (method == 0)
            content = raw;
        else if (method == 8)
            content = inflateRaw(raw, size);
        if (!content || crc32(0, reinterpret_cast<const Bytef*>(content->constData()), uInt(content->size())) != crc) {
            err = "cannot read " + name;
            return {};
        }
        entries.insert(name, *content);
    }
    return entries;
}

// Reads the package parts, maps relationship ids to targets, loads the shared strings, then reads
// the cells of each sheet in workbook order. A missing part or malformed XML sets the error.
ReadWorkbook readXlsx(const QByteArray& file)
{
    ReadWorkbook book;
    const QMap<QString, QByteArray> zip = readZip(file, &book.error);
    if (!book.error.isEmpty())
        return book;
    for (const char* required :
         {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels"}) {
        if (!zip.contains(required)) {
            book.error = QString("no %1 in the zip").arg(required);
            return book;
        }
    }
    QMap<QString, QString> targets;
    {
        QXmlStreamReader xml(zip["xl/_rels/workbook.xml.rels"]);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship"))
                targets.insert(xml.attributes().value("Id").toString(), xml.attributes().value("Target").toString());
        }
    }
    QStringList shared;
    if (zip.contains("xl/sharedStrings.xml")) {
        QXmlStreamReader xml(zip["xl/sharedStrings.xml"]);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si"))
                shared << elementText(xml);
        }
    }
    QXmlStreamReader wb(zip["xl/workbook.xml"]);
    while (!wb.atEnd()) {
        if (wb.readNext() != QXmlStreamReader::StartElement || wb.name() != QLatin1String("sheet"))
            continue;
        ReadSheet sheet;
        sheet.name = wb.attributes().value("name").toString();
        const QString target = targets.value(wb.attributes().value("r:id").toString());
        // Targets are relative to xl/ unless they start with a slash.
        const QString path = target.startsWith('/') ? target.mid(1) : "xl/" + target;
        if (!zip.contains(path)) {
            book.error = "no sheet part " + path;
            return book;
        }
        QXmlStreamReader xml(zip[path]);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("c"))
                continue;
            int row = 0;
            const int col = columnOf(xml.attributes().value("r"), &row);
            const QString type = xml.attributes().value("t").toString();
            QString value;
            // The last v or is child gives the value. IncludeChildElements gathers the text of
            // runs inside is and si.
            while (!(xml.readNext() == QXmlStreamReader::EndElement && xml.name() == QLatin1String("c"))) {
                if (xml.atEnd())
                    break;
                if (xml.isStartElement() && (xml.name() == QLatin1String("v") || xml.name() == QLatin1String("is")))
                    value = elementText(xml);
            }
            // The type decides the value: "s" indexes the shared strings, "inlineStr" and "str"
            // are literal text, and anything else is read as a double. An empty value reads as 0.
            if (type == "s")
                place(sheet, row, col, unescapeXstring(shared.value(value.toInt())));
            else if (type == "inlineStr" || type == "str")
                place(sheet, row, col, unescapeXstring(value));
            else
                place(sheet, row, col, value.toDouble());
        }
        if (xml.hasError()) {
            book.error = "bad sheet XML: " + xml.errorString();
            return book;
        }
        book.sheets.append(sheet);
    }
    if (wb.hasError())
        book.error = "bad workbook XML: " + wb.errorString();
    return book;
}

// Returns an empty string when the sheets match. Missing rows and cells compare as blank, and a
// cell matches only when it has the same type and value, so the number 1 differs from the text
// "1".
QString firstDifference(const QList<ReadSheet>& expected, const QList<ReadSheet>& actual)
{
    if (expected.size() != actual.size())
        return QString("%1 sheets, expected %2").arg(actual.size()).arg(expected.size());
    for (qsizetype s = 0; s < expected.size(); ++s) {
        const ReadSheet& e = expected[s];
        const ReadSheet& a = actual[s];
        if (e.name != a.name)
            return QString("sheet %1 is named %2, expected %3").arg(s).arg(a.name, e.name);
        const qsizetype rows = std::max(e.rows.size(), a.rows.size());
        for (qsizetype r = 0; r < rows; ++r) {
            const QVariantList er = e.rows.value(r);
            const QVariantList ar = a.rows.value(r);
            for (qsizetype c = 0; c < std::max(er.size(), ar.size()); ++c) {
                const QVariant ev = er.value(c);
                const QVariant av = ar.value(c);
                const bool same =
                    ev.isValid() == av.isValid() && (!ev.isValid() || (ev.typeId() == av.typeId() && ev == av));
                if (!same)
                    return QString("%1 row %2 column %3: %4, expected %5")
                        .arg(e.name)
                        .arg(r)
                        .arg(c)
                        .arg(describe(av), describe(ev));
            }
        }
    }
    return {};
}

// Lets FreeXL read the file independently for comparison. A failure stops at the first unreadable
// sheet or cell and keeps what was read so far, and the handle is closed on every path.
ReadWorkbook readXlsWithFreeXl(const QString& path)
{
    ReadWorkbook book;
    const void* handle = nullptr;
    if (freexl_open(QFile::encodeName(path).constData(), &handle) != FREEXL_OK) {
        book.error = QStringLiteral("FreeXL cannot open the file");
        if (handle)
            freexl_close(handle);
        return book;
    }
    unsigned int sheetCount = 0;
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount);
    for (unsigned short s = 0; s < sheetCount && book.error.isEmpty(); ++s) {
        ReadSheet sheet;
        const char* name = nullptr;
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_get_worksheet_name(handle, s, &name) != FREEXL_OK ||
            freexl_select_active_worksheet(handle, s) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
            book.error = QStringLiteral("FreeXL cannot read sheet %1").arg(s);
            break;
        }
        sheet.name = QString::fromUtf8(name);
        for (unsigned int r = 0; r < rows && book.error.isEmpty(); ++r) {
            QVariantList row;
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue cell;
                if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK) {
                    book.error = QStringLiteral("FreeXL cannot read cell %1,%2 of sheet %3").arg(r).arg(c).arg(s);
                    break;
                }
                switch (cell.type) {
                case FREEXL_CELL_INT:
                    // Integers become doubles so they compare equal with numbers from readXls and
                    // readXlsx in firstDifference.
                    row << double(cell.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    row << cell.value.double_value;
                    break;
                case FREEXL_CELL_NULL:
                    row << QVariant();
                    break;
                default:  // text, and dates, which FreeXL gives as text
                    row << QString::fromUtf8(cell.value.text_value);
                    break;
                }
            }
            sheet.rows << row;
        }
        book.sheets << sheet;
    }
    freexl_close(handle);
    return book;
}
