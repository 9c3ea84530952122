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
    QByteArray out(text.size() * 4 + 8, Qt::Uninitialized);
    const int32_t n = ucnv_fromUChars(c.get(), out.data(), int32_t(out.size()),
                                      reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    out.truncate(n);
    return out;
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
    QString out(bytes.size() * 2 + 2, Qt::Uninitialized);
    const int32_t n = ucnv_toUChars(c.get(), reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                                    bytes.constData(), int32_t(bytes.size()), &status);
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
    static const QRegularExpression re(QStringLiteral("\r\n|\n|\r"));
    return text.split(re);
}

bool writeAll(QIODevice& device, const QByteArray& bytes)
{
    qint64 done = 0;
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
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || !writeAll(file, bytes) || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

}  // namespace TextCodec
