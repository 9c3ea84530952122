// How long the window thread waits for the database while background work runs, in the 1,000,000-record and the
// 10,000,000-record benchmark book. Each work runs on a worker thread through the program's own code, on a
// connection of its own as the program opens it; the main thread meanwhile makes one real change every 20 ms,
// the kinds in turn, and records how long each call takes:
//   record save     LedgerQueries::updateRecord on the account connection (the newest record's 备注 changed);
//   settings write  AccountSettings::write on the account connection (表格行数 50 and 60 in turn);
//   option list     OptionLists::writeText of the 备注 list into the data folder (its last line changed);
//   close choice    AccountSettings::write with 关闭方式 Exit and MinimiseToTray in turn, as the shell saves it
//                   when 不再提醒 is ticked in the close prompt.
// The works, in the order they run, so that each finds the search index as it needs it and none waits for a
// rebuild in between:
//   nothing running     the baseline: a pause of 2 s, what the calls cost on this disk by themselves;
//   during sorted copy  所有记录 sorted by 类别: a view, its summary (from the index), the sorted copy, the first page;
//   during export       所有记录 to a CSV file in a temporary folder through the export command's table
//                       (LedgerRows::exportTable over the view, TableExport::exportTable); the view's summary and id
//                       snapshot are taken before, as the list shown has them when 导出表格 is clicked;
//   during id snapshot  所有记录 with the index file removed first, so that the summary reads the book too (the
//                       worst case): summary, first page, id snapshot, first page;
//   during chart build  the chart windows' sums on a fresh connection, the index still removed, so that they read
//                       the records: the years offered, the monthly sums of book 1 for each year, the pie by
//                       category of income and of expense over all years;
//   during index build  KeywordIndex::build after removing the index file, so built from scratch; it leaves the
//                       index in place again.
// At a million records each work runs three times, each run beginning with another kind of call; at ten million
// once. A work that fails says so and the rest go on. Each book ends with one line per work: its longest wait.
//
//   songguo_windowwait [chunk rows [book rows ...]]   chunk rows: the views' (LedgerQueries::LoadChunkRows when
//                                                     none); book rows: 1000000 and/or 10000000, both when none
#include "BenchServices.h"
#include "LedgerGenerator.h"

#include "app/AppContext.h"
#include "app/ui/LedgerRows.h"
#include "common/Clock.h"
#include "common/OptionLists.h"
#include "formats/TableExport.h"
#include "ledger/KeywordIndex.h"
#include "ledger/LedgerQueries.h"
#include "ledger/LedgerView.h"
#include "reports/PeriodSums.h"
#include "reports/PieGroups.h"
#include "storage/Schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr qint64 Book = 1;
constexpr int OpKinds = 4;
const char* const OpNames[OpKinds] = {"record save", "settings write", "option list", "close choice"};

// What a work did: an error, or a few words on what it read or wrote.
struct WorkResult {
    bool ok = false;
    QString what;
};

WorkResult failed(const QString& why)
{
    return {false, why.isEmpty() ? QStringLiteral("?") : why};
}

struct Waits {
    std::vector<double> ms[OpKinds];
    int failures[OpKinds] = {};
    WorkResult work;
    double workMs = 0;
};

struct Work {
    const char* name;
    // Before the calls start, untimed; an error stops the run.
    std::function<QString()> prepare;
    std::function<WorkResult()> run;
};

bool removeIndex(const QString& bookPath, QString* why)
{
    const QString index = KeywordIndex::pathFor(bookPath);
    QFile::remove(index);
    if (QFileInfo::exists(index)) {
        *why = QStringLiteral("cannot remove ") + index;
        return false;
    }
    return true;
}

// The list as the window loads it: summary and first page, then the id snapshot (for 类别 the sorted copy first,
// as the window shows "正在排序……" meanwhile) and the first page again.
WorkResult viewLoad(const QString& path, const LedgerFilter& filter, int chunk)
{
    QString error;
    const std::shared_ptr<LedgerView> view = LedgerView::open(path, Book, filter, &error, chunk);
    if (!view || !view->summary(&error))
        return failed(error);
    if (!view->needsSorting() && !view->rows(0, 256, &error))
        return failed(error);
    if (!view->buildPositions(&error) || !view->rows(0, 256, &error))
        return failed(error);
    return {true, QStringLiteral("%1 rows").arg(view->count().value_or(-1))};
}

WorkResult chartBuild(const QString& path)
{
    // As LatestConnection gives each chart build: a plain new connection.
    Database db;
    QString error;
    if (!db.open(path, &error))
        return failed(error);
    const PeriodSums::Choices years = PeriodSums::choices(db, Book, LedgerGenerator::Today.year());
    if (!years.ok)
        return failed(years.error);
    PeriodSums::Choice month;
    month.view = PeriodSums::View::Monthly;
    month.category = PeriodSums::AllCategories;
    for (month.year = years.firstYear; month.year <= years.lastYear; ++month.year) {
        const PeriodSums::Figures f = PeriodSums::build(db, Book, month);
        if (!f.ok)
            return failed(f.error);
    }
    size_t slices = 0;
    for (const PieGroups::Side side : {PieGroups::Side::Income, PieGroups::Side::Expense}) {
        const PieGroups::Pie pie = PieGroups::build(
            db, Book,
            {QDate(years.firstYear, 1, 1), QDate(years.lastYear, 12, 31), PieGroups::Grouping::Category, side});
        if (!pie.ok)
            return failed(pie.error);
        slices += pie.slices.size();
    }
    return {true, QStringLiteral("%1 years, %2 slices").arg(years.lastYear - years.firstYear + 1).arg(slices)};
}

// first: the kind of call made first.
Waits measure(AppContext& ctx, const Work& work, int first)
{
    Waits w;
    if (work.prepare) {
        if (const QString why = work.prepare(); !why.isEmpty()) {
            w.work = failed(why);
            return w;
        }
    }
    LedgerRecord record;
    ctx.accountDb.query(QStringLiteral("SELECT id, addtime, lb, q1, q2, fl, ljr, bs FROM main_tuvo WHERE userid = ? "
                                       "ORDER BY id DESC LIMIT 1"),
                        {Book}, [&](const Row& r) {
                            record = {r.integer("id"), r.text("addtime"), r.text("lb"),  r.real("q1"),
                                      r.real("q2"),    r.text("fl"),      r.text("ljr"), r.text("bs")};
                            return false;
                        });
    AccountSettings settings = AccountSettings::read(ctx.accountDb, Book).value_or(AccountSettings{});
    const QString notes = OptionLists::readText(ctx.dataDir, OptionLists::List::Note);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        QElapsedTimer t;
        t.start();
        w.work = work.run();
        w.workMs = double(t.nsecsElapsed()) / 1e6;
        done = true;
    });
    int n = 0;
    const std::function<bool()> ops[OpKinds] = {
        [&] {
            record.note = QStringLiteral("改过%1次").arg(++n);
            return LedgerQueries::updateRecord(ctx.accountDb, Book, record);
        },
        [&] {
            settings.gridRows = settings.gridRows == 50 ? 60 : 50;
            return AccountSettings::write(ctx.accountDb, Book, settings);
        },
        [&] {
            return OptionLists::writeText(ctx.dataDir, OptionLists::List::Note,
                                          notes + QStringLiteral("\r\n改过%1次").arg(++n));
        },
        [&] {
            settings.closeChoice =
                settings.closeChoice == CloseChoice::Exit ? CloseChoice::MinimiseToTray : CloseChoice::Exit;
            return AccountSettings::write(ctx.accountDb, Book, settings);
        },
    };
    for (int i = first % OpKinds; !done; i = (i + 1) % OpKinds) {
        // A user's pace is far slower; this is as often as a window thread could ask between repaints.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (done)
            break;
        QElapsedTimer t;
        t.start();
        if (!ops[i]())
            ++w.failures[i];
        w.ms[i].push_back(double(t.nsecsElapsed()) / 1e6);
    }
    worker.join();
    return w;
}

// The longest wait of the runs; failedRun: set when a run of the work failed.
double report(const char* name, const std::vector<Waits>& runs, bool* failedRun)
{
    std::printf("%s:", name);
    for (const Waits& w : runs) {
        if (w.work.ok)
            std::printf(" %s in %.0f ms;", qPrintable(w.work.what), w.workMs);
        else
            std::printf(" the work failed: %s;", qPrintable(w.work.what));
        *failedRun = *failedRun || !w.work.ok;
    }
    std::printf("\n");
    double longest = 0;
    for (int i = 0; i < OpKinds; ++i) {
        std::vector<double> all;
        int failures = 0;
        for (const Waits& w : runs) {
            all.insert(all.end(), w.ms[i].begin(), w.ms[i].end());
            failures += w.failures[i];
        }
        std::sort(all.begin(), all.end());
        const double median = all.empty() ? 0 : all[all.size() / 2];
        const double most = all.empty() ? 0 : all.back();
        std::printf("  %-15s calls %4zu  median %8.2f ms  longest %8.2f ms  failed %d\n", OpNames[i], all.size(),
                    median, most, failures);
        longest = std::max(longest, most);
    }
    std::fflush(stdout);
    return longest;
}

int runBook(int bookRows, int chunk)
{
    QString error;
    const QString cached = LedgerGenerator::ensureCached(LedgerGenerator::defaultCacheDir(), &error, bookRows);
    QTemporaryDir dir;
    // The index as the program has it once built after login.
    if (cached.isEmpty() ||
        !KeywordIndex::ensure(cached + QStringLiteral("/data/") + QLatin1String(Schema::AccountFileName), &error) ||
        !LedgerGenerator::copyTo(cached, dir.path(), &error)) {
        std::printf("book of %d records: no benchmark ledger: %s\n", bookRows, qPrintable(error));
        return 1;
    }
    SilentPrompter prompter;
    NoDesktop desktop;
    FixedClock clock{QDateTime(LedgerGenerator::Today, QTime(10, 30, 0))};
    NoDialogs dialogs;
    AppContext ctx(dir.path(), prompter, desktop, dialogs, clock);
    if (ctx.startUp() != AppContext::StartResult::Ok) {
        std::printf("book of %d records: cannot open the benchmark ledger: %s\n", bookRows, qPrintable(ctx.startError));
        return 1;
    }
    ctx.setCurrentBook(Book, QStringLiteral("家庭"));
    const QString path = ctx.accountDb.path();
    const int runs = bookRows > LedgerGenerator::MainBookRows ? 1 : 3;
    const LedgerFilter all = LedgerFilters::period(Period::All, LedgerGenerator::Today);
    LedgerFilter byCategory = all;
    LedgerFilters::sortBy(byCategory, 2);

    // The list shown when 导出表格 is clicked, and the folder its file goes to.
    std::shared_ptr<LedgerView> shown;
    std::unique_ptr<QTemporaryDir> exportDir;
    auto prepareExport = [&]() -> QString {
        QString why;
        exportDir = std::make_unique<QTemporaryDir>();
        shown = LedgerView::open(path, Book, all, &why, chunk);
        if (!exportDir->isValid() || !shown || !shown->summary(&why) || !shown->buildPositions(&why))
            return why.isEmpty() ? QStringLiteral("cannot prepare the export") : why;
        return {};
    };
    auto runExport = [&]() -> WorkResult {
        const QString file = exportDir->path() + QStringLiteral("/所有记录.csv");
        const int rows = int(shown->count().value_or(0));
        const ExportResult done =
            TableExport::exportTable(LedgerRows::exportTable(rows, LedgerRows::viewSource(shown)), file);
        const qint64 bytes = QFileInfo(file).size();
        shown.reset();
        exportDir.reset();
        if (!done.ok)
            return failed(done.error);
        return {true, QStringLiteral("%1 rows, %2 MB").arg(rows).arg(double(bytes) / 1e6, 0, 'f', 0)};
    };
    auto indexRemoved = [&]() -> QString {
        QString why;
        return removeIndex(path, &why) ? QString() : why;
    };

    const std::vector<Work> works = {
        {"nothing running",
         {},
         [] {
             std::this_thread::sleep_for(std::chrono::seconds(2));
             return WorkResult{true, QStringLiteral("a pause")};
         }},
        {"during sorted copy", {}, [&] { return viewLoad(path, byCategory, chunk); }},
        {"during export", prepareExport, runExport},
        {"during id snapshot", indexRemoved, [&] { return viewLoad(path, all, chunk); }},
        {"during chart build", indexRemoved, [&] { return chartBuild(path); }},
        {"during index build", indexRemoved,
         [&] {
             QString why;
             if (!KeywordIndex::build(path, &why))
                 return failed(why);
             return WorkResult{true, QStringLiteral("built")};
         }},
    };
    std::printf("book of %d records\n", bookRows);
    std::fflush(stdout);
    std::vector<std::pair<const char*, double>> longest;
    std::vector<bool> workFailed;
    for (const Work& work : works) {
        std::vector<Waits> waits;
        for (int r = 0; r < runs; ++r)
            waits.push_back(measure(ctx, work, r));
        bool failedRun = false;
        longest.emplace_back(work.name, report(work.name, waits, &failedRun));
        workFailed.push_back(failedRun);
    }
    for (size_t i = 0; i < longest.size(); ++i)
        std::printf("%s: longest wait %.2f ms (target: 50 ms)%s\n", longest[i].first, longest[i].second,
                    workFailed[i] ? " (the work failed)" : "");
    std::fflush(stdout);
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
    int failed = 0;
    for (const int rows : sizes) {
        if (rows != LedgerGenerator::MainBookRows && rows != LedgerGenerator::LargeBookRows) {
            std::printf("No benchmark book of %d records\n", rows);
            failed = 1;
            continue;
        }
        failed = runBook(rows, chunk) || failed;
    }
    return failed;
}
