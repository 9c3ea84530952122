#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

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

}  // namespace TextCodec
