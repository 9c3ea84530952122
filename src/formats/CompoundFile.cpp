/*
 * Writes a compound file holding a single stream in one forward pass over a QIODevice. The
 * constructor sizes the FAT and DIFAT from the announced stream size. begin() writes the header
 * sector, write() passes the stream's bytes straight through, and finish() pads the stream to
 * whole sectors and appends the directory, FAT and DIFAT sectors. Calls must come in that order.
 * The sector numbers begin() writes into the header are the ones finish() later fills, since both
 * derive them from the same three counts.
 */
#include "formats/CompoundFile.h"

#include <QByteArray>
#include <QIODevice>
#include <QtEndian>

namespace {

constexpr quint32 SectorSize = 512;
constexpr quint32 IdsPerSector = SectorSize / 4;
constexpr quint32 HeaderDifatIds = 109;
constexpr quint32 FreeSect = 0xFFFFFFFF;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FatSect = 0xFFFFFFFD;
constexpr quint32 DifSect = 0xFFFFFFFC;
constexpr quint32 NoStream = 0xFFFFFFFF;

void put16(QByteArray& b, qsizetype at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}

void put32(QByteArray& b, qsizetype at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}

void putDirectoryEntry(QByteArray& sector, int index, const QString& name, quint8 type, quint32 child, quint32 start,
                       quint64 size)
{
    // Each directory entry takes 128 bytes, so indexes 0 to 3 fill one 512-byte sector.
    const qsizetype at = qsizetype(index) * 128;
    // Names are cut to 31 UTF-16 units so the 64-byte name field keeps room for its terminator,
    // which the zero-filled sector supplies.
    const qsizetype chars = std::min<qsizetype>(name.size(), 31);
    for (qsizetype i = 0; i < chars; ++i)
        put16(sector, at + 2 * i, name.at(i).unicode());
    // The stored length counts bytes including the terminator: "Root Entry" has 10 units, giving
    // 22. An unused entry (type 0) gets 0.
    put16(sector, at + 64, quint16(type == 0 ? 0 : (chars + 1) * 2));
    sector[at + 66] = char(type);
    sector[at + 67] = char(type == 0 ? 0 : 1);  // black: a tree of one node per level
    put32(sector, at + 68, NoStream);
    put32(sector, at + 72, NoStream);
    put32(sector, at + 76, child);
    put32(sector, at + 116, start);
    qToLittleEndian(size, sector.data() + at + 120);
}

}  // namespace

CompoundFileWriter::CompoundFileWriter(QIODevice& device, const QString& streamName, quint64 streamSize)
    : device_(device), name_(streamName), size_(streamSize)
{
    // Rounds up: 5000 bytes need 10 sectors.
    streamSectors_ = quint32((size_ + SectorSize - 1) / SectorSize);
    // The FAT covers every sector, its own and the DIFAT's among them: grow both until they cover themselves.
    for (;;) {
        // The 1 is the directory sector. Example: 8 stream sectors give a total of 9 and one FAT
        // sector in the first pass. The second pass gives a total of 10 and still one FAT sector,
        // so the loop stops. The counts only grow, so the loop ends.
        const quint64 total = quint64(streamSectors_) + 1 + fatSectors_ + difatSectors_;
        const quint32 fat = quint32((total + IdsPerSector - 1) / IdsPerSector);
        // Beyond the 109 ids in the header, each DIFAT sector lists 127 FAT sectors, and its last
        // slot points to the next DIFAT sector.
        const quint32 difat =
            fat <= HeaderDifatIds ? 0 : (fat - HeaderDifatIds + IdsPerSector - 2) / (IdsPerSector - 1);
        if (fat == fatSectors_ && difat == difatSectors_)
            break;
        fatSectors_ = fat;
        difatSectors_ = difat;
    }
}

bool CompoundFileWriter::put(const char* data, qint64 size)
{
    // Repeats short writes until every byte is out; a write that returns zero or less fails the
    // whole step.
    qint64 done = 0;
    while (done < size) {
        const qint64 n = device_.write(data + done, size - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool CompoundFileWriter::putSector(const QByteArray& sector)
{
    return put(sector.constData(), sector.size());
}

bool CompoundFileWriter::begin()
{
    // Rejected before any byte is written, so a refused size leaves the device untouched.
    if (size_ < MinStreamSize || size_ > MaxStreamSize)
        return false;
    // The header is not a numbered sector: sector 0 is the stream's first.
    const quint32 directory = streamSectors_;
    const quint32 firstFat = directory + 1;
    const quint32 firstDifat = firstFat + fatSectors_;

    QByteArray h(SectorSize, '\0');
    static const unsigned char signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(std::begin(signature), std::end(signature), h.data());
    put16(h, 24, 0x003E);  // minor version
    put16(h, 26, 0x0003);  // major version: 512-byte sectors
    put16(h, 28, 0xFFFE);  // little-endian
    put16(h, 30, 9);       // sector shift: 512
    put16(h, 32, 6);       // mini sector shift: 64
    put32(h, 44, fatSectors_);
    put32(h, 48, directory);
    put32(h, 56, quint32(MinStreamSize));  // mini stream cutoff
    put32(h, 60, EndOfChain);              // no mini FAT
    put32(h, 68, difatSectors_ ? firstDifat : EndOfChain);
    put32(h, 72, difatSectors_);
    // Header slots past the FAT sector count are marked free.
    for (quint32 i = 0; i < HeaderDifatIds; ++i)
        put32(h, 76 + 4 * i, i < fatSectors_ ? firstFat + i : FreeSect);
    return putSector(h);
}

bool CompoundFileWriter::write(const char* data, qint64 size)
{
    // Surplus bytes are refused whole, before any of them reaches the device.
    if (written_ + quint64(size) > size_)
        return false;
    written_ += quint64(size);
    return put(data, size);
}

bool CompoundFileWriter::finish()
{
    if (written_ != size_)
        return false;
    // Example: 5000 bytes in 10 sectors leave 120 bytes of zeros.
    const quint32 padding = quint32(quint64(streamSectors_) * SectorSize - size_);
    if (padding > 0 && !putSector(QByteArray(padding, '\0')))
        return false;

    const quint32 directory = streamSectors_;
    const quint32 firstFat = directory + 1;
    const quint32 firstDifat = firstFat + fatSectors_;

    QByteArray dir(SectorSize, '\0');
    // The root entry (type 5) has the stream as its only child and no sectors of its own; the
    // stream (type 2) starts at sector 0.
    putDirectoryEntry(dir, 0, QStringLiteral("Root Entry"), 5, 1, EndOfChain, 0);
    putDirectoryEntry(dir, 1, name_, 2, NoStream, size_ > 0 ? 0 : EndOfChain, size_);
    // Entries 2 and 3 stay unused and fill out the sector.
    putDirectoryEntry(dir, 2, {}, 0, NoStream, 0, 0);
    putDirectoryEntry(dir, 3, {}, 0, NoStream, 0, 0);
    if (!putSector(dir))
        return false;

    // Example with 8 stream sectors: entries 0 to 6 point to the next sector, and 7 and the
    // directory sector 8 end their chains. Entry 9 is the FAT sector, and 10 onwards are free.
    const auto fatEntry = [&](quint32 sector) -> quint32 {
        if (sector + 1 < streamSectors_)
            return sector + 1;
        if (sector < streamSectors_ || sector == directory)
            return EndOfChain;
        if (sector < firstDifat)
            return FatSect;
        if (sector < firstDifat + difatSectors_)
            return DifSect;
        return FreeSect;
    };
    // One buffer serves every FAT sector, since each pass overwrites all 128 of its entries.
    QByteArray fat(SectorSize, '\0');
    for (quint32 s = 0; s < fatSectors_; ++s) {
        for (quint32 i = 0; i < IdsPerSector; ++i)
            put32(fat, 4 * i, fatEntry(s * IdsPerSector + i));
        if (!putSector(fat))
            return false;
    }

    QByteArray difat(SectorSize, '\0');
    for (quint32 d = 0; d < difatSectors_; ++d) {
        for (quint32 i = 0; i < IdsPerSector - 1; ++i) {
            // DIFAT sector d continues the list after the header's 109 ids: sector 0 covers FAT
            // sectors 109 to 235.
            const quint32 fatIndex = HeaderDifatIds + d * (IdsPerSector - 1) + i;
            put32(difat, 4 * i, fatIndex < fatSectors_ ? firstFat + fatIndex : FreeSect);
        }
        // The last slot chains to the next DIFAT sector, or ends the chain.
        put32(difat, SectorSize - 4, d + 1 < difatSectors_ ? firstDifat + d + 1 : EndOfChain);
        if (!putSector(difat))
            return false;
    }
    return true;
}
