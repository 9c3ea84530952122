// What a login finds after a year away: a book of N recurring rules of every frequency (some ending by date or by
// count), each of which stored what fell due in the year before, then the occurrences of the year since found and
// made ready to store, in a small database of its own.
#include "common/Clock.h"
#include "planning/Recurring.h"
#include "storage/Database.h"
#include "storage/Schema.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

constexpr qint64 Book = 1;
// The two moments are a year apart: the fixture stores everything due up to LastLogin, and each
// timed call finds what fell due between it and Now.
const QDateTime LastLogin(QDate(2025, 12, 13), QTime(9, 0));
const QDateTime Now(QDate(2026, 12, 13), QTime(9, 0));

struct RecurringFixture {
    QTemporaryDir dir;
    Database db;
    FixedClock clock{Now};
};

// One fixture per rule count, keyed by the benchmark argument, so each count builds its database
// once.
std::map<int, std::unique_ptr<RecurringFixture>> fixtures;

// A deterministic rule from i: i = 33 gives category 类别33, an expense (33 % 9 = 6, only multiples
// of 9 are income) of 1033, start 2025-01-03 at 17:51, Frequency(3), month 10, day 6, and an end
// on 2026-09-30 because 33 % 7 = 5.
Recurring::Rule ruleNumber(int i)
{
    using Recurring::Frequency;
    Recurring::Rule r;
    r.entry = {QStringLiteral("类别%1").arg(i % 40),
               i % 9 ? Recurring::Kind::Expense : Recurring::Kind::Income,
               1000 + i,
               QStringLiteral("现金"),
               QString(),
               QStringLiteral("周期")};
    Recurring::Schedule& s = r.schedule;
    s.startDate = QDate(2024, 12, 1).addDays(i % 60);
    s.time = QTime(8 + i % 12, (i * 7) % 60);
    s.frequency = Frequency(i % 5);
    // Qt numbers Monday 1 and Thursday 4, so the mask is 2 + 16 = 18.
    s.weekdays = (1 << Qt::Monday) | (1 << Qt::Thursday);
    s.month = i % 12 + 1;
    // Monthly rules take days 1 to 31; the others stay within 1 to 28.
    s.day = s.frequency == Frequency::Monthly ? i % 31 + 1 : i % 28 + 1;
    // i % 7 equal to 3 ends after 500 occurrences, 5 on a date; every other rule keeps the default
    // end.
    if (i % 7 == 3) {
        s.end = Recurring::End::AfterCount;
        s.endCount = 500;
    } else if (i % 7 == 5) {
        s.end = Recurring::End::OnDate;
        s.endDate = QDate(2026, 9, 30);
    }
    return r;
}

RecurringFixture* fixture(benchmark::State& state, int rules)
{
    // A reference into the map: moving the fixture into f stores it, and on failure the entry
    // stays null.
    std::unique_ptr<RecurringFixture>& f = fixtures[rules];
    if (f)
        return f.get();
    auto made = std::make_unique<RecurringFixture>();
    QString error;
    const QString path = made->dir.path() + QLatin1Char('/') + QLatin1String(Schema::AccountFileName);
    if (!Schema::prepareAccountFile(made->dir.path(), &error) || !made->db.open(path, &error) ||
        !Schema::upgrade(made->db, &error)) {
        state.SkipWithError(qPrintable(error));
        return nullptr;
    }
    made->db.useWriteAheadLog();
    // Rules are added as at the last login, a year before the timed clock.
    FixedClock then(LastLogin);
    for (int i = 0; i < rules; ++i) {
        if (!Recurring::add(made->db, Book, ruleNumber(i), then).ok) {
            state.SkipWithError("cannot add a rule");
            return nullptr;
        }
    }
    // The year before: everything due stored at the last login.
    const Recurring::DueResult before = Recurring::due(made->db, Book, then);
    std::vector<Recurring::Occurrence> all;
    for (const Recurring::DueRule& r : before.rules) {
        const std::vector<Recurring::Occurrence> some = r.occurrences();
        all.insert(all.end(), some.begin(), some.end());
    }
    // All occurrences of all rules are stored in one call; store runs only when the due call
    // succeeded.
    if (!before.ok || !Recurring::store(made->db, Book, all).ok) {
        state.SkipWithError("cannot store the year before");
        return nullptr;
    }
    f = std::move(made);
    return f.get();
}

// Each iteration finds and expands the occurrences due at Now but stores none, so every iteration
// sees the same database.
void BM_RecurringDue(benchmark::State& state)
{
    RecurringFixture* f = fixture(state, int(state.range(0)));
    if (!f)
        return;
    int found = 0;
    for (auto _ : state) {
        const Recurring::DueResult due = Recurring::due(f->db, Book, f->clock);
        if (!due.ok) {
            state.SkipWithError(qPrintable(due.error));
            return;
        }
        size_t prepared = 0;
        for (const Recurring::DueRule& r : due.rules) {
            const std::vector<Recurring::Occurrence> occurrences = r.occurrences();
            prepared += occurrences.size();
            benchmark::DoNotOptimize(occurrences.data());
        }
        // due.total of the last iteration goes to the counter.
        found = due.total;
        benchmark::DoNotOptimize(prepared);
    }
    state.counters["occurrences"] = found;
}
BENCHMARK(BM_RecurringDue)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
