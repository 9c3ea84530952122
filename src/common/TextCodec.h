#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// GB18030 at the borders of the program: settings files, option lists, the restore note and CSV exports.
// Identical to GBK for every GBK character and able to hold any character a user types.
namespace TextCodec {

QByteArray toGb18030(const QString& text);
// Bytes that are no valid GB18030 become U+FFFD; nothing throws.
QString fromGb18030(const QByteArray& bytes);

// Lines joined with CR LF; no line end after the last line.
QByteArray joinCrlf(const QStringList& lines);
// Splits on CR LF, LF or CR.
QStringList splitLines(const QString& text);

// Writes all bytes; false when the device refused any of them.
bool writeAll(QIODevice& device, const QByteArray& bytes);

// Writes a whole file through a temporary file so that a failed write leaves the old file intact.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

}  // namespace TextCodec
