#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// A compound file (OLE2, version 3, 512-byte sectors) holding one stream, written front to back: the size is
// known first, so the header, the stream, the directory, the FAT and the DIFAT sectors go out in file order.
// Sectors: the stream's from 0, then one directory sector, then the FAT, then the DIFAT (past 109 FAT sectors).
class CompoundFileWriter {
public:
    // Streams this small would belong in the mini stream, which this writer does not make; callers pad.
    static constexpr quint64 MinStreamSize = 4096;
    static constexpr quint64 MaxStreamSize = 0x7FFFFFFF;

    CompoundFileWriter(QIODevice& device, const QString& streamName, quint64 streamSize);

    // Each step is false once the device refused bytes or the stream got more bytes than announced.
    bool begin();
    bool write(const char* data, qint64 size);
    // False too when the stream got fewer bytes than announced.
    bool finish();

private:
    bool put(const char* data, qint64 size);
    bool putSector(const QByteArray& sector);

    QIODevice& device_;
    QString name_;
    quint64 size_;
    quint64 written_ = 0;
    quint32 streamSectors_ = 0;
    quint32 fatSectors_ = 0;
    quint32 difatSectors_ = 0;
};
