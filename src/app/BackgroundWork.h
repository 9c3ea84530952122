#pragma once

#include <QObject>

#include <condition_variable>
#include <memory>
#include <mutex>

// The one place that knows which background work is under way. Each piece holds two tickets: its worker's,
// released when the worker function has returned, and its own, released when in addition its completion
// handler has run (or can no longer run, its window being gone). The exit waits for the pieces, so that no
// result, message or log entry is lost; the clean-up that closes the databases waits for the workers.
class BackgroundWork : public QObject {
    Q_OBJECT
public:
    using Ticket = std::shared_ptr<void>;

    // Called on the window thread when a piece starts. Copies of a ticket may be released on any thread.
    Ticket startPiece();
    Ticket startWorker();

    // Nothing runs and no completion handler waits.
    bool idle() const;
    // Blocks until no worker function runs. Completion handlers are not waited for.
    void waitForWorkers();

signals:
    // The last piece has ended; emitted on the thread that ended it.
    void becameIdle();

private:
    void endPiece();
    void endWorker();

    mutable std::mutex mutex_;
    std::condition_variable workersDone_;
    int pieces_ = 0;
    int workers_ = 0;
};
