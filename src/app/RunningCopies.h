#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// Each running copy of the program holds a lock file of its own in the data folder, so that the start of
// another can tell whether what it finds (a write-ahead log, a half-built index) may belong to a copy still at
// work. A lock whose process has ended counts for nothing, however it ended.
class RunningCopies {
public:
    // Takes this copy's lock in dataDir (which must exist); false when it could not be written.
    bool hold(const QString& dataDir);
    void release();
    // Whether a copy other than this one holds its lock in dataDir now; the locks of ended copies are removed.
    static bool othersRunning(const QString& dataDir, const QString& ownLock = {});
    QString lockPath() const { return path_; }

private:
    std::unique_ptr<QLockFile> lock_;
    QString path_;
};
