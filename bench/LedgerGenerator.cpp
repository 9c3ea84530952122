/*
 * Builds and caches the benchmark data sets. ensureCached holds a lock on the cache folder and
 * checks a marker file for the expected version text; when the marker does not match, it
 * regenerates the set. generate lets the program's Schema create and upgrade the account and log
 * files, then fillFile reopens each file through the raw SQLite API. fillFile drops the filled
 * tables' indexes, runs a fill function inside one transaction, and rebuilds the indexes
 * afterwards. The fill functions draw every value from fixed-seed Random instances, and copyTo
 * gives each benchmark a writable copy of the cached files.
 */
#include "LedgerGenerator.h"

#include "ledger/KeywordIndex.h"
#include "storage/Database.h"
#include "storage/Schema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStorageInfo>

#include <sqlite3.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {
using namespace LedgerGenerator;

// Bump when the data changes, so that stale caches are made again.
constexpr auto Version = "bench-data 5";

// Category names bound to lb: expense rows pick from this list, and income rows (15%) pick from
// IncomeCategories.
const std::array ExpenseCategories = {
    "餐饮",     "早餐",     "午餐",     "晚餐",   "零食饮料", "交通",     "打车",     "地铁公交", "加油",
    "停车费",   "房租",     "水电煤气", "物业费", "话费网费", "日用品",   "服装鞋帽", "化妆品",   "医疗药品",
    "教育培训", "书报杂志", "娱乐",     "旅游",   "运动健身", "人情往来", "红包礼金", "孝敬长辈", "宠物",
    "数码电器", "家具家居", "维修保养", "保险",   "进货",     "运费",     "员工工资", "税费",     "其他支出"};
const std::array IncomeCategories = {"工资",     "奖金", "兼职收入", "投资收益", "利息",
                                     "销售收入", "退款", "报销",     "红包收入", "其他收入"};
// Account names bound to fl for records, loans and repayments alike.
const std::array Accounts = {"现金",           "支付宝",     "微信",   "工商银行卡", "建设银行卡",
                             "招商银行信用卡", "农业银行卡", "余额宝", "公司账户",   "京东白条",
                             "中国银行卡",     "交通银行卡", "花呗",   "美团钱包",   "零钱通"};
// Values bound to ljr. The final empty string gives some rows an empty handler, which is distinct
// from the NULL bound to rows before handlerSince.
const std::array Handlers = {"本人",     "老婆",     "老公",     "爸爸",     "妈妈",     "儿子",
                             "女儿",     "爷爷",     "奶奶",     "店长",     "店员小王", "店员小李",
                             "店员小张", "店员小刘", "店员小陈", "会计老周", "出纳小吴", "采购老赵",
                             "司机老孙", "收银一号", "收银二号", "收银三号", "小郑",     "小冯",
                             "小褚",     "小卫",     "小蒋",     "小沈",     ""};
// A note is NoteStarts + NoteItems + NoteEnds. The repeated empty entries make an empty start or
// end more likely: 3 of the 12 starts and 3 of the 8 ends are empty.
const std::array NoteStarts = {"",     "",     "",       "和家人", "给孩子", "公司",
                               "周末", "出差", "和同事", "帮朋友", "网上",   "楼下超市"};
const std::array NoteItems = {"买了牛奶和面包", "聚餐",   "打车去机场",    "交房租",       "买菜",        "加满一箱油",
                              "看电影",         "买衣服", "交学费",        "买药",         "充话费",      "进了一批货",
                              "发快递",         "修电脑", "随份子",        "买水果",       "订酒店",      "买火车票",
                              "交物业费",       "换轮胎", "买咖啡 Coffee", "团购 50% off", "报销单 A_12", "收货款"};
// Each end is used as a printf format with one int argument; ends without %d simply ignore it.
const std::array NoteEnds = {"", "", "", "，共%d件", "，单号%d", "（%d人）", "\n下次记得要发票", "，已付定金%d元"};
// Now and then a note runs to a few sentences.
const std::array LongNotes = {
    "。今天天气不错，顺路去菜市场看了看，猪肉又涨价了，排骨三十八一斤，最后只买了两斤五花肉和一把青菜",
    "；这个月开销有点大，下个月要注意控制一下，少点外卖多自己做饭，周末尽量不去商场",
    "。供应商说下周起批发价上调百分之五，先多进一些库存，发票等月底一起开，记得核对送货单和入库单",
    "，老客户介绍来的，给了九五折优惠，约好下次还来，留了电话 138****5678，备注：先款后货",
};
// Names bound to the name column of both loans and their repayments.
const std::array Counterparties = {
    "张三",     "李四",     "王五",   "赵六",   "孙七",     "周八",     "吴九",       "郑十",     "老陈",       "老刘",
    "小杨",     "小黄",     "表哥",   "表姐",   "大舅",     "二姨",     "同学小马",   "同事老林", "邻居王阿姨", "房东",
    "供应商甲", "供应商乙", "客户丙", "客户丁", "朋友阿强", "朋友阿珍", "合伙人老何", "堂弟",     "姑父",       "岳父"};
// Loan notes, 3 of the 10 empty.
const std::array LoanNotes = {"", "", "", "急用", "装修借款", "周转", "买车首付", "看病", "下月还", "有借条"};

// A log action and its relative weight for fillLog's weighted draw.
struct LogItem {
    const char* name;
    int weight;
};
// The weights add up to 100, so each weight is the percentage of log entries with that name; for
// example, 38% of entries are 添加收支.
const std::array LogItems = {LogItem{"登录账本", 16},    LogItem{"关闭账本", 15},    LogItem{"添加收支", 38},
                             LogItem{"修改收支", 9},     LogItem{"删除记录", 5},     LogItem{"导出表格", 4},
                             LogItem{"查看对比图表", 3}, LogItem{"查看项目图表", 2}, LogItem{"修改设置", 1},
                             LogItem{"编辑收支类别", 1}, LogItem{"编辑收支账户", 1}, LogItem{"添加借款", 2},
                             LogItem{"修改借款", 1},     LogItem{"还款登记", 1},     LogItem{"删除借款", 1}};

// Thin wrapper over a 64-bit Mersenne Twister. Each fill function owns one instance, so its values
// depend only on the seed and the order of the calls.
class Random {
public:
    explicit Random(quint64 seed) : engine_(seed) {}
    // Uniform int in [0, n), taken by modulo; n must be positive.
    int below(int n) { return int(engine_() % quint64(n)); }
    // Turns the top 53 bits into a double in [0, 1) and compares it with p, so chance(0.2) is true
    // about one time in five and chance(0) is never true.
    bool chance(double p) { return double(engine_() >> 11) * 0x1.0p-53 < p; }
    double amount(double median, double spread, bool cents)
    {
        // A log-normal with location log(median) has median as its median, so half the draws fall
        // below it; spread lengthens the upper tail.
        const double v = std::lognormal_distribution<double>(std::log(median), spread)(engine_);
        // With cents the value is rounded to two decimals (12.3456 becomes 12.35). Otherwise it is
        // rounded to a whole number of at least 1.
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

// Stores text in error when the caller passed one, and returns false so that failures read as
// return fail(...).
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Runs SQL that returns no rows. On failure, SQLite's message (or an empty text if there is none)
// goes to error.
bool exec(sqlite3* db, const char* sql, QString* error)
{
    char* msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) == SQLITE_OK)
        return true;
    const QString text = QString::fromUtf8(msg ? msg : "");
    // SQLite allocates the message, so it is released with sqlite3_free once it has been copied.
    sqlite3_free(msg);
    return fail(error, text);
}

// Seconds since 1970-01-01 00:00:00 of a local time, counted without time zones: the stored texts have none.
qint64 secondsOf(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    // Counts years from March so that a leap day falls at the end of a year: January and February
    // belong to the year before.
    const int y = year - (month <= 2);
    // Splits the time into 400-year eras of 146,097 days; subtracting 399 makes the division round
    // down for negative years.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = int(y - era * 400);
    // Day within the March-based year. (153·m + 2)/5 gives each month's first day, so March (m =
    // 0) starts at 0 and January (m = 10) at 306.
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719,468 shifts the day count to the Unix epoch. Worked through, secondsOf(1970, 1, 1) gives
    // y 1969, era 4, yoe 369, doy 306, doe 135,080 and days 0.
    const qint64 days = era * 146097 + doe - 719468;
    // Hour, minute and second are added without checks, so (23, 59, 59) gives the last second of
    // that day.
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

// "yyyy-MM-dd HH:mm:ss" without going through QDateTime, which would cost more than the insert.
struct TimeText {
    // Nineteen characters plus a terminator; the binders pass length 19.
    char text[20];
    explicit TimeText(qint64 seconds)
    {
        // Inverse of secondsOf. The truncating / and % give the right day only for times at or
        // after the epoch, and every time produced here is.
        const qint64 z = seconds / 86400 + 719468;
        const int secondOfDay = int(seconds % 86400);
        const qint64 era = z / 146097;
        const int doe = int(z - era * 146097);
        // Year of era, corrected for the leap days every 4, 100 and 400 years. For seconds = 0,
        // doe is 135,080 and yoe is 369.
        const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        // Month counted from March. Doy 306 gives mp 10, which maps back to month 1 and adds one
        // year: 369 + 1600 + 1 = 1970.
        const int mp = (5 * doy + 2) / 153;
        const int day = doy - (153 * mp + 2) / 5 + 1;
        const int month = mp < 10 ? mp + 3 : mp - 9;
        const int year = int(yoe + era * 400) + (month <= 2);
        // Writes value right to left as exactly digits decimal digits, zero-padded, so 7 with 2
        // digits becomes "07".
        const auto put = [this](int at, int value, int digits) {
            for (int i = digits - 1; i >= 0; --i, value /= 10)
                text[at + i] = char('0' + value % 10);
        };
        put(0, year, 4);
        text[4] = '-';
        put(5, month, 2);
        text[7] = '-';
        put(8, day, 2);
        text[10] = ' ';
        put(11, secondOfDay / 3600, 2);
        text[13] = ':';
        put(14, secondOfDay / 60 % 60, 2);
        text[16] = ':';
        put(17, secondOfDay % 60, 2);
        // Terminated, so the text can also be bound with length -1.
        text[19] = 0;
    }
};

// With SQLITE_STATIC the text must stay alive and unchanged until the statement has been stepped,
// so callers keep the std::string in scope across run().
void bindText(sqlite3_stmt* st, int at, const std::string& text)
{
    sqlite3_bind_text(st, at, text.data(), int(text.size()), SQLITE_STATIC);
}

// Every 500,000 rows, how far a stage has come.
class Progress {
public:
    // Timing starts at construction, and finish() reports the time since then.
    Progress(const char* what, qint64 total) : what_(what), total_(total) { timer_.start(); }
    void step(qint64 done)
    {
        // Each report starts with a carriage return so it overwrites the last one on the terminal;
        // the done == total_ case makes sure the final count is always printed.
        if (done % 500'000 == 0 || done == total_)
            std::fprintf(stderr, "\r  %-12s %11lld / %lld", what_, done, total_);
    }
    void finish() const { std::fprintf(stderr, "  (%.1f s)\n", double(timer_.elapsed()) / 1000); }

private:
    const char* what_;
    qint64 total_;
    QElapsedTimer timer_;
};

// A prepared statement that finalizes itself.
class Statement {
public:
    // A failed prepare leaves st_ null, so callers check get() before binding.
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &st_, nullptr); }
    // sqlite3_finalize accepts null, so a statement that failed to prepare is released without a
    // check.
    ~Statement() { sqlite3_finalize(st_); }
    // Copying is deleted so that only one object ever finalizes the handle.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return st_; }
    // Steps the INSERT once, then resets it so it can be bound and run again. Bindings survive a
    // reset, and every caller rebinds all parameters before each run.
    bool run() { return sqlite3_step(st_) == SQLITE_DONE && sqlite3_reset(st_) == SQLITE_OK; }

private:
    sqlite3_stmt* st_ = nullptr;
};

// Builds one record's note. 20% of notes are empty; the rest join a start, an item and an end.
// About 3% also get a long passage, and 30% of those get a second one.
std::string note(Random& r)
{
    if (r.chance(0.2))
        return {};
    std::string text = std::string(r.pick(NoteStarts)) + r.pick(NoteItems);
    const char* end = r.pick(NoteEnds);
    char buffer[96];
    // The end is the format, and formats without %d drop the number 1 to 2000. 96 bytes hold the
    // longest end with its number.
    std::snprintf(buffer, sizeof buffer, end, r.below(2000) + 1);
    text += buffer;
    if (r.chance(0.03)) {
        text += r.pick(LongNotes);
        if (r.chance(0.3))
            text += r.pick(LongNotes);
    }
    return text;
}

// Writes the two book rows of admin_tuvo, then mainRows + otherRows rows of main_tuvo. The rows
// come in batches that move forward in time from the start of firstYear to the end of Today's
// month, with the two books interleaved.
bool fillRecords(sqlite3* db, const Shape& shape, QString* error)
{
    if (!exec(db,
              "INSERT INTO admin_tuvo (id, name, pass, wt, da) VALUES (1, '家庭', 'x', '问题', '答案'), "
              "(2, '小店', 'x', '问题', '答案')",
              error))
        return false;
    Statement insert(
        db, "INSERT INTO main_tuvo (addtime, lb, q1, q2, fl, bs, userid, ljr) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    if (!insert.get())
        return fail(error, QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_stmt* st = insert.get();

    // Seeded with the row count, so the two sets use different sequences.
    Random r(20261213 + quint64(shape.mainRows));
    const qint64 start = secondsOf(shape.firstYear, 1, 1);
    // daysInMonth makes the range end on the last second of Today's month, not on Today itself.
    const qint64 end = secondsOf(Today.year(), Today.month(), Today.daysInMonth(), 23, 59, 59);
    // Rows timed before this point get a NULL handler.
    const qint64 handlerSince = secondsOf(shape.firstYear, 3, 1);
    const qint64 total = qint64(shape.mainRows) + shape.otherRows;
    // Rows come in batches sharing one time, as the add-records window saves them.
    const double meanBatch = 3.5;
    // Indexed by book id, 1 or 2; slot 0 is unused.
    std::array<qint64, 3> left{0, shape.mainRows, shape.otherRows};
    qint64 now = start;
    qint64 written = 0;
    Progress progress("records", total);
    while (written < total) {
        // The step follows the time and rows still left, so the rows reach the end of the range evenly.
        const double meanStep = double(end - now) / (double(total - written) / meanBatch + 1);
        // A uniform step in [0, 2·meanStep) averages meanStep. max(1, …) keeps below() from
        // getting 0 when little time is left, and min stops now at end.
        now = std::min(end, now + r.below(std::max(1, int(2 * meanStep))));
        // Pick a book in proportion to what it still has to get.
        const int book = r.below(int(left[1] + left[2])) < left[1] ? 1 : 2;
        // Now and then a batch is booked for a day weeks back; very rarely a row has no time at all (a file
        // edited by hand, an import).
        qint64 when = now;
        // 5% of batches are back-dated by up to 60 days, but never before start. now itself does
        // not move back, so later batches continue from it.
        if (r.chance(0.05))
            when = std::max(start, now - r.below(60 * 86400));
        // About one batch in 50,000 gets a NULL addtime on every one of its rows.
        const bool timeless = r.chance(0.00002);
        const TimeText time(when);
        // 1 to 6 rows, a mean of 3.5 to match meanBatch, cut to what the book still has left.
        const int batch = int(std::min<qint64>(left[size_t(book)], r.below(6) + 1));
        for (int i = 0; i < batch; ++i) {
            // Income rows (15%) put a log-normal amount around 800 in q1 and 0 in q2. Expense rows
            // put an amount around 35 in q2 and, 2% of the time, a small sum around 5 in q1.
            const bool income = r.chance(0.15);
            const char* category = income ? r.pick(IncomeCategories) : r.pick(ExpenseCategories);
            const double q1 = income ? r.amount(800, 1.3, r.chance(0.3)) : (r.chance(0.02) ? r.amount(5, 1, true) : 0);
            const double q2 = income ? 0 : r.amount(35, 1.2, r.chance(0.5));
            const std::string bs = note(r);
            // time and category can bind as static text because time lives for the whole batch and
            // the categories are string literals.
            if (timeless)
                sqlite3_bind_null(st, 1);
            else
                sqlite3_bind_text(st, 1, time.text, 19, SQLITE_STATIC);
            sqlite3_bind_text(st, 2, category, -1, SQLITE_STATIC);
            sqlite3_bind_double(st, 3, q1);
            sqlite3_bind_double(st, 4, q2);
            sqlite3_bind_text(st, 5, r.pick(Accounts), -1, SQLITE_STATIC);
            bindText(st, 6, bs);
            sqlite3_bind_int64(st, 7, book);
            // Rows from before the handler column existed have none.
            if (when < handlerSince)
                sqlite3_bind_null(st, 8);
            else
                sqlite3_bind_text(st, 8, r.pick(Handlers), -1, SQLITE_STATIC);
            // A failed insert ends the fill, and fillFile then skips the index rebuild and the
            // COMMIT.
            if (!insert.run())
                return fail(error, QString::fromUtf8(sqlite3_errmsg(db)));
            // Counted only after a successful insert, so left and written stay in step with the
            // rows actually in the table.
            --left[size_t(book)];
            progress.step(++written);
        }
    }
    progress.finish();
    return true;
}

// Loans in time order, a few added at once; each with 0 to 6 repayments (shape.repayments in all), some
// paying the loan off, the others part of it.
bool fillLoans(sqlite3* db, const Shape& shape, QString* error)
{
    // The 1,000,000-record set has zero loans, so its jk_main and hk_list stay empty.
    if (shape.loans <= 0)
        return true;
    // userid is fixed at 1, so every loan and repayment belongs to book 1.
    Statement loan(db,
                   "INSERT INTO jk_main (userid, name, jktime, ddh, lc, qqqq1, qqqq2, fl, bs) "
                   "VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?)");
    Statement repay(db,
                    "INSERT INTO hk_list (userid, name, jkid, hktime, hkqqqq, fl, bs) VALUES (1, ?, ?, ?, ?, ?, ?)");
    if (!loan.get() || !repay.get())
        return fail(error, QString::fromUtf8(sqlite3_errmsg(db)));

    // A seed of its own, so the loans do not depend on how many draws the record fill made.
    Random r(19491001);
    // Draws 0 to 6 repayments per loan (mean 3), then nudges random loans up or down by one until
    // the total is exactly shape.repayments. This loop ends only if repayments lies between 0 and
    // 6 × loans. With 1,000,000 loans and 3,000,000 repayments the first draw already averages 3,
    // so few nudges are needed.
    std::vector<int> counts(size_t(shape.loans));
    qint64 sum = 0;
    for (int& c : counts)
        sum += c = r.below(7);
    while (sum != shape.repayments) {
        int& c = counts[size_t(r.below(shape.loans))];
        if (sum < shape.repayments && c < 6) {
            ++c;
            ++sum;
        } else if (sum > shape.repayments && c > 0) {
            --c;
            --sum;
        }
    }

    const qint64 start = secondsOf(shape.firstYear, 1, 1);
    const qint64 end = secondsOf(Today.year(), Today.month(), Today.day(), 23, 59, 59);
    Progress progress("loans", shape.loans);
    qint64 time = start;
    int sameTime = 0;
    for (int i = 0; i < shape.loans; ++i) {
        // A new time is drawn only once sameTime has run out; otherwise this loan reuses the
        // previous time. For example, sameTime = 2 lets the next two loans share it.
        if (sameTime-- <= 0) {
            // Loans are spread evenly from start to end by index, with up to an hour of jitter
            // added.
            time = start + (end - start) * i / shape.loans + r.below(3600);
            // 30% of the time, 0 to 3 further loans get the same time.
            sameTime = r.chance(0.3) ? r.below(4) : 0;
        }
        const TimeText jktime(time);
        const std::string name = r.pick(Counterparties);
        // 70% of loans get a number such as JK00000042, built from the 1-based index; the rest
        // keep an empty string.
        char ddh[24] = "";
        if (r.chance(0.7))
            std::snprintf(ddh, sizeof ddh, "JK%08d", i + 1);
        // Amounts are kept as integer fen (hundredths) so that the repayments add up exactly;
        // adding 0.5 rounds to the nearest fen.
        const qint64 amountFen = qint64(r.amount(5000, 1.1, r.chance(0.2)) * 100 + 0.5);
        const int k = counts[size_t(i)];
        // With no repayments nothing is paid. Otherwise 40% of loans are paid in full and the rest
        // 10 to 90% of the amount; for example, 500,000 fen at 40% gives 200,000.
        const qint64 paidFen = k == 0 ? 0 : (r.chance(0.4) ? amountFen : amountFen * (10 + r.below(81)) / 100);
        const char* account = r.pick(Accounts);
        sqlite3_stmt* st = loan.get();
        bindText(st, 1, name);
        sqlite3_bind_text(st, 2, jktime.text, 19, SQLITE_STATIC);
        sqlite3_bind_text(st, 3, ddh, -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 4, r.chance(0.6) ? "借出" : "借入", -1, SQLITE_STATIC);
        sqlite3_bind_double(st, 5, double(amountFen) / 100);
        // Column 6 takes the amount still owed once the repayments below are made.
        sqlite3_bind_double(st, 6, double(amountFen - paidFen) / 100);
        sqlite3_bind_text(st, 7, account, -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 8, r.pick(LoanNotes), -1, SQLITE_STATIC);
        if (!loan.run())
            return fail(error, QString::fromUtf8(sqlite3_errmsg(db)));
        // The id just written; the repayments refer to it through jkid.
        const qint64 loanId = sqlite3_last_insert_rowid(db);
        // Equal instalments, the last taking the rest.
        qint64 hktime = time;
        for (int n = 0; n < k; ++n) {
            // Repayments come 7 to 60 days apart plus up to a day, and are never later than end,
            // so a late loan's repayments can pile up at end.
            hktime = std::min(end, hktime + 86400 * (7 + r.below(54)) + r.below(86400));
            const TimeText text(hktime);
            // Equal parts of paidFen / k, with the last part taking the remainder: 200,000 over 3
            // gives 66,666, 66,666 and 66,668.
            const qint64 part = n + 1 < k ? paidFen / k : paidFen - paidFen / k * (k - 1);
            st = repay.get();
            bindText(st, 1, name);
            sqlite3_bind_int64(st, 2, loanId);
            sqlite3_bind_text(st, 3, text.text, 19, SQLITE_STATIC);
            sqlite3_bind_double(st, 4, double(part) / 100);
            // 80% of repayments use the loan's own account.
            sqlite3_bind_text(st, 5, r.chance(0.8) ? account : r.pick(Accounts), -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 6, r.chance(0.7) ? "" : "按时还款", -1, SQLITE_STATIC);
            if (!repay.run())
                return fail(error, QString::fromUtf8(sqlite3_errmsg(db)));
        }
        progress.step(i + 1);
    }
    progress.finish();
    return true;
}

// Entries in time order, as two books used side by side would write them; ids follow time.
bool fillLog(sqlite3* db, const Shape& shape, QString* error)
{
    // The weights sum to 100, and a draw below that sum picks an item by walking the weights.
    int totalWeight = 0;
    for (const LogItem& i : LogItems)
        totalWeight += i.weight;
    // The same seed for both sets; only the entry counts differ.
    Random r(20261213);
    Statement insert(db, "INSERT INTO log_sorali (addtime, name, nl, userid) VALUES (?, ?, ?, ?)");
    if (!insert.get())
        return fail(error, QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_stmt* st = insert.get();
    const qint64 start = secondsOf(shape.firstYear, 1, 1);
    // Entries run to the last second of Today's year.
    const qint64 span = secondsOf(Today.year(), 12, 31, 23, 59, 59) - start;
    const qint64 total = qint64(shape.logEntries) + shape.otherLogEntries;
    std::array<qint64, 3> left{0, shape.logEntries, shape.otherLogEntries};
    Progress progress("log entries", total);
    char content[160];
    for (qint64 n = 0; n < total; ++n) {
        // The book is chosen in proportion to what each still has to get, as in fillRecords.
        const int book = r.below(int(left[1] + left[2])) < left[1] ? 1 : 2;
        --left[size_t(book)];
        // Times are evenly spaced by entry number, so they never decrease and entry ids follow
        // time. span * n stays well inside 64 bits even at 11,000,000 entries.
        const TimeText time(start + span * n / total);
        int pick = r.below(totalWeight);
        // Example: pick 40 passes 登录账本 (16) and 关闭账本 (15), leaving 9, which is below 添加收支's weight
        // of 38.
        size_t k = 0;
        while (pick >= LogItems[k].weight)
            pick -= LogItems[k++].weight;
        const std::string_view name = LogItems[k].name;
        // Actions without a template get an empty content.
        content[0] = 0;
        if (name == "添加收支")
            std::snprintf(content, sizeof content, "共 %d 笔，+%d元，-%d.5元", r.below(9) + 1, r.below(3000),
                          r.below(500));
        else if (name == "修改收支")
            std::snprintf(content, sizeof content, "原收入：0元，改成收入：0元；原支出：%d元，改成支出：%d元",
                          r.below(300), r.below(300));
        else if (name == "删除记录")
            std::snprintf(content, sizeof content, "共删除了%d个记录", r.below(20) + 1);
        else if (name == "导出表格")
            std::snprintf(content, sizeof content, "导出XLS表格：%d行 打折 50%%", r.below(5000));
        else if (name == "修改设置")
            std::snprintf(content, sizeof content, "修改高级设置");
        else if (name.ends_with("借款") || name == "还款登记")
            std::snprintf(content, sizeof content, "借出给 张三 的 %d元", r.below(10000));
        // content is rewritten for each entry. SQLITE_STATIC still works because the step below
        // runs before the next rewrite.
        sqlite3_bind_text(st, 1, time.text, 19, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, name.data(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 3, content, -1, SQLITE_STATIC);
        sqlite3_bind_int64(st, 4, book);
        if (!insert.run())
            return fail(error, QString::fromUtf8(sqlite3_errmsg(db)));
        progress.step(n + 1);
    }
    progress.finish();
    return true;
}

// Fills the file in one transaction with nothing journalled; the indexes of the filled tables (those of the
// program's template and upgrade) are dropped first and made again once the rows are in, which is far faster
// than keeping them up to date row by row.
bool fillFile(const QString& path, const std::vector<const char*>& tables,
              const std::function<bool(sqlite3*, QString*)>& fill, QString* error)
{
    sqlite3* db = nullptr;
    // Opens without SQLITE_OPEN_CREATE, so the file must already exist; generate's Schema calls
    // make it.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // A failed open can still return a handle, which is closed here.
        sqlite3_close(db);
        return fail(error, QStringLiteral("cannot open ") + path);
    }
    std::vector<std::string> indexes;
    // Sets no rollback journal, no syncing, a 256 MiB page cache (a negative size counts KiB) and
    // an exclusive lock, then opens one transaction for the whole fill. Any failure leaves ok
    // false, and the later steps are skipped.
    bool ok = exec(db, "PRAGMA journal_mode = OFF", error) && exec(db, "PRAGMA synchronous = OFF", error) &&
              exec(db, "PRAGMA cache_size = -262144", error) && exec(db, "PRAGMA locking_mode = EXCLUSIVE", error) &&
              exec(db, "BEGIN", error);
    for (const char* table : tables) {
        if (!ok)
            break;
        std::vector<std::string> names;
        // Only indexes that have SQL are listed: automatic indexes for UNIQUE or PRIMARY KEY
        // constraints have NULL sql and cannot be dropped.
        Statement list(db,
                       "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS "
                       "NOT NULL");
        sqlite3_bind_text(list.get(), 1, table, -1, SQLITE_STATIC);
        // Both columns are kept: the names for the drops just below, the statements to rebuild
        // every index after the fill.
        while (sqlite3_step(list.get()) == SQLITE_ROW) {
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 0)));
            indexes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 1)));
        }
        for (const std::string& name : names) {
            // %w doubles any double quote in the name, so it stays one quoted identifier.
            char* drop = sqlite3_mprintf("DROP INDEX \"%w\"", name.c_str());
            ok = ok && exec(db, drop, error);
            sqlite3_free(drop);
        }
    }
    ok = ok && fill(db, error);
    if (ok) {
        QElapsedTimer timer;
        timer.start();
        std::fprintf(stderr, "  indexes      ");
        // Indexes are recreated in the order they were found, with one dot printed per index;
        // after a failure the rest are skipped.
        for (const std::string& sql : indexes) {
            ok = ok && exec(db, sql.c_str(), error);
            std::fprintf(stderr, ".");
        }
        std::fprintf(stderr, "  (%.1f s)\n", double(timer.elapsed()) / 1000);
    }
    // Commits only when every step succeeded; otherwise the handle is closed with the transaction
    // still open.
    ok = ok && exec(db, "COMMIT", error);
    sqlite3_close(db);
    return ok;
}

// Creates the two files under root/data from the program's templates and runs its upgrades so they
// carry its tables and indexes. It then fills the account file (records, then loans) and the log
// file.
bool generate(const QString& root, const Shape& shape, QString* error)
{
    const QString dataDir = root + QStringLiteral("/data");
    const QString accountPath = dataDir + QLatin1Char('/') + QLatin1String(Schema::AccountFileName);
    const QString logPath = dataDir + QLatin1Char('/') + QLatin1String(Schema::LogFileName);
    if (!Schema::prepareAccountFile(dataDir, error) || !Schema::prepareLogFile(dataDir, error))
        return false;
    {
        // The tables and indexes the program gives a file of its own.
        Database account;
        Database log;
        // The Database objects close at the end of this block, before fillFile reopens the same
        // files with an exclusive lock.
        if (!account.open(accountPath, error) || !Schema::upgrade(account, error) || !log.open(logPath, error) ||
            !Schema::upgradeLog(log, error))
            return false;
    }
    // The log file is filled only after the account file has succeeded.
    return fillFile(
               accountPath, {"main_tuvo", "jk_main", "hk_list"},
               [&](sqlite3* db, QString* e) { return fillRecords(db, shape, e) && fillLoans(db, shape, e); }, error) &&
           fillFile(
               logPath, {"log_sorali"}, [&](sqlite3* db, QString* e) { return fillLog(db, shape, e); }, error);
}

// Size in decimal megabytes, for the summary line.
double megabytes(const QString& path)
{
    return double(QFileInfo(path).size()) / 1e6;
}

}  // namespace

namespace LedgerGenerator {

// Any value other than LargeBookRows gives the 1,000,000-record set. The fields are, in order:
// mainRows, otherRows, logEntries, otherLogEntries, loans, repayments, firstYear.
Shape shape(int mainRows)
{
    if (mainRows == LargeBookRows)
        return {LargeBookRows, 1'000'000, 10'000'000, 1'000'000, 1'000'000, 3'000'000, 2017};
    return {MainBookRows, 100'000, 1'000'000, 100'000, 0, 0, 2022};
}

// An unset or empty variable falls back to the folder fixed at build time.
QString defaultCacheDir()
{
    const QString fromEnv = qEnvironmentVariable("SONGGUO_BENCH_CACHE");
    return fromEnv.isEmpty() ? QStringLiteral(SONGGUO_BENCH_CACHE_DIR) : fromEnv;
}

// Returns the cached root when the marker matches; otherwise it regenerates the set under the
// lock. The marker is written only after generation succeeds, so an interrupted run is redone next
// time.
QString ensureCached(const QString& cacheDir, QString* error, int mainRows)
{
    const Shape s = shape(mainRows);
    const QString root = cacheDir + QStringLiteral("/books-") + QString::number(s.mainRows);
    const QString marker = root + QStringLiteral("/complete");
    // For example, "bench-data 5 1000000": the marker must match both the generator version and
    // the set.
    const QByteArray version = QByteArray(Version) + ' ' + QByteArray::number(s.mainRows);
    // Two benchmark programs started together make the set once: the second waits for the first.
    QDir().mkpath(cacheDir);
    QLockFile lock(root + QStringLiteral(".lock"));
    // A stale time of 0 turns off stale-lock detection, so a long generation is never taken over
    // by a second program.
    lock.setStaleLockTime(0);
    // lock() waits for as long as the other holder keeps the lock; this lock is released when it
    // goes out of scope on return.
    if (!lock.lock()) {
        fail(error, QStringLiteral("cannot lock ") + lock.fileName());
        return {};
    }
    QFile done(marker);
    if (done.open(QIODevice::ReadOnly) && done.readAll() == version)
        return root;
    // Closed here so it can be reopened for writing once the data is made.
    done.close();

    // The folders of earlier generators are of no further use.
    for (const char* old : {"ledger", "log"})
        QDir(cacheDir + QLatin1Char('/') + QLatin1String(old)).removeRecursively();
    // Whatever an old or interrupted run left in root is removed before generating.
    QDir(root).removeRecursively();
    if (!QDir().mkpath(root)) {
        fail(error, QStringLiteral("cannot create ") + root);
        return {};
    }
    // The files take about 300 bytes a record (log and loans included); a working copy and room to spare.
    const qint64 needed = qint64(s.mainRows) * 1000;
    const QStorageInfo disk(root);
    std::fprintf(stderr, "Generating the benchmark data of %d records in %s (%.1f GB free) ...\n", s.mainRows,
                 qPrintable(root), double(disk.bytesAvailable()) / 1e9);
    if (disk.bytesAvailable() < needed) {
        fail(error, QStringLiteral("not enough free disk space: %1 GB needed").arg(double(needed) / 1e9));
        return {};
    }
    QElapsedTimer timer;
    timer.start();
    if (!generate(root, s, error))
        return {};
    // The marker is written last, so a failure before this point leaves no marker and the next run
    // starts over.
    if (!done.open(QIODevice::WriteOnly) || done.write(version) < 0 || !done.flush()) {
        fail(error, QStringLiteral("cannot write ") + marker);
        return {};
    }
    const QString data = root + QStringLiteral("/data/");
    std::fprintf(stderr, "Generated in %.1f s: %s %.0f MB, %s %.0f MB\n", double(timer.elapsed()) / 1000,
                 Schema::AccountFileName, megabytes(data + QLatin1String(Schema::AccountFileName)), Schema::LogFileName,
                 megabytes(data + QLatin1String(Schema::LogFileName)));
    return root;
}

// Copies both data files, and the keyword index when there is one. Each target is removed first
// because QFile::copy does not overwrite an existing file.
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
    // The search index goes along when there is one: it knows its book by the change log, not by the path.
    const QString index = KeywordIndex::pathFor(from + QLatin1String(Schema::AccountFileName));
    const QString indexCopy = KeywordIndex::pathFor(to + QLatin1String(Schema::AccountFileName));
    // An old index at the target is removed even when the source has none, so no stale index is
    // left beside the copy.
    QFile::remove(indexCopy);
    if (QFileInfo::exists(index) && !QFile::copy(index, indexCopy))
        return fail(error, QStringLiteral("cannot copy ") + index);
    return true;
}

}  // namespace LedgerGenerator
