#include "storage/OperationLog.h"

#include "common/Timestamp.h"
#include "storage/Database.h"

void OperationLog::write(qint64 bookId, const QDateTime& at, const QString& item, const QString& content)
{
    if (!enabled_ || !usable_)
        return;
    // The program's clock, not the column default: the log viewer's date filters are tested on a fixed day.
    db_.execute(QStringLiteral("INSERT INTO log_sorali (addtime, name, nl, userid) VALUES (?, ?, ?, ?)"),
                {Timestamp::text(at), item, content.isNull() ? QString(QLatin1String("")) : content, bookId});
}
