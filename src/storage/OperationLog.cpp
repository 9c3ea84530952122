#include "storage/OperationLog.h"

#include "storage/Database.h"

void OperationLog::write(qint64 bookId, const QString& item, const QString& content)
{
    if (!enabled_)
        return;
    // addtime is left to the column default: the database's local time of the insert.
    db_.execute(QStringLiteral("INSERT INTO log_sorali (name, nl, userid) VALUES (?, ?, ?)"),
                {item, content.isNull() ? QString(QLatin1String("")) : content, bookId});
}
