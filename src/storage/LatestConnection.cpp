#include "storage/LatestConnection.h"

#include <sqlite3.h>

LatestConnection::~LatestConnection()
{
    interruptLast();
}

void LatestConnection::interruptLast()
{
    std::lock_guard lock(mutex_);
    // The worker's copy keeps the connection open while it is interrupted; sqlite3_interrupt may be called from
    // any thread.
    if (last_ && last_->handle())
        sqlite3_interrupt(last_->handle());
    last_.reset();
}

std::shared_ptr<Database> LatestConnection::next(const QString& path, QString* error)
{
    interruptLast();
    auto db = std::make_shared<Database>();
    if (!db->open(path, error))
        return nullptr;
    std::lock_guard lock(mutex_);
    last_ = db;
    return db;
}
