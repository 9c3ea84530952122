// Loads the 1,000,000-record list of book 1 into the ledger list's model and prints the peak resident set size.
#include "LedgerGenerator.h"

#include "app/ui/LedgerRows.h"
#include "ledger/LedgerQueries.h"
#include "storage/Database.h"
#include "storage/Schema.h"

#include <QCoreApplication>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

}  // namespace

int main(int argc, char** argv)
{
    // A missing cache is made in a child, so that generating does not count in this process's peak.
    const pid_t child = fork();
    if (child == 0) {
        QString error;
        const bool ok = !LedgerGenerator::ensureCached(LedgerGenerator::defaultCacheDir(), &error).isEmpty();
        if (!ok)
            std::fprintf(stderr, "No benchmark ledger: %s\n", qPrintable(error));
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 1;

    QCoreApplication app(argc, argv);
    QString error;
    const QString root = LedgerGenerator::ensureCached(LedgerGenerator::defaultCacheDir(), &error);
    Database db;
    if (root.isEmpty() || !db.open(root + QStringLiteral("/data/") + QLatin1String(Schema::AccountFileName), &error)) {
        std::fprintf(stderr, "Cannot open the benchmark ledger: %s\n", qPrintable(error));
        return 1;
    }
    const double before = peakMegabytes();
    ListModel model(LedgerRows::columns());
    model.setRows(std::make_shared<LedgerRows>(
        LedgerQueries::load(db, 1, LedgerFilters::period(Period::All, LedgerGenerator::Today))));
    const double after = peakMegabytes();
    std::printf("rows: %d\n", model.rowCount());
    std::printf("peak RSS before loading: %.1f MB\n", before);
    std::printf("peak RSS: %.1f MB (target: 300 MB)\n", after);
    return after <= 300 ? 0 : 2;
}
