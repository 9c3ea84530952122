#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QIODevice;

// GB18030 at the borders of the program: settings files, option lists, the restore note and CSV exports.
// Identical to GBK for every GBK character and able to hold any character a user types.
namespace TextCodec {

// Nothing when the text has no GB18030 form (half of a surrogate pair) or no converter is at hand: never
// bytes of another encoding in its place.
std::optional<QByteArray> toGb18030(const QString& text);
// What to tell the user when toGb18030 gave nothing.
QString conversionError();
// Bytes that are no valid GB18030 become U+FFFD; nothing throws.
QString fromGb18030(const QByteArray& bytes);

// Lines joined with CR LF, in GB18030; no line end after the last line. Nothing as for toGb18030.
std::optional<QByteArray> joinCrlf(const QStringList& lines);
// Splits on CR LF, LF or CR.
QStringList splitLines(const QString& text);

// Writes all bytes; false when the device refused any of them.
bool writeAll(QIODevice& device, const QByteArray& bytes);

// Writes a whole file through a temporary file so that a failed write leaves the old file intact. Unbuffered:
// a buffered QSaveFile takes a flush that fails at commit (a full disk) for success and keeps a cut file.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// GB18030 a character at a time, for writers that put out many texts: each character's bytes are looked up once
// and then copied. The bytes are those toGb18030 gives for the whole text.
class Gb18030Encoder {
public:
    Gb18030Encoder();
    ~Gb18030Encoder();
    Gb18030Encoder(const Gb18030Encoder&) = delete;
    Gb18030Encoder& operator=(const Gb18030Encoder&) = delete;

    // False when no converter is at hand.
    bool isReady() const;
    // Appends c's bytes; false for a surrogate, which has none.
    bool append(char32_t c, std::string& out)
    {
        if (c < 0x80) {
            out += char(c);
            return true;
        }
        if (c <= 0xFFFF) {
            const Known& k = bmp_[c];
            if (k.size != 0) {
                out.append(k.bytes, k.size);
                return true;
            }
        }
        return lookUp(c, out);
    }
    // Appends the bytes of text; false at half of a surrogate pair (out then holds the bytes before it).
    bool append(QStringView text, std::string& out);

private:
    struct Known {
        char bytes[4];
        quint8 size = 0;  // 0 while not looked up
    };
    bool lookUp(char32_t c, std::string& out);
    struct Closer {
        void operator()(void* converter) const;
    };
    std::unique_ptr<void, Closer> converter_;
    std::vector<Known> bmp_;
};

}  // namespace TextCodec
