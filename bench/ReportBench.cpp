// Report benchmarks: the log viewer's listings over a log of 1,000,000 entries of book 1 (plus 100,000 each
// of books 2 and 3), with the log template's indexes alone (argument 0) and with the index on
// (userid, addtime) (argument 1); the chart sums over the generated ledger of 1,000,000 records.
#include "LedgerGenerator.h"

#include "admin/LogQueries.h"
#include "reports/PeriodSums.h"
#include "reports/PieGroups.h"
#include "storage/Database.h"
#include "storage/Schema.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <random>
#include <string_view>

namespace {

constexpr qint64 Book = 1;
constexpr int MainBookEntries = 1'000'000;
constexpr int OtherBookEntries = 100'000;
// Bump when the generated log changes.
constexpr auto LogVersion = "log-generator 2";

Database* logDb = nullptr;
Database* ledgerDb = nullptr;

bool exec(sqlite3* db, const char* sql, QString* error)
{
    char* msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) == SQLITE_OK)
        return true;
    if (error)
        *error = QString::fromUtf8(msg ? msg : "");
    sqlite3_free(msg);
    return false;
}

// Entries in time order over five years, as three books used side by side would write them; ids follow time.
bool fillLog(sqlite3* db, QString* error)
{
    struct Item {
        const char* name;
        int weight;
    };
    const std::array items = {Item{"登录账本", 16},    Item{"关闭账本", 15},    Item{"添加收支", 38},
                              Item{"修改收支", 9},     Item{"删除记录", 5},     Item{"导出表格", 4},
                              Item{"查看对比图表", 3}, Item{"查看项目图表", 2}, Item{"修改设置", 1},
                              Item{"编辑收支类别", 1}, Item{"编辑收支账户", 1}, Item{"添加借款", 2},
                              Item{"修改借款", 1},     Item{"还款登记", 1},     Item{"删除借款", 1}};
    int totalWeight = 0;
    for (const Item& i : items)
        totalWeight += i.weight;
    std::mt19937_64 r(20261213);
    const auto below = [&](int n) { return int(r() % quint64(n)); };

    if (!exec(db, "PRAGMA synchronous = OFF", error) || !exec(db, "BEGIN", error))
        return false;
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO log_sorali (addtime, name, nl, userid) VALUES (?, ?, ?, ?)", -1, &insert,
                           nullptr) != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    const QDateTime start(QDate(2022, 1, 1), QTime(0, 0));
    const qint64 span = start.secsTo(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)));
    const int total = MainBookEntries + 2 * OtherBookEntries;
    std::array<int, 4> left{0, MainBookEntries, OtherBookEntries, OtherBookEntries};
    bool ok = true;
    for (int n = 0; ok && n < total; ++n) {
        int pickAt = below(left[1] + left[2] + left[3]);
        int book = 1;
        while (pickAt >= left[book])
            pickAt -= left[book++];
        --left[book];
        const QByteArray time =
            start.addSecs(span * n / total).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        int pick = below(totalWeight);
        size_t k = 0;
        while (pick >= items[k].weight)
            pick -= items[k++].weight;
        const std::string_view name = items[k].name;
        QString content;
        if (name == "添加收支")
            content = QStringLiteral("共 %1 笔，+%2元，-%3.5元").arg(below(9) + 1).arg(below(3000)).arg(below(500));
        else if (name == "修改收支")
            content = QStringLiteral("原收入：0元，改成收入：0元；原支出：%1元，改成支出：%2元")
                          .arg(below(300))
                          .arg(below(300));
        else if (name == "删除记录")
            content = QStringLiteral("共删除了%1个记录").arg(below(20) + 1);
        else if (name == "导出表格")
            content = QStringLiteral("导出XLS表格：%1行 打折 50%").arg(below(5000));
        else if (name == "修改设置")
            content = QStringLiteral("修改高级设置");
        else if (name.ends_with("借款") || name == "还款登记")
            content = QStringLiteral("借出给 张三 的 %1元").arg(below(10000));
        const QByteArray contentBytes = content.toUtf8();
        sqlite3_bind_text(insert, 1, time.constData(), int(time.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, name.data(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, contentBytes.constData(), int(contentBytes.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insert, 4, book);
        ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    if (!ok && error)
        *error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(insert);
    return ok && exec(db, "COMMIT", error);
}

// The log file under cacheDir, made from the program's log template when missing.
QString ensureLog(const QString& cacheDir, QString* error)
{
    const QString root = cacheDir + QStringLiteral("/log");
    const QString path = root + QStringLiteral("/log");
    QFile done(root + QStringLiteral("/complete"));
    if (done.open(QIODevice::ReadOnly) && done.readAll() == LogVersion)
        return path;
    done.close();
    std::fprintf(stderr, "Generating the benchmark log in %s ...\n", qPrintable(root));
    QDir(root).removeRecursively();
    if (!QDir().mkpath(root) || !Schema::writeTemplate(Schema::Template::Log, path, error))
        return {};
    Database db;
    if (!db.open(path, error) || !fillLog(db.handle(), error))
        return {};
    db.close();
    if (!done.open(QIODevice::WriteOnly) || done.write(LogVersion) < 0 || !done.flush()) {
        if (error)
            *error = QStringLiteral("cannot write the marker");
        return {};
    }
    return path;
}

void setUserTimeIndex(benchmark::State& state)
{
    const Outcome done = state.range(0) ? logDb->execute(LogQueries::UserTimeIndex)
                                        : logDb->execute(QStringLiteral("DROP INDEX IF EXISTS log_user_time"));
    if (!done)
        state.SkipWithError(qPrintable(done.error));
}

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
    state.counters["MB"] = double(bytes) / 1e6;
    return rows;
}

// 所有日志.
void BM_LogAll(benchmark::State& state)
{
    if (runLogLoad(state, LogQueries::allEntries()) != MainBookEntries)
        state.SkipWithError("the generated log has another size");
}
BENCHMARK(BM_LogAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_LogSearchMonth(benchmark::State& state)
{
    runLogLoad(state, LogQueries::search({2026, 11, 1}, {2026, 11, 30}, LogQueries::AllItems, {}));
}
BENCHMARK(BM_LogSearchMonth)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LogSearchItemYear(benchmark::State& state)
{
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

void printPlans()
{
    for (const bool indexed : {false, true}) {
        logDb->execute(indexed ? LogQueries::UserTimeIndex : QStringLiteral("DROP INDEX IF EXISTS log_user_time"));
        for (const LogQueries::LogFilter& f :
             {LogQueries::allEntries(), LogQueries::search({2026, 11, 1}, {2026, 11, 30}, LogQueries::AllItems, {})}) {
            const LogQueries::Statement st = LogQueries::listStatement(Book, f);
            QStringList plan;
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
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    QString error;
    const QString cacheDir = LedgerGenerator::defaultCacheDir();
    const QString cachedLog = ensureLog(cacheDir, &error);
    const QString cachedLedger = cachedLog.isEmpty() ? QString() : LedgerGenerator::ensureCached(cacheDir, &error);
    QTemporaryDir dir;
    const QString logCopy = dir.path() + QStringLiteral("/log");
    if (cachedLedger.isEmpty() || !LedgerGenerator::copyTo(cachedLedger, dir.path(), &error) ||
        !QFile::copy(cachedLog, logCopy)) {
        std::fprintf(stderr, "No benchmark data: %s\n", qPrintable(error));
        return 1;
    }
    Database log;
    Database ledger;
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
    logDb = ledgerDb = nullptr;
    return 0;
}
