// Throwaway measurements of the table writers on the 1,000,000-record benchmark book: the 所有记录 list loaded
// once as the export command holds it, then its rows asked for alone (the row source's share), then each
// writer to a file, CPU and wall times apart. For a profile of one writer: songguo_exportbench csv|xls|xlsx.
#include "LedgerGenerator.h"

#include "app/ui/LedgerRows.h"
#include "common/TableExport.h"
#include "ledger/LedgerFilter.h"
#include "ledger/LedgerQueries.h"
#include "storage/Database.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <functional>

namespace {

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void measure(const char* what, const std::function<QString()>& work)
{
    QElapsedTimer wall;
    wall.start();
    const double cpu = cpuMs();
    const QString note = work();
    std::printf("%-30s cpu %8.1f ms  wall %8.1f ms  %s\n", what, cpuMs() - cpu, double(wall.nsecsElapsed()) / 1e6,
                qPrintable(note));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QString error;
    const QString cached = LedgerGenerator::ensureCached(LedgerGenerator::defaultCacheDir(), &error);
    if (cached.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    Database db;
    if (!db.open(cached + QStringLiteral("/data/zb.tuvo"))) {
        std::fprintf(stderr, "cannot open the book\n");
        return 1;
    }
    std::unique_ptr<LedgerRows> rows;
    measure("load 所有记录", [&] {
        rows = std::make_unique<LedgerRows>(
            LedgerQueries::load(db, 1, LedgerFilters::period(Period::All, LedgerGenerator::Today)));
        return QStringLiteral("%1 rows").arg(rows->count());
    });
    const ExportTable table = rows->exportTable();
    if (only.isEmpty()) {
        measure("rows asked for alone", [&] {
            qint64 chars = 0;
            for (int r = 0; r < table.rowCount; ++r)
                chars += table.row(r).value(7).size();
            return QStringLiteral("%1 note chars").arg(chars);
        });
    }
    QTemporaryDir dir;
    for (const char* suffix : {"csv", "xls", "xlsx"}) {
        if (!only.isEmpty() && only != QLatin1String(suffix))
            continue;
        const QString path = dir.path() + QStringLiteral("/所有记录.") + QLatin1String(suffix);
        measure(suffix, [&] {
            const ExportResult result = TableExport::exportTable(table, path);
            return result.ok ? QStringLiteral("%1 MB").arg(double(QFileInfo(path).size()) / 1e6) : result.error;
        });
    }
    return 0;
}
