/*
 * Writes a zip archive to a device as a stream, with no seeking back. beginEntry writes a local
 * header whose CRC and sizes are zero, as Flags bit 3 allows. write updates the entry's CRC and
 * size and raw-deflates the bytes straight to the device. endEntry finishes deflate and appends a
 * data descriptor with the real values. Calls must go beginEntry, write any number of times,
 * endEntry, repeated per entry, then finish, which writes the central directory from the entries
 * recorded on the way; the first error is kept in error_ and makes every later call return false.
 */
#include "formats/ZipWriter.h"

#include "common/TextCodec.h"

#include <QIODevice>
#include <QtEndian>

#include <zlib.h>

namespace {

constexpr quint32 LocalHeader = 0x04034b50;
constexpr quint32 DataDescriptor = 0x08074b50;
constexpr quint32 CentralHeader = 0x02014b50;
constexpr quint32 EndOfDirectory = 0x06054b50;
// Bit 3: sizes and CRC in the data descriptor; bit 11: names in UTF-8.
constexpr quint16 Flags = 0x0808;
// Zip version 2.0, the one for deflate, used as both made-by and needed version.
constexpr quint16 Version = 20;
constexpr quint16 Deflated = 8;
// 1 January 1980, midnight: the same bytes for the same table.
constexpr quint16 DosTime = 0;
// DOS dates hold years since 1980 from bit 9, the month in bits 5 to 8 and the day in bits 0 to 4:
// year 0, month 1, day 1.
constexpr quint16 DosDate = (0 << 9) | (1 << 5) | 1;
// The largest value of the 32-bit size and offset fields; no zip64 records are written, so
// reaching it fails the archive.
constexpr quint64 Limit = 0xFFFFFFFFu;
constexpr qsizetype Chunk = 1 << 16;

// Zip fields are little-endian.
void u16(QByteArray& b, quint16 v)
{
    char x[2];
    qToLittleEndian(v, x);
    b.append(x, 2);
}

void u32(QByteArray& b, quint32 v)
{
    char x[4];
    qToLittleEndian(v, x);
    b.append(x, 4);
}

QString tooBig()
{
    return QStringLiteral("表格太大，无法写成XLSX表格。");
}

}  // namespace

// Owns the open entry's deflate state; deflateEnd runs only once deflateInit2 has succeeded.
struct ZipWriter::Stream {
    z_stream z{};
    bool open = false;
    ~Stream()
    {
        if (open)
            deflateEnd(&z);
    }
};

ZipWriter::ZipWriter(QIODevice& device) : device_(device)
{
    out_.reserve(Chunk + 1024);
}

ZipWriter::~ZipWriter() = default;

// Keeps the first error only and returns false so callers can return its result directly.
bool ZipWriter::fail(const QString& error)
{
    if (error_.isEmpty())
        error_ = error;
    return false;
}

// Every archive byte passes here, so written_ is the next byte's offset, recorded by beginEntry
// and used by finish as the directory's start.
bool ZipWriter::put(const char* data, qsizetype size)
{
    if (!error_.isEmpty())
        return false;
    const QByteArray bytes = QByteArray::fromRawData(data, size);
    if (!TextCodec::writeAll(device_, bytes))
        return fail(QStringLiteral("写入文件失败：%1").arg(device_.errorString()));
    written_ += quint64(size);
    if (written_ >= Limit)
        return fail(tooBig());
    return true;
}

bool ZipWriter::beginEntry(const QString& name, int level)
{
    // Only one entry at a time: calling while one is open fails.
    if (!error_.isEmpty() || stream_)
        return fail(QStringLiteral("写入XLSX表格失败。"));
    Entry e;
    e.name = name.toUtf8();
    e.offset = written_;
    // crc32 with no data gives the starting CRC.
    e.crc = quint32(crc32(0, nullptr, 0));
    QByteArray h;
    u32(h, LocalHeader);
    u16(h, Version);
    u16(h, Flags);
    u16(h, Deflated);
    u16(h, DosTime);
    u16(h, DosDate);
    u32(h, 0);  // CRC and sizes: in the data descriptor
    u32(h, 0);
    u32(h, 0);
    u16(h, quint16(e.name.size()));
    u16(h, 0);
    h += e.name;
    // Recorded before deflate starts so write and endEntry find the entry at the back.
    entries_.push_back(e);
    stream_ = std::make_unique<Stream>();
    // Negative window bits give raw deflate with no zlib header or trailer, the form zip entries
    // hold.
    if (deflateInit2(&stream_->z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return fail(QStringLiteral("写入XLSX表格失败：无法压缩。"));
    stream_->open = true;
    return put(h.constData(), h.size());
}

// Output comes in 64 KiB pieces, each counted into packed and put out. Without last, looping stops
// once deflate leaves room in the output, having taken all input; with last, Z_FINISH repeats
// until Z_STREAM_END.
bool ZipWriter::deflateSome(const char* data, qsizetype size, bool last)
{
    Entry& e = entries_.back();
    z_stream& z = stream_->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = uInt(size);
    char buffer[Chunk];
    int status = Z_OK;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
        if (status == Z_STREAM_ERROR)
            return fail(QStringLiteral("写入XLSX表格失败：无法压缩。"));
        const qsizetype produced = qsizetype(sizeof buffer - z.avail_out);
        e.packed += quint64(produced);
        if (produced > 0 && !put(buffer, produced))
            return false;
    } while (z.avail_out == 0 || (last && status != Z_STREAM_END));
    return true;
}

bool ZipWriter::write(const char* data, qsizetype size)
{
    if (!error_.isEmpty() || !stream_)
        return false;
    Entry& e = entries_.back();
    // Size and CRC are of the data before compression.
    e.size += quint64(size);
    if (e.size >= Limit)
        return fail(tooBig());
    e.crc = quint32(crc32(e.crc, reinterpret_cast<const Bytef*>(data), uInt(size)));
    return deflateSome(data, size, false);
}

bool ZipWriter::endEntry()
{
    if (!error_.isEmpty() || !stream_)
        return false;
    // Finishing with no input flushes whatever deflate still holds.
    if (!deflateSome(nullptr, 0, true))
        return false;
    // Releasing the stream lets the next beginEntry start.
    stream_.reset();
    const Entry& e = entries_.back();
    QByteArray d;
    u32(d, DataDescriptor);
    u32(d, e.crc);
    u32(d, quint32(e.packed));
    u32(d, quint32(e.size));
    // Signature, CRC, compressed then uncompressed size, as Flags bit 3 announces.
    return put(d.constData(), d.size());
}

bool ZipWriter::finish()
{
    // Fails while an entry is still open.
    if (!error_.isEmpty() || stream_)
        return false;
    const quint64 start = written_;
    QByteArray dir;
    // One header per entry, repeating the local header's fields with the real CRC and sizes and
    // the offset of its local header.
    for (const Entry& e : entries_) {
        u32(dir, CentralHeader);
        u16(dir, Version);
        u16(dir, Version);
        u16(dir, Flags);
        u16(dir, Deflated);
        u16(dir, DosTime);
        u16(dir, DosDate);
        u32(dir, e.crc);
        u32(dir, quint32(e.packed));
        u32(dir, quint32(e.size));
        u16(dir, quint16(e.name.size()));
        u16(dir, 0);  // extra field
        u16(dir, 0);  // comment
        u16(dir, 0);  // disk
        u16(dir, 0);  // internal attributes
        u32(dir, 0);  // external attributes
        u32(dir, quint32(e.offset));
        dir += e.name;
    }
    QByteArray end;
    // End record: disk numbers zero, the entry count on this disk and in all, the directory's size
    // and start, no comment.
    u32(end, EndOfDirectory);
    u16(end, 0);
    u16(end, 0);
    u16(end, quint16(entries_.size()));
    u16(end, quint16(entries_.size()));
    u32(end, quint32(dir.size()));
    u32(end, quint32(start));
    u16(end, 0);
    dir += end;
    return put(dir.constData(), dir.size());
}
