#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

class Database;

// The copy of the account database made when the program ends.
namespace Backup {

// Nothing when it cannot be written in GB18030 (no converter).
std::optional<QByteArray> restoreNote();
// Writes a copy of the open account database into backupDir as zb_yyyyMMdd_HHmmss.tuvo (never over another
// backup) through the database layer, and writes the restore note. Returns the new file's path, or empty
// when no backup could be made. Run it once no background work writes any more.
QString makeBackup(Database& accountDb, const QString& backupDir, const QDateTime& now, QString* error = nullptr);

// The lock file a running backup holds in backupDir.
inline const QString RunningLock = QStringLiteral(".backup.lock");

// Removes what backups stopped by a kill left in backupDir: the unfinished copy zb_*.tuvo.part with its
// journal, and a half-written restore note. Files of other names stay, and so does everything while a backup
// of another instance of the program is running. Called at start-up.
void removeLeftovers(const QString& backupDir);

}  // namespace Backup
