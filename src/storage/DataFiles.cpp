/*
 * Keeps the data folder private and ties a database's write-ahead log to the file it was written
 * for. identity() fingerprints a file. recordLogOwner stores that fingerprint in a -walowner file
 * beside the database. Before the next open, dropForeignLog removes the -wal and -shm files when
 * the stored fingerprint no longer matches the file.
 */
#include "storage/DataFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace {

// Device, inode and creation time: a file copied into place is another inode, made later, even where the
// system gives the number of a removed file to the next one.
QByteArray identity(const QString& path)
{
#ifdef Q_OS_LINUX
    // statx also gives the creation time, which plain stat does not. An empty result means the
    // file could not be examined, and the callers then leave the log as it is.
    struct statx st {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_INO | STATX_BTIME, &st) != 0)
        return {};
    QByteArray id = QByteArray::number(st.stx_dev_major) + ':' + QByteArray::number(st.stx_dev_minor) + ' ' +
                    QByteArray::number(qulonglong(st.stx_ino));
    // The birth time is added only when the filesystem reports it; otherwise the id is the device
    // and inode alone.
    if (st.stx_mask & STATX_BTIME)
        id += ' ' + QByteArray::number(qlonglong(st.stx_btime.tv_sec)) + '.' + QByteArray::number(st.stx_btime.tv_nsec);
    return id;
#else
    const QFileInfo info(path);
    // On other systems the creation time in milliseconds is the whole identity.
    return info.exists() ? QByteArray::number(info.birthTime().toMSecsSinceEpoch()) : QByteArray();
#endif
}

}  // namespace

namespace DataFiles {

// umask is process-wide and affects only files created afterwards, so it has to be called before
// anything is written.
void createOwnerOnly()
{
#ifdef Q_OS_UNIX
    ::umask(077);
#endif
}

void makePrivate(const QString& dir)
{
    const QFileInfo folder(dir);
    // A symlinked folder is left alone, so permissions are never changed on whatever it points to.
    if (!folder.isDir() || folder.isSymLink())
        return;
    constexpr QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    auto restrict = [&](const QFileInfo& entry) {
        if (!entry.isSymLink() && (entry.permissions() & others))
            QFile::setPermissions(entry.filePath(), entry.permissions() & ~others);
    };
    restrict(folder);
    // Only files directly in the folder are covered; subfolders are not visited, and symlinked
    // files are skipped by restrict.
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries)
        restrict(entry);
}

QString logOwnerPath(const QString& dbPath)
{
    return dbPath + QStringLiteral("-walowner");
}

bool dropForeignLog(const QString& dbPath)
{
    const QString wal = dbPath + QStringLiteral("-wal");
    if (!QFileInfo::exists(wal))
        return false;
    QFile owner(logOwnerPath(dbPath));
    if (!owner.open(QIODevice::ReadOnly))
        return false;
    const QByteArray recorded = owner.readAll().trimmed();
    owner.close();
    const QByteArray now = identity(dbPath);
    // Nothing is removed when either fingerprint is missing. Only a recorded fingerprint that
    // differs from the file's current one marks the log as foreign.
    if (recorded.isEmpty() || now.isEmpty() || recorded == now)
        return false;
    qWarning("%s was replaced: the write-ahead log of the file before is dropped", qPrintable(dbPath));
    QFile::remove(wal);
    QFile::remove(dbPath + QStringLiteral("-shm"));
    return true;
}

bool recordLogOwner(const QString& dbPath)
{
    const QByteArray now = identity(dbPath);
    if (now.isEmpty())
        return false;
    QFile current(logOwnerPath(dbPath));
    // When the record already holds this fingerprint, it is not rewritten.
    if (current.open(QIODevice::ReadOnly) && current.readAll().trimmed() == now)
        return true;
    current.close();
    QSaveFile file(logOwnerPath(dbPath));
    // QSaveFile replaces the record only on commit, so a failed write leaves the old record whole.
    // The byte count checks that both the fingerprint and its newline were written.
    return file.open(QIODevice::WriteOnly) && file.write(now + '\n') == now.size() + 1 && file.commit();
}

}  // namespace DataFiles
