/*
 * Keeps the four option lists, each in its own GB18030 file in the data folder. readText decodes a
 * file and joins its lines with '\n', and read then trims each line and drops the blank ones. Both
 * forms of writeText encode through fileBytes, which joins the lines with CRLF, and they fail when
 * that encoding gives nothing.
 */
#include "common/OptionLists.h"

#include "common/TextCodec.h"

#include <QFile>

namespace {

// None when joinCrlf cannot encode the text; the file form of writeText reports this as
// TextCodec::conversionError().
std::optional<QByteArray> fileBytes(const QString& text)
{
    return TextCodec::joinCrlf(TextCodec::splitLines(text));
}

}  // namespace

namespace OptionLists {

QString name(List list)
{
    switch (list) {
    case List::Category:
        return QStringLiteral("收支类别");
    case List::Account:
        return QStringLiteral("收支账户");
    case List::Handler:
        return QStringLiteral("经手人");
    case List::Note:
        return QStringLiteral("备注");
    }
    return {};
}

QString filePath(const QString& dataDir, List list)
{
    // For example, dataDir "/d" and List::Handler give "/d/经手人.lq".
    return dataDir + QLatin1Char('/') + name(list) + QStringLiteral(".lq");
}

QStringList read(const QString& dataDir, List list)
{
    QStringList items;
    for (const QString& line : TextCodec::splitLines(readText(dataDir, list))) {
        const QString item = line.trimmed();
        if (!item.isEmpty())
            items << item;
    }
    return items;
}

QString readText(const QString& dataDir, List list)
{
    QFile file(filePath(dataDir, list));
    // A missing or unreadable file gives empty text, so read returns an empty list and no error.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Lists written by older releases or edited in Notepad may end lines either way.
    return TextCodec::splitLines(TextCodec::fromGb18030(file.readAll())).join(QLatin1Char('\n'));
}

bool writeText(const QString& dataDir, List list, const QString& text, QString* error)
{
    const std::optional<QByteArray> bytes = fileBytes(text);
    if (!bytes) {
        if (error)
            *error = TextCodec::conversionError();
        return false;
    }
    // The file is replaced through writeFileAtomically; the device form below writes straight into
    // the caller's device.
    return TextCodec::writeFileAtomically(filePath(dataDir, list), *bytes, error);
}

bool writeText(QIODevice& device, const QString& text)
{
    const std::optional<QByteArray> bytes = fileBytes(text);
    return bytes && TextCodec::writeAll(device, *bytes);
}

}  // namespace OptionLists
