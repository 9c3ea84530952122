// The peak resident set size of a process showing the 所有记录 list of book 1 scrolled to its end, for the
// 1,000,000-record and the 10,000,000-record benchmark book, each measured in a process of its own.
//
//   songguo_memory [rows ...]      rows: 1000000 and/or 10000000; both when none is given
#include "LedgerGenerator.h"

#include "app/BackgroundWork.h"
#include "app/ui/LedgerRows.h"
#include "ledger/LedgerQueries.h"
#include "ledger/LedgerView.h"
#include "storage/Database.h"
#include "storage/Schema.h"

#include <QCoreApplication>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr double TargetMegabytes = 300;

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// The exit status of body run in a child process.
int inChild(const std::function<int()>& body)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        const int status = body();
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(status);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return 1;
    return WEXITSTATUS(status);
}

// The list as the main window shows it: the view's count and totals, its first page, then the last screen read
// (the pages a window reads on workers are read here in turn).
int showScrolledToEnd(Database& db, ListModel& model)
{
    static BackgroundWork work;
    const auto view = LedgerView::open(db.path(), 1, LedgerFilters::period(Period::All, LedgerGenerator::Today));
    const std::optional<LedgerViewSummary> summary = view ? view->summary() : std::nullopt;
    if (!summary)
        return -1;
    auto rows = std::make_shared<LedgerRows>(work, &model, int(summary->count), LedgerRows::viewSource(view));
    model.setRows(rows);
    const int pageRows = rows->options().pageRows;
    for (const int first :
         {0, std::max(0, rows->count() - 50) / pageRows * pageRows, (rows->count() - 1) / pageRows * pageRows}) {
        if (!rows->holds(first)) {
            if (const auto page = rows->source()(first, pageRows))
                rows->hold(first, *page);
        }
    }
    if (LedgerQueries::totalsLine(summary->income, summary->expense).isEmpty())
        return -1;
    qint64 bytes = 0;
    for (int row = std::max(0, model.rowCount() - 50); row < model.rowCount(); ++row) {
        for (int column = 0; column < model.columnCount(); ++column)
            bytes += model.data(model.index(row, column)).toString().size();
    }
    return bytes > 0 ? model.rowCount() : -1;
}

int measure(int rows, int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString error;
    const QString root = LedgerGenerator::ensureCached(LedgerGenerator::defaultCacheDir(), &error, rows);
    Database db;
    if (root.isEmpty() || !db.open(root + QStringLiteral("/data/") + QLatin1String(Schema::AccountFileName), &error)) {
        std::fprintf(stderr, "Cannot open the benchmark ledger: %s\n", qPrintable(error));
        return 1;
    }
    const double before = peakMegabytes();
    ListModel model(LedgerRows::columns());
    const int shown = showScrolledToEnd(db, model);
    const double after = peakMegabytes();
    std::printf("rows: %d\n", shown);
    std::printf("peak RSS before loading: %.1f MB\n", before);
    std::printf("peak RSS: %.1f MB (target: %.0f MB)\n", after, TargetMegabytes);
    return after <= TargetMegabytes ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {LedgerGenerator::MainBookRows, LedgerGenerator::LargeBookRows};
    int worst = 0;
    for (const int rows : sizes) {
        if (rows != LedgerGenerator::MainBookRows && rows != LedgerGenerator::LargeBookRows) {
            std::fprintf(stderr, "No benchmark book of %d records\n", rows);
            return 1;
        }
        // A missing cache is made in a process of its own, so that generating does not count in the peak.
        if (inChild([&] {
                QString error;
                const bool ok =
                    !LedgerGenerator::ensureCached(LedgerGenerator::defaultCacheDir(), &error, rows).isEmpty();
                if (!ok)
                    std::fprintf(stderr, "No benchmark ledger: %s\n", qPrintable(error));
                return ok ? 0 : 1;
            }) != 0)
            return 1;
        std::printf("book of %d records, 所有记录 scrolled to the end\n", rows);
        worst = std::max(worst, inChild([&] { return measure(rows, argc, argv); }));
    }
    return worst;
}
