#pragma once

#include <QDateTime>
#include <QString>

class Database;

// Appends entries to log_sorali while the log switch is on. A failed insert is ignored:
// the operation it records has already succeeded.
class OperationLog {
public:
    explicit OperationLog(Database& logDb) : db_(logDb) {}

    // The switch of set.ini, kept as it is stored even while the log file cannot be used.
    void setEnabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }
    // False when the log file could not be used at start-up: nothing is written whatever the switch says.
    void setUsable(bool usable) { usable_ = usable; }
    bool usable() const { return usable_; }

    // at is the time of the operation, stored as Timestamp text.
    void write(qint64 bookId, const QDateTime& at, const QString& item, const QString& content = {});

private:
    Database& db_;
    bool enabled_ = false;
    bool usable_ = true;
};
