/*
 * Converts between QString and GB18030 with ICU, splits and joins lines, and writes bytes to
 * devices and files. Each one-shot conversion opens its own converter, which the unique_ptr
 * deleter closes on return. Gb18030Encoder keeps one converter and a table with one entry per BMP
 * code point, filled on first use, so a repeated character is copied rather than converted again.
 * Encoding stops at a character with no GB18030 form. Decoding falls back to UTF-8 when ICU cannot
 * be opened or fails.
 */
#include "common/TextCodec.h"

#include <QIODevice>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include <unicode/ucnv.h>

#include <memory>

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openGb18030()
{
    UErrorCode status = U_ZERO_ERROR;
    // A failed open sets status, and the null converter is returned.
    Converter c(ucnv_open("GB18030", &status));
    if (U_FAILURE(status))
        return nullptr;
    return c;
}

}  // namespace

namespace TextCodec {

std::optional<QByteArray> toGb18030(const QString& text)
{
    if (text.isEmpty())
        return QByteArray();
    Converter c = openGb18030();
    if (!c)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // ICU would put a substitute byte for a lone surrogate and call it success.
    ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // One UTF-16 unit gives at most 4 bytes, and a surrogate pair gives 4 bytes for two units, so
    // 10 units need at most 40 bytes here; the buffer holds 48.
    QByteArray out(text.size() * 4 + 8, Qt::Uninitialized);
    const int32_t n = ucnv_fromUChars(c.get(), out.data(), int32_t(out.size()),
                                      reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // Cut back to the bytes actually written.
    out.truncate(n);
    return out;
}

// The converter may be null; isReady reports it, and lookUp then refuses every character.
Gb18030Encoder::Gb18030Encoder() : converter_(openGb18030().release()), bmp_(0x10000) {}

Gb18030Encoder::~Gb18030Encoder() = default;

void Gb18030Encoder::Closer::operator()(void* converter) const
{
    ucnv_close(static_cast<UConverter*>(converter));
}

bool Gb18030Encoder::isReady() const
{
    return converter_ != nullptr;
}

bool Gb18030Encoder::lookUp(char32_t c, std::string& out)
{
    // Lone surrogates and values past U+10FFFF are refused before ICU sees them.
    if (!converter_ || QChar::isSurrogate(c) || c > 0x10FFFF)
        return false;
    auto* converter = static_cast<UConverter*>(converter_.get());
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    UChar units[2];
    int32_t length = 0;
    // ICU takes UTF-16, so U+20000 goes in as the pair D840 DC00.
    if (c > 0xFFFF) {
        units[0] = UChar(QChar::highSurrogate(c));
        units[1] = UChar(QChar::lowSurrogate(c));
        length = 2;
    } else {
        units[0] = UChar(c);
        length = 1;
    }
    char bytes[8];
    const int32_t n = ucnv_fromUChars(converter, bytes, int32_t(sizeof bytes), units, length, &status);
    // A result outside 1..4 bytes is treated as a failure, so it never overruns Known::bytes.
    if (U_FAILURE(status) || n <= 0 || n > 4)
        return false;
    out.append(bytes, size_t(n));
    // Only BMP characters are cached; a supplementary one is converted again each time.
    if (c <= 0xFFFF) {
        Known& k = bmp_[c];
        std::copy(bytes, bytes + n, k.bytes);
        k.size = quint8(n);
    }
    return true;
}

bool Gb18030Encoder::append(QStringView text, std::string& out)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        // A valid pair is joined into one code point; an unpaired half goes to append(char32_t),
        // where lookUp refuses it.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            if (!append(QChar::surrogateToUcs4(c, text[i + 1].unicode()), out))
                return false;
            ++i;
        } else if (!append(char32_t(c), out)) {
            return false;
        }
    }
    return true;
}

QString conversionError()
{
    return QStringLiteral("文字中有无法转换为GB18030编码的字符。");
}

QString fromGb18030(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    Converter c = openGb18030();
    if (!c)
        return QString::fromUtf8(bytes);
    UErrorCode status = U_ZERO_ERROR;
    // Each input byte yields at most one UTF-16 unit, since a 4-byte sequence gives at most two,
    // so this buffer is ample.
    QString out(bytes.size() * 2 + 2, Qt::Uninitialized);
    const int32_t n = ucnv_toUChars(c.get(), reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                                    bytes.constData(), int32_t(bytes.size()), &status);
    // If ICU reports failure, the same bytes are read as UTF-8 instead.
    if (U_FAILURE(status))
        return QString::fromUtf8(bytes);
    out.truncate(n);
    return out;
}

std::optional<QByteArray> joinCrlf(const QStringList& lines)
{
    return toGb18030(lines.join(QStringLiteral("\r\n")));
}

QStringList splitLines(const QString& text)
{
    // CR LF is tried first, so "a\r\nb" gives two lines, not three; a text ending in a line end
    // gives a last empty line.
    static const QRegularExpression re(QStringLiteral("\r\n|\n|\r"));
    return text.split(re);
}

bool writeAll(QIODevice& device, const QByteArray& bytes)
{
    qint64 done = 0;
    // Repeats for partial writes; a zero or negative write ends with false.
    while (done < bytes.size()) {
        const qint64 n = device.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    // On any failed step the save is cancelled, so the existing file stays; the reason comes from
    // the QSaveFile.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || !writeAll(file, bytes) || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

}  // namespace TextCodec
