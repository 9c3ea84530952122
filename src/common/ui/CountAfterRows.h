#pragma once

#include "common/Prompter.h"
#include "common/ui/Background.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

// The count of a list whose first rows are read: a count that comes soon comes with the rows, a long one (an
// aggregate over millions of rows) follows them. Keep one per list, beside its LatestLoad; only the newest count
// reaches the list.
class CountAfterRows {
public:
    // How long a count may take before the first rows are shown without it.
    static constexpr int FirstRowsMs = 300;
    // What a command on the whole list says while the list holds its first rows only.
    static inline const QString StillCounting = QStringLiteral("正在统计列表的记录数和合计，请稍候再试。");

    // Runs on the worker before each count (tests hold a count back with it).
    void setGate(std::function<void()> gate) { gate_ = std::move(gate); }
    // The list shows its first rows; the count is still being read.
    bool counting() const { return counting_; }
    // A count started and neither come nor cancelled.
    bool running() const { return running_; }
    // Says so when the list is still counted: a command on the whole list waits for the count.
    bool refuse(Prompter& prompter) const
    {
        if (counting_)
            prompter.inform(Titles::Warning, StillCounting);
        return counting_;
    }
    // The results of counts started before are dropped.
    void cancel()
    {
        ++number_;
        counting_ = false;
        running_ = false;
    }

    // count runs on a worker; firstRows() on the thread of context when the count has not come within
    // FirstRowsMs; counted(result, firstRowsShown) when it comes.
    template <typename Count, typename FirstRows, typename Counted>
    void run(BackgroundWork& tracker, QObject* context, Count count, FirstRows firstRows, Counted counted)
    {
        cancel();
        running_ = true;
        const quint64 mine = number_;
        struct State {
            bool shown = false;
            bool done = false;
        };
        auto state = std::make_shared<State>();
        QTimer::singleShot(FirstRowsMs, context, [this, mine, state, firstRows = std::move(firstRows)]() mutable {
            if (mine != number_ || state->done)
                return;
            state->shown = true;
            counting_ = true;
            firstRows();
        });
        runInBackground(
            tracker, context,
            [gate = gate_, count = std::move(count)]() mutable {
                if (gate)
                    gate();
                return count();
            },
            [this, mine, state, counted = std::move(counted)](const auto& result) mutable {
                if (mine != number_)
                    return;
                state->done = true;
                counting_ = false;
                running_ = false;
                counted(result, state->shown);
            },
            AtExit::Drop);
    }

private:
    std::function<void()> gate_;
    quint64 number_ = 0;
    bool counting_ = false;
    bool running_ = false;
};
