#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class QIODevice;

// A zip archive written front to back on a device that need not seek back: each entry's CRC and sizes follow
// its data in a data descriptor, the central directory comes last. Entries are deflated at the level given,
// a piece at a time, so that memory stays flat however large an entry grows. No Zip64: an entry or the
// archive that would reach 4 GiB is refused.
class ZipWriter {
public:
    explicit ZipWriter(QIODevice& device);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Each step is false once anything failed; error() says what, for the user.
    bool beginEntry(const QString& name, int level);
    bool write(const char* data, qsizetype size);
    bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
    bool endEntry();
    // The central directory; the archive is complete when this returns true.
    bool finish();
    QString error() const { return error_; }

private:
    struct Entry {
        QByteArray name;
        quint32 crc = 0;
        quint64 packed = 0;
        quint64 size = 0;
        quint64 offset = 0;
    };
    bool deflateSome(const char* data, qsizetype size, bool last);
    bool put(const char* data, qsizetype size);
    bool fail(const QString& error);

    QIODevice& device_;
    std::vector<Entry> entries_;
    struct Stream;
    std::unique_ptr<Stream> stream_;
    QByteArray out_;
    quint64 written_ = 0;
    QString error_;
};
