// Report benchmarks over the set of the 1,000,000-record book (see LedgerGenerator.h): the log viewer's
// listings over its log of 1,000,000 entries of book 1 (plus 100,000 of book 2), with the log template's
// indexes alone (argument 0) and with the index on (userid, addtime) (argument 1); the chart sums.
#include "LedgerGenerator.h"

#include "admin/LogQueries.h"
#include "reports/PeriodSums.h"
#include "reports/PieGroups.h"
#include "storage/Database.h"
#include "storage/Schema.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr qint64 Book = 1;
// The row count the full listing of book 1 must give.
constexpr int MainBookEntries = 1'000'000;

// Point at main's local connections while the benchmarks run and are nulled before those are
// destroyed.
Database* logDb = nullptr;
Database* ledgerDb = nullptr;

// Argument 0: the template's indexes alone; 1: the upgrade's as well.
void setUserTimeIndex(benchmark::State& state)
{
    QString error;
    // A nonzero argument runs the log upgrade to add the indexes; zero drops both by name. It runs
    // at the start of every benchmark, so the index state always matches its argument whatever ran
    // before.
    const bool done = state.range(0) ? Schema::upgradeLog(*logDb, &error)
                                     : logDb->execute(QStringLiteral("DROP INDEX IF EXISTS log_user_time")) &&
                                           logDb->execute(QStringLiteral("DROP INDEX IF EXISTS log_user_item_time"));
    if (!done)
        state.SkipWithError(qPrintable(error.isEmpty() ? QStringLiteral("index not changed") : error));
}

// Returns the row count of the last load, or 0 when a load failed.
int runLogLoad(benchmark::State& state, const LogQueries::LogFilter& filter)
{
    setUserTimeIndex(state);
    int rows = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        const LogQueries::Loaded loaded = LogQueries::load(*logDb, Book, filter);
        if (!loaded.ok) {
            state.SkipWithError(qPrintable(loaded.error));
            return 0;
        }
        rows = loaded.table->size();
        bytes = loaded.table->bytes();
    }
    state.counters["rows"] = rows;
    // Bytes of the loaded table, in millions.
    state.counters["MB"] = double(bytes) / 1e6;
    return rows;
}

// 所有日志.
void BM_LogAll(benchmark::State& state)
{
    // A listing of another size marks the run an error, though its timing has already been taken.
    if (runLogLoad(state, LogQueries::allEntries()) != MainBookEntries)
        state.SkipWithError("the generated log has another size");
}
// Each run lasts at least 3 seconds.
BENCHMARK(BM_LogAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_LogSearchMonth(benchmark::State& state)
{
    // November 2026, all items, no keyword.
    runLogLoad(state, LogQueries::search({2026, 11, 1}, {2026, 11, 30}, LogQueries::AllItems, {}));
}
BENCHMARK(BM_LogSearchMonth)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LogSearchItemYear(benchmark::State& state)
{
    // The whole of 2026, only the item 删除记录.
    runLogLoad(state, LogQueries::search({2026, 1, 1}, {2026, 12, 31}, QStringLiteral("删除记录"), {}));
}
BENCHMARK(BM_LogSearchItemYear)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A keyword over the whole five years.
void BM_LogSearchKeyword(benchmark::State& state)
{
    runLogLoad(state, LogQueries::search({2022, 1, 1}, {2026, 12, 31}, LogQueries::AllItems, QStringLiteral("50%")));
}
BENCHMARK(BM_LogSearchKeyword)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One build of the comparison chart over the 1,000,000-record book: the daily view of a month, the months
// of a year, the five years.
void BM_PeriodSums(benchmark::State& state)
{
    PeriodSums::Choice choice;
    // The argument picks the view; the year, the month and the span 2022 to 2026 are fixed for all
    // three.
    choice.view = PeriodSums::View(state.range(0));
    choice.year = 2026;
    choice.month = 11;
    choice.firstYear = 2022;
    choice.lastYear = 2026;
    choice.category = PeriodSums::AllCategories;
    size_t periods = 0;
    for (auto _ : state) {
        const PeriodSums::Figures f = PeriodSums::build(*ledgerDb, Book, choice);
        if (!f.ok) {
            state.SkipWithError(qPrintable(f.error));
            return;
        }
        periods = f.periods.size();
    }
    state.counters["periods"] = double(periods);
}
BENCHMARK(BM_PeriodSums)
    ->Arg(int(PeriodSums::View::Daily))
    ->Arg(int(PeriodSums::View::Monthly))
    ->Arg(int(PeriodSums::View::Yearly))
    ->Unit(benchmark::kMillisecond);

// A failure here marks the run but does not end the loop.
void BM_PeriodChoices(benchmark::State& state)
{
    for (auto _ : state) {
        const PeriodSums::Choices c = PeriodSums::choices(*ledgerDb, Book, 2026);
        if (!c.ok)
            state.SkipWithError(qPrintable(c.error));
        benchmark::DoNotOptimize(c.categories.size());
    }
}
BENCHMARK(BM_PeriodChoices)->Unit(benchmark::kMillisecond);

// The item chart over the whole five years, by category.
void BM_PieGroups(benchmark::State& state)
{
    size_t slices = 0;
    for (auto _ : state) {
        // Expense over 2022 to 2026, grouped by category.
        const PieGroups::Pie pie = PieGroups::build(
            *ledgerDb, Book, {{2022, 1, 1}, {2026, 12, 31}, PieGroups::Grouping::Category, PieGroups::Side::Expense});
        if (!pie.ok) {
            state.SkipWithError(qPrintable(pie.error));
            return;
        }
        slices = pie.slices.size();
    }
    state.counters["slices"] = double(slices);
}
BENCHMARK(BM_PieGroups)->Unit(benchmark::kMillisecond);

// Prints, before any benchmark runs, the query plans of the full listing and of one month's
// search, first without the user-time index and then with it, to stderr.
void printPlans()
{
    for (const bool indexed : {false, true}) {
        // Only log_user_time is dropped here, and the index is left in place after the second
        // pass; setUserTimeIndex resets the state per benchmark.
        logDb->execute(indexed ? LogQueries::UserTimeIndex : QStringLiteral("DROP INDEX IF EXISTS log_user_time"));
        for (const LogQueries::LogFilter& f :
             {LogQueries::allEntries(), LogQueries::search({2026, 11, 1}, {2026, 11, 30}, LogQueries::AllItems, {})}) {
            const LogQueries::Statement st = LogQueries::listStatement(Book, f);
            QStringList plan;
            // The callback returns true so every plan row is collected.
            logDb->query(QStringLiteral("EXPLAIN QUERY PLAN ") + st.sql, st.values, [&](const Row& row) {
                plan << row.text("detail");
                return true;
            });
            std::fprintf(stderr, "%s %s: %s\n", indexed ? "with index" : "template indexes",
                         qPrintable(LogQueries::description(f)), qPrintable(plan.join(QStringLiteral("; "))));
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Arguments the benchmark library does not know end the program with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    QString error;
    // Called without a row count.
    const QString cached = LedgerGenerator::ensureCached(LedgerGenerator::defaultCacheDir(), &error);
    QTemporaryDir dir;
    // Everything runs on a copy in a temporary folder, so the index changes and upgrades never
    // touch the cache.
    if (cached.isEmpty() || !LedgerGenerator::copyTo(cached, dir.path(), &error)) {
        std::fprintf(stderr, "No benchmark data: %s\n", qPrintable(error));
        return 1;
    }
    const QString logCopy = dir.path() + QStringLiteral("/data/") + QLatin1String(Schema::LogFileName);
    Database log;
    Database ledger;
    // The log is opened without upgrading, so it starts with the template's indexes; the ledger is
    // upgraded.
    if (!log.open(logCopy, &error) ||
        !ledger.open(dir.path() + QStringLiteral("/data/") + QLatin1String(Schema::AccountFileName), &error) ||
        !Schema::upgrade(ledger, &error)) {
        std::fprintf(stderr, "Cannot open the benchmark data: %s\n", qPrintable(error));
        return 1;
    }
    logDb = &log;
    ledgerDb = &ledger;
    printPlans();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Cleared before the local connections go out of scope.
    logDb = ledgerDb = nullptr;
    return 0;
}
