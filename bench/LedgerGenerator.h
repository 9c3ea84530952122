#pragma once

#include <QDate>
#include <QString>

// The benchmark data: a program root (data/zb.tuvo and data/log) made with the program's own templates and
// upgrade, filled with the bare SQLite C API, kept in a cache folder so that later runs reuse it. There are two
// sets, each in files of its own, so that a figure at one size is never slowed by the rows of the other:
//   1,000,000 records of book 1 and 100,000 of book 2 over five years (2022 to 2026), and a log of 1,000,000
//   entries of book 1 and 100,000 of book 2;
//   10,000,000 records of book 1 and 1,000,000 of book 2 over ten years (2017 to 2026), a log of 10,000,000
//   entries of book 1 and 1,000,000 of book 2, and 1,000,000 loans of book 1 with 3,000,000 repayments.
// The books are interleaved in time as people keeping books side by side would add them.
namespace LedgerGenerator {

inline constexpr int MainBookRows = 1'000'000;
inline constexpr int LargeBookRows = 10'000'000;
// "Today" for the period benchmarks; the data runs to the end of its month.
inline const QDate Today{2026, 12, 13};

struct Shape {
    int mainRows = 0;    // records of book 1
    int otherRows = 0;   // records of book 2
    int logEntries = 0;  // log entries of book 1
    int otherLogEntries = 0;
    int loans = 0;  // loans of book 1
    int repayments = 0;
    int firstYear = 0;  // the records run from 1 January of this year to the end of Today's month
};
// The set whose book 1 holds mainRows records: MainBookRows or LargeBookRows.
Shape shape(int mainRows);

// The program root of the set under cacheDir; generated when missing or made by an older generator (printing
// its progress, the time it took and the sizes of the files). Empty on failure, with the reason in error.
QString ensureCached(const QString& cacheDir, QString* error, int mainRows = MainBookRows);

// Copies the cached data folder into root/data, so that benchmarks that write leave the cache alone.
bool copyTo(const QString& cachedRoot, const QString& root, QString* error);

// The cache folder: SONGGUO_BENCH_CACHE, else the one chosen at build time.
QString defaultCacheDir();

}  // namespace LedgerGenerator
