#pragma once

#include <QDateTime>
#include <QString>

// The copy of the account database made when the program ends.
namespace Backup {

QByteArray restoreNote();
// Copies dataDir/zb.tuvo into backupDir as zb_yyyyMMdd_HHmmss.tuvo (never over another backup) and
// writes the restore note. Returns the new file's path, or empty when no backup could be made.
QString makeBackup(const QString& dataDir, const QString& backupDir, const QDateTime& now, QString* error = nullptr);

}  // namespace Backup
