#pragma once

#include "storage/Database.h"

#include <QString>

#include <memory>
#include <mutex>

// Connections for the reads of one window, a fresh one for each read: a long aggregate never holds the shared
// connection the window thread uses, and a newer read interrupts the one it replaces.
class LatestConnection {
public:
    LatestConnection() = default;
    LatestConnection(const LatestConnection&) = delete;
    LatestConnection& operator=(const LatestConnection&) = delete;
    // Interrupts the last read: its window is going.
    ~LatestConnection();

    // An open connection to path for the next read, to be handed to its worker; the statement the previous
    // read runs, if any, is interrupted. Null when the file cannot be opened (error says why).
    std::shared_ptr<Database> next(const QString& path, QString* error = nullptr);

private:
    void interruptLast();

    std::mutex mutex_;
    std::shared_ptr<Database> last_;
};
