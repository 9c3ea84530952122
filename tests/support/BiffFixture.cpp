/*
 * Builds BIFF8 workbook streams byte by byte, and the compound files that hold them, as test
 * fixtures. Body appends little-endian fields, and record wraps a body with its type and length;
 * the cell helpers sit on top of these two. excel2007GlobalsHead writes the globals up to the
 * sheet list. workbookStream then adds the sheet list, shared strings and sheet substreams, and
 * compoundFile packs the result by hand or through CompoundFileWriter. bankWorkbook drives this
 * chain for one six-row sheet, and bankCells lists the cell texts of that sheet.
 */
#include "support/BiffFixture.h"

#include "formats/CompoundFile.h"

#include <QBuffer>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace BiffFixture {

namespace {

// Record type numbers of BIFF8, written little-endian as the first field of each record header.
enum : quint16 {
    Bof = 0x0809,
    Eof = 0x000A,
    Font = 0x0031,
    Format = 0x041E,
    Xf = 0x00E0,
    Style = 0x0293,
    StyleExt = 0x0892,
    BoundSheet = 0x0085,
    Sst = 0x00FC,
    Continue = 0x003C,
    ExtSst = 0x00FF,
    Dimensions = 0x0200,
    Row = 0x0208,
    Window2 = 0x023E,
    LabelSst = 0x00FD,
    Label = 0x0204,
    Number = 0x0203,
    Rk = 0x027E,
    MulRk = 0x00BD,
    Formula = 0x0006,
    String = 0x0207,
    BoolErr = 0x0205,
    Blank = 0x0201,
};

// Largest body one BIFF8 record carries; workbookStream splits the shared string table at this
// size into CONTINUE records.
constexpr int MaxRecordData = 8224;

// Body of a BOF record: version 0x0600, then the substream type the caller passes (0x0005 for the
// globals and 0x0010 for each sheet here).
QByteArray bof(quint16 type)
{
    // BIFF8 with the build, year and history flags Excel 2007 writes.
    return Body().u16(0x0600).u16(type).u16(0x0FD6).u16(0x07CD).u32(0x000100C9).u32(0x00000606);
}

// An RK holding an integer, or an integer divided by 100.
quint32 rkInt(qint32 v, bool hundredths)
{
    // The value goes in the top 30 bits, bit 1 marks an integer and bit 0 a division by 100, so v
    // must fit in 30 signed bits. Example: rkInt(2550, true) gives 2550 << 2 | 3, read back as
    // 25.50. A negative v keeps its two's complement bits, so -200 reads back as -200.
    return (quint32(v) << 2) | 2u | (hundredths ? 1u : 0u);
}

// An RK double keeps only its upper 32 bits, with bits 0 and 1 cleared to mark a plain, undivided
// float. It is exact only when the dropped bits are zero, as for 0.5, whose bits are
// 0x3FE0000000000000.
quint32 rkFloat(double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    return quint32(bits >> 32) & ~3u;
}

// Every cell record starts with row, column and XF index as 16-bit fields; rest follows them
// unchanged.
QByteArray cell(quint16 type, int row, int col, int xf, const QByteArray& rest)
{
    return record(type, Body().u16(quint16(row)).u16(quint16(col)).u16(quint16(xf)).bytes(rest));
}

// The formula is 9 bytes long: the 0x1F token byte plus its 8-byte double.
QByteArray formulaNumber(int row, int col, int xf, double v)
{
    // The cached result, flags, a chain field, then a one-token formula (a number constant).
    return cell(Formula, row, col, xf, Body().f64(v).u16(0).u32(0).u16(9).u8(0x1F).f64(v));
}

// The 8-byte result field holds kind, a zero, value and three zeros, and its last two bytes 0xFFFF
// mark it as not a number. The formula is 2 bytes: token 0x1D and the same value.
QByteArray formulaResult(int row, int col, int xf, quint8 kind, quint8 value)
{
    // A string (0, its text in the STRING record after), boolean (1), error (2) or empty text (3); the formula
    // is a boolean constant.
    return cell(Formula, row, col, xf,
                Body().u8(kind).u8(0).u8(value).u8(0).u8(0).u8(0).u16(0xFFFF).u16(0).u32(0).u16(2).u8(0x1D).u8(value));
}

}  // namespace

// The header is the type and the body length as 16-bit little-endian values, so a body longer than
// 65535 bytes would have its length cut by the cast.
QByteArray record(quint16 type, const QByteArray& body)
{
    return Body().u16(type).u16(quint16(body.size())).bytes(body);
}

Body& Body::u8(quint8 v)
{
    b_.append(char(v));
    return *this;
}
// Each writer appends little-endian bytes to b_ and returns *this, so calls chain as in
// Body().u16(1).u32(2).
Body& Body::u16(quint16 v)
{
    char x[2];
    qToLittleEndian(v, x);
    b_.append(x, 2);
    return *this;
}
Body& Body::u32(quint32 v)
{
    char x[4];
    qToLittleEndian(v, x);
    b_.append(x, 4);
    return *this;
}
// The double is stored as its 8 IEEE bytes, low byte first.
Body& Body::f64(double v)
{
    char x[8];
    qToLittleEndian(v, x);
    b_.append(x, 8);
    return *this;
}
Body& Body::bytes(const QByteArray& b)
{
    b_.append(b);
    return *this;
}
// Writes a BIFF8 string: an 8-bit count when shortCount is set, else a 16-bit count, then a flag
// byte. The characters follow as one byte each if every UTF-16 unit fits in 0xFF, else two bytes
// each. The count is a cast of s.size(), so s must stay under 256 or 65536 units. Example: "Arial"
// with a short count becomes 05 00 41 72 69 61 6C.
Body& Body::text(const QString& s, bool shortCount)
{
    bool wide = false;
    for (const QChar c : s)
        wide = wide || c.unicode() > 0xFF;
    if (shortCount)
        u8(quint8(s.size()));
    else
        u16(quint16(s.size()));
    u8(wide ? 1 : 0);
    for (const QChar c : s) {
        if (wide)
            u16(c.unicode());
        else
            u8(quint8(c.unicode()));
    }
    return *this;
}

// Writes the globals substream from its BOF through the styles, before the sheet list that
// workbookStream adds. fonts must be at least 1, because the XF loop takes i % fonts.
QByteArray excel2007GlobalsHead(int fonts)
{
    QByteArray out;
    out += record(Bof, bof(0x0005));
    out += record(0x00E1, Body().u16(1200));  // INTERFACEHDR
    out += record(0x00C1, Body().u16(0));     // MMS
    out += record(0x00E2, {});                // INTERFACEEND
    QByteArray user = Body().text(QStringLiteral("Bank"));
    // The user name is padded with spaces to a fixed 112-byte body, so the encoded name must be
    // shorter than 112 bytes.
    user.append(QByteArray(112 - user.size(), ' '));
    out += record(0x005C, user);              // WRITEACCESS
    out += record(0x0042, Body().u16(1200));  // CODEPAGE
    out += record(0x0161, Body().u16(0));     // DSF
    out += record(0x01C0, {});                // XL9FILE
    out += record(0x013D, Body().u16(1));     // RRTABID
    out += record(0x0019, Body().u16(0));     // WINPROTECT
    out += record(0x0012, Body().u16(0));     // PROTECT
    out += record(0x0013, Body().u16(0));     // PASSWORD
    out += record(0x01AF, Body().u16(0));     // PROT4REV
    out += record(0x01BC, Body().u16(0));     // PROT4REVPASS
    out += record(0x003D,
                  Body().u16(0x0168).u16(0x005A).u16(0x3A5C).u16(0x23BE).u16(0x0038).u16(0).u16(0).u16(1).u16(600));
    out += record(0x0040, Body().u16(0));  // BACKUP
    out += record(0x008D, Body().u16(0));  // HIDEOBJ
    out += record(0x0022, Body().u16(0));  // DATE1904
    out += record(0x000E, Body().u16(1));  // CALCPRECISION
    out += record(0x01B7, Body().u16(0));  // REFRESHALL
    out += record(0x00DA, Body().u16(0));  // BOOKBOOL
    // Fonts alternate between two faces. The first is 220 twentieths of a point and the rest are
    // 200, and each fifth one (i % 5 == 4) has weight 700 instead of 400.
    for (int i = 0; i < fonts; ++i) {
        const QString face = i % 2 ? QStringLiteral("宋体") : QStringLiteral("Arial");
        out += record(Font, Body()
                                .u16(i == 0 ? 220 : 200)
                                .u16(0)
                                .u16(0x7FFF)
                                .u16(i % 5 == 4 ? 700 : 400)
                                .u16(0)
                                .u8(0)
                                .u8(2)
                                .u8(134)
                                .u8(0)
                                .text(face, true));
    }
    // Ids 5 to 8 and 41 to 44 redefine built-in currency and accounting codes. Ids 164 to 167 are
    // the custom date, time, date-time and two-decimal codes that XFs 62 to 65 point to.
    const std::vector<std::pair<int, QString>> formats{
        {5, QStringLiteral("\"¥\"#,##0;\"¥\"\\-#,##0")},
        {6, QStringLiteral("\"¥\"#,##0;[Red]\"¥\"\\-#,##0")},
        {7, QStringLiteral("\"¥\"#,##0.00;\"¥\"\\-#,##0.00")},
        {8, QStringLiteral("\"¥\"#,##0.00;[Red]\"¥\"\\-#,##0.00")},
        {41, QStringLiteral("_ \"¥\"* #,##0_ ;_ \"¥\"* \\-#,##0_ ;_ \"¥\"* \"-\"_ ;_ @_ ")},
        {42, QStringLiteral("_ * #,##0_ ;_ * \\-#,##0_ ;_ * \"-\"_ ;_ @_ ")},
        {43, QStringLiteral("_ \"¥\"* #,##0.00_ ;_ \"¥\"* \\-#,##0.00_ ;_ \"¥\"* \"-\"??_ ;_ @_ ")},
        {44, QStringLiteral("_ * #,##0.00_ ;_ * \\-#,##0.00_ ;_ * \"-\"??_ ;_ @_ ")},
        {164, QStringLiteral("yyyy\\-mm\\-dd")},
        {165, QStringLiteral("hh:mm:ss")},
        {166, QStringLiteral("yyyy\\-mm\\-dd\\ hh:mm:ss")},
        {167, QStringLiteral("0.00_ ")},
    };
    for (const auto& [id, code] : formats)
        out += record(Format, Body().u16(quint16(id)).text(code));
    // 69 XFs: 0 to 20 and 66 to 68 are style XFs and the rest are cell XFs. The cells in
    // bankWorkbook use XF 21 for plain values and XFs 62 to 65 for the four custom formats.
    for (int i = 0; i < 69; ++i) {
        const bool style = i < 21 || i >= 66;
        quint16 format = 0;
        if (i == 62)
            format = 164;
        else if (i == 63)
            format = 165;
        else if (i == 64)
            format = 166;
        else if (i == 65)
            format = 167;
        // The font index wraps modulo fonts, and index 4 is replaced by 0, so with 5 fonts both XF
        // 4 and XF 9 use font 0.
        out += record(Xf, Body()
                              .u16(quint16(i % fonts == 4 ? 0 : i % fonts))
                              .u16(format)
                              .u16(style ? 0xFFF5 : 0x0001)
                              .u8(0x20)
                              .u8(0)
                              .u8(0)
                              .u8(style ? 0xF4 : 0)
                              .u32(0)
                              .u32(0)
                              .u16(0x20C0));
    }
    // A built-in style, then the STYLEEXT that names it again and carries its category.
    const QStringList names{"Normal",   "RowLevel_1", "ColLevel_1", "Comma",
                            "Currency", "Percent",    "Comma [0]",  "Currency [0]"};
    for (int i = 0; i < names.size(); ++i) {
        // Bit 15 marks a built-in style, and the low bits give its XF: 0 for Normal, 16 to 22 for
        // the other seven. The built-in id i and level 0xFF follow.
        out += record(Style, Body().u16(quint16(0x8000 | (i == 0 ? 0 : 15 + i))).u8(quint8(i)).u8(0xFF));
        Body ext;
        // The STYLEEXT body starts with its own record type and twelve bytes of zeros. Flags
        // follow, then a category of 0 for Normal and 5 otherwise, then the same built-in id and
        // level.
        ext.u16(StyleExt).u16(0).u32(0).u32(0).u8(1).u8(i == 0 ? 0 : 5).u8(quint8(i)).u8(0xFF);
        // The name here is a 16-bit count and UTF-16 units with no flag byte, unlike Body::text,
        // so it is written by hand.
        ext.u16(quint16(names[i].size()));
        for (const QChar c : names[i])
            ext.u16(c.unicode());
        ext.u16(0).u16(0);  // no properties
        out += record(StyleExt, ext);
    }
    out += record(0x0160, Body().u16(0));  // USESELFS
    return out;
}

// Lays out globalsHead, one BOUNDSHEET per sheet, COUNTRY, the shared string table and EOF, and
// then each sheet's substream. Cells refer to strings by their index in strings, and each Sheet's
// cells bytes go in as given, between the ROW records and DBCELL.
QByteArray workbookStream(const QByteArray& globalsHead, const QStringList& strings, const std::vector<Sheet>& sheets)
{
    QByteArray sst;
    {
        // Total and unique counts are both strings.size(); duplicates in strings are not merged.
        QByteArray rec = Body().u32(quint32(strings.size())).u32(quint32(strings.size()));
        bool first = true;
        // Emits rec as the SST record on the first call and as CONTINUE after that, then starts an
        // empty one; the call after the loop always writes at least the SST.
        const auto flush = [&] {
            sst += record(first ? Sst : Continue, rec);
            rec.clear();
            first = false;
        };
        // A string that does not fit runs on in a CONTINUE record, each piece of characters with its own flag
        // byte, narrow where the piece allows, as Excel writes them.
        for (const QString& s : strings) {
            // A new string needs 2 count bytes, a flag byte and at least one character, so with
            // fewer than 4 bytes left the record is closed first.
            if (rec.size() + 4 > MaxRecordData)
                flush();
            rec += Body().u16(quint16(s.size()));
            qsizetype at = 0;
            // An empty string still passes once, writing a count of 0 and one flag byte.
            do {
                // Every piece after the first opens a fresh CONTINUE record.
                if (at > 0)
                    flush();
                const auto wideIn = [&](qsizetype n) {
                    return std::any_of(s.begin() + at, s.begin() + at + n, [](QChar c) { return c.unicode() > 0xFF; });
                };
                // Takes as many characters as fit after the piece's flag byte, and only half as
                // many if any of them is wide. After halving, the shorter piece may hold no wide
                // character and is then written narrow. Example: with 8000 bytes in the record, a
                // 300-character string whose first wide character is at 250 gets 223 narrow
                // characters here, then the remaining 77 wide ones in a CONTINUE.
                qsizetype n = std::min(s.size() - at, qsizetype(MaxRecordData - rec.size() - 1));
                if (wideIn(n))
                    n = std::min(n, qsizetype(MaxRecordData - rec.size() - 1) / 2);
                const bool wide = wideIn(n);
                Body piece;
                piece.u8(wide ? 1 : 0);
                for (const QChar c : s.mid(at, n)) {
                    if (wide)
                        piece.u16(c.unicode());
                    else
                        piece.u8(quint8(c.unicode()));
                }
                rec += piece;
                at += n;
            } while (at < s.size());
        }
        flush();
        // EXTSST gives 8 strings per bucket and lists no buckets.
        sst += record(ExtSst, Body().u16(8));
    }
    QByteArray tail;
    tail += record(0x008C, Body().u16(86).u16(86));  // COUNTRY
    tail += sst;
    tail += record(Eof, {});

    std::vector<QByteArray> sheetBytes;
    for (const Sheet& s : sheets) {
        // Each sheet declares rows 0 to 5 and columns 0 to 8 and has six ROW records, whatever
        // cells holds. INDEX and DBCELL carry zero offsets.
        QByteArray b = record(Bof, bof(0x0010));
        b += record(0x020B, Body().u32(0).u32(0).u32(6).u32(0));  // INDEX
        b += record(0x0055, Body().u16(8));                       // DEFCOLWIDTH
        b += record(Dimensions, Body().u32(0).u32(6).u16(0).u16(9).u16(0));
        for (int r = 0; r < 6; ++r)
            b += record(Row, Body().u16(quint16(r)).u16(0).u16(9).u16(0x0118).u16(0).u16(0).u32(0x000F0100));
        b += s.cells;
        b += record(0x00D7, Body().u32(0).u16(0));  // DBCELL
        b += record(Window2, Body().u16(0x06B6).u16(0).u16(0).u16(0x40).u16(0).u16(0).u16(0).u16(0).u16(0));
        b += record(Eof, {});
        sheetBytes.push_back(b);
    }
    // Each BOUNDSHEET holds the absolute stream offset of its sheet's BOF, so the size of all of
    // them is measured first. That size does not depend on the offsets, which are fixed 4-byte
    // fields. Example: a 3000-byte head, one 17-byte record for "sheet" and a 500-byte tail put
    // the sheet at 3517.
    qsizetype sheetList = 0;
    for (const Sheet& s : sheets)
        sheetList += record(BoundSheet, Body().u32(0).u8(0).u8(0).text(s.name, true)).size();
    quint32 position = quint32(globalsHead.size() + sheetList + tail.size());
    QByteArray out = globalsHead;
    for (size_t i = 0; i < sheets.size(); ++i) {
        out += record(BoundSheet, Body().u32(position).u8(0).u8(0).text(sheets[i].name, true));
        // Each later sheet starts after the bytes of the sheets before it, in the same order as
        // they are appended below.
        position += quint32(sheetBytes[i].size());
    }
    out += tail;
    for (const QByteArray& b : sheetBytes)
        out += b;
    return out;
}

namespace {

// A compound file of 512-byte sectors and one FAT sector, written the way Excel lays out its small files: the
// streams under 4096 bytes in the mini stream, in the order placed, which need not be the directory's.
struct Stream {
    QString name;
    QByteArray data;
};

// Returns a copy of b with v written little-endian at offset at; callers assign the result back,
// which lets the writes nest.
QByteArray putU32(QByteArray b, qsizetype at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
    return b;
}

// Builds a version 3 compound file. The directory order follows streams, with stream i as entry i
// + 1, while placed gives the order in which stream data is laid into sectors.
QByteArray smallCompoundFile(const std::vector<Stream>& streams, const std::vector<size_t>& placed)
{
    // FAT markers for a free sector, a chain's end and a FAT sector, and the size below which a
    // stream goes into the mini stream.
    constexpr quint32 Free = 0xFFFFFFFF, End = 0xFFFFFFFE, FatSector = 0xFFFFFFFD, Cutoff = 4096;
    const auto sectorsOf = [](qsizetype bytes, qsizetype unit) { return quint32((bytes + unit - 1) / unit); };
    std::vector<quint32> start(streams.size(), End);
    QByteArray mini;
    std::vector<quint32> miniFat;
    QByteArray big;  // the streams of whole sectors, numbered from 0 until the place before them is known
    std::vector<std::pair<quint32, quint32>> bigRuns;
    // Streams under 4096 bytes take 64-byte mini sectors chained in the mini FAT; a 100-byte
    // stream placed first takes mini sectors 0 and 1, with mini FAT entries 1 and End. Larger
    // streams take 512-byte sectors counted from 0 in big and shifted by bigAt later. Empty
    // streams keep start End.
    for (const size_t i : placed) {
        const QByteArray& d = streams[i].data;
        if (d.isEmpty())
            continue;
        if (d.size() < Cutoff) {
            const quint32 first = quint32(miniFat.size()), n = sectorsOf(d.size(), 64);
            for (quint32 k = 1; k <= n; ++k)
                miniFat.push_back(k == n ? End : first + k);
            start[i] = first;
            mini += d + QByteArray(qsizetype(n) * 64 - d.size(), '\0');
        } else {
            const quint32 first = quint32(big.size() / 512), n = sectorsOf(d.size(), 512);
            bigRuns.push_back({first, n});
            start[i] = first;
            big += d + QByteArray(qsizetype(n) * 512 - d.size(), '\0');
        }
    }
    // Sectors: the FAT, the directory, the mini FAT, the mini stream, then the others.
    const quint32 dirSectors = sectorsOf(qsizetype(streams.size() + 1) * 128, 512);
    const quint32 miniFatSectors = sectorsOf(qsizetype(miniFat.size()) * 4, 512);
    const quint32 miniSectors = sectorsOf(mini.size(), 512);
    // Each directory entry is 128 bytes and the root takes entry 0, so 3 streams need one
    // directory sector and 5 streams need two.
    const quint32 dirAt = 1, miniFatAt = dirAt + dirSectors, miniAt = miniFatAt + miniFatSectors;
    const quint32 bigAt = miniAt + miniSectors;
    const quint32 total = bigAt + quint32(big.size() / 512);
    // One FAT sector holds 128 four-byte entries, so the file may span at most 128 sectors, the
    // FAT sector included.
    if (total > 128)
        qFatal("compound file too big for one FAT sector");
    std::vector<quint32> fat(128, Free);
    fat[0] = FatSector;
    // Chains n consecutive sectors from first, each pointing to the next and the last to End; an n
    // of 0 writes nothing.
    const auto run = [&](quint32 first, quint32 n) {
        for (quint32 k = 0; k < n; ++k)
            fat[first + k] = k + 1 == n ? End : first + k + 1;
    };
    run(dirAt, dirSectors);
    run(miniFatAt, miniFatSectors);
    run(miniAt, miniSectors);
    for (const auto& [first, n] : bigRuns)
        run(bigAt + first, n);
    // Only big streams move by bigAt; mini starts count within the mini stream.
    for (size_t i = 0; i < streams.size(); ++i) {
        if (streams[i].data.size() >= Cutoff)
            start[i] += bigAt;
    }

    // Siblings in the directory's order (shorter names first), each the right sibling of the one before.
    std::vector<size_t> sorted(streams.size());
    for (size_t i = 0; i < sorted.size(); ++i)
        sorted[i] = i;
    // Orders by name length first, then by upper-cased name.
    std::sort(sorted.begin(), sorted.end(), [&](size_t a, size_t b) {
        const QString &x = streams[a].name, &y = streams[b].name;
        return x.size() != y.size() ? x.size() < y.size() : x.toUpper() < y.toUpper();
    });
    // The siblings form a chain with no left links: each entry's right sibling is the next one in
    // sorted order, offset by 1 for the root, and the root's child is the first.
    std::vector<quint32> right(streams.size(), Free);
    for (size_t k = 0; k + 1 < sorted.size(); ++k)
        right[sorted[k]] = quint32(sorted[k + 1] + 1);
    QByteArray dir(qsizetype(dirSectors) * 512, '\0');
    // Fills one 128-byte entry: the UTF-16 name; at 64 its byte length with terminator; type at 66
    // and colour 1 at 67; left, right and child links at 68, 72 and 76; start sector at 116 and
    // size at 120.
    const auto entry = [&](int index, const QString& name, quint8 type, quint32 r, quint32 child, quint32 first,
                           quint32 size) {
        const qsizetype at = qsizetype(index) * 128;
        for (qsizetype k = 0; k < name.size(); ++k)
            qToLittleEndian(quint16(name.at(k).unicode()), dir.data() + at + 2 * k);
        qToLittleEndian(quint16((name.size() + 1) * 2), dir.data() + at + 64);
        dir[at + 66] = char(type);
        dir[at + 67] = char(1);
        dir = putU32(putU32(putU32(dir, at + 68, Free), at + 72, r), at + 76, child);
        dir = putU32(putU32(dir, at + 116, first), at + 120, size);
    };
    // Unused entries in the directory sectors get Free for all three links; their other bytes stay
    // zero.
    for (int k = int(streams.size()) + 1; k < int(dirSectors) * 4; ++k)
        dir = putU32(putU32(putU32(dir, k * 128 + 68, Free), k * 128 + 72, Free), k * 128 + 76, Free);
    // The root owns the mini stream: its start is the mini stream's first sector, or End when
    // there is none, and its size is the padded mini stream length.
    entry(0, QStringLiteral("Root Entry"), 5, Free, streams.empty() ? Free : quint32(sorted[0] + 1),
          mini.isEmpty() ? End : miniAt, quint32(mini.size()));
    for (size_t i = 0; i < streams.size(); ++i)
        entry(int(i) + 1, streams[i].name, 2, right[i], Free, start[i], quint32(streams[i].data.size()));

    // Signature, minor version 0x3E, major version 3, byte order 0xFFFE, sector shift 9 (512
    // bytes) and mini shift 6 (64 bytes). Then one FAT sector, the directory's first sector, the
    // 4096 cutoff, the mini FAT's place and count, no DIFAT sectors, and the first of 109 FAT
    // slots naming sector 0.
    QByteArray header(512, '\0');
    header = putU32(putU32(header, 0, 0xE011CFD0), 4, 0xE11AB1A1);
    qToLittleEndian(quint16(0x3E), header.data() + 24);
    qToLittleEndian(quint16(3), header.data() + 26);
    qToLittleEndian(quint16(0xFFFE), header.data() + 28);
    qToLittleEndian(quint16(9), header.data() + 30);
    qToLittleEndian(quint16(6), header.data() + 32);
    header = putU32(putU32(putU32(header, 44, 1), 48, dirAt), 56, Cutoff);
    header = putU32(putU32(header, 60, miniFat.empty() ? End : miniFatAt), 64, miniFatSectors);
    header = putU32(putU32(putU32(header, 68, End), 72, 0), 76, 0);
    for (int k = 1; k < 109; ++k)
        header = putU32(header, 76 + 4 * k, Free);

    QByteArray out = header;
    for (const quint32 f : fat)
        out += Body().u32(f);
    out += dir;
    QByteArray miniFatBytes;
    for (const quint32 f : miniFat)
        miniFatBytes += Body().u32(f);
    // Unused mini FAT entries are padded with 0xFF bytes, which read as Free.
    miniFatBytes += QByteArray(qsizetype(miniFatSectors) * 512 - miniFatBytes.size(), '\xFF');
    out += miniFatBytes;
    out += mini + QByteArray(qsizetype(miniSectors) * 512 - mini.size(), '\0');
    // big already ends on a sector boundary, since each stream in it was padded to a multiple of
    // 512 bytes.
    out += big;
    return out;
}

// A property set with one empty section, as the summary streams hold when nothing is filled in.
QByteArray summary(quint32 fmtidFirst)
{
    // Byte order 0xFFFE, version 0, a system id and a zero class id come first. One section
    // follows, whose id has only its first 4 bytes set, at offset 48: the 28-byte header plus 20
    // bytes of id and offset. The section itself is its size 8 and a count of zero properties.
    return Body()
        .u16(0xFFFE)
        .u16(0)
        .u32(0x00020006)
        .u32(0)
        .u32(0)
        .u32(0)
        .u32(0)
        .u32(1)
        .u32(fmtidFirst)
        .u32(0)
        .u32(0)
        .u32(0)
        .u32(48)
        .u32(8)
        .u32(0);
}

}  // namespace

// Three layouts: hand-built with the two summary streams; hand-built with five streams, where the
// workbook is the fifth entry but its data is placed first; or written through CompoundFileWriter.
QByteArray compoundFile(const QByteArray& stream, Layout layout)
{
    const QString workbook = QStringLiteral("Workbook");
    const Stream info{QStringLiteral("\u0005SummaryInformation"), summary(0xF29F85E0)};
    const Stream docInfo{QStringLiteral("\u0005DocumentSummaryInformation"), summary(0xD5CDD502)};
    switch (layout) {
    case Layout::AfterSummary:
        // Excel's directory order, the summaries' bytes first.
        return smallCompoundFile({{workbook, stream}, info, docInfo}, {1, 2, 0});
    case Layout::PastFourthEntry:
        return smallCompoundFile({{QStringLiteral("\u0001CompObj"), summary(0)},
                                  info,
                                  docInfo,
                                  {QStringLiteral("\u0001Ole"), summary(0)},
                                  {workbook, stream}},
                                 {4, 0, 1, 2, 3});
    case Layout::Sectors:
        break;
    }
    // The stream is padded with zeros up to the writer's MinStreamSize. begin, write and finish
    // run in that order, and any failure aborts through qFatal.
    QByteArray padded = stream;
    if (padded.size() < qsizetype(CompoundFileWriter::MinStreamSize))
        padded.append(QByteArray(qsizetype(CompoundFileWriter::MinStreamSize) - padded.size(), '\0'));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CompoundFileWriter writer(buffer, workbook, quint64(padded.size()));
    if (!writer.begin() || !writer.write(padded.constData(), padded.size()) || !writer.finish())
        qFatal("compound file not written");
    return buffer.data();
}

// Returns the text of each cell in bankWorkbook's six-row, nine-column sheet, with an empty string
// where a cell is blank, missing or empty text. Example: the RK 44986 under XF 62's yyyy-mm-dd
// format reads 2023-03-01.
std::vector<QStringList> bankCells()
{
    return {
        {"交易日期", "交易时间", "记账时间", "摘要", "收入", "支出", "余额", "对方户名", "备注"},
        {"2023-03-01", "09:05:33", "2023-03-01 09:05:33", "工资", "12345.67", "", "22345.67", "张三", "三月"},
        {"2023-03-02", "12:00:00", "2023-03-02 12:00:00", "Transfer", "", "25.5", "22320.17", "李四", "TRUE"},
        {"2023-03-03", "23:59:59", "2023-03-03 23:59:59", "消费", "", "-200", "22520.17", "", "#DIV/0!"},
        {"2023-03-31", "00:00:00", "2023-03-31 00:00:00", "利息", "0.3", "", "22520.47", "FALSE", "季度结息"},
        {"", "", "", "", "", "", "", "", "合计"},
    };
}

// Row 0 holds the headers from the SST. Rows 1 to 5 mix RK, NUMBER, LABEL, LABELSST, MULRK, BLANK,
// BOOLERR and formula records with cached numbers, strings, booleans and empty text. LABELSST
// indexes follow strings: 0 to 8 are the headers, 9 onward the later texts.
QByteArray bankWorkbook(Layout layout, bool emptyRecord)
{
    const QStringList strings{"交易日期", "交易时间", "记账时间", "摘要", "收入", "支出",     "余额", "对方户名",
                              "备注",     "工资",     "三月",     "消费", "利息", "季度结息", "合计"};
    QByteArray c;
    for (int i = 0; i < 9; ++i)
        c += cell(LabelSst, 0, i, 21, Body().u32(quint32(i)));
    // Row 1: an integer RK date, NUMBER time and date-time, a shared string, a two-decimal number, a blank, a
    // formula's number, a LABEL.
    c += cell(Rk, 1, 0, 62, Body().u32(rkInt(44986, false)));
    // 32733 seconds is 9 h 5 min 33 s, so this fraction of a day shows as 09:05:33 under XF 63.
    c += cell(Number, 1, 1, 63, Body().f64(32733.0 / 86400));
    c += cell(Number, 1, 2, 64, Body().f64(44986 + 32733.0 / 86400));
    c += cell(LabelSst, 1, 3, 21, Body().u32(9));
    c += cell(Number, 1, 4, 65, Body().f64(12345.67));
    c += cell(Blank, 1, 5, 21, {});
    c += formulaNumber(1, 6, 65, 22345.67);
    c += cell(Label, 1, 7, 21, Body().text(QStringLiteral("张三")));
    c += cell(LabelSst, 1, 8, 21, Body().u32(10));
    // Row 2: a floating RK time, a formula's date-time, a narrow LABEL, MULRK with hundredths, a formula's
    // string, a boolean.
    c += cell(Number, 2, 0, 62, Body().f64(44987));
    c += cell(Rk, 2, 1, 63, Body().u32(rkFloat(0.5)));
    c += formulaNumber(2, 2, 64, 44987.5);
    c += cell(Label, 2, 3, 21, Body().text(QStringLiteral("Transfer")));
    // MULRK: row 2 and first column 5, then an XF and an RK per cell, then the last column 6; 2550
    // and 2232017 hundredths read 25.50 and 22320.17.
    c += record(MulRk, Body().u16(2).u16(5).u16(21).u32(rkInt(2550, true)).u16(21).u32(rkInt(2232017, true)).u16(6));
    c += formulaResult(2, 7, 21, 0, 0);
    // A formula with a string result is followed directly by STRING holding that text.
    c += record(String, Body().text(QStringLiteral("李四")));
    // Value 1 with flag 0 is the boolean TRUE; the error in row 3 carries code 0x07 with flag 1,
    // which bankCells lists as #DIV/0!.
    c += cell(BoolErr, 2, 8, 21, Body().u8(1).u8(0));
    // Row 3: dates as floating and integer RKs; an error; a negative number.
    c += cell(Rk, 3, 0, 62, Body().u32(rkInt(44988, false)));
    c += cell(Number, 3, 1, 63, Body().f64(86399.0 / 86400));
    c += cell(Number, 3, 2, 64, Body().f64(44988 + 86399.0 / 86400));
    c += cell(LabelSst, 3, 3, 21, Body().u32(11));
    c += record(MulRk, Body().u16(3).u16(5).u16(21).u32(rkInt(-200, false)).u16(21).u32(rkInt(2252017, true)).u16(6));
    c += cell(BoolErr, 3, 8, 21, Body().u8(0x07).u8(1));
    // Row 4: a formula's boolean; an empty-text formula stays empty.
    c += cell(Number, 4, 0, 62, Body().f64(45016));
    c += cell(Rk, 4, 1, 63, Body().u32(rkInt(0, false)));
    c += cell(Rk, 4, 2, 64, Body().u32(rkInt(45016, false)));
    c += cell(LabelSst, 4, 3, 21, Body().u32(12));
    // 30 hundredths reads as 0.30, listed as 0.3.
    c += cell(Rk, 4, 4, 21, Body().u32(rkInt(30, true)));
    c += formulaNumber(4, 6, 21, 22520.47);
    c += formulaResult(4, 7, 21, 1, 0);
    c += cell(LabelSst, 4, 8, 21, Body().u32(13));
    c += formulaResult(5, 0, 21, 3, 0);
    c += cell(LabelSst, 5, 8, 21, Body().u32(14));
    // Fewer fonts keep the workbook under 4096 bytes, where it goes into the mini stream.
    QByteArray head = excel2007GlobalsHead(layout == Layout::AfterSummary ? 5 : 27);
    // An empty record of type 0 before the sheet list, which other readers skip and FreeXL takes for the end of
    // the stream: it then finds no sheet.
    if (emptyRecord)
        head += record(0x0000, {});
    const QByteArray stream = workbookStream(head, strings, {{QStringLiteral("sheet"), c}});
    // A stream of 4096 bytes or more would take whole sectors instead of the mini stream, so
    // AfterSummary would no longer lay it out as intended.
    if (layout == Layout::AfterSummary && stream.size() >= 4096)
        qFatal("workbook too big for the mini stream");
    return compoundFile(stream, layout);
}

}  // namespace BiffFixture
