#include "common/ui/RecordTimeBox.h"

#include "common/Timestamp.h"

namespace {

// Older books hold times typed without leading zeros, with slashes, or a date alone.
QDateTime parseStored(const QString& text)
{
    const QString t = text.trimmed();
    for (const char* format :
         {"yyyy-M-d H:m:s", "yyyy-M-d H:m", "yyyy-M-d", "yyyy/M/d H:m:s", "yyyy/M/d H:m", "yyyy/M/d"}) {
        const QDateTime at = QDateTime::fromString(t, QString::fromLatin1(format));
        if (at.isValid())
            return at;
    }
    return {};
}

}  // namespace

RecordTimeBox::RecordTimeBox(QWidget* parent) : QDateTimeEdit(parent)
{
    setDisplayFormat(Timestamp::Format);
    setCalendarPopup(true);
    // The earliest date the box can hold; the default would move anything before 1752 to 1752-09-14.
    setMinimumDate(QDate(100, 1, 1));
    setAccessibleName(QStringLiteral("记录时间"));
}

void RecordTimeBox::setStoredText(const QString& text, const QDateTime& fallback)
{
    const QDateTime at = parseStored(text);
    setDateTime(at.isValid() ? at : fallback);
    stored_ = text;
    shown_ = dateTime();
    hasStored_ = true;
}

bool RecordTimeBox::isChanged() const
{
    return !hasStored_ || dateTime() != shown_;
}

QString RecordTimeBox::timestampText() const
{
    return isChanged() ? Timestamp::text(dateTime()) : stored_;
}
