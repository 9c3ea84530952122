#pragma once

#include <QDate>
#include <QString>

// A ledger database for the benchmarks: 1,000,000 records of book 1 over five years (2022 to 2026) and
// 100,000 each of books 2 and 3, interleaved in time as three people keeping books side by side would
// add them. The file is made with the program's own Schema functions and kept in a cache folder, so
// that later runs reuse it.
namespace LedgerGenerator {

inline constexpr int MainBookRows = 1'000'000;
inline constexpr int OtherBookRows = 100'000;
// "Today" for the period benchmarks; the data runs to the end of its month.
inline const QDate Today{2026, 12, 13};

// The program root (holding data/zb.tuvo and data/log) under cacheDir; generated when missing or
// made by an older generator. Empty on failure, with the reason in error.
QString ensureCached(const QString& cacheDir, QString* error);

// Copies the cached data folder into root/data, so that benchmarks that write leave the cache alone.
bool copyTo(const QString& cachedRoot, const QString& root, QString* error);

// The cache folder: SONGGUO_BENCH_CACHE, else the one chosen at build time.
QString defaultCacheDir();

}  // namespace LedgerGenerator
