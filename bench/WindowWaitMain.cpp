// How long the window thread waits for the database while the 所有记录 list of book 1 loads in the background,
// in the 1,000,000-record and the 10,000,000-record benchmark book: the load runs on a worker thread, and the main
// thread meanwhile, every 20 ms, reads the book's settings, changes and writes them, or saves an edited record (each a
// real change), recording how long each call takes. First the loads alone, for what the chunks cost.
//
//   shared: the load as it ran before the read connection: one statement on the account connection.
//   view:   the program's load: a LedgerView of its own connection gives the count, the totals and the first
//           page, then takes its id snapshot in chunks, as the window does in the background.
//   by category: a header-sorted load (类别), which no index orders: before, one statement that sorts; after,
//           the view's rows gathered in chunks and sorted in a temporary table of its connection.
// The loads as they ran before are left out at ten million rows, where they would only take minutes to show
// the same. Each book ends with the longest wait during the program's own loads.
//
//   songguo_windowwait [chunk rows [book rows ...]]      book rows: 1000000 and/or 10000000; both when none
#include "BenchServices.h"
#include "LedgerGenerator.h"

#include "app/AppContext.h"
#include "common/Clock.h"
#include "common/Desktop.h"
#include "common/Prompter.h"
#include "ledger/LedgerQueries.h"
#include "ledger/LedgerView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr qint64 Book = 1;

struct Waits {
    std::vector<double> ms[3];  // settings read, settings write, record save
    int rows = 0;
    double loadMs = 0;
};

// The load as it was: the whole list statement on one connection, read to its end under its lock.
int loadInOneStatement(Database& db, const LedgerFilter& filter)
{
    const LedgerQueries::Statement st = LedgerQueries::listStatement(Book, filter);
    LedgerTableBuilder builder;
    db.query(st.sql, st.values, [&](const Row& row) {
        builder.add(row.integer("id"), row.utf8(row.index("addtime")), row.utf8(row.index("lb")), row.real("q1"),
                    row.real("q2"), row.utf8(row.index("fl")), row.utf8(row.index("ljr")), row.utf8(row.index("bs")));
        return true;
    });
    return builder.finish()->size();
}

// The list as the window loads it: count, totals and first page, then the snapshot (for 类别 the sorted copy
// first, as the window shows "正在排序……" meanwhile) and the first page again.
int viewLoad(const QString& path, const LedgerFilter& filter, int chunk)
{
    const std::shared_ptr<LedgerView> view = LedgerView::open(path, Book, filter, nullptr, chunk);
    if (!view || !view->summary())
        return -1;
    if (!view->needsSorting() && !view->rows(0, 256))
        return -1;
    if (!view->buildPositions() || !view->rows(0, 256))
        return -1;
    return int(view->count().value_or(-1));
}

// first: the call made first, so that each kind of call also meets a load from its start.
Waits measure(AppContext& ctx, const std::function<int()>& load, int first)
{
    Waits w;
    LedgerRecord record;
    ctx.accountDb.query(QStringLiteral("SELECT id, addtime, lb, q1, q2, fl, ljr, bs FROM main_tuvo WHERE userid = ? "
                                       "ORDER BY id DESC LIMIT 1"),
                        {Book}, [&](const Row& r) {
                            record = {r.integer("id"), r.text("addtime"), r.text("lb"),  r.real("q1"),
                                      r.real("q2"),    r.text("fl"),      r.text("ljr"), r.text("bs")};
                            return false;
                        });
    AccountSettings settings = AccountSettings::read(ctx.accountDb, Book).value_or(AccountSettings{});
    std::atomic<bool> done{false};
    QElapsedTimer loadTimer;
    loadTimer.start();
    std::thread worker([&] {
        w.rows = load();
        w.loadMs = double(loadTimer.nsecsElapsed()) / 1e6;
        done = true;
    });
    int n = 0;
    const std::function<void()> ops[3] = {
        [&] { AccountSettings::read(ctx.accountDb, Book); },
        [&] {
            settings.gridRows = settings.gridRows == 50 ? 60 : 50;
            AccountSettings::write(ctx.accountDb, Book, settings);
        },
        [&] {
            record.note = QStringLiteral("改过%1次").arg(++n);
            LedgerQueries::updateRecord(ctx.accountDb, Book, record);
        },
    };
    for (int i = first % 3; !done; i = (i + 1) % 3) {
        // A user's pace is far slower; this is as often as a window thread could ask between repaints.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (done)
            break;
        QElapsedTimer t;
        t.start();
        ops[i]();
        w.ms[i].push_back(double(t.nsecsElapsed()) / 1e6);
    }
    worker.join();
    return w;
}

// The longest wait of the runs.
double report(const char* name, const std::vector<Waits>& runs)
{
    const char* ops[3] = {"settings read", "settings write", "record save"};
    double longest = 0;
    std::printf("%s: %d rows, load %.0f ms", name, runs.front().rows, runs.front().loadMs);
    for (size_t r = 1; r < runs.size(); ++r)
        std::printf(" / %.0f ms", runs[r].loadMs);
    std::printf("\n");
    for (int i = 0; i < 3; ++i) {
        std::vector<double> all;
        for (const Waits& w : runs)
            all.insert(all.end(), w.ms[i].begin(), w.ms[i].end());
        if (all.empty())
            continue;
        std::sort(all.begin(), all.end());
        std::printf("  %-15s calls %4zu  median %8.2f ms  longest %8.2f ms\n", ops[i], all.size(), all[all.size() / 2],
                    all.back());
        longest = std::max(longest, all.back());
    }
    return longest;
}

int runBook(int bookRows, int chunk)
{
    QString error;
    const QString cached = LedgerGenerator::ensureCached(LedgerGenerator::defaultCacheDir(), &error, bookRows);
    QTemporaryDir dir;
    if (cached.isEmpty() || !LedgerGenerator::copyTo(cached, dir.path(), &error)) {
        std::fprintf(stderr, "No benchmark ledger: %s\n", qPrintable(error));
        return 1;
    }
    SilentPrompter prompter;
    NoDesktop desktop;
    FixedClock clock{QDateTime(LedgerGenerator::Today, QTime(10, 30, 0))};
    NoDialogs dialogs;
    AppContext ctx(dir.path(), prompter, desktop, dialogs, clock);
    if (ctx.startUp() != AppContext::StartResult::Ok) {
        std::fprintf(stderr, "Cannot open the benchmark ledger: %s\n", qPrintable(ctx.startError));
        return 1;
    }
    const bool large = bookRows > LedgerGenerator::MainBookRows;
    const int runs = large ? 1 : 3;
    const LedgerFilter all = LedgerFilters::period(Period::All, LedgerGenerator::Today);
    LedgerFilter byCategory = all;
    LedgerFilters::sortBy(byCategory, 2);

    struct Case {
        const char* name;
        bool before;
        std::function<int()> load;
    };
    std::vector<Case> cases = {
        {"shared connection, one statement (before)", true, [&] { return loadInOneStatement(ctx.accountDb, all); }},
        {"lazy view, first page then the snapshot (after)", false,
         [&] { return viewLoad(ctx.accountDb.path(), all, chunk); }},
        {"shared connection, by category, one statement (before)", true,
         [&] { return loadInOneStatement(ctx.accountDb, byCategory); }},
        {"lazy view, by category (after)", false, [&] { return viewLoad(ctx.accountDb.path(), byCategory, chunk); }},
    };
    if (large)
        std::erase_if(cases, [](const Case& c) { return c.before; });
    std::printf("book of %d records, chunks of %d rows\n", bookRows, chunk);
    for (const Case& c : cases) {
        std::printf("load alone, %s:", c.name);
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            const int rows = c.load();
            std::printf(" %.0f ms%s", double(t.nsecsElapsed()) / 1e6, rows == bookRows ? "" : "!");
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    {
        // The same calls with nothing loading: what a commit costs on this disk by itself.
        std::vector<Waits> waits;
        for (int r = 0; r < runs; ++r)
            waits.push_back(measure(
                ctx,
                [] {
                    std::this_thread::sleep_for(std::chrono::seconds(2));
                    return 0;
                },
                r));
        report("no load (baseline)", waits);
    }
    double longest = 0;
    for (const Case& c : cases) {
        std::vector<Waits> waits;
        for (int r = 0; r < runs; ++r)
            waits.push_back(measure(ctx, c.load, r));
        const double caseLongest = report(c.name, waits);
        if (!c.before)
            longest = std::max(longest, caseLongest);
        std::fflush(stdout);
    }
    std::printf("longest wait of the window thread, book of %d records: %.2f ms (target: 50 ms)\n", bookRows, longest);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int chunk = argc > 1 ? std::max(1, atoi(argv[1])) : LedgerQueries::LoadChunkRows;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(atoi(argv[i]));
    if (sizes.empty())
        sizes = {LedgerGenerator::MainBookRows, LedgerGenerator::LargeBookRows};
    for (const int rows : sizes) {
        if (rows != LedgerGenerator::MainBookRows && rows != LedgerGenerator::LargeBookRows) {
            std::fprintf(stderr, "No benchmark book of %d records\n", rows);
            return 1;
        }
        if (const int failed = runBook(rows, chunk))
            return failed;
    }
    return 0;
}
