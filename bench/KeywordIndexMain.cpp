// Throwaway measurement of the keyword search index on the benchmark ledger: build time and size, and the
// count and first screen of keyword searches through the index against the LIKE scan.
#include "LedgerGenerator.h"
#include "ledger/KeywordIndex.h"
#include "ledger/LedgerFilter.h"
#include "ledger/LedgerQueries.h"
#include "storage/Database.h"
#include "storage/Schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {

// CPU time of the whole process in milliseconds; set beside wall time, it shows how long the
// queries waited on the disk.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Timing {
    double cpu = 0, wall = 0;
    qint64 rows = 0;
};

// Steps the statement to its end. For a count statement, rows is the single row's value; for any
// other statement, it is the number of rows.
Timing measure(Database& db, const QString& sql, const QVariantList& values)
{
    Timing t;
    QElapsedTimer w;
    w.start();
    const double c0 = cpuMs();
    const Outcome done = db.query(sql, values, [&](const Row& row) {
        // Chosen by the text's prefix, so only statements that begin with "SELECT count" read
        // their value.
        t.rows += sql.startsWith(QLatin1String("SELECT count")) ? row.integer(0) : 1;
        return true;
    });
    if (!done)
        std::fprintf(stderr, "failed: %s\n%s\n", qPrintable(done.error), qPrintable(sql));
    t.cpu = cpuMs() - c0;
    t.wall = double(w.nsecsElapsed()) / 1e6;
    return t;
}

// The count and the first screen (50 newest rows) of the list statement.
void search(Database& db, const char* label, int field, bool negated, const char* keyword)
{
    const LedgerFilter f = LedgerFilters::keyword(field, negated, QString::fromUtf8(keyword));
    const std::optional<KeywordIndex::Condition> c = KeywordIndex::condition(f);
    // Pass 0 uses the LIKE condition alone and pass 1 uses the index condition. When condition()
    // returns none, the index line is printed as not used.
    for (int via = 0; via < 2; ++via) {
        if (via == 1 && !c) {
            std::printf("  %-28s index: not used (no run of 3 characters)\n", label);
            continue;
        }
        const LedgerQueries::Statement st =
            via == 0 ? LedgerQueries::listStatement(1, f) : LedgerQueries::listStatement(1, f, c);
        // Builds the count from the list statement's own FROM and WHERE: "SELECT a FROM t WHERE x
        // ORDER BY y" becomes "SELECT count(*) FROM t WHERE x", with the same bound values.
        const int from = int(st.sql.indexOf(QLatin1String(" FROM ")));
        const int order = int(st.sql.lastIndexOf(QLatin1String(" ORDER BY ")));
        const QString count = QStringLiteral("SELECT count(*)") + st.sql.mid(from, order - from);
        const Timing n = measure(db, count, st.values);
        // The whole ordered statement is limited to 50 rows, so the cost of sorting or walking the
        // order is included in the first screen.
        const Timing first = measure(db, st.sql + QStringLiteral(" LIMIT 50"), st.values);
        std::printf("  %-28s %-5s count %8lld: %8.1f ms cpu %8.1f wall | first 50 (%lld): %8.1f ms cpu %8.1f wall\n",
                    label, via ? "index" : "LIKE", n.rows, n.cpu, n.wall, first.rows, first.cpu, first.wall);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString error;
    // An optional argument names a book file to search in place of a copy of the cached benchmark
    // data.
    QString book = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QTemporaryDir tmp(QStringLiteral("/work/wt-k/build-bench/kwtmp-XXXXXX"));
    if (book.isEmpty()) {
        const QString cached = LedgerGenerator::ensureCached(LedgerGenerator::defaultCacheDir(), &error);
        if (cached.isEmpty() || !LedgerGenerator::copyTo(cached, tmp.path(), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        book = tmp.path() + QStringLiteral("/data/") + QLatin1String(Schema::AccountFileName);
    }
    Database db;
    if (!db.open(book, &error))
        return 1;
    // A baseline read of the book's records in list order, with no keyword condition.
    Timing scan = measure(db,
                          QStringLiteral("SELECT id, addtime, lb, q1, q2, fl, ljr, bs FROM main_tuvo WHERE userid = ? "
                                         "ORDER BY addtime DESC, id DESC"),
                          {1});
    std::printf("bare scan of book 1: %lld rows, %.1f ms cpu %.1f wall\n", scan.rows, scan.cpu, scan.wall);

    // Rebuilds the index every time, unless KEEP_INDEX is set and a file already exists at
    // KeywordIndex::pathFor(book).
    if (qEnvironmentVariableIsEmpty("KEEP_INDEX") || !QFileInfo::exists(KeywordIndex::pathFor(book))) {
        QElapsedTimer w;
        w.start();
        const double c0 = cpuMs();
        if (!KeywordIndex::build(book, &error)) {
            std::fprintf(stderr, "build failed: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("build: %.1f s cpu %.1f s wall; book %.1f MB, index %.1f MB\n", (cpuMs() - c0) / 1e3,
                    double(w.elapsed()) / 1e3, double(QFileInfo(book).size()) / 1e6,
                    double(QFileInfo(KeywordIndex::pathFor(book)).size()) / 1e6);
    }
    QElapsedTimer w;
    w.start();
    const KeywordIndex::Readiness r = KeywordIndex::prepare(db, &error);
    // Prints the readiness as its integer value together with any error text.
    std::printf("prepare: %d (%s) %.1f ms wall\n", int(r), qPrintable(error), double(w.nsecsElapsed()) / 1e6);
    enum { Category = 0, Account = 1, Handler = 2, Note = 3 };
    // The one- and two-character keywords, the % pattern and the negated search cover cases where
    // condition() may return none, which shows as the index line being skipped.
    search(db, "note, 1 char 聚", Note, false, "聚");
    search(db, "note, 2 chars 聚餐", Note, false, "聚餐");
    search(db, "note, 4 chars 交物业费", Note, false, "交物业费");
    search(db, "note, 4 chars rare 单号1999", Note, false, "单号1999");
    search(db, "note, 3 chars, none 不存在", Note, false, "不存在");
    search(db, "note, 50% (wildcard)", Note, false, "50%");
    search(db, "note NOT LIKE 交物业费", Note, true, "交物业费");
    search(db, "category, 1 char 餐", Category, false, "餐");
    search(db, "category, 2 chars 餐饮", Category, false, "餐饮");
    search(db, "category, 4 chars 零食饮料", Category, false, "零食饮料");
    search(db, "account, 3 chars 银行卡", Account, false, "银行卡");
    search(db, "handler, 4 chars 店员小王", Handler, false, "店员小王");
    return 0;
}
