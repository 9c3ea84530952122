#include "LedgerGenerator.h"

#include "storage/Database.h"
#include "storage/Schema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>

namespace {
using namespace LedgerGenerator;

// Bump when the data changes, so that stale caches are made again.
constexpr auto Version = "ledger-generator 4";

const std::array ExpenseCategories = {
    "餐饮",     "早餐",     "午餐",     "晚餐",   "零食饮料", "交通",     "打车",     "地铁公交", "加油",
    "停车费",   "房租",     "水电煤气", "物业费", "话费网费", "日用品",   "服装鞋帽", "化妆品",   "医疗药品",
    "教育培训", "书报杂志", "娱乐",     "旅游",   "运动健身", "人情往来", "红包礼金", "孝敬长辈", "宠物",
    "数码电器", "家具家居", "维修保养", "保险",   "进货",     "运费",     "员工工资", "税费",     "其他支出"};
const std::array IncomeCategories = {"工资",     "奖金", "兼职收入", "投资收益", "利息",
                                     "销售收入", "退款", "报销",     "红包收入", "其他收入"};
const std::array Accounts = {"现金",           "支付宝",     "微信",   "工商银行卡", "建设银行卡",
                             "招商银行信用卡", "农业银行卡", "余额宝", "公司账户",   "京东白条"};
const std::array Handlers = {"本人", "老婆", "老公", "爸爸", "妈妈", "儿子", "女儿", "店员小王", ""};
const std::array NoteStarts = {"",     "",     "",       "和家人", "给孩子", "公司",
                               "周末", "出差", "和同事", "帮朋友", "网上",   "楼下超市"};
const std::array NoteItems = {"买了牛奶和面包", "聚餐",   "打车去机场",    "交房租",       "买菜",        "加满一箱油",
                              "看电影",         "买衣服", "交学费",        "买药",         "充话费",      "进了一批货",
                              "发快递",         "修电脑", "随份子",        "买水果",       "订酒店",      "买火车票",
                              "交物业费",       "换轮胎", "买咖啡 Coffee", "团购 50% off", "报销单 A_12", "收货款"};
const std::array NoteEnds = {"", "", "", "，共%1件", "，单号%1", "（%1人）", "\n下次记得要发票", "，已付定金%1元"};

class Random {
public:
    explicit Random(quint64 seed) : engine_(seed) {}
    int below(int n) { return int(engine_() % quint64(n)); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(engine_) < p; }
    double amount(double median, double spread, bool cents)
    {
        const double v = std::lognormal_distribution<double>(std::log(median), spread)(engine_);
        return cents ? std::round(v * 100) / 100 : std::max(1.0, std::round(v));
    }
    template <typename T, size_t N>
    const T& pick(const std::array<T, N>& a)
    {
        return a[size_t(below(int(N)))];
    }

private:
    std::mt19937_64 engine_;
};

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

bool exec(sqlite3* db, const char* sql, QString* error)
{
    char* msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) == SQLITE_OK)
        return true;
    const QString text = QString::fromUtf8(msg ? msg : "");
    sqlite3_free(msg);
    return fail(error, text);
}

QByteArray note(Random& r)
{
    if (r.chance(0.2))
        return {};
    QString text = QString::fromUtf8(r.pick(NoteStarts)) + QString::fromUtf8(r.pick(NoteItems));
    const QString end = QString::fromUtf8(r.pick(NoteEnds));
    if (!end.isEmpty())
        text += end.contains(QLatin1String("%1")) ? end.arg(r.below(2000) + 1) : end;
    return text.toUtf8();
}

bool fill(sqlite3* db, QString* error)
{
    if (!exec(db, "PRAGMA synchronous = OFF", error) || !exec(db, "PRAGMA cache_size = -65536", error) ||
        !exec(db,
              "INSERT INTO admin_tuvo (id, name, pass, wt, da) VALUES (1, '家庭', 'x', '问题', '答案'), "
              "(2, '小店', 'x', '问题', '答案'), (3, '个人', 'x', '问题', '答案')",
              error))
        return false;

    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO main_tuvo (addtime, lb, q1, q2, fl, bs, userid, ljr) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &insert, nullptr) != SQLITE_OK)
        return fail(error, QString::fromUtf8(sqlite3_errmsg(db)));

    Random r(20261213);
    const QDateTime start(QDate(2022, 1, 1), QTime(0, 0));
    const QDateTime end(QDate(Today.year(), Today.month(), Today.daysInMonth()), QTime(23, 59, 59));
    const int total = MainBookRows + 2 * OtherBookRows;
    // Rows come in batches sharing one time, as the add-records window saves them.
    const double meanBatch = 3.5;
    std::array<int, 4> left{0, MainBookRows, OtherBookRows, OtherBookRows};
    QDateTime now = start;
    int written = 0;
    bool ok = exec(db, "BEGIN", error);
    while (ok && written < total) {
        // The step follows the time and rows still left, so the rows reach the end of the range evenly.
        const double meanStep = double(now.secsTo(end)) / ((total - written) / meanBatch + 1);
        now = std::min(end, now.addSecs(qint64(r.below(std::max(1, int(2 * meanStep))))));
        // Pick a book in proportion to what it still has to get.
        int pickAt = r.below(left[1] + left[2] + left[3]);
        int book = 1;
        while (pickAt >= left[book])
            pickAt -= left[book++];
        // Now and then a batch is booked for a day weeks back.
        QDateTime when = now;
        if (r.chance(0.05))
            when = now.addSecs(-qint64(r.below(60 * 86400)));
        if (when < start)
            when = now;
        const QByteArray time = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        const int batch = std::min(left[book], r.below(6) + 1);
        for (int i = 0; i < batch && ok; ++i) {
            const bool income = r.chance(0.15);
            const char* category = income ? r.pick(IncomeCategories) : r.pick(ExpenseCategories);
            const double q1 = income ? r.amount(800, 1.3, r.chance(0.3)) : (r.chance(0.02) ? r.amount(5, 1, true) : 0);
            const double q2 = income ? 0 : r.amount(35, 1.2, r.chance(0.5));
            const QByteArray bs = note(r);
            sqlite3_bind_text(insert, 1, time.constData(), int(time.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, category, -1, SQLITE_STATIC);
            sqlite3_bind_double(insert, 3, q1);
            sqlite3_bind_double(insert, 4, q2);
            sqlite3_bind_text(insert, 5, r.pick(Accounts), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 6, bs.constData(), int(bs.size()), SQLITE_STATIC);
            sqlite3_bind_int64(insert, 7, book);
            // Rows from before the handler column existed have none.
            if (when.date().year() == 2022 && when.date().month() <= 2)
                sqlite3_bind_null(insert, 8);
            else
                sqlite3_bind_text(insert, 8, r.pick(Handlers), -1, SQLITE_STATIC);
            ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
            --left[book];
            ++written;
            if (ok && written % 100'000 == 0) {
                ok = exec(db, "COMMIT", error) && exec(db, "BEGIN", error);
                std::fprintf(stderr, "\r  %d / %d records", written, total);
            }
        }
    }
    if (!ok && error && error->isEmpty())
        *error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(insert);
    std::fprintf(stderr, "\n");
    return ok && exec(db, "COMMIT", error);
}

bool generate(const QString& root, QString* error)
{
    const QString dataDir = root + QStringLiteral("/data");
    if (!Schema::prepareAccountFile(dataDir, error) || !Schema::prepareLogFile(dataDir, error))
        return false;
    Database db;
    if (!db.open(dataDir + QLatin1Char('/') + QLatin1String(Schema::AccountFileName), error))
        return false;
    if (!Schema::upgrade(db, error))
        return false;
    return fill(db.handle(), error);
}

}  // namespace

namespace LedgerGenerator {

QString defaultCacheDir()
{
    const QString fromEnv = qEnvironmentVariable("SONGGUO_BENCH_CACHE");
    return fromEnv.isEmpty() ? QStringLiteral(SONGGUO_BENCH_CACHE_DIR) : fromEnv;
}

QString ensureCached(const QString& cacheDir, QString* error)
{
    const QString root = cacheDir + QStringLiteral("/ledger");
    const QString marker = root + QStringLiteral("/complete");
    QFile done(marker);
    if (done.open(QIODevice::ReadOnly) && done.readAll() == Version)
        return root;
    done.close();

    std::fprintf(stderr, "Generating the benchmark ledger in %s ...\n", qPrintable(root));
    QDir(root).removeRecursively();
    if (!QDir().mkpath(root)) {
        fail(error, QStringLiteral("cannot create ") + root);
        return {};
    }
    if (!generate(root, error))
        return {};
    if (!done.open(QIODevice::WriteOnly) || done.write(Version) < 0 || !done.flush()) {
        fail(error, QStringLiteral("cannot write ") + marker);
        return {};
    }
    return root;
}

bool copyTo(const QString& cachedRoot, const QString& root, QString* error)
{
    const QString from = cachedRoot + QStringLiteral("/data/");
    const QString to = root + QStringLiteral("/data/");
    if (!QDir().mkpath(to))
        return fail(error, QStringLiteral("cannot create ") + to);
    for (const char* name : {Schema::AccountFileName, Schema::LogFileName}) {
        QFile::remove(to + QLatin1String(name));
        if (!QFile::copy(from + QLatin1String(name), to + QLatin1String(name)))
            return fail(error, QStringLiteral("cannot copy ") + from + QLatin1String(name));
    }
    return true;
}

}  // namespace LedgerGenerator
