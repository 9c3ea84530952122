#pragma once

#include <QDateTime>
#include <QString>

// Date-times are stored and compared as local-time text, so that ranges compare correctly as text.
namespace Timestamp {

inline const QString Format = QStringLiteral("yyyy-MM-dd HH:mm:ss");

inline QString text(const QDateTime& at)
{
    return at.toString(Format);
}
inline QString dayStart(QDate day)
{
    return text(QDateTime(day, QTime(0, 0, 0)));
}
inline QString dayEnd(QDate day)
{
    return text(QDateTime(day, QTime(23, 59, 59)));
}

}  // namespace Timestamp
