/*
 * Each running copy takes a lock file named after its process id in the data folder. othersRunning
 * tries every such file with a zero stale time, so a lock counts as taken only while its process
 * lives.
 */
#include "app/RunningCopies.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
const QString Prefix = QStringLiteral(".running-");
const QString Suffix = QStringLiteral(".lock");
}  // namespace

bool RunningCopies::hold(const QString& dataDir)
{
    // A second hold first drops the earlier lock, so one copy never keeps two files.
    release();
    path_ = dataDir + QLatin1Char('/') + Prefix + QString::number(QCoreApplication::applicationPid()) + Suffix;
    lock_ = std::make_unique<QLockFile>(path_);
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0))
        return true;
    // On failure, lock_ and path_ are both cleared, so lockPath() returns empty.
    lock_.reset();
    path_.clear();
    return false;
}

void RunningCopies::release()
{
    lock_.reset();
    path_.clear();
}

bool RunningCopies::othersRunning(const QString& dataDir, const QString& ownLock)
{
    const QFileInfoList locks =
        QDir(dataDir).entryInfoList({Prefix + QLatin1Char('*') + Suffix}, QDir::Files | QDir::Hidden | QDir::System);
    bool others = false;
    for (const QFileInfo& entry : locks) {
        // Its own lock and symbolic links are never tried, so neither is taken over or removed.
        if (entry.filePath() == ownLock || entry.isSymLink())
            continue;
        QLockFile other(entry.filePath());
        // Only a lock of a process that has ended is stale: tryLock then takes it over, and unlocking removes it.
        other.setStaleLockTime(0);
        // Success means the lock was stale; unlocking right away removes the file.
        if (other.tryLock(0))
            other.unlock();
        else
            others = true;
    }
    return others;
}
