// The statement import over the 1,000,000-record benchmark book: a generated 100,000-row statement (WeChat Pay,
// Alipay, a bank's debit card in the 工商银行 layout) read,
// recognised, mapped and checked against the book (what the import window runs before its preview shows), and
// its rows stored in one transaction. Baselines: BM_RawSqliteScan/1000000 and BM_AddRecords/20000.
#include "BenchServices.h"
#include "LedgerGenerator.h"

#include "app/AppContext.h"
#include "common/Clock.h"
#include "common/OptionLists.h"
#include "common/TextCodec.h"
#include "formats/StatementFile.h"
#include "ledger/StatementImport.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// The id of the book the context opens, whose records the previews are checked against and the
// rows are stored into.
constexpr qint64 Book = 1;

// Built once by fixture() and shared by all four benchmarks. It holds the working copy of the
// data, the services the context is given and the paths of the three generated statements. Members
// are destroyed in reverse order, so ctx goes before the services it refers to, and dir is removed
// last.
struct ImportFixture {
    QTemporaryDir dir;
    SilentPrompter prompter;
    NoDesktop desktop;
    NoDialogs dialogs;
    // A fixed time, so anything the import dates by the clock is the same on every run.
    FixedClock clock{QDateTime(LedgerGenerator::Today, QTime(10, 30, 0))};
    std::unique_ptr<AppContext> ctx;
    QString weChat;
    QString alipay;
    QString bank;
};

// Lives until the program exits. The state.range(0) of the first benchmark to build it sets the
// statement size for all later ones; each benchmark is registered with 100,000.
std::unique_ptr<ImportFixture> importFixture;

// Payments of every kind a statement holds, most of them plain successes, with made-up counterparties.
QString statementRows(int rows, bool alipay)
{
    // Rows cycle through the seven parties and goods by i % 7.
    const char16_t* parties[] = {u"某某餐厅", u"早餐店", u"某超市", u"某书店", u"张三", u"某加油站", u"某药店"};
    const char16_t* goods[] = {u"午餐", u"包子", u"纸巾", u"图书", u"/", u"汽油", u"感冒药"};
    QString text;
    text.reserve(qsizetype(rows) * 160);
    const QDateTime start(QDate(2023, 1, 1), QTime(8, 0, 0));
    for (int i = 0; i < rows; ++i) {
        const int k = i % 7;
        // Each row is 257 seconds after the previous one: for example, i = 14 lands 3,598 seconds,
        // just under an hour, after the start.
        const QString time = start.addSecs(qint64(i) * 257).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Gives amounts from 1.00 to 500.99. For example, i = 3 gives 111 % 50000 = 111, then
        // 1.11, then 2.11.
        const QString amount = QString::number(1 + (i * 37) % 50000 / 100.0, 'f', 2);
        // Every twentieth row, starting at row 0, is income.
        const bool income = i % 20 == 0;
        if (alipay) {
            // Rows 1, 51, 101 and so on get a non-success status, so the preview also meets rows
            // that are not plain successes.
            const QString status = i % 50 == 1 ? QStringLiteral("交易关闭") : QStringLiteral("交易成功");
            text += time + u',' + (k == 0 ? QStringLiteral("餐饮美食") : QStringLiteral("日用百货")) + u',' +
                    QString::fromUtf16(parties[k]) + QStringLiteral(",/,") + QString::fromUtf16(goods[k]) + u',' +
                    (income ? QStringLiteral("收入") : QStringLiteral("支出")) + u',' + amount +
                    QStringLiteral(",余额宝,") + status + u',' +
                    QStringLiteral("2023%1").arg(i, 24, 10, QLatin1Char('0')) + QStringLiteral(",/,,\n");
        } else {
            const QString status = i % 50 == 1 ? QStringLiteral("已全额退款") : QStringLiteral("支付成功");
            text += time + QStringLiteral(",商户消费,") + QString::fromUtf16(parties[k]) + u',' +
                    QString::fromUtf16(goods[k]) + u',' + (income ? QStringLiteral("收入") : QStringLiteral("支出")) +
                    QStringLiteral(",¥") + amount + QStringLiteral(",零钱,") + status + u',' +
                    QStringLiteral("42%1").arg(i, 26, 10, QLatin1Char('0')) + QStringLiteral("\t,/,/\n");
        }
    }
    return text;
}

// A bank's debit card statement as 工商银行 writes it, in GB18030: fields padded with blanks and tabs, booked
// amounts with thousands separators in columns of their own, a 合计 footer.
QString bankRows(int rows)
{
    const char16_t* parties[] = {u"某某科技有限公司", u"财付通支付科技有限公司", u"李四", u"某超市", u"", u"某加油站"};
    const char16_t* kinds[] = {u"工资", u"消费", u"转账", u"消费", u"利息", u"消费"};
    QString text = QStringLiteral(
        "中国工商银行借记卡账户历史明细(人民币活期存款)\n卡号: 6222 **** **** 1234,户名: 王小明\n"
        "交易日期 ,摘要 ,交易详情 ,交易场所 ,交易国家或地区简称 ,钞/汇 ,交易金额(收入) ,交易金额(支出) ,交易币种 ,"
        "记账金额(收入) ,记账金额(支出) ,记账币种 ,余额 ,对方户名 ,对方账户\n");
    text.reserve(qsizetype(rows) * 170);
    const QDate start(2015, 1, 1);
    for (int i = 0; i < rows; ++i) {
        // k = i % 6, and only kinds 0 and 4 are income, so their amount fills the income columns
        // and every other kind fills the expense columns.
        const int k = i % 6;
        // The date advances once every 30 rows: rows 0 to 29 share a day, and row 59 falls on the
        // next day.
        const QString day = start.addDays(i / 30).toString(QStringLiteral("yyyy-MM-dd"));
        const QString amount = QLocale::c().toString(1 + (i * 37) % 500000 / 100.0, 'f', 2);
        // Quoting keeps any separator inside the amount within one CSV field.
        const QString quoted = u'"' + amount + u'"';
        const bool income = k == 0 || k == 4;
        text += day + QStringLiteral(" \t,") + QString::fromUtf16(kinds[k]) + QStringLiteral(" ,明细") +
                QString::number(i) + QStringLiteral(" , ,CHN ,钞 ,") + (income ? quoted : QString()) +
                QStringLiteral(" ,") + (income ? QString() : quoted) + QStringLiteral(" ,人民币 ,") +
                (income ? quoted : QString()) + QStringLiteral(" ,") + (income ? QString() : quoted) +
                QStringLiteral(" ,人民币 ,\"10,000.00\" ,") + QString::fromUtf16(parties[k]) +
                QStringLiteral(" ,6222****5678\t\n");
    }
    // The footer row ends the table, as the bank's file does.
    text += QStringLiteral("合计,,,,,,,,,,,,,,\n");
    return text;
}

// True only when the file opened and every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Builds the shared fixture on the first call, outside any timed loop: it copies the cached data,
// starts the context and writes the statements. On failure it skips the benchmark and leaves
// importFixture null, so the next benchmark tries again.
ImportFixture* fixture(benchmark::State& state, int rows)
{
    if (!importFixture) {
        auto made = std::make_unique<ImportFixture>();
        QString error;
        const QString cached = LedgerGenerator::ensureCached(LedgerGenerator::defaultCacheDir(), &error);
        if (cached.isEmpty() || !LedgerGenerator::copyTo(cached, made->dir.path(), &error)) {
            std::fprintf(stderr, "No benchmark data: %s\n", qPrintable(error));
            state.SkipWithError("no benchmark data");
            return nullptr;
        }
        made->ctx =
            std::make_unique<AppContext>(made->dir.path(), made->prompter, made->desktop, made->dialogs, made->clock);
        if (made->ctx->startUp() != AppContext::StartResult::Ok) {
            state.SkipWithError("cannot open the benchmark data");
            return nullptr;
        }
        made->ctx->setCurrentBook(Book, QStringLiteral("家庭"));
        made->weChat = made->dir.path() + QStringLiteral("/wechat.csv");
        made->alipay = made->dir.path() + QStringLiteral("/alipay.csv");
        made->bank = made->dir.path() + QStringLiteral("/icbc.csv");
        const QString weChat = QStringLiteral(
                                   "微信支付账单明细,,,,,,,,,,\n微信昵称：[测试],,,,,,,,,,\n共%1笔记录,,,,,,,,,,\n"
                                   "----------------------微信支付账单明细列表--------------------,,,,,,,,,,\n"
                                   "交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,"
                                   "备注\n")
                                   .arg(rows) +
                               statementRows(rows, false);
        const QString alipay =
            QStringLiteral(
                "------------------------------------------------------------------------------------\n"
                "导出信息：\n共%1笔记录\n"
                "------------------------支付宝（中国）网络技术有限公司  电子客户回单------------------------\n"
                "交易时间,交易分类,交易对方,对方账号,商品说明,收/支,金额,收/付款方式,交易状态,交易订单号,"
                "商家订单号,备注,\n")
                .arg(rows) +
            statementRows(rows, true);
        // WeChat's file is UTF-8 with a byte-order mark, and the other two are GB18030. A failed
        // conversion writes an empty file instead of skipping here, and the later preview then
        // fails or reports another row count.
        if (!writeFile(made->weChat, QByteArrayLiteral("\xEF\xBB\xBF") + weChat.toUtf8()) ||
            !writeFile(made->alipay, TextCodec::toGb18030(alipay).value_or(QByteArray())) ||
            !writeFile(made->bank, TextCodec::toGb18030(bankRows(rows)).value_or(QByteArray()))) {
            state.SkipWithError("statements not written");
            return nullptr;
        }
        // Published only after every step has succeeded.
        importFixture = std::move(made);
    }
    return importFixture.get();
}

// Reads both option lists from the data folder on every call, so their cost counts in each
// iteration.
StatementImport::Lists lists(const AppContext& ctx)
{
    return {OptionLists::read(ctx.dataDir, OptionLists::List::Category),
            OptionLists::read(ctx.dataDir, OptionLists::List::Account)};
}

// From the file to the rows the preview shows, as the window's worker runs it.
std::optional<StatementImport::Preview> previewOf(benchmark::State& state, AppContext& ctx, const QString& path)
{
    // The file is read and decoded again on each call, inside the timed loop.
    StatementFile::Result read = StatementFile::read(path);
    if (!read.table) {
        state.SkipWithError("statement not read");
        return std::nullopt;
    }
    StatementImport::PreviewResult p =
        StatementImport::preview(*read.table, ctx.readDb, Book, lists(ctx), ImportMemory::read(ctx.dataDir));
    if (!p.preview)
        state.SkipWithError("no preview");
    return std::move(p.preview);
}

// file is a member pointer that picks which statement path to import, so one body serves all three
// formats.
void importBench(benchmark::State& state, QString ImportFixture::*file)
{
    ImportFixture* f = fixture(state, int(state.range(0)));
    if (!f)
        return;
    size_t rows = 0;
    for (auto _ : state) {
        const std::optional<StatementImport::Preview> p = previewOf(state, *f->ctx, f->*file);
        if (!p)
            return;
        rows = p->rows.size();
    }
    state.counters["rows"] = double(rows);
    // Rows that the preview drops show up here as a skip, not as a faster time.
    if (rows != size_t(state.range(0)))
        state.SkipWithError("the statement has another number of rows");
}

void BM_ImportWeChat(benchmark::State& state)
{
    importBench(state, &ImportFixture::weChat);
}

void BM_ImportAlipay(benchmark::State& state)
{
    importBench(state, &ImportFixture::alipay);
}

// Every row of the WeChat Pay statement, ticked or not, stored in one transaction; removed between iterations.
void BM_ImportBankCsv(benchmark::State& state)
{
    // Times the bank statement's read and preview, in the same way as the other two formats.
    importBench(state, &ImportFixture::bank);
}

void BM_ImportStore(benchmark::State& state)
{
    ImportFixture* f = fixture(state, int(state.range(0)));
    if (!f)
        return;
    const std::optional<StatementImport::Preview> p = previewOf(state, *f->ctx, f->weChat);
    if (!p)
        return;
    // Rows are listed by their grid index 0 to n-1 along with their cells, so every preview row is
    // stored whether or not it is ticked.
    StatementImport::FileBatch batch{p->fileName, {}, {}};
    for (size_t i = 0; i < p->rows.size(); ++i) {
        batch.gridRows << int(i);
        batch.rows << p->rows[i].cells;
    }
    Database& db = f->ctx->accountDb;
    qint64 before = 0;
    // Records the highest id before any store; each iteration's rows are then deleted above it, so
    // every store starts from the same book.
    db.query(QStringLiteral("SELECT max(id) AS m FROM main_tuvo"), {}, [&](const Row& row) {
        before = row.integer("m");
        // Returning false stops after the single row.
        return false;
    });
    for (auto _ : state) {
        const StatementImport::Stored stored = StatementImport::store(db, Book, {batch});
        if (!stored.ok) {
            state.SkipWithError("store failed");
            // break rather than return, so the rows counter below is still set.
            break;
        }
        state.PauseTiming();
        // The cleanup runs with timing paused, so only the store itself is measured.
        db.execute(QStringLiteral("DELETE FROM main_tuvo WHERE id > ?"), {before});
        state.ResumeTiming();
    }
    state.counters["rows"] = double(batch.rows.size());
}

BENCHMARK(BM_ImportWeChat)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportAlipay)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportBankCsv)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportStore)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
