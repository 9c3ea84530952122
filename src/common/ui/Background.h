#pragma once

#include "app/BackgroundWork.h"

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent>

#include <type_traits>

// What the exit does with work still running: Finish waits for it and its completion handler (work that
// writes, whose message and log entry must not be lost); Drop lets the window go without the result (loads,
// captions, figures shown on screen). The databases close after either kind's worker has returned.
enum class AtExit { Finish, Drop };

// Runs work on a pool thread and hands its result to done on the thread of context. Workers never
// touch widgets. When context is destroyed first, done is not called. The work is registered with
// tracker (the context's BackgroundWork), so that the exit and the clean-up can wait for it.
template <typename Work, typename Done>
void runInBackground(BackgroundWork& tracker, QObject* context, Work work, Done done, AtExit atExit = AtExit::Finish)
{
    using Result = std::invoke_result_t<Work>;
    BackgroundWork::Ticket piece = atExit == AtExit::Finish ? tracker.startPiece() : nullptr;
    BackgroundWork::Ticket worker = tracker.startWorker();
    auto* watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, context,
                     [watcher, piece, done = std::move(done)]() mutable {
                         if constexpr (std::is_void_v<Result>)
                             done();
                         else
                             done(watcher->result());
                         piece.reset();
                         watcher->deleteLater();
                     });
    watcher->setFuture(QtConcurrent::run([piece, worker, work = std::move(work)]() mutable {
        // Released as soon as the work returns, whatever way it returns.
        struct Release {
            BackgroundWork::Ticket& a;
            BackgroundWork::Ticket& b;
            ~Release()
            {
                a.reset();
                b.reset();
            }
        } release{piece, worker};
        return work();
    }));
}

// Only the newest load fills a list: a slow earlier load that ends after a later one is dropped. Keep one per
// list as a member of the window that shows it (the window is the context of the work).
class LatestLoad {
public:
    template <typename Work, typename Done>
    void run(BackgroundWork& tracker, QObject* context, Work work, Done done, AtExit atExit = AtExit::Drop)
    {
        const quint64 mine = ++number_;
        runInBackground(
            tracker, context, std::move(work),
            [this, mine, done = std::move(done)](auto&&... result) mutable {
                if (mine == number_)
                    done(std::forward<decltype(result)>(result)...);
            },
            atExit);
    }
    // Results of loads already started are dropped.
    void cancel() { ++number_; }

private:
    quint64 number_ = 0;
};
