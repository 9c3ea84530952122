#pragma once

#include <QDateTime>
#include <QString>

class Database;

// The copy of the account database made when the program ends.
namespace Backup {

QByteArray restoreNote();
// Writes a copy of the open account database into backupDir as zb_yyyyMMdd_HHmmss.tuvo (never over another
// backup) through the database layer, and writes the restore note. Returns the new file's path, or empty
// when no backup could be made. Run it once no background work writes any more.
QString makeBackup(Database& accountDb, const QString& backupDir, const QDateTime& now, QString* error = nullptr);

}  // namespace Backup
