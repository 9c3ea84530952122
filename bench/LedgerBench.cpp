// The lists, charts, exports and printing over the generated benchmark books (see LedgerGenerator.h).
//
// An argument of 1000000 or 10000000 is the number of rows of the list read (book 1's records, its log entries,
// its loans) and picks the data set: the set of the 1,000,000-record book or that of the 10,000,000-record
// book, each in files of its own; the loans (1,000,000) are in the larger set. Each benchmark through the
// program's code has a baseline beside it that steps the same statement with the bare SQLite C API on the
// same connection: BM_RawSqliteScan, BM_RawTotalsAggregate, BM_Sql*, BM_RawLoanScan, BM_RawLogScan.
#include "BenchServices.h"
#include "LedgerGenerator.h"

#include "admin/LogQueries.h"
#include "admin/ui/LogRows.h"
#include "admin/ui/LogViewer.h"
#include "app/AppContext.h"
#include "app/BackgroundWork.h"
#include "app/ui/LedgerRows.h"
#include "common/Clock.h"
#include "common/Timestamp.h"
#include "common/ui/PrintLayout.h"
#include "formats/TableExport.h"
#include "ledger/KeywordIndex.h"
#include "ledger/LedgerQueries.h"
#include "ledger/LedgerView.h"
#include "ledger/ui/AddRecordsDialog.h"
#include "ledger/ui/AddRecordsModel.h"
#include "loans/LoanBook.h"
#include "loans/LoanFilter.h"
#include "loans/LoanListView.h"
#include "loans/ui/LoanRows.h"
#include "loans/ui/LoansWindow.h"
#include "reports/PeriodSums.h"
#include "reports/PieGroups.h"
#include "storage/Schema.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPdfWriter>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr qint64 Book = 1;
// The rows a screen of the list shows.
constexpr int ScreenRows = 50;

// A working copy of one cached data set with a started AppContext on it.
struct Fixture {
    QTemporaryDir dir;
    SilentPrompter prompter;
    NoDesktop desktop;
    NoDialogs dialogs;
    FixedClock clock{QDateTime(LedgerGenerator::Today, QTime(10, 30, 0))};
    LedgerGenerator::Shape shape;
    std::unique_ptr<AppContext> ctx;
};

std::map<int, std::unique_ptr<Fixture>> fixtures;

// Reads the file through once, so that the first benchmark of a pair does not pay alone for bringing it into
// the page cache.
void warm(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    while (file.read(buffer.data(), buffer.size()) > 0) {
    }
}

// The set whose book 1 has mainRows records, made on first use (outside any timing); null on failure, with the
// benchmark skipped.
Fixture* fixture(benchmark::State& state, int mainRows)
{
    std::unique_ptr<Fixture>& f = fixtures[mainRows];
    if (!f) {
        auto made = std::make_unique<Fixture>();
        QString error;
        const QString cached = LedgerGenerator::ensureCached(LedgerGenerator::defaultCacheDir(), &error, mainRows);
        // Keyword searches go through the search index, as in the program once it has built it after login.
        const bool indexed =
            !cached.isEmpty() &&
            KeywordIndex::ensure(cached + QStringLiteral("/data/") + QLatin1String(Schema::AccountFileName), &error);
        if (!indexed || !LedgerGenerator::copyTo(cached, made->dir.path(), &error)) {
            std::fprintf(stderr, "No benchmark data: %s\n", qPrintable(error));
            state.SkipWithError("no benchmark data");
            return nullptr;
        }
        for (const char* name : {Schema::AccountFileName, Schema::LogFileName})
            warm(made->dir.path() + QStringLiteral("/data/") + QLatin1String(name));
        made->shape = LedgerGenerator::shape(mainRows);
        made->ctx =
            std::make_unique<AppContext>(made->dir.path(), made->prompter, made->desktop, made->dialogs, made->clock);
        if (made->ctx->startUp() != AppContext::StartResult::Ok) {
            std::fprintf(stderr, "Cannot open the benchmark data: %s\n", qPrintable(made->ctx->startError));
            state.SkipWithError("cannot open the benchmark data");
            return nullptr;
        }
        made->ctx->setCurrentBook(Book, QStringLiteral("家庭"));
        // For comparing the figures without the index on (userid, addtime).
        if (qEnvironmentVariableIsSet("SONGGUO_BENCH_NO_EXTRA_INDEX"))
            made->ctx->accountDb.execute(QStringLiteral("DROP INDEX IF EXISTS main_user_time"));
        f = std::move(made);
    }
    return f.get();
}

// The set the argument names.
Fixture* sized(benchmark::State& state)
{
    return fixture(state, int(state.range(0)));
}

void checkRows(benchmark::State& state, qint64 rows)
{
    state.counters["rows"] = double(rows);
    if (state.range(0) > 0 && rows != state.range(0))
        state.SkipWithError("the generated data has another size");
}

LedgerFilter allRecords()
{
    return LedgerFilters::period(Period::All, LedgerGenerator::Today);
}

// --- The bare SQLite C API --------------------------------------------------------------------------------------

sqlite3_stmt* prepare(benchmark::State& state, sqlite3* db, const QString& sql, const QVariantList& values)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) {
        state.SkipWithError("prepare failed");
        return nullptr;
    }
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values.at(i);
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
            sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
        } else if (v.typeId() == QMetaType::Double) {
            sqlite3_bind_double(stmt, i + 1, v.toDouble());
        } else {
            const QByteArray bytes = v.toString().toUtf8();
            sqlite3_bind_text(stmt, i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        }
    }
    return stmt;
}

// Steps the statement to its end reading every column as it is stored (integers, reals, the UTF-8 bytes of
// texts: pointer and length); copies nothing and builds nothing. Returns the rows.
qint64 stepAll(benchmark::State& state, sqlite3* db, const QString& sql, const QVariantList& values)
{
    sqlite3_stmt* stmt = prepare(state, db, sql, values);
    if (!stmt)
        return 0;
    const int columns = sqlite3_column_count(stmt);
    qint64 rows = 0;
    qint64 sum = 0;
    double real = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                sum += sqlite3_column_int64(stmt, c);
                break;
            case SQLITE_FLOAT:
                real += sqlite3_column_double(stmt, c);
                break;
            case SQLITE_TEXT:
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
                sum += sqlite3_column_bytes(stmt, c);
                break;
            default:
                break;
            }
        }
        ++rows;
    }
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(real);
    return rows;
}

// The list statement of 所有记录 stepped to its end with the bare C API. Like the load, it resolves the
// columns by name once and then reads every row's id (int64), q1 and q2 (double) and the UTF-8 bytes of
// addtime, lb, fl, ljr and bs (pointer and length); it copies nothing and builds nothing.
void BM_RawSqliteScan(benchmark::State& state)
{
    Fixture* f = sized(state);
    if (!f)
        return;
    const LedgerQueries::Statement st = LedgerQueries::listStatement(Book, allRecords());
    int rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* stmt = prepare(state, f->ctx->accountDb.handle(), st.sql, st.values);
        if (!stmt)
            return;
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

// The sums of the totals line of 所有记录 and its row count, each amount rounded to fen first.
void BM_RawTotalsAggregate(benchmark::State& state)
{
    Fixture* f = sized(state);
    if (!f)
        return;
    qint64 count = 0;
    for (auto _ : state) {
        sqlite3_stmt* stmt = prepare(state, f->ctx->accountDb.handle(),
                                     QStringLiteral("SELECT count(*), SUM(CAST(ROUND(q1 * 100) AS INTEGER)), "
                                                    "SUM(CAST(ROUND(q2 * 100) AS INTEGER)) FROM main_tuvo "
                                                    "WHERE userid = ?"),
                                     {QVariant(Book)});
        if (!stmt)
            return;
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            count = sqlite3_column_int64(stmt, 0);
            benchmark::DoNotOptimize(sqlite3_column_int64(stmt, 1) - sqlite3_column_int64(stmt, 2));
        }
        sqlite3_finalize(stmt);
    }
    checkRows(state, count);
}

// --- The ledger list as the main window shows it: a LedgerView read a page at a time into the list's rows.
// Each is a small function, so that another way of showing the list can take its place. Pages a window would read
// on a worker are read here on the benchmark's thread, one after the other.

std::shared_ptr<LedgerView> openLedgerView(Database& db, const LedgerFilter& filter)
{
    return LedgerView::open(db.path(), Book, filter);
}

// Holds the pages of rows first to first + count - 1, reading those that are missing, readRows rows a statement.
void fetchRows(LedgerRows& rows, int first, int count, int readRows = 0)
{
    const int pageRows = rows.options().pageRows;
    readRows = std::max(readRows / pageRows, 1) * pageRows;
    const int end = std::min(rows.count(), first + count);
    for (int at = std::max(0, first) / pageRows * pageRows; at < end;) {
        if (rows.holds(at)) {
            at += pageRows;
            continue;
        }
        const int n = std::min(readRows, end - at + pageRows - 1) / pageRows * pageRows;
        const std::optional<LedgerRows::Page> read = rows.source()(at, n);
        if (!read || read->empty())
            return;
        for (int from = 0; from < read->size(); from += pageRows) {
            rows.hold(at, read->slice(from, pageRows));
            at += pageRows;
        }
    }
}

BackgroundWork& background()
{
    static BackgroundWork work;
    return work;
}

// The whole view read into the list's rows, page after page; the rows keep a bounded number of pages.
void loadIntoModel(Database& db, const LedgerFilter& filter, ListModel& model)
{
    const std::shared_ptr<LedgerView> view = openLedgerView(db, filter);
    const std::optional<LedgerViewSummary> summary = view ? view->summary() : std::nullopt;
    if (!summary) {
        model.setRows(nullptr);
        return;
    }
    auto rows = std::make_shared<LedgerRows>(background(), &model, int(summary->count), LedgerRows::viewSource(view));
    model.setRows(rows);
    // Read in longer runs than the window's pages: a statement per 256 rows would cost more than the rows.
    fetchRows(*rows, 0, rows->count(), 16384);
}

// What a view shows when it opens: its count, the totals line and the rows, of which the first page is read.
struct ShownView {
    ListModel model{LedgerRows::columns()};
    std::shared_ptr<LedgerRows> rows;
    QString totals;
};
void openView(Database& db, const LedgerFilter& filter, ShownView& view)
{
    const std::shared_ptr<LedgerView> opened = openLedgerView(db, filter);
    const std::optional<LedgerViewSummary> summary = opened ? opened->summary() : std::nullopt;
    if (!summary)
        return;
    view.totals = LedgerQueries::totalsLine(summary->income, summary->expense);
    view.rows =
        std::make_shared<LedgerRows>(background(), &view.model, int(summary->count), LedgerRows::viewSource(opened));
    view.model.setRows(view.rows);
    fetchRows(*view.rows, 0, ScreenRows);
}

// What the list shows when its count is not kept (the search index missing or still being built): the first rows
// at once, with a count of their own until the count of the whole view follows.
void openFirstRows(Database& db, const LedgerFilter& filter, ShownView& view)
{
    const std::shared_ptr<LedgerView> opened =
        LedgerView::open(db.path(), Book, filter, nullptr, LedgerQueries::LoadChunkRows, false);
    if (!opened)
        return;
    const int pageRows = LedgerRows::Options().pageRows;
    // A keyword's first screen from the first records; its matches, for a rare one, from the index.
    std::optional<LedgerPage> first;
    if (filter.hasKeyword()) {
        first = opened->firstRowsByScan(pageRows, LedgerView::FirstScreenScanChunks);
        if (!first)
            opened->useKeywordIndex();
    }
    const std::optional<LedgerViewSummary> kept = opened->keptSummary();
    if (!first)
        first = LedgerRows::viewSource(opened)(0, pageRows);
    if (!first)
        return;
    view.totals = kept ? LedgerQueries::totalsLine(kept->income, kept->expense) : QString();
    view.rows = std::make_shared<LedgerRows>(background(), &view.model, kept ? int(kept->count) : first->size(),
                                             LedgerRows::viewSource(opened));
    view.rows->hold(0, *first);
    view.model.setRows(view.rows);
}

// The totals line of a view.
QString totalsOf(Database& db, const LedgerFilter& filter)
{
    const std::shared_ptr<LedgerView> view = openLedgerView(db, filter);
    const std::optional<LedgerViewSummary> summary = view ? view->summary() : std::nullopt;
    return summary ? LedgerQueries::totalsLine(summary->income, summary->expense) : QString();
}

// Every cell text of one screen of rows from first on, as far as the model has them.
qint64 screenCells(const ListModel& model, int first)
{
    qint64 characters = 0;
    const int end = std::min(model.rowCount(), first + ScreenRows);
    for (int row = std::max(0, first); row < end; ++row) {
        for (int column = 0; column < model.columnCount(); ++column)
            characters += model.data(model.index(row, column)).toString().size();
    }
    return characters;
}

// Every cell text of one screen of rows from first on, as the view asks for them once their pages are in.
qint64 readScreen(ShownView& view, int first)
{
    if (!view.rows)
        return 0;
    fetchRows(*view.rows, first, ScreenRows);
    return screenCells(view.model, first);
}

// Every row fetched through the model.
void BM_LedgerLoad(benchmark::State& state)
{
    Fixture* f = sized(state);
    if (!f)
        return;
    ListModel model(LedgerRows::columns());
    for (auto _ : state) {
        loadIntoModel(f->ctx->accountDb, allRecords(), model);
        benchmark::DoNotOptimize(model.rowCount());
    }
    checkRows(state, model.rowCount());
}

void BM_LedgerFirstScreen(benchmark::State& state)
{
    Fixture* f = sized(state);
    if (!f)
        return;
    int count = 0;
    for (auto _ : state) {
        ShownView view;
        openView(f->ctx->accountDb, allRecords(), view);
        count = view.model.rowCount();
        benchmark::DoNotOptimize(readScreen(view, 0) + view.totals.size());
    }
    checkRows(state, count);
}

// 所有记录 right after login to a big book, while the search index is missing or being built: the first screen
// comes before the count and totals, which read the whole book (BM_LedgerTotals without the index).
void BM_LedgerFirstScreenUnindexed(benchmark::State& state)
{
    Fixture* f = sized(state);
    if (!f)
        return;
    const QString index = KeywordIndex::pathFor(f->ctx->accountDb.path());
    const QString aside = index + QStringLiteral(".aside");
    if (!QFile::rename(index, aside)) {
        state.SkipWithError("the search index could not be moved aside");
        return;
    }
    int count = 0;
    for (auto _ : state) {
        ShownView view;
        openFirstRows(f->ctx->accountDb, allRecords(), view);
        count = view.model.rowCount();
        benchmark::DoNotOptimize(readScreen(view, 0));
    }
    QFile::rename(aside, index);
    state.counters["rows"] = count;
}

// 备注 包含 周末 over the whole book (one record in fifteen) as the list shows it: the first screen before the
// matches are gathered and counted.
void BM_KeywordFirstScreen(benchmark::State& state)
{
    Fixture* f = sized(state);
    if (!f)
        return;
    const LedgerFilter weekend = LedgerFilters::keyword(3, false, QStringLiteral("周末"));
    int count = 0;
    for (auto _ : state) {
        ShownView view;
        openFirstRows(f->ctx->accountDb, weekend, view);
        count = view.model.rowCount();
        benchmark::DoNotOptimize(readScreen(view, 0));
    }
    state.counters["rows"] = count;
}

// The last screen, after the scroll bar was dragged to the end.
void BM_LedgerScrollEnd(benchmark::State& state)
{
    Fixture* f = sized(state);
    if (!f)
        return;
    int count = 0;
    for (auto _ : state) {
        ShownView view;
        openView(f->ctx->accountDb, allRecords(), view);
        count = view.model.rowCount();
        benchmark::DoNotOptimize(readScreen(view, count - ScreenRows) + view.totals.size());
    }
    checkRows(state, count);
}

void BM_LedgerTotals(benchmark::State& state)
{
    Fixture* f = sized(state);
    if (!f)
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(totalsOf(f->ctx->accountDb, allRecords()));
}

// 备注 包含 聚餐 over the whole book: the first screen and the count.
void BM_KeywordSearch(benchmark::State& state)
{
    Fixture* f = sized(state);
    if (!f)
        return;
    int count = 0;
    for (auto _ : state) {
        ShownView view;
        openView(f->ctx->accountDb, LedgerFilters::keyword(3, false, QStringLiteral("聚餐")), view);
        count = view.model.rowCount();
        benchmark::DoNotOptimize(readScreen(view, 0) + view.totals.size());
    }
    state.counters["rows"] = count;
}

// --- Charts: the chart windows' query code and the same aggregate, bare.

struct Span {
    QDate first;
    QDate last;
};
Span monthlySpan()
{
    return {QDate(LedgerGenerator::Today.year(), 1, 1), QDate(LedgerGenerator::Today.year(), 12, 31)};
}
// Every year of the set, as the yearly chart and the pie over the whole book read it.
Span allYears(const Fixture& f)
{
    return {QDate(f.shape.firstYear, 1, 1), QDate(LedgerGenerator::Today.year(), 12, 31)};
}

void runChart(benchmark::State& state, PeriodSums::View view)
{
    Fixture* f = sized(state);
    if (!f)
        return;
    PeriodSums::Choice choice;
    choice.view = view;
    choice.year = LedgerGenerator::Today.year();
    choice.firstYear = f->shape.firstYear;
    choice.lastYear = LedgerGenerator::Today.year();
    choice.category = PeriodSums::AllCategories;
    size_t periods = 0;
    for (auto _ : state) {
        const PeriodSums::Figures figures = PeriodSums::build(f->ctx->accountDb, Book, choice);
        if (!figures.ok) {
            state.SkipWithError(qPrintable(figures.error));
            return;
        }
        periods = figures.periods.size();
    }
    state.counters["periods"] = double(periods);
}

void runSql(benchmark::State& state, const QString& sql, const QVariantList& values)
{
    Fixture* f = sized(state);
    if (!f)
        return;
    qint64 groups = 0;
    for (auto _ : state)
        groups = stepAll(state, f->ctx->accountDb.handle(), sql, values);
    state.counters["groups"] = double(groups);
}

QVariantList spanValues(const Span& span)
{
    return {QVariant(Book), Timestamp::dayStart(span.first), Timestamp::dayEnd(span.last)};
}

// The months of this year.
void BM_ChartMonthly(benchmark::State& state)
{
    runChart(state, PeriodSums::View::Monthly);
}

void BM_SqlMonthly(benchmark::State& state)
{
    runSql(state, PeriodSums::sumStatement(PeriodSums::View::Monthly, false), spanValues(monthlySpan()));
}

// Every year of the book.
void BM_ChartYearly(benchmark::State& state)
{
    runChart(state, PeriodSums::View::Yearly);
}

void BM_SqlYearly(benchmark::State& state)
{
    if (Fixture* f = sized(state))
        runSql(state, PeriodSums::sumStatement(PeriodSums::View::Yearly, false), spanValues(allYears(*f)));
}

// The expenses of every year of the book by category.
void BM_PieByCategory(benchmark::State& state)
{
    Fixture* f = sized(state);
    if (!f)
        return;
    const Span span = allYears(*f);
    size_t slices = 0;
    for (auto _ : state) {
        const PieGroups::Pie pie = PieGroups::build(
            f->ctx->accountDb, Book, {span.first, span.last, PieGroups::Grouping::Category, PieGroups::Side::Expense});
        if (!pie.ok) {
            state.SkipWithError(qPrintable(pie.error));
            return;
        }
        slices = pie.slices.size();
    }
    state.counters["slices"] = double(slices);
}

void BM_SqlPieByCategory(benchmark::State& state)
{
    Fixture* f = sized(state);
    if (!f)
        return;
    runSql(state, PieGroups::pieStatement(PieGroups::Grouping::Category, PieGroups::Side::Expense),
           QVariantList{PieGroups::UnknownGroup} + spanValues(allYears(*f)));
}

// --- Loans and log.

// The rows a lazy list fetches at a time.
constexpr int PageRows = 1000;

LoanFilter allLoans()
{
    return LoanFilters::status(LoanView::All, true, true);
}

// The 所有 view of the loans list as the list reads it: the count and totals, then every loan a page at a time.
void BM_LoanLoad(benchmark::State& state)
{
    Fixture* f = fixture(state, LedgerGenerator::LargeBookRows);
    if (!f)
        return;
    qint64 rows = 0;
    for (auto _ : state) {
        QString error;
        const auto view = LoanListView::open(f->ctx->accountDb.path(), Book, allLoans(), &error);
        const std::optional<LoanListSummary> summary = view ? view->summary(&error) : std::nullopt;
        if (!summary) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        benchmark::DoNotOptimize(summary->totals.lentFen);
        rows = 0;
        for (;;) {
            const std::optional<LoanPage> page = view->rows(rows, PageRows, &error);
            if (!page) {
                state.SkipWithError(qPrintable(error));
                return;
            }
            rows += page->size();
            if (page->size() < PageRows)
                break;
        }
    }
    checkRows(state, rows);
}

// The first screen of the 所有 view as the loans window shows it while the count and totals are being read: the
// first page, held as the list's rows, and the cells of one screen.
void BM_LoanFirstScreen(benchmark::State& state)
{
    Fixture* f = fixture(state, LedgerGenerator::LargeBookRows);
    if (!f)
        return;
    QTableView table;
    QObject owner;
    ListModel* model = LoanRows::loansList(&table, &owner);
    const int pageRows = LoansWindow::Paging().pageRows;
    int shown = 0;
    for (auto _ : state) {
        QString error;
        const auto view = LoanListView::open(f->ctx->accountDb.path(), Book, allLoans(), &error);
        const std::optional<LoanPage> page = view ? view->rows(0, pageRows, &error) : std::nullopt;
        if (!page) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        PagedRows::Page first;
        first.reserve(size_t(page->size()));
        for (int r = 0; r < page->size(); ++r)
            first.push_back(LoanRows::PagedLoans::rowOf(*page, r));
        const int count = int(first.size());
        model->setRows(std::make_shared<LoanRows::PagedLoans>(background(), model, count, std::move(first),
                                                              LoanRows::PagedLoans::sourceOf(view)));
        shown = model->rowCount();
        benchmark::DoNotOptimize(screenCells(*model, 0));
    }
    model->setRows({});
    state.counters["rows"] = shown;
}

void BM_RawLoanScan(benchmark::State& state)
{
    Fixture* f = fixture(state, LedgerGenerator::LargeBookRows);
    if (!f)
        return;
    const LoanFilters::Statement st = LoanFilters::listStatement(Book, allLoans());
    qint64 rows = 0;
    for (auto _ : state)
        rows = stepAll(state, f->ctx->accountDb.handle(), st.sql, st.values);
    checkRows(state, rows);
}

// 所有日志 as the list reads it: the count, then every entry a page at a time.
void BM_LogLoadAll(benchmark::State& state)
{
    Fixture* f = sized(state);
    if (!f)
        return;
    qint64 rows = 0;
    for (auto _ : state) {
        QString error;
        const auto view = LogQueries::LogView::open(f->ctx->logDb.path(), Book, LogQueries::allEntries(), &error);
        const std::optional<qint64> count = view ? view->count(&error) : std::nullopt;
        if (!count) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        rows = 0;
        for (;;) {
            const std::optional<LogQueries::LogPage> page = view->rows(rows, PageRows, &error);
            if (!page) {
                state.SkipWithError(qPrintable(error));
                return;
            }
            rows += page->table.size();
            if (page->table.size() < PageRows)
                break;
        }
    }
    checkRows(state, rows);
}

// 所有日志 as the log viewer shows it before the count: the first page, held as the list's rows, and the cells of
// one screen.
// The log viewer's first screen for a filter, as it opens: the view, its first page in the model, the cells on
// screen. The view stays for a count; nothing when it failed (the state says why).
std::shared_ptr<LogQueries::LogView> logFirstScreen(benchmark::State& state, Fixture& f, ListModel& model,
                                                    const LogQueries::LogFilter& filter)
{
    const LogViewer::Paging paging;
    PagedRows::Options options;
    options.pageRows = paging.pageRows;
    options.maxPages = paging.maxPages;
    QString error;
    const auto view = LogQueries::LogView::open(f.ctx->logDb.path(), Book, filter, &error, paging.chunkRows);
    const std::optional<LogQueries::LogPage> page = view ? view->rows(0, paging.pageRows, &error) : std::nullopt;
    if (!page) {
        state.SkipWithError(qPrintable(error));
        return nullptr;
    }
    PagedRows::Page first = LogRows::rowsOf(*page);
    const int count = int(first.size());
    model.setRows(
        std::make_shared<LogRows>(background(), &model, count, std::move(first), LogRows::sourceOf(view), options));
    benchmark::DoNotOptimize(screenCells(model, 0));
    return view;
}

void BM_LogFirstScreen(benchmark::State& state)
{
    Fixture* f = sized(state);
    if (!f)
        return;
    ListModel model(LogRows::columns());
    int shown = 0;
    for (auto _ : state) {
        if (!logFirstScreen(state, *f, model, LogQueries::allEntries()))
            return;
        shown = model.rowCount();
    }
    model.setRows({});
    state.counters["rows"] = shown;
}

void BM_RawLogScan(benchmark::State& state)
{
    Fixture* f = sized(state);
    if (!f)
        return;
    const LogQueries::Statement st = LogQueries::listStatement(Book, LogQueries::allEntries());
    qint64 rows = 0;
    for (auto _ : state)
        rows = stepAll(state, f->ctx->logDb.handle(), st.sql, st.values);
    checkRows(state, rows);
}

// 搜索 in the log viewer: 修改设置 entries containing 内容99 from 2019 to 2030 (none in the generated log, whose
// 修改设置 entries all read 修改高级设置: the first screen has to look through the whole range). The first page
// held as the list's rows, the cells of one screen, then the count.
void BM_LogSearch(benchmark::State& state)
{
    Fixture* f = sized(state);
    if (!f)
        return;
    const LogQueries::LogFilter filter = LogQueries::search(QDate(2019, 1, 1), QDate(2030, 12, 31),
                                                            QStringLiteral("修改设置"), QStringLiteral("内容99"));
    ListModel model(LogRows::columns());
    qint64 rows = 0;
    for (auto _ : state) {
        const auto view = logFirstScreen(state, *f, model, filter);
        if (!view)
            return;
        QString error;
        const std::optional<qint64> count = view->count(&error);
        if (!count) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        rows = *count;
    }
    model.setRows({});
    state.counters["rows"] = double(rows);
}

// --- Exporting and printing.

// 所有记录 to a file, as the export command writes it: the view's rows read in chunks while they are written.
ExportResult exportAll(Database& db, const QString& path)
{
    const std::shared_ptr<LedgerView> view = openLedgerView(db, allRecords());
    const std::optional<LedgerViewSummary> summary = view ? view->summary() : std::nullopt;
    if (!summary)
        return {};
    return TableExport::exportTable(LedgerRows::exportTable(int(summary->count), LedgerRows::viewSource(view)), path);
}

void runExport(benchmark::State& state, const char* suffix)
{
    Fixture* f = sized(state);
    if (!f)
        return;
    QTemporaryDir out;
    const QString path = out.path() + QStringLiteral("/所有记录.") + QLatin1String(suffix);
    qint64 bytes = 0;
    for (auto _ : state) {
        const ExportResult done = exportAll(f->ctx->accountDb, path);
        if (!done.ok) {
            state.SkipWithError(qPrintable(done.error));
            return;
        }
        state.PauseTiming();
        bytes = QFileInfo(path).size();
        // A copy for comparing the files of two builds byte for byte.
        if (const QString keep = qEnvironmentVariable("SONGGUO_BENCH_KEEP_EXPORTS"); !keep.isEmpty()) {
            QFile::remove(keep + QStringLiteral("/所有记录.") + QLatin1String(suffix));
            QFile::copy(path, keep + QStringLiteral("/所有记录.") + QLatin1String(suffix));
        }
        QFile::remove(path);
        state.ResumeTiming();
    }
    state.counters["MB"] = double(bytes) / 1e6;
}

void BM_ExportCsv(benchmark::State& state)
{
    runExport(state, "csv");
}

void BM_ExportXls(benchmark::State& state)
{
    runExport(state, "xls");
}

void BM_ExportXlsx(benchmark::State& state)
{
    runExport(state, "xlsx");
}

// A list of as many rows as the argument (the newest of 所有记录), every column printed with the free print
// window's default settings, laid out and drawn to a PDF writer.
void BM_PrintLayout(benchmark::State& state)
{
    Fixture* f = fixture(state, LedgerGenerator::MainBookRows);
    if (!f)
        return;
    const LedgerQueries::Statement st = LedgerQueries::listStatement(Book, allRecords());
    LedgerTableBuilder builder;
    f->ctx->accountDb.query(st.sql + QStringLiteral(" LIMIT ?"),
                            st.values + QVariantList{QVariant(qint64(state.range(0)))}, [&](const Row& row) {
                                builder.add(row.integer("id"), row.utf8(row.index("addtime")),
                                            row.utf8(row.index("lb")), row.real("q1"), row.real("q2"),
                                            row.utf8(row.index("fl")), row.utf8(row.index("ljr")),
                                            row.utf8(row.index("bs")));
                                return true;
                            });
    const std::shared_ptr<const LedgerTable> table = builder.finish();
    const ExportTable printed =
        LedgerRows::exportTable(table->size(), [table](qint64 first, int count) -> std::optional<LedgerPage> {
            LedgerPage page;
            page.first = first;
            for (qint64 r = first; r < std::min<qint64>(first + count, table->size()); ++r)
                page.append(table->record(int(r)));
            return page;
        });
    PrintLayout::Job job{printed, {}, PrintPageSettings{}};
    for (int c = 0; c < job.table.titles.size(); ++c)
        job.columns << c;
    QTemporaryDir out;
    const QString path = out.path() + QStringLiteral("/print.pdf");
    int pages = 0;
    for (auto _ : state) {
        QPdfWriter writer(path);
        pages = PrintLayout::print(writer, job);
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
    }
    state.counters["pages"] = pages;
    checkRows(state, table->size());
}

// --- Smaller lists and windows, over the 1,000,000-record set.

Database& mainDb(Fixture& f)
{
    return f.ctx->accountDb;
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

qint64 maxId(Database& db)
{
    qint64 id = 0;
    db.query("SELECT max(id) AS m FROM main_tuvo", {}, [&](const Row& row) {
        id = row.integer("m");
        return false;
    });
    return id;
}

void removeAbove(Database& db, qint64 id)
{
    db.execute("DELETE FROM main_tuvo WHERE id > ?", {id});
}

void BM_PeriodLoad(benchmark::State& state)
{
    Fixture* f = fixture(state, LedgerGenerator::MainBookRows);
    if (!f)
        return;
    ListModel model(LedgerRows::columns());
    for (auto _ : state)
        loadIntoModel(mainDb(*f), LedgerFilters::period(Period::ThisMonth, LedgerGenerator::Today), model);
    state.counters["rows"] = model.rowCount();
}

// One batch of the add-records window, committed to disk as the program does.
void BM_AddRecords(benchmark::State& state)
{
    Fixture* f = fixture(state, LedgerGenerator::MainBookRows);
    if (!f)
        return;
    Database& db = mainDb(*f);
    const QVector<NewRecord> records = newRecords(int(state.range(0)));
    const qint64 before = maxId(db);
    for (auto _ : state) {
        if (!LedgerQueries::addRecords(db, Book, QStringLiteral("2026-12-13 10:30:00"), records)) {
            state.SkipWithError("addRecords failed");
            break;
        }
        state.PauseTiming();
        removeAbove(db, before);
        // As the index keeper does after the list reloads: the saves themselves never copy the log into the book.
        db.checkpoint(nullptr, Database::Checkpoint::Passive);
        state.ResumeTiming();
    }
    state.counters["rows"] = double(state.range(0));
}

// One selection of the main list deleted; the rows are put back between iterations.
void BM_DeleteRecords(benchmark::State& state)
{
    Fixture* f = fixture(state, LedgerGenerator::MainBookRows);
    if (!f)
        return;
    Database& db = mainDb(*f);
    const QVector<NewRecord> records = newRecords(int(state.range(0)));
    const qint64 before = maxId(db);
    for (auto _ : state) {
        state.PauseTiming();
        LedgerQueries::addRecords(db, Book, QStringLiteral("2026-12-13 10:30:00"), records);
        QVector<qint64> ids;
        db.query("SELECT id FROM main_tuvo WHERE id > ?", {before}, [&](const Row& row) {
            ids << row.integer(0);
            return true;
        });
        db.checkpoint(nullptr, Database::Checkpoint::Passive);
        state.ResumeTiming();
        if (!LedgerQueries::deleteRecords(db, Book, ids)) {
            state.SkipWithError("deleteRecords failed");
            break;
        }
    }
    removeAbove(db, before);
    state.counters["rows"] = double(state.range(0));
}

// The add-records window with a grid of 表格行数 rows, up to its first paint.
void BM_AddGridOpen(benchmark::State& state)
{
    Fixture* f = fixture(state, LedgerGenerator::MainBookRows);
    if (!f)
        return;
    AppContext& ctx = *f->ctx;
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

// Both sizes; a run at ten million takes seconds, so the run's minimum time gives it one iteration.
void bothSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(LedgerGenerator::MainBookRows)->Arg(LedgerGenerator::LargeBookRows)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_RawSqliteScan)->Apply(bothSizes);
BENCHMARK(BM_LedgerLoad)->Apply(bothSizes);
BENCHMARK(BM_LedgerFirstScreen)->Apply(bothSizes);
BENCHMARK(BM_LedgerFirstScreenUnindexed)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeywordFirstScreen)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LedgerScrollEnd)->Apply(bothSizes);
BENCHMARK(BM_KeywordSearch)->Apply(bothSizes);
BENCHMARK(BM_RawTotalsAggregate)->Apply(bothSizes);
BENCHMARK(BM_LedgerTotals)->Apply(bothSizes);
BENCHMARK(BM_SqlMonthly)->Apply(bothSizes);
BENCHMARK(BM_ChartMonthly)->Apply(bothSizes);
BENCHMARK(BM_SqlYearly)->Apply(bothSizes);
BENCHMARK(BM_ChartYearly)->Apply(bothSizes);
BENCHMARK(BM_SqlPieByCategory)->Apply(bothSizes);
BENCHMARK(BM_PieByCategory)->Apply(bothSizes);
BENCHMARK(BM_RawLoanScan)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoanLoad)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoanFirstScreen)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLogScan)->Apply(bothSizes);
BENCHMARK(BM_LogSearch)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogLoadAll)->Apply(bothSizes);
BENCHMARK(BM_LogFirstScreen)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportCsv)->Apply(bothSizes);
BENCHMARK(BM_ExportXls)->Apply(bothSizes);
BENCHMARK(BM_ExportXlsx)->Apply(bothSizes);
BENCHMARK(BM_PrintLayout)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeriodLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddRecords)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteRecords)->Arg(10000)->Unit(benchmark::kMillisecond);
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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixtures.clear();
    return 0;
}
