#include "app/Backup.h"

#include "common/TextCodec.h"
#include "common/WebAddresses.h"
#include "storage/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>

namespace {

const QString NoteName = QStringLiteral("还原数据说明.txt");

// Held while a backup is made, so that the start-up of another instance never takes its unfinished copy for a
// leftover. Only a lock of a process that has ended counts as stale, however long a backup takes.
void prepareLock(QLockFile& lock)
{
    lock.setStaleLockTime(0);
}

QString lockPath(const QString& backupDir)
{
    return backupDir + QLatin1Char('/') + Backup::RunningLock;
}

}  // namespace

namespace Backup {

std::optional<QByteArray> restoreNote()
{
    const QStringList lines = {
        QStringLiteral("如果当前记录的数据丢失或损坏了，可以用如下方法还原数据库："),
        QStringLiteral("1、关闭松果记账本软件。"),
        QStringLiteral("2、把data文件夹中的zb.tuvo文件删除或改名。"),
        QStringLiteral("3、把data_bak文件夹中最近备份的数据库复制一个到data文件夹中，改名为zb.tuvo。"),
        QStringLiteral("4、重新打开软件就可以恢复数据。"),
        QString(),
        QStringLiteral(
            "设置关闭软件后自动备份数据库，每次关闭软件都会自动备份，如果时间长了，会产生很多的文件，需要手动在data_"
            "bak文件夹中，把历史的数据删除掉，比如只保留最近3天备份的，3天前的都删除掉，这样可以释放磁盘空间。"),
        QString(),
        QStringLiteral(
            "注意：data文件夹中的zb.tuvo是当前记录的数据，如果没有丢失或损坏，不能随便删除或改名，否则数据会丢失。备份"
            "数据库的目的是以防万一，能不用就不要用。最好定期把数据发送到自己的网盘或邮箱中备份，以免硬盘坏了，导致数"
            "据完全丢失。"),
        QString(),
        QString(),
        QStringLiteral("如有疑问，可以联系我们在线客服处理，我们的官网是：") + WebAddresses::Home +
            QStringLiteral("（远航网络）"),
    };
    return TextCodec::joinCrlf(lines);
}

QString makeBackup(Database& accountDb, const QString& backupDir, const QDateTime& now, QString* error)
{
    auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        return QString();
    };
    if (!QDir().mkpath(backupDir))
        return failed(QStringLiteral("无法创建备份文件夹"));
    QLockFile running(lockPath(backupDir));
    prepareLock(running);
    // Another instance ending at the same moment: its backup first, but never a long wait at exit.
    running.tryLock(10000);
    const QString notePath = backupDir + QLatin1Char('/') + NoteName;
    // The note helps, the copy is what counts: a note that cannot be written does not stop the backup.
    if (const std::optional<QByteArray> note = restoreNote())
        TextCodec::writeFileAtomically(notePath, *note);

    const QString base = backupDir + QStringLiteral("/zb_") + now.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString target = base + QStringLiteral(".tuvo");
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = base + QLatin1Char('_') + QString::number(n) + QStringLiteral(".tuvo");
    // Written under a temporary name first: a half-written copy must never look like a backup. Through the
    // connection, never by copying the file: a copy taken while a statement writes can be torn, and closing
    // another handle on the file would drop the connection's locks.
    const QString temp = target + QStringLiteral(".part");
    auto removeTemp = [&] {
        QFile::remove(temp);
        QFile::remove(temp + QStringLiteral("-journal"));
    };
    removeTemp();
    const Outcome copied = accountDb.backupTo(temp);
    if (!copied) {
        removeTemp();
        return failed(QStringLiteral("无法复制数据库：") + copied.error);
    }
    if (!QFile::rename(temp, target)) {
        removeTemp();
        return failed(QStringLiteral("无法保存备份文件"));
    }
    return target;
}

void removeLeftovers(const QString& backupDir)
{
    if (!QFileInfo(backupDir).isDir())
        return;
    QLockFile running(lockPath(backupDir));
    prepareLock(running);
    if (!running.tryLock(0))
        return;
    static const QRegularExpression part(QStringLiteral("^zb_\\d{8}_\\d{6}(_\\d+)?\\.tuvo\\.part(-journal)?$"));
    // QSaveFile's temporary name for the note.
    static const QRegularExpression note(QLatin1Char('^') + QRegularExpression::escape(NoteName) +
                                         QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    const QFileInfoList entries = QDir(backupDir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (!entry.isSymLink() && (part.match(name).hasMatch() || note.match(name).hasMatch()))
            QFile::remove(entry.filePath());
    }
}

}  // namespace Backup
