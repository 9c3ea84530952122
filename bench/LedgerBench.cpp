// Ledger benchmarks over a generated database of 1,000,000 records of book 1 (plus two smaller books).
#include "BenchServices.h"
#include "LedgerGenerator.h"

#include "app/AppContext.h"
#include "app/ui/LedgerRows.h"
#include "common/Clock.h"
#include "common/Desktop.h"
#include "common/Dialogs.h"
#include "common/Prompter.h"
#include "ledger/LedgerQueries.h"
#include "ledger/ui/AddRecordsDialog.h"
#include "ledger/ui/AddRecordsModel.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

constexpr qint64 Book = 1;

// A working copy of the cached ledger with a started AppContext on it.
struct Fixture {
    QTemporaryDir dir;
    SilentPrompter prompter;
    NoDesktop desktop;
    NoDialogs dialogs;
    FixedClock clock{QDateTime(LedgerGenerator::Today, QTime(10, 30, 0))};
    std::unique_ptr<AppContext> ctx;
};

Fixture* fixture = nullptr;

Database& db()
{
    return fixture->ctx->accountDb;
}

QVector<NewRecord> newRecords(int n)
{
    const QStringList categories{"餐饮", "交通", "日用品", "工资", "房租"};
    QVector<NewRecord> out(n);
    for (int i = 0; i < n; ++i) {
        NewRecord& r = out[i];
        r.category = categories.at(i % categories.size());
        r.income = i % 7 == 0 ? 100 + i % 50 : 0;
        r.expense = i % 7 == 0 ? 0 : 12.5 + i % 30;
        r.account = i % 2 ? "微信" : "现金";
        r.handler = "本人";
        r.note = i % 3 ? QStringLiteral("批量录入第%1行").arg(i) : QString();
    }
    return out;
}

qint64 maxId()
{
    qint64 id = 0;
    db().query("SELECT max(id) AS m FROM main_tuvo", {}, [&](const Row& row) {
        id = row.integer("m");
        return false;
    });
    return id;
}

void removeAbove(qint64 id)
{
    db().execute("DELETE FROM main_tuvo WHERE id > ?", {id});
}

void checkRows(benchmark::State& state, int rows)
{
    state.counters["rows"] = rows;
    if (state.range(0) > 0 && rows != state.range(0))
        state.SkipWithError("the generated ledger has another size");
}

void runLoad(benchmark::State& state, const LedgerFilter& filter)
{
    ListModel model(LedgerRows::columns());
    for (auto _ : state) {
        model.setRows(std::make_shared<LedgerRows>(LedgerQueries::load(db(), Book, filter)));
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["rows"] = model.rowCount();
}

void BM_LedgerLoad(benchmark::State& state)
{
    runLoad(state, LedgerFilters::period(Period::All, LedgerGenerator::Today));
    checkRows(state, int(state.counters["rows"]));
}
BENCHMARK(BM_LedgerLoad)->Arg(LedgerGenerator::MainBookRows)->Unit(benchmark::kMillisecond)->MinTime(3);

// The list statement of 所有记录 stepped to its end with the bare C API. Like the load, it resolves the
// columns by name once and then reads every row's id (int64), q1 and q2 (double) and the UTF-8 bytes of
// addtime, lb, fl, ljr and bs (pointer and length); it copies nothing and builds nothing.
void BM_RawSqliteScan(benchmark::State& state)
{
    const LedgerQueries::Statement st =
        LedgerQueries::listStatement(Book, LedgerFilters::period(Period::All, LedgerGenerator::Today));
    const QByteArray sql = st.sql.toUtf8();
    int rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db().handle(), sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
            state.SkipWithError("prepare failed");
            return;
        }
        for (int i = 0; i < st.values.size(); ++i) {
            const QVariant& v = st.values.at(i);
            if (v.typeId() == QMetaType::LongLong) {
                sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
            } else {
                const QByteArray text = v.toString().toUtf8();
                sqlite3_bind_text(stmt, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
        }
        int c[8];
        const char* names[8] = {"id", "addtime", "lb", "q1", "q2", "fl", "ljr", "bs"};
        for (int k = 0; k < 8; ++k) {
            c[k] = -1;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                if (sqlite3_stricmp(sqlite3_column_name(stmt, i), names[k]) == 0)
                    c[k] = i;
            }
        }
        rows = 0;
        qint64 sum = 0;
        double money = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            sum += sqlite3_column_int64(stmt, c[0]);
            for (const int k : {1, 2, 5, 6, 7}) {
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, c[k]));
                sum += sqlite3_column_bytes(stmt, c[k]);
            }
            money += sqlite3_column_double(stmt, c[3]) - sqlite3_column_double(stmt, c[4]);
            ++rows;
        }
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(money);
    }
    checkRows(state, rows);
}
BENCHMARK(BM_RawSqliteScan)->Arg(LedgerGenerator::MainBookRows)->Unit(benchmark::kMillisecond)->MinTime(3);

// 备注 包含 聚餐 over the whole book.
void BM_KeywordSearch(benchmark::State& state)
{
    runLoad(state, LedgerFilters::keyword(3, false, QStringLiteral("聚餐")));
}
BENCHMARK(BM_KeywordSearch)->Arg(LedgerGenerator::MainBookRows)->Unit(benchmark::kMillisecond);

void BM_PeriodLoad(benchmark::State& state)
{
    runLoad(state, LedgerFilters::period(Period::ThisMonth, LedgerGenerator::Today));
}
BENCHMARK(BM_PeriodLoad)->Unit(benchmark::kMillisecond);

// One batch of the add-records window, committed to disk as the program does.
void BM_AddRecords(benchmark::State& state)
{
    const QVector<NewRecord> records = newRecords(int(state.range(0)));
    const qint64 before = maxId();
    for (auto _ : state) {
        if (!LedgerQueries::addRecords(db(), Book, QStringLiteral("2026-12-13 10:30:00"), records)) {
            state.SkipWithError("addRecords failed");
            break;
        }
        state.PauseTiming();
        removeAbove(before);
        state.ResumeTiming();
    }
    state.counters["rows"] = double(state.range(0));
}
BENCHMARK(BM_AddRecords)->Arg(20000)->Unit(benchmark::kMillisecond);

// One selection of the main list deleted; the rows are put back between iterations.
void BM_DeleteRecords(benchmark::State& state)
{
    const QVector<NewRecord> records = newRecords(int(state.range(0)));
    const qint64 before = maxId();
    for (auto _ : state) {
        state.PauseTiming();
        LedgerQueries::addRecords(db(), Book, QStringLiteral("2026-12-13 10:30:00"), records);
        QVector<qint64> ids;
        db().query("SELECT id FROM main_tuvo WHERE id > ?", {before}, [&](const Row& row) {
            ids << row.integer(0);
            return true;
        });
        state.ResumeTiming();
        if (!LedgerQueries::deleteRecords(db(), Book, ids)) {
            state.SkipWithError("deleteRecords failed");
            break;
        }
    }
    removeAbove(before);
    state.counters["rows"] = double(state.range(0));
}
BENCHMARK(BM_DeleteRecords)->Arg(10000)->Unit(benchmark::kMillisecond);

// The add-records window with a grid of 表格行数 rows, up to its first paint.
void BM_AddGridOpen(benchmark::State& state)
{
    AppContext& ctx = *fixture->ctx;
    ctx.settings.gridRows = int(state.range(0));
    for (auto _ : state) {
        auto* dialog = new AddRecordsDialog(ctx);
        dialog->show();
        QApplication::processEvents();
        state.PauseTiming();
        if (dialog->gridModel()->rowCount() != state.range(0))
            state.SkipWithError("the grid has another number of rows");
        delete dialog;
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(state.range(0));
}
BENCHMARK(BM_AddGridOpen)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    QString error;
    const QString cached = LedgerGenerator::ensureCached(LedgerGenerator::defaultCacheDir(), &error);
    Fixture f;
    if (cached.isEmpty() || !LedgerGenerator::copyTo(cached, f.dir.path(), &error)) {
        std::fprintf(stderr, "No benchmark ledger: %s\n", qPrintable(error));
        return 1;
    }
    f.ctx = std::make_unique<AppContext>(f.dir.path(), f.prompter, f.desktop, f.dialogs, f.clock);
    if (f.ctx->startUp() != AppContext::StartResult::Ok) {
        std::fprintf(stderr, "Cannot open the benchmark ledger: %s\n", qPrintable(f.ctx->startError));
        return 1;
    }
    f.ctx->setCurrentBook(Book, QStringLiteral("家庭"));
    // For comparing the figures without the index on (userid, addtime).
    if (qEnvironmentVariableIsSet("SONGGUO_BENCH_NO_EXTRA_INDEX"))
        f.ctx->accountDb.execute(QStringLiteral("DROP INDEX IF EXISTS main_user_time"));
    fixture = &f;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixture = nullptr;
    return 0;
}
