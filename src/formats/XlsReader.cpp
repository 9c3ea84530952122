// After the public [MS-CFB] and [MS-XLS] documentation. Every length and offset comes from the file and is
// checked before it is used: a damaged file is refused, never read past its end.

#include "formats/XlsReader.h"

#include "formats/StatementFile.h"

#include <QHash>
#include <QtEndian>

#include <cstring>
#include <optional>

namespace XlsReader {

namespace {

// Marks the last sector of a chain in the allocation table; chain() stops on it, while any other
// value at or past the table's size, such as a free-sector mark, makes chain() fail.
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 NoStream = 0xFFFFFFFF;

// Unowned little-endian view over a byte range, so the buffer must outlive it; the readers do no
// bounds checks of their own, and every read must sit inside a range has() has approved.
class Bytes {
public:
    Bytes(const char* data, qsizetype size) : p_(data), n_(size) {}
    explicit Bytes(const QByteArray& b) : Bytes(b.constData(), b.size()) {}
    // Written as count <= n_ - at rather than at + count <= n_ so a huge count from the file
    // cannot overflow the sum; with n_ 100 and at 96, count 4 passes and count 5 fails.
    bool has(qsizetype at, qsizetype count) const { return at >= 0 && count >= 0 && at <= n_ && count <= n_ - at; }
    quint8 u8(qsizetype at) const { return quint8(p_[at]); }
    quint16 u16(qsizetype at) const { return qFromLittleEndian<quint16>(p_ + at); }
    quint32 u32(qsizetype at) const { return qFromLittleEndian<quint32>(p_ + at); }
    double f64(qsizetype at) const { return qFromLittleEndian<double>(p_ + at); }
    qsizetype size() const { return n_; }
    const char* data() const { return p_; }

private:
    const char* p_;
    qsizetype n_;
};

// ---- Compound file ----

class CompoundFile {
public:
    explicit CompoundFile(const QByteArray& file) : f_(file) {}

    // Checks the header, loads the allocation table and the directory, then returns the bytes of
    // the stream named Workbook or Book, from regular sectors or from the mini stream depending on
    // its size; any inconsistency gives nullopt.
    std::optional<QByteArray> workbookStream()
    {
        // The two words are the compound-file signature read little-endian, and 0xFFFE at offset
        // 28 is the byte-order mark; the header takes 512 bytes even when sectors are larger.
        if (!f_.has(0, 512) || f_.u32(0) != 0xE011CFD0 || f_.u32(4) != 0xE11AB1A1 || f_.u16(28) != 0xFFFE)
            return std::nullopt;
        // Shift 9 gives 512-byte sectors and 12 gives 4096; nothing else is accepted, so sector_
        // stays small and the offset arithmetic below cannot overflow.
        const quint16 shift = f_.u16(30);
        if (shift != 9 && shift != 12)
            return std::nullopt;
        sector_ = qsizetype(1) << shift;
        // Only 64-byte mini sectors are read.
        miniShift_ = f_.u16(32);
        if (miniShift_ != 6)
            return std::nullopt;
        // Streams smaller than this size are stored in the mini stream rather than in regular
        // sectors.
        cutoff_ = f_.u32(56);
        if (!readFat())
            return std::nullopt;
        // The directory chain starts at the sector named at offset 48 and is read whole, since the
        // header gives no size for it.
        const std::optional<QByteArray> dir = chain(f_.u32(48), -1);
        if (!dir)
            return std::nullopt;
        const Bytes d(*dir);
        std::optional<QByteArray> root;
        // Each directory entry takes 128 bytes; a trailing partial entry is ignored.
        for (qsizetype at = 0; d.has(at, 128); at += 128) {
            const quint8 type = d.u8(at + 66);
            const int nameBytes = d.u16(at + 64);
            // The name length counts bytes including the terminating null, so it must be even and
            // at most 64; entries failing this are skipped rather than refused.
            if (nameBytes < 2 || nameBytes > 64 || nameBytes % 2)
                continue;
            // Drops the terminator: "Workbook" is stored in 18 bytes, which is 9 units and 8
            // characters.
            const QString name =
                QString::fromUtf16(reinterpret_cast<const char16_t*>(d.data() + at), nameBytes / 2 - 1);
            const quint32 start = d.u32(at + 116);
            // With 512-byte sectors only the low 32 bits of the size field are read; with
            // 4096-byte sectors all 64.
            const quint64 size = shift == 9 ? d.u32(at + 120) : qFromLittleEndian<quint64>(d.data() + at + 120);
            // Type 5 is the root entry, whose chain is the mini stream holding small streams; type
            // 2 is a stream. A small workbook stream is only found when the root entry came
            // earlier in the directory.
            if (type == 5) {
                root = chain(start, qint64(size));
                if (!root)
                    return std::nullopt;
            } else if (type == 2 && (name.compare(u"Workbook", Qt::CaseInsensitive) == 0 ||
                                     name.compare(u"Book", Qt::CaseInsensitive) == 0)) {
                // A stream cannot be longer than the file holding it; this also keeps the cast to
                // qint64 and the later truncation in range.
                if (size > quint64(f_.size()))
                    return std::nullopt;
                if (size >= cutoff_)
                    return chain(start, qint64(size));
                // The mini FAT is loaded only on this path, when a small stream needs it.
                if (!root || !readMiniFat())
                    return std::nullopt;
                return miniChain(*root, start, qint64(size));
            }
        }
        return std::nullopt;
    }

private:
    // Counts the sectors after the header sector, rounding a partial last one up: a 2000-byte file
    // with 512-byte sectors gives (1488 + 511) / 512 = 3.
    qsizetype sectors() const { return (f_.size() - sector_ + sector_ - 1) / sector_; }

    // Sector s starts at (s + 1) * sector_ because sector 0 follows the header; each sector adds
    // sector_ / 4 table entries, 128 for 512-byte sectors.
    bool readFatSector(quint32 s, std::vector<quint32>& into) const
    {
        const qsizetype at = (qsizetype(s) + 1) * sector_;
        if (s >= quint32(sectors()) || !f_.has(at, sector_))
            return false;
        for (qsizetype i = 0; i < sector_; i += 4)
            into.push_back(f_.u32(at + i));
        return true;
    }

    // Gathers the FAT's own sector numbers, first from the 109 header slots at offset 76, then
    // from the DIFAT chain starting at offset 68, and loads each listed sector into fat_.
    bool readFat()
    {
        const quint32 count = f_.u32(44);
        // The FAT cannot need more sectors than the file has, which bounds the vectors built
        // below.
        if (qsizetype(count) > sectors())
            return false;
        std::vector<quint32> fatSectors;
        for (int i = 0; i < 109 && fatSectors.size() < count; ++i)
            fatSectors.push_back(f_.u32(76 + 4 * i));
        quint32 difat = f_.u32(68);
        // Each DIFAT sector holds sector_ / 4 - 1 FAT sector numbers and ends with the number of
        // the next DIFAT sector; the count at offset 72 caps the walk, so a looping DIFAT chain
        // fails instead of spinning.
        for (quint32 n = 0; fatSectors.size() < count; ++n) {
            const qsizetype at = (qsizetype(difat) + 1) * sector_;
            if (n >= f_.u32(72) || difat >= quint32(sectors()) || !f_.has(at, sector_))
                return false;
            // Stopping at i + 4 < sector_ leaves out the last four bytes, the link to the next
            // DIFAT sector read below.
            for (qsizetype i = 0; i + 4 < sector_ && fatSectors.size() < count; i += 4)
                fatSectors.push_back(f_.u32(at + i));
            difat = f_.u32(at + sector_ - 4);
        }
        for (const quint32 s : fatSectors) {
            if (!readFatSector(s, fat_))
                return false;
        }
        return true;
    }

    // A chain's sectors joined; size < 0 takes the whole chain. A chain longer than the file loops.
    std::optional<QByteArray> chain(quint32 s, qint64 size) const
    {
        QByteArray out;
        const qsizetype limit = sectors();
        for (qsizetype n = 0; s != EndOfChain; ++n) {
            // A chain visiting more sectors than the file has must revisit one; an index outside
            // the table also fails.
            if (n > limit || s >= fat_.size())
                return std::nullopt;
            const qsizetype at = (qsizetype(s) + 1) * sector_;
            if (!f_.has(at, sector_))
                return std::nullopt;
            out.append(f_.data() + at, sector_);
            // Reading stops once the size is covered, so later links are never followed: size 1000
            // with 512-byte sectors takes two sectors, 1024 bytes, truncated below to 1000.
            if (size >= 0 && out.size() >= size)
                break;
            s = fat_[s];
        }
        if (size >= 0) {
            // A chain that ends before covering the size recorded for its stream is refused.
            if (out.size() < size)
                return std::nullopt;
            out.truncate(qsizetype(size));
        }
        return out;
    }

    // The mini FAT chain starts at the sector named at offset 60 and is read whole; every four
    // bytes become one entry.
    bool readMiniFat()
    {
        const std::optional<QByteArray> mini = chain(f_.u32(60), -1);
        if (!mini)
            return false;
        const Bytes m(*mini);
        for (qsizetype i = 0; m.has(i, 4); i += 4)
            miniFat_.push_back(m.u32(i));
        return true;
    }

    // Mini sector s lies at s * 64 inside the root's stream and miniFat_ names the next one; the
    // loop stops once size bytes are gathered, and an end mark met too early fails the index
    // check.
    std::optional<QByteArray> miniChain(const QByteArray& root, quint32 s, qint64 size) const
    {
        const qsizetype mini = qsizetype(1) << miniShift_;
        QByteArray out;
        for (qsizetype n = 0; out.size() < size; ++n) {
            const qsizetype at = qsizetype(s) * mini;
            // More steps than the table has entries means a loop; an index below the table size
            // also keeps the offset small.
            if (n > qsizetype(miniFat_.size()) || s >= miniFat_.size() || at + mini > root.size())
                return std::nullopt;
            out.append(root.constData() + at, mini);
            s = miniFat_[s];
        }
        // Drops the unused tail of the last mini sector; a size of 0 gives an empty stream without
        // touching the tables.
        out.truncate(qsizetype(size));
        return out;
    }

    Bytes f_;
    qsizetype sector_ = 512;
    int miniShift_ = 6;
    quint32 cutoff_ = 4096;
    // One entry per sector: the number of the next sector in its chain.
    std::vector<quint32> fat_;
    // The same for mini sectors; empty until readMiniFat() runs.
    std::vector<quint32> miniFat_;
};

// ---- BIFF8 ----

enum : quint16 {
    // BIFF8 record types; only the ones the reader acts on.
    Bof = 0x0809,
    Eof = 0x000A,
    FilePass = 0x002F,
    DateMode = 0x0022,
    Format = 0x041E,
    Xf = 0x00E0,
    BoundSheet = 0x0085,
    Sst = 0x00FC,
    Continue = 0x003C,
    LabelSst = 0x00FD,
    Label = 0x0204,
    RString = 0x00D6,
    Number = 0x0203,
    Rk = 0x027E,
    MulRk = 0x00BD,
    Formula = 0x0006,
    String = 0x0207,
    BoolErr = 0x0205,
};

// A record found in the stream: its type and the position and length of its body, past the 4-byte
// header.
struct Record {
    quint16 type;
    qsizetype at;  // of the body
    qsizetype size;
};

class Records {
public:
    explicit Records(const QByteArray& s) : s_(s) {}
    // The record at pos; nullopt at a cut-off header or body.
    std::optional<Record> at(qsizetype pos) const
    {
        if (!s_.has(pos, 4))
            return std::nullopt;
        // The header is the type, then the body length, both 16-bit little-endian.
        const Record r{s_.u16(pos), pos + 4, s_.u16(pos + 2)};
        // 8224 is the largest body BIFF8 allows; a longer one is taken as damage.
        if (!s_.has(r.at, r.size) || r.size > 8224)
            return std::nullopt;
        return r;
    }

private:
    Bytes s_;
};

// Text that may run on through CONTINUE records: each piece of characters in a new record starts with its own
// flag byte.
class Pieces {
public:
    // The parts are record bodies in order; part_ and off_ walk them as one byte sequence, with
    // flag bytes taken only where chars() finds them.
    Pieces(const Bytes& s, std::vector<Record> parts) : s_(s), parts_(std::move(parts)) {}
    bool atEnd() const { return part_ >= parts_.size(); }
    // Moves n bytes forward across record boundaries, copying them into into when given; false
    // once the records run out, true at once for n of 0.
    bool raw(qsizetype n, QByteArray* into = nullptr)
    {
        while (n > 0) {
            if (!settle())
                return false;
            const qsizetype take = std::min(n, left());
            if (into)
                into->append(s_.data() + pos(), take);
            off_ += take;
            n -= take;
        }
        return true;
    }
    // Reads a little-endian integer of 1 to 4 bytes that may straddle two records: bytes 34 12
    // give 0x1234.
    std::optional<quint32> u(int bytes)
    {
        QByteArray b;
        if (!raw(bytes, &b))
            return std::nullopt;
        quint32 v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | quint8(b[i]);
        return v;
    }
    // cch characters after the flags byte already read.
    bool chars(quint32 cch, bool wide, QString* out)
    {
        out->reserve(qsizetype(cch));
        while (cch > 0) {
            if (!settle())
                return false;
            // started_ differs from part_ only when character data reaches a record it has not
            // read from yet, including right after a header that filled the previous record; a
            // header that itself crossed into a record leaves them equal, so no flag is read
            // there.
            if (off_ == 0 && part_ > 0 && started_ != part_) {
                // A new CONTINUE record: its flag byte says how the rest is stored.
                wide = s_.u8(pos()) & 1;
                ++off_;
                started_ = part_;
                continue;
            }
            const qsizetype unit = wide ? 2 : 1;
            const qsizetype n = std::min<qsizetype>(cch, left() / unit);
            // A character split between two records leaves n at 0 and is refused, such as one byte
            // left for 16-bit characters.
            if (n == 0)
                return false;
            for (qsizetype i = 0; i < n; ++i)
                out->append(wide ? QChar(s_.u16(pos() + 2 * i)) : QChar(s_.u8(pos() + i)));
            off_ += n * unit;
            cch -= quint32(n);
            started_ = part_;
        }
        return true;
    }
    // XLUnicodeRichExtendedString, as the string table holds them.
    bool richString(QString* out)
    {
        // Count, then flags: bit 0 means 16-bit characters, bit 3 that a run count follows, bit 2
        // that an extension size follows; the runs, 4 bytes each, and the extension are skipped
        // after the characters.
        const std::optional<quint32> cch = u(2), flags = u(1);
        if (!cch || !flags)
            return false;
        quint32 runs = 0, ext = 0;
        if (*flags & 0x08) {
            const auto r = u(2);
            if (!r)
                return false;
            runs = *r;
        }
        if (*flags & 0x04) {
            const auto e = u(4);
            if (!e)
                return false;
            ext = *e;
        }
        // Marks the record the header ended in as begun, so only a record the characters enter
        // starts with a flag byte.
        started_ = part_;
        return chars(*cch, *flags & 1, out) && raw(qsizetype(runs) * 4) && raw(qsizetype(ext));
    }

private:
    // Skips records already read through, empty ones too; false when none is left.
    bool settle()
    {
        while (part_ < parts_.size() && off_ >= parts_[part_].size) {
            ++part_;
            off_ = 0;
        }
        return part_ < parts_.size();
    }
    qsizetype left() const { return parts_[part_].size - off_; }
    qsizetype pos() const { return parts_[part_].at + off_; }

    Bytes s_;
    std::vector<Record> parts_;
    size_t part_ = 0;
    qsizetype off_ = 0;
    // The last part chars() has read from.
    size_t started_ = 0;
};

// A string inside one record: count (8 or 16 bits), flags, characters (rich runs and extensions skipped).
std::optional<QString> recordString(const Bytes& s, const Record& r, qsizetype off, bool shortCount)
{
    qsizetype p = r.at + off;
    const qsizetype end = r.at + r.size;
    const qsizetype countSize = shortCount ? 1 : 2;
    if (p + countSize + 1 > end)
        return std::nullopt;
    const quint32 cch = shortCount ? s.u8(p) : s.u16(p);
    p += countSize;
    const quint8 flags = s.u8(p++);
    // Only the run count and extension size fields are skipped; the runs and extension themselves
    // follow the characters and are never read.
    if (flags & 0x08)
        p += 2;
    if (flags & 0x04)
        p += 4;
    const qsizetype unit = (flags & 1) ? 2 : 1;
    // Testing p first keeps end - p from going negative after the skips; cch is at most 65535, so
    // the product cannot overflow.
    if (p > end || qsizetype(cch) * unit > end - p)
        return std::nullopt;
    QString out;
    out.reserve(qsizetype(cch));
    for (quint32 i = 0; i < cch; ++i)
        out.append(unit == 2 ? QChar(s.u16(p + 2 * i)) : QChar(s.u8(p + i)));
    return out;
}

// An RK packs a number in 32 bits: bit 1 set means a signed 30-bit integer in the upper bits,
// clear means the upper 30 bits are the top of a double whose other bits are zero; bit 0 divides
// by 100. 15 gives 3 / 100 = 0.03, and 0x3FF00000 gives 1.0.
double rkValue(quint32 rk)
{
    double v;
    if (rk & 2) {
        // Shifting the signed value keeps the sign: 0xFFFFFFFE gives -1.
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & ~3u) << 32;
        std::memcpy(&v, &bits, 8);
    }
    return (rk & 1) ? v / 100 : v;
}

// Codes not listed give #N/A.
QString errorText(quint8 code)
{
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    default:
        return QStringLiteral("#N/A");
    }
}

// Reads the workbook globals first, collecting shared strings, number formats, the XF list and
// sheet positions, then each worksheet from its BOF position; the cell limit is counted over the
// whole workbook.
class Biff {
public:
    Biff(const QByteArray& stream, qint64 maxCells) : bytes_(stream), s_(stream), records_(stream), maxCells_(maxCells)
    {
    }

    // On the first failure the workbook holds that status and only the sheets read before it.
    Workbook read()
    {
        Workbook book;
        book.status = readGlobals();
        if (book.status != Status::Ok)
            return book;
        for (const auto& [name, pos] : sheets_) {
            Sheet sheet{name, {}};
            book.status = readSheet(pos, sheet);
            if (book.status != Status::Ok)
                return book;
            book.sheets.push_back(std::move(sheet));
        }
        return book;
    }

private:
    Status readGlobals()
    {
        std::optional<Record> r = records_.at(0);
        // Version 0x0600 is BIFF8 and type 5 marks the workbook globals; anything else is refused.
        if (!r || r->type != Bof || r->size < 4 || s_.u16(r->at) != 0x0600 || s_.u16(r->at + 2) != 0x0005)
            return Status::Broken;
        // Each record moves pos forward by at least its 4-byte header and at() fails past the end,
        // so the loop ends at EOF or in Broken.
        for (qsizetype pos = r->at + r->size;;) {
            r = records_.at(pos);
            if (!r)
                return Status::Broken;
            pos = r->at + r->size;
            switch (r->type) {
            case Eof:
                return Status::Ok;
            case FilePass:
                // Reading stops at once for an encrypted workbook.
                return Status::Encrypted;
            case DateMode:
                // A value of 1 selects the 1904 date system, which numberText() passes on.
                date1904_ = r->size >= 2 && s_.u16(r->at) == 1;
                break;
            case Format:
                if (r->size >= 2) {
                    // A format whose text is damaged is skipped, so its cells get an empty format
                    // code.
                    if (const std::optional<QString> code = recordString(s_, *r, 2, false))
                        codes_.insert(s_.u16(r->at), *code);
                }
                break;
            case Xf:
                if (r->size < 4)
                    return Status::Broken;
                // An XF's position in this list is its index in cell records; offset 2 holds its
                // number format id.
                xfFormats_.push_back(s_.u16(r->at + 2));
                break;
            case BoundSheet: {
                if (r->size < 8)
                    return Status::Broken;
                const std::optional<QString> name = recordString(s_, *r, 6, true);
                if (!name)
                    return Status::Broken;
                // Byte 5 is the sheet type and only type 0 is kept; offset 0 is the stream
                // position of the sheet's BOF.
                if (s_.u8(r->at + 5) == 0)
                    sheets_.emplace_back(*name, qsizetype(s_.u32(r->at)));
                break;
            }
            case Sst: {
                // The string table may run on through CONTINUE records right after it; they are
                // gathered here and pos moves past them.
                std::vector<Record> parts{*r};
                for (std::optional<Record> c = records_.at(pos); c && c->type == Continue; c = records_.at(pos)) {
                    parts.push_back(*c);
                    pos = c->at + c->size;
                }
                if (!readStrings(parts))
                    return Status::Broken;
                break;
            }
            default:
                break;
            }
        }
    }

    bool readStrings(std::vector<Record> parts)
    {
        // The body opens with two 32-bit counts; the second, the number of strings stored, is the
        // one used.
        if (parts.front().size < 8)
            return false;
        const quint32 count = s_.u32(parts.front().at + 4);
        parts.front().at += 8;
        parts.front().size -= 8;
        Pieces p(s_, std::move(parts));
        // Each string takes at least three bytes: a count beyond what the records hold is a lie.
        if (qint64(count) * 3 > s_.size())
            return false;
        // Reserving only after the size check keeps a false count from allocating much.
        strings_.reserve(qsizetype(count));
        for (quint32 i = 0; i < count; ++i) {
            QString text;
            if (!p.richString(&text))
                return false;
            strings_.append(std::move(text));
        }
        return true;
    }

    // An XF index past the list falls back to format 0; a format id without a FORMAT record gives
    // an empty code.
    QString numberText(double v, quint16 xf) const
    {
        const int format = xf < xfFormats_.size() ? xfFormats_[xf] : 0;
        return StatementFile::formattedNumberText(v, format, codes_.value(quint16(format)), date1904_);
    }

    Status put(Sheet& sheet, quint32 row, quint32 col, QString text)
    {
        // Row 65535 and column 255 are the highest BIFF8 allows.
        if (row > 65535 || col > 255)
            return Status::Broken;
        // Empty rows up to a far cell cost memory too: they count as cells.
        cells_ += 1 + (sheet.rows.size() <= row ? qint64(row + 1 - sheet.rows.size()) : 0);
        // Counted before anything grows, so a far cell cannot allocate first: a first cell at row
        // 9 of an empty sheet adds 1 + 10 = 11.
        if (cells_ > maxCells_)
            return Status::TooBig;
        if (sheet.rows.size() <= row)
            sheet.rows.resize(row + 1);
        QStringList& cells = sheet.rows[row];
        if (cells.size() <= qsizetype(col))
            cells.resize(col + 1);
        cells[col] = std::move(text);
        return Status::Ok;
    }

    Status readSheet(qsizetype start, Sheet& sheet)
    {
        std::optional<Record> r = records_.at(start);
        if (!r || r->type != Bof || r->size < 4 || s_.u16(r->at) != 0x0600)
            return Status::Broken;
        // Charts embedded in the sheet bring their own BOF and EOF.
        int depth = 1;
        std::optional<std::pair<quint32, quint32>> pendingString;  // a formula's text comes in the next STRING
        // The loop ends when the EOF matching the sheet's own BOF brings depth back to 0.
        for (qsizetype pos = r->at + r->size; depth > 0;) {
            r = records_.at(pos);
            if (!r)
                return Status::Broken;
            pos = r->at + r->size;
            const Record& c = *r;
            const auto need = [&](qsizetype n) { return c.size >= n; };
            Status st = Status::Ok;
            switch (c.type) {
            case Bof:
                ++depth;
                break;
            case Eof:
                --depth;
                break;
            case LabelSst:
                // Cells inside an embedded chart belong to it, not to the sheet.
                if (depth > 1)
                    break;
                // Body: row, column, XF, then a 32-bit index into the shared strings, which must
                // exist.
                if (!need(10) || s_.u32(c.at + 6) >= quint32(strings_.size()))
                    return Status::Broken;
                st = put(sheet, s_.u16(c.at), s_.u16(c.at + 2), strings_[s_.u32(c.at + 6)]);
                break;
            case Label:
            case RString: {
                if (depth > 1)
                    break;
                // Row, column and XF take 6 bytes before a string with a 16-bit count; 9 is the
                // least that holds count and flags.
                const std::optional<QString> text = need(9) ? recordString(s_, c, 6, false) : std::nullopt;
                if (!text)
                    return Status::Broken;
                st = put(sheet, s_.u16(c.at), s_.u16(c.at + 2), *text);
                break;
            }
            case Number:
                if (depth > 1)
                    break;
                // Row, column, XF and an 8-byte double.
                if (!need(14))
                    return Status::Broken;
                st = put(sheet, s_.u16(c.at), s_.u16(c.at + 2), numberText(s_.f64(c.at + 6), s_.u16(c.at + 4)));
                break;
            case Rk:
                if (depth > 1)
                    break;
                if (!need(10))
                    return Status::Broken;
                st =
                    put(sheet, s_.u16(c.at), s_.u16(c.at + 2), numberText(rkValue(s_.u32(c.at + 6)), s_.u16(c.at + 4)));
                break;
            case MulRk: {
                if (depth > 1)
                    break;
                // Body: row, first column, 6 bytes per cell (XF then RK) and a trailing last
                // column, so the size is 6 more than a multiple of 6: 18 bytes hold 2 cells.
                if (!need(12) || (c.size - 6) % 6 != 0)
                    return Status::Broken;
                const quint32 row = s_.u16(c.at);
                const quint32 first = s_.u16(c.at + 2);
                // Stops at the first cell put() refuses; that status returns below.
                for (qsizetype i = 0; i < (c.size - 6) / 6 && st == Status::Ok; ++i) {
                    const qsizetype at = c.at + 4 + 6 * i;
                    st = put(sheet, row, first + quint32(i), numberText(rkValue(s_.u32(at + 2)), s_.u16(at)));
                }
                break;
            }
            case Formula: {
                if (depth > 1)
                    break;
                if (!need(20))
                    return Status::Broken;
                const quint32 row = s_.u16(c.at), col = s_.u16(c.at + 2);
                // Bytes 6 to 13 hold a double unless the last two are 0xFFFF; then byte 6 is the
                // result type and byte 8 its value.
                if (s_.u16(c.at + 12) != 0xFFFF) {
                    st = put(sheet, row, col, numberText(s_.f64(c.at + 6), s_.u16(c.at + 4)));
                    break;
                }
                switch (s_.u8(c.at + 6)) {
                case 0:
                    // The text of a string result comes in a later STRING record; only the latest
                    // waiting formula is kept.
                    pendingString.emplace(row, col);
                    break;
                case 1:
                    st = put(sheet, row, col, s_.u8(c.at + 8) ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
                    break;
                case 2:
                    st = put(sheet, row, col, errorText(s_.u8(c.at + 8)));
                    break;
                default:
                    // Other result types give an empty text.
                    st = put(sheet, row, col, QString());
                    break;
                }
                break;
            }
            case String:
                // A STRING record no formula is waiting for is ignored.
                if (pendingString) {
                    const std::optional<QString> text = recordString(s_, c, 0, false);
                    if (!text)
                        return Status::Broken;
                    st = put(sheet, pendingString->first, pendingString->second, *text);
                    pendingString.reset();
                }
                break;
            case BoolErr:
                if (depth > 1)
                    break;
                if (!need(8))
                    return Status::Broken;
                // Byte 7 tells an error from a boolean; byte 6 holds the value.
                if (s_.u8(c.at + 7))
                    st = put(sheet, s_.u16(c.at), s_.u16(c.at + 2), errorText(s_.u8(c.at + 6)));
                else
                    st = put(sheet, s_.u16(c.at), s_.u16(c.at + 2),
                             s_.u8(c.at + 6) ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
                break;
            default:
                break;
            }
            // TooBig or Broken from put() ends the sheet.
            if (st != Status::Ok)
                return st;
        }
        return Status::Ok;
    }

    QByteArray bytes_;
    Bytes s_;
    Records records_;
    qint64 maxCells_;
    // Cells counted over all sheets, padding rows included.
    qint64 cells_ = 0;
    bool date1904_ = false;
    QHash<quint16, QString> codes_;
    // Number format id for each XF, by XF index.
    QList<quint16> xfFormats_;
    QStringList strings_;
    // Worksheet name and BOF position, in BOUNDSHEET order.
    std::vector<std::pair<QString, qsizetype>> sheets_;
};

}  // namespace

// An empty workbook, with its default Broken status, comes back when the container or its Workbook
// stream cannot be read.
Workbook read(const QByteArray& file, qint64 maxCells)
{
    CompoundFile cf(file);
    const std::optional<QByteArray> stream = cf.workbookStream();
    if (!stream)
        return {};
    return Biff(*stream, maxCells).read();
}

}  // namespace XlsReader
