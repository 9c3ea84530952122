// The budget window's figures over the 10,000,000-record book (see LedgerGenerator.h), with 40 categories and
// the whole book budgeted, beside the month's spending by category summed from the records with the bare SQLite C
// API on the same connection.
#include "LedgerGenerator.h"

#include "common/Clock.h"
#include "common/Timestamp.h"
#include "ledger/KeywordIndex.h"
#include "planning/Budgets.h"
#include "storage/Database.h"
#include "storage/Schema.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

constexpr qint64 Book = 1;
constexpr int BudgetedCategories = 40;
const QDate Month = LedgerGenerator::Today;

// Each fixture owns its temporary folder, its connection to the copied book and a clock fixed at
// LedgerGenerator::Today 10:30, so that the figures never depend on the real time; dir is declared
// before db, so the connection is destroyed before the folder is removed.
struct PlanningFixture {
    QTemporaryDir dir;
    Database db;
    FixedClock clock{QDateTime(LedgerGenerator::Today, QTime(10, 30, 0))};
};

// Built by the first fixture call and shared by both benchmarks and all their runs until the
// process exits; it stays null after a failure, so the next call tries again.
std::unique_ptr<PlanningFixture> planning;

// Reports why the data is missing and marks the benchmark skipped; it returns nullptr so that
// fixture can return its result directly, dropping the half-built fixture.
PlanningFixture* fail(benchmark::State& state, const QString& error)
{
    std::fprintf(stderr, "No planning benchmark data: %s\n", qPrintable(error));
    state.SkipWithError("no benchmark data");
    return nullptr;
}

// A copy of the cached book and its search index (the log is not needed), its budgets set once, outside timing.
PlanningFixture* fixture(benchmark::State& state)
{
    // Setup happens only once, so its copying and budget writes never fall inside any timing loop.
    if (planning)
        return planning.get();
    auto made = std::make_unique<PlanningFixture>();
    QString error;
    const QString cached =
        LedgerGenerator::ensureCached(LedgerGenerator::defaultCacheDir(), &error, LedgerGenerator::LargeBookRows);
    const QString cachedBook = cached + QStringLiteral("/data/") + QLatin1String(Schema::AccountFileName);
    // The index is ensured on the cached book before copying so that the copy gets an index file
    // too; an empty cached path means ensureCached failed and error holds why.
    if (cached.isEmpty() || !KeywordIndex::ensure(cachedBook, &error))
        return fail(state, error);
    const QString book = made->dir.path() + QLatin1Char('/') + QLatin1String(Schema::AccountFileName);
    // The fresh temporary folder holds neither file yet, so QFile::copy, which does not overwrite,
    // can succeed.
    if (!QFile::copy(cachedBook, book) || !QFile::copy(KeywordIndex::pathFor(cachedBook), KeywordIndex::pathFor(book)))
        return fail(state, QStringLiteral("cannot copy ") + cachedBook);
    if (!made->db.open(book, &error) || !Schema::upgrade(made->db, &error))
        return fail(state, error);
    const std::optional<QStringList> categories = KeywordIndex::categories(made->db, Book);
    // Only the first 40 names in the order categories returns them get budgets; a book naming
    // fewer cannot be measured.
    if (!categories || categories->size() < BudgetedCategories)
        return fail(state, QStringLiteral("the book names too few categories"));
    for (int i = 0; i < BudgetedCategories; ++i) {
        // Budgets start a year before Month, so they are in force for it; category i gets 100,000
        // + i × 1000, for example 100,000 for the first and 139,000 for the fortieth.
        if (!Budgets::setMonthly(made->db, Book, categories->at(i), Budgets::Kind::Expense, Month.addYears(-1),
                                 100'000 + i * 1000))
            return fail(state, QStringLiteral("cannot set a budget"));
    }
    if (!Budgets::setMonthly(made->db, Book, Budgets::WholeBook, Budgets::Kind::Expense, Month.addYears(-1),
                             10'000'000))
        return fail(state, QStringLiteral("cannot set a budget"));
    // The fixture is kept only once every budget is set.
    planning = std::move(made);
    return planning.get();
}

// The argument only labels the run with the book size; the body never reads state.range(0).
void BM_BudgetMonth(benchmark::State& state)
{
    PlanningFixture* f = fixture(state);
    if (!f)
        return;
    size_t lines = 0;
    for (auto _ : state) {
        const Budgets::MonthFigures figures = Budgets::figures(f->db, Book, Month, f->clock);
        if (!figures.ok) {
            state.SkipWithError(qPrintable(figures.error));
            return;
        }
        // Kept from the last iteration for the counter below.
        lines = figures.lines.size();
        benchmark::DoNotOptimize(figures.lines.front().actualFen);
    }
    state.counters["lines"] = double(lines);
    // The figures must be the records' own sums, or the time says nothing.
    const Budgets::MonthFigures figures = Budgets::figures(f->db, Book, Month, f->clock);
    // The lines with a category name plus the unbudgeted spending must add up to the month's total
    // spending.
    qint64 budgeted = 0;
    for (const Budgets::Line& line : figures.lines) {
        if (!line.category.isEmpty())
            budgeted += line.actualFen;
    }
    for (const Budgets::Unbudgeted& u : figures.unbudgeted)
        budgeted += u.spentFen;
    qint64 summed = 0;
    // Sums fen(q2) over the book from the start of the month's first day to the end of its last,
    // for example 1 November 00:00 to the end of 30 November; the callback returns false to stop
    // after the single row.
    f->db.query(QStringLiteral("SELECT SUM(fen(q2)) AS s FROM main_tuvo WHERE userid = ? AND addtime BETWEEN ? AND ?"),
                {QVariant(Book), Timestamp::dayStart(QDate(Month.year(), Month.month(), 1)),
                 Timestamp::dayEnd(QDate(Month.year(), Month.month(), Month.daysInMonth()))},
                [&](const Row& row) {
                    summed = row.integer("s");
                    return false;
                });
    // Both the first line and the per-category sum must equal the SQL total; a difference marks
    // the run as an error after its timings were taken.
    if (figures.lines.front().actualFen != summed || budgeted != summed)
        state.SkipWithError("the figures differ from the records' sums");
}
BENCHMARK(BM_BudgetMonth)->Arg(LedgerGenerator::LargeBookRows)->Unit(benchmark::kMillisecond);

// The baseline: the same month grouped by lb in one statement, prepared, bound, stepped and
// finalized each iteration so that all of it is timed.
void BM_SqlMonthByCategory(benchmark::State& state)
{
    PlanningFixture* f = fixture(state);
    if (!f)
        return;
    const QByteArray sql = QByteArrayLiteral(
        "SELECT lb, SUM(fen(q2)) AS expense FROM main_tuvo WHERE userid = ? AND addtime BETWEEN ? AND ? GROUP BY lb");
    // The bounds are encoded once outside timing; SQLITE_STATIC is valid because first and last
    // outlive each statement.
    const QByteArray first = Timestamp::dayStart(QDate(Month.year(), Month.month(), 1)).toUtf8();
    const QByteArray last = Timestamp::dayEnd(QDate(Month.year(), Month.month(), Month.daysInMonth())).toUtf8();
    qint64 groups = 0;
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(f->db.handle(), sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(f->db.handle()));
            return;
        }
        sqlite3_bind_int64(stmt, 1, Book);
        sqlite3_bind_text(stmt, 2, first.constData(), int(first.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 3, last.constData(), int(last.size()), SQLITE_STATIC);
        qint64 sum = 0;
        groups = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // Reading the lb text keeps the column fetch from being skipped.
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 0));
            sum += sqlite3_column_int64(stmt, 1);
            ++groups;
        }
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(sum);
    }
    // The group count of the last iteration.
    state.counters["groups"] = double(groups);
}
BENCHMARK(BM_SqlMonthByCategory)->Arg(LedgerGenerator::LargeBookRows)->Unit(benchmark::kMillisecond);

}  // namespace
