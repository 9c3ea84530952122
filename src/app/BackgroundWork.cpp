/*
 * Counts running pieces and workers under one mutex. Each start hands back a shared ticket whose
 * custom deleter runs the matching end when its last copy is released, so each start lowers its
 * count exactly once.
 */
#include "app/BackgroundWork.h"

BackgroundWork::Ticket BackgroundWork::startPiece()
{
    {
        std::lock_guard lock(mutex_);
        ++pieces_;
    }
    return Ticket(nullptr, [this](void*) { endPiece(); });
}

BackgroundWork::Ticket BackgroundWork::startWorker()
{
    {
        std::lock_guard lock(mutex_);
        ++workers_;
    }
    return Ticket(nullptr, [this](void*) { endWorker(); });
}

bool BackgroundWork::idle() const
{
    std::lock_guard lock(mutex_);
    return pieces_ == 0;
}

void BackgroundWork::waitForWorkers()
{
    std::unique_lock lock(mutex_);
    workersDone_.wait(lock, [this] { return workers_ == 0; });
}

void BackgroundWork::endPiece()
{
    bool nowIdle = false;
    {
        std::lock_guard lock(mutex_);
        nowIdle = --pieces_ == 0;
    }
    // Emitted after the lock is dropped, so a directly connected slot may call idle() without
    // locking the non-recursive mutex a second time.
    if (nowIdle)
        emit becameIdle();
}

void BackgroundWork::endWorker()
{
    std::lock_guard lock(mutex_);
    if (--workers_ == 0)
        workersDone_.notify_all();
}
