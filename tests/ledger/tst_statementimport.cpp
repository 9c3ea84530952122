/*
 * Tests the statement import path from raw bytes to stored records. StatementFile reads CSV bytes
 * into a table, recognise finds a known layout and its header row, and parse and preview turn each
 * record into cells with a tick and a reason. For tables of no known layout, an ImportMapping,
 * guessed or remembered in ImportMemory, says which column holds what. check and store then write
 * the ticked batches into main_tuvo. init gives every test function a fresh TestEnv and a new
 * book, so no database rows or memory files carry over from one test to the next.
 */
#include "common/TextCodec.h"
#include "ledger/StatementImport.h"
#include "storage/Database.h"
#include "support/StatementFixtures.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace StatementImport;

namespace {

// Fixtures written from the published layouts, with made-up payments.
const QString WeChatHead = QStringLiteral(
    "微信支付账单明细,,,,,,,,,,\n"
    "微信昵称：[测试],,,,,,,,,,\n"
    "起始时间：[2023-03-01 00:00:00] 终止时间：[2023-03-31 23:59:59],,,,,,,,,,\n"
    "共%1笔记录,,,,,,,,,,\n"
    "----------------------微信支付账单明细列表--------------------,,,,,,,,,,\n"
    "交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n");

// Builds one WeChat Pay record with the eleven fields in the header's order. The trade number gets
// a trailing tab, yet the expected notes show the number without it. The merchant number and note
// are "/". Type and method default to a merchant purchase paid from 零钱.
QString weChatLine(const QString& time, const QString& counterparty, const QString& goods, const QString& direction,
                   const QString& amount, const QString& status, const QString& number,
                   const QString& type = QStringLiteral("商户消费"), const QString& method = QStringLiteral("零钱"))
{
    // Fields are joined with bare commas and never quoted, so a caller whose amount holds a comma
    // quotes it itself, as weChatRows does with "\"¥1,234.50\"".
    return QStringList{time, type, counterparty, goods, direction, amount, method, status, number + "\t", "/", "/"}
               .join(',') +
           "\n";
}

// The Alipay head puts its titles on the sixth line, header row 5 counted from 0. The title line
// ends in a comma, so it also has an empty last title. The tests encode Alipay text as GB18030
// before reading it.
const QString AlipayHead = QStringLiteral(
    "------------------------------------------------------------------------------------\n"
    "导出信息：\n"
    "共%1笔记录\n"
    "特别提示：\n"
    "------------------------支付宝（中国）网络技术有限公司  电子客户回单------------------------\n"
    "交易时间,交易分类,交易对方,对方账号,商品说明,收/支,金额,收/付款方式,交易状态,交易订单号,商家订单号,备注,\n");

// The file name only reaches the error texts, as in 文件“账单.csv”第8行. A fixture that cannot be read
// stops the whole run through qFatal instead of failing one test.
StatementFile::Table csvTable(const QByteArray& bytes, const QString& name = QStringLiteral("账单.csv"))
{
    StatementFile::Result r = StatementFile::readCsv(bytes, name);
    if (!r.table)
        qFatal("fixture not read: %s", qPrintable(r.error));
    return std::move(*r.table);
}

// "ticked reason income expense note" of each row, for one comparison per file.
QStringList outline(const Preview& p)
{
    QStringList out;
    for (const StatementImport::Row& r : p.rows)
        out << QStringLiteral("%1 %2|%3|%4|%5|%6|%7")
                   .arg(r.line)
                   .arg(r.ticked ? "✓" : "✗")
                   .arg(reasonText(r.reason, r.status), r.cells[Income], r.cells[Expense], r.cells[Category],
                        r.cells[Note]);
    return out;
}

QStringList skippedLines(const Preview& p)
{
    QStringList out;
    // Each line that preview set aside, with its reason, such as "15 空行" for a blank line.
    for (const Skipped& s : p.skipped)
        out << QString::number(s.line) + QLatin1Char(' ') + s.reason;
    return out;
}

// Ticked rows as the window hands them over.
FileBatch ticked(const Preview& p)
{
    // Only ticked rows go in. gridRows keeps each one's index in p.rows, so check and store can
    // point back at the preview's grid; the cells are handed over unchanged.
    FileBatch batch{p.fileName, {}, {}};
    for (size_t i = 0; i < p.rows.size(); ++i) {
        if (p.rows[i].ticked) {
            batch.gridRows << int(i);
            batch.rows << p.rows[i].cells;
        }
    }
    return batch;
}

}  // namespace

// Each slot covers one stage: recognition, time and amount reading, per-source row rules, mappings
// for unknown tables, duplicate detection, memory, and storing.
class StatementImportTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void recognition_data();
    void recognition();
    void timesAndAmounts();
    void weChatRows();
    void statedCountAndCutFiles_data();
    void statedCountAndCutFiles();
    void alipayRows();
    void alipayOldLayout();
    void bankTables_data();
    void bankTables();
    void knownSources_data();
    void knownSources();
    void duplicates();
    void importingTwiceAddsNothing();
    void rememberedChoices();
    void memoryFileReadsBack();
    void storeChecksFirst_data();
    void storeChecksFirst();
    void failedStoreStoresNothing();

private:
    // Wraps preview for the current book and lists. It defaults to empty memory and no mapping,
    // and aborts on failure so callers can use the Preview directly.
    Preview previewOf(const StatementFile::Table& table, const ImportMemory& memory = {},
                      const ImportMapping* mapping = nullptr);
    std::unique_ptr<TestEnv> env_;
    qint64 book_ = 0;
    // The first list holds the known categories, the second the known accounts. The tests rely on
    // this: 餐饮 is taken as a category and 零钱 as an account, while other values are left empty.
    Lists lists_{{QStringLiteral("餐饮"), QStringLiteral("工资"), QStringLiteral("交通")},
                 {QStringLiteral("现金"), QStringLiteral("零钱")}};
};

// QTest calls init before every test function, so each one starts on a fresh environment, with
// book_ holding the id of a new book 甲.
void StatementImportTest::init()
{
    env_ = std::make_unique<TestEnv>();
    book_ = env_->addBook(QStringLiteral("甲"));
}

Preview StatementImportTest::previewOf(const StatementFile::Table& table, const ImportMemory& memory,
                                       const ImportMapping* mapping)
{
    PreviewResult r = preview(table, env_->ctx->accountDb, book_, lists_, memory, mapping);
    if (!r.preview)
        qFatal("no preview: %s", qPrintable(r.error));
    return std::move(*r.preview);
}

void StatementImportTest::recognition_data()
{
    // Each row gives the bytes, the expected layout id, the 0-based header row and an expected
    // error prefix.
    QTest::addColumn<QByteArray>("bytes");
    // headerRow is -1 when no layout is recognised, leaving the columns to a mapping.
    QTest::addColumn<QString>("source");  // the layout's id; empty for a generic table
    QTest::addColumn<int>("headerRow");
    QTest::addColumn<QString>("error");
    QTest::newRow("WeChat Pay") << WeChatHead.arg(0).toUtf8() << "微信支付" << 5 << "";
    // toGb18030 returns an optional; the dereference assumes the fixed text always converts.
    QTest::newRow("Alipay, GB18030") << *TextCodec::toGb18030(AlipayHead.arg(0)) << "支付宝" << 5 << "";
    QTest::newRow("Alipay, older layout")
        << *TextCodec::toGb18030(QStringLiteral(
               "支付宝交易记录明细查询\n账号:[x]\n交易号 ,商家订单号 ,交易创建时间 ,付款时间 ,最近修改时间 ,交易来源地 "
               ","
               "类型 ,交易对方 ,商品名称 ,金额（元）,收/支 ,交易状态 ,服务费（元）,成功退款（元）,备注 ,资金状态 ,\n"))
        << "支付宝（旧版）" << 2 << "";
    // Our own export has its titles on the first line, so its header row is 0.
    QTest::newRow("our own export") << QStringLiteral("序号,时间,类别,收入,支出,收支账户,经手人,备注\n").toUtf8()
                                    << "松果记账本" << 0 << "";
    // An ordinary bank table gets no layout and header row -1, which later makes preview ask for a
    // mapping.
    QTest::newRow("a bank's table") << QStringLiteral("记账日期,摘要,金额\n2023-03-01,工资,100\n").toUtf8() << "" << -1
                                    << "";
    // 中国银行's titles alone are like other tables; its name above them says whose they are.
    QTest::newRow("BOC titles without the bank's name")
        << QStringLiteral("记账日期,记账时间,币别,金额,余额,交易名称,附言,对方账户名\n").toUtf8() << "" << -1 << "";
    // The same titles count as a bank layout only with the bank's name on the line above, which
    // puts the titles at row 1.
    QTest::newRow("BOC titles below its name")
        << QStringLiteral("中国银行交易流水明细单\n记账日期,记账时间,币别,金额,余额,交易名称,附言,对方账户名\n")
               .toUtf8()
        << "中国银行借记卡账单" << 1 << "";
    // The error names the file and the 1-based line where the search for the titles gave up.
    QTest::newRow("WeChat Pay summary without its table")
        << QStringLiteral("微信支付账单明细\n微信昵称：[测试]\n").toUtf8() << "" << -1
        << "文件“账单.csv”第2行：这是微信支付账单，但到这一行为止找不到交易明细的表头";
    // A counterparty naming Alipay inside a bank's rows must not make the file Alipay's layout.
    QTest::newRow("a bank's table paying Alipay")
        << QStringLiteral(
               "某银行账户明细\n交易时间,金额,对方户名,附言\n"
               "2024/3/20 9:00,-58.00,支付宝（中国）网络技术有限公司,支付宝账单还款\n")
               .toUtf8()
        << "" << -1 << "";
}

void StatementImportTest::recognition()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, source);
    QFETCH(int, headerRow);
    QFETCH(QString, error);
    const Recognition r = recognise(csvTable(bytes));
    // With an expected error only its prefix is compared, because the message goes on past it;
    // layout and header row are checked only when no error is expected.
    QVERIFY2(error.isEmpty() ? r.error.isEmpty() : r.error.startsWith(error), qPrintable(r.error));
    if (error.isEmpty()) {
        QCOMPARE(r.layout ? r.layout->id : QString(), source);
        QCOMPARE(r.headerRow, headerRow);
    }
}

void StatementImportTest::timesAndAmounts()
{
    // timeText gives the "yyyy-MM-dd HH:mm:ss" form or an empty string. A number with a fraction
    // maps to a date plus a time of day, ".5" giving 12:00:00, while a bare "3" is refused. 30
    // February, hour 24, a year before 1900 and a stray letter are refused too.
    const QList<QPair<QString, QString>> times{
        {"2023-03-01 09:05:33", "2023-03-01 09:05:33"},
        {"2023/3/1 9:05", "2023-03-01 09:05:00"},
        {"2023年3月1日 9时5分", "2023-03-01 09:05:00"},
        {"20230301 090533", "2023-03-01 09:05:33"},
        {"2023-03-01", "2023-03-01 00:00:00"},
        {"44986.5", "2023-03-01 12:00:00"},
        {"3", ""},
        {"2023-02-30 10:00:00", ""},
        {"2023/03/01 09:05:33", "2023-03-01 09:05:33"},
        {"2023-03-01 24:00:00", ""},
        {"1899-12-31 10:00:00", ""},
        {"2023-03-01 09:05:3x", ""},
        {"共3笔记录", ""},
        {"", ""},
    };
    for (const auto& [text, expected] : times)
        QCOMPARE(timeText(text), expected);
    // The two-argument form joins a date cell and a separate clock cell, filling missing seconds
    // with 00; an hour of 25 empties the result.
    QCOMPARE(timeText("2023/03/01", "9:05:07"), QStringLiteral("2023-03-01 09:05:07"));
    QCOMPARE(timeText("2023/03/01", "25:00"), QString());

    // amountFen gives fen or nothing. "1,234.50" gives 123450, "(2.00)" in brackets gives -200,
    // and a 元 suffix or a leading ¥ or ￥ is dropped. Misplaced grouping such as "1,23.00", a third
    // decimal, a doubled sign and letters are refused. "¥9999999999.99" is still read, but
    // "10000000000" is refused.
    const QList<QPair<QString, std::optional<qint64>>> amounts{
        {"¥12.00", 1200},    {"￥-3.5", -350},
        {"-¥3.5", -350},     {"1,234.50", 123450},
        {"+8", 800},         {"(2.00)", -200},
        {"12元", 1200},      {" 0.00 ", 0},
        {"1,23.00", {}},     {"12.345", {}},
        {"abc", {}},         {"", {}},
        {"--1", {}},         {"¥9999999999.99", 999'999'999'999},
        {"10000000000", {}}, {"00012.5", 1250},
        {"¥.5", 50},
    };
    for (const auto& [text, fen] : amounts)
        QVERIFY2(amountFen(text) == fen, qPrintable(text));
}

// Each status and direction rule of a WeChat Pay statement, and a footer line that is no transaction.
void StatementImportTest::weChatRows()
{
    // Eight records under a stated count of 8. Each covers one status or direction rule: paid,
    // received, a withdrawal with "/" direction, full and partial refunds, a zero amount, money
    // returned, and a pending status. A blank line and a 合计 footer follow.
    const QString text =
        WeChatHead.arg(8) +
        weChatLine("2023-03-01 12:01:02", "某某餐厅", "午餐", "支出", "¥25.00", "支付成功", "4200001234567890") +
        weChatLine("2023-03-02 09:00:00", "张三", "/", "收入", "\"¥1,234.50\"", "已存入零钱", "1000050001", "转账") +
        weChatLine("2023-03-03 10:00:00", "/", "/", "/", "¥50.00", "提现已到账", "1000050002", "零钱提现") +
        weChatLine("2023-03-04 10:00:00", "某商店", "水果", "支出", "¥9.90", "已全额退款", "4200001234567891") +
        weChatLine("2023-03-05 10:00:00", "某商店", "水果", "支出", "¥9.90", "已退款(￥2.00)", "4200001234567892") +
        weChatLine("2023-03-06 10:00:00", "某商店", "饮料", "支出", "¥0.00", "支付成功", "4200001234567893") +
        weChatLine("2023-03-07 10:00:00", "某商店", "饮料", "支出", "¥3.00", "对方已退还", "4200001234567894") +
        weChatLine("2023-03-08 10:00:00", "某商店", "饮料", "支出", "¥3.00", "等待确认", "4200001234567895") +
        "\n合计,,,,,,,,,,\n";
    // The UTF-8 byte order mark in front must not stop the WeChat layout from being found.
    const Preview p = previewOf(csvTable("\xEF\xBB\xBF" + text.toUtf8()));
    QCOMPARE(sourceName(p.layout), QStringLiteral("微信支付账单"));
    // "/" is WeChat's word for none: it stays out of the note.
    QCOMPARE(outline(p), (QStringList{
                             "7 ✓|||25||午餐 · 某某餐厅 · 微信 4200001234567890",
                             "8 ✓||1234.5|||张三 · 微信 1000050001",
                             "9 ✗|不计收支||||微信 1000050002",
                             "10 ✗|已退款||9.9||水果 · 某商店 · 微信 4200001234567891",
                             "11 ✗|已退款||9.9||水果 · 某商店 · 微信 4200001234567892",
                             "12 ✗|金额为0||0||饮料 · 某商店 · 微信 4200001234567893",
                             "13 ✗|已退款||3||饮料 · 某商店 · 微信 4200001234567894",
                             "14 ✗|状态：等待确认||3||饮料 · 某商店 · 微信 4200001234567895",
                         }));
    QCOMPARE(p.rows[2].neutralFen, 5000);
    QCOMPARE(skippedLines(p), (QStringList{"15 空行", "16 不是交易记录"}));
    // The payment method 零钱 is an account of the list.
    QCOMPARE(p.rows[0].cells[Account], QStringLiteral("零钱"));
}

// The stated count is a summary to show; only a last record cut short refuses the file.
void StatementImportTest::statedCountAndCutFiles_data()
{
    // stated is the count from the head, or -1 when the head has none.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("stated");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("error");
    const QString lunch =
        weChatLine("2023-03-01 12:01:02", "某某餐厅", "午餐", "支出", "¥25.00", "支付成功", "4200001234567890");
    const QString fruit =
        weChatLine("2023-03-02 10:00:00", "某商店", "水果", "支出", "¥9.90", "支付成功", "4200001234567891");
    const QString breakfast =
        "2023-03-01 08:00:00,餐饮,早餐店,/,包子,支出,6.50,余额宝,交易成功,2023030122001400001,/,,\n";
    // A stated 43 against 2 records read is no error; the count is only passed on.
    QTest::newRow("rows deleted by the user") << (WeChatHead.arg(43) + lunch + fruit).toUtf8() << 43 << 2 << "";
    QTest::newRow("fewer stated than read") << (WeChatHead.arg(1) + lunch + fruit).toUtf8() << 1 << 2 << "";
    // Removing the 共2笔记录 text leaves that line empty, so there is no stated count.
    QTest::newRow("no stated count") << (WeChatHead.arg(2).replace("共2笔记录", "") + lunch).toUtf8() << -1 << 1 << "";
    QTest::newRow("Alipay ending in its footer line")
        << (AlipayHead.arg(3) + breakfast + "-------------\n").toUtf8() << 3 << 1 << "";
    QTest::newRow("cut inside a field") << (WeChatHead.arg(2) + lunch + fruit.left(30)).toUtf8() << 2 << 1
                                        << "文件“账单.csv”第8行：文件在这一行中间断了";
    QTest::newRow("cut inside the time") << (WeChatHead.arg(2) + lunch + fruit.left(9)).toUtf8() << 2 << 1
                                         << "文件“账单.csv”第8行：文件在这一行中间断了";
    // The index of 交易成功 plus 5 keeps its four characters and the comma after them, so the file
    // ends just after a separator, not inside a field.
    QTest::newRow("Alipay cut after a comma")
        << (AlipayHead.arg(2) + breakfast + breakfast.left(breakfast.indexOf("交易成功") + 5)).toUtf8() << 2 << 1
        << "文件“账单.csv”第8行：文件在这一行中间断了";
}

void StatementImportTest::statedCountAndCutFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, stated);
    QFETCH(int, rows);
    QFETCH(QString, error);
    const StatementFile::Table table = csvTable(bytes);
    // parse runs on the recognised table directly. A cut file must fail here, and a file that
    // passes must give preview the same stated count.
    const Parsed parsed = parse(table, recognise(table));
    QVERIFY2(error.isEmpty() ? parsed.error.isEmpty() : parsed.error.startsWith(error), qPrintable(parsed.error));
    if (!error.isEmpty())
        return;
    QCOMPARE(parsed.statedCount, stated);
    QCOMPARE(int(parsed.rows.size()), rows);
    const PreviewResult shown = preview(table, env_->ctx->accountDb, book_, lists_, {});
    QVERIFY2(shown.preview, qPrintable(shown.error));
    QCOMPARE(shown.preview->statedCount, stated);
}

void StatementImportTest::alipayRows()
{
    // Four Alipay records: a spend, a 不计收支 transfer, a closed trade and a refund, followed by
    // Alipay's dashed footer line.
    const QString text =
        AlipayHead.arg(4) +
        "2023-03-01 08:00:00,餐饮,早餐店,/,包子,支出,6.50,余额宝,交易成功,2023030122001400001,/,,\n"
        "2023-03-01 09:00:00,投资理财,余额宝,/,转入,不计收支,100.00,余额,交易成功,2023030122001400002,/,,\n"
        "2023-03-01 10:00:00,日用百货,某超市,/,纸巾,支出,12.00,花呗,交易关闭,2023030122001400003,/,,\n"
        "2023-03-01 11:00:00,退款,某超市,/,退款-纸巾,收入,12.00,花呗,退款成功,2023030122001400004,/,,\n"
        "------------------------------------------------------------------------------------\n";
    // GB18030 bytes, since the Alipay rows are expected to come in that encoding.
    const Preview p = previewOf(csvTable(*TextCodec::toGb18030(text)));
    QCOMPARE(sourceName(p.layout), QStringLiteral("支付宝账单"));
    // 交易分类 餐饮 is a category of the list; the others are not.
    QCOMPARE(outline(p), (QStringList{
                             "7 ✓|||6.5|餐饮|包子 · 早餐店 · 支付宝 2023030122001400001",
                             "8 ✗|不计收支||||转入 · 余额宝 · 支付宝 2023030122001400002",
                             "9 ✗|交易关闭或失败||12||纸巾 · 某超市 · 支付宝 2023030122001400003",
                             "10 ✗|已退款|12|||退款-纸巾 · 某超市 · 支付宝 2023030122001400004",
                         }));
    QCOMPARE(skippedLines(p), QStringList{"11 不是交易记录"});
}

void StatementImportTest::alipayOldLayout()
{
    const QString text = QStringLiteral(
        "支付宝交易记录明细查询\n"
        "账号:[test@example.com]\n"
        "交易号 ,商家订单号 ,交易创建时间 ,付款时间 ,最近修改时间 ,交易来源地 ,类型 ,交易对方 ,商品名称 ,金额（元）,"
        "收/支 ,交易状态 ,服务费（元）,成功退款（元）,备注 ,资金状态 ,\n"
        "2015010121001001     ,T001     ,2015-01-01 10:00:00 ,2015-01-01 10:00:05 ,2015-01-01 10:00:05 ,其他 ,"
        "即时到账交易 ,某书店 ,图书 ,35.00 ,支出 ,交易成功 ,0.00 ,0.00 , ,已支出 ,\n"
        "2015010221001002     ,T002     ,2015-01-02 11:00:00 ,                    ,2015-01-02 11:00:00 ,其他 ,"
        "即时到账交易 ,某书店 ,图书 ,20.00 ,支出 ,交易成功 ,0.00 ,20.00 , ,已支出 ,\n"
        "2015010321001003     ,          ,2015-01-03 12:00:00 ,2015-01-03 12:00:00 ,2015-01-03 12:00:00 ,其他 ,"
        "充值 ,我 ,充值 ,50.00 , ,交易成功 ,0.00 ,0.00 , ,资金转移 ,\n"
        "------------------------------------------------------------------------------------\n"
        "共3笔记录\n"
        "导出时间:[2015-02-01 10:00:00]\n");
    const Preview p = previewOf(csvTable(*TextCodec::toGb18030(text)));
    QCOMPARE(sourceName(p.layout), QStringLiteral("支付宝账单（旧版）"));
    // The second record's 成功退款 20.00 equals its amount, so it is unticked as refunded. The third
    // has no direction and is a 充值, so it is 不计收支.
    QCOMPARE(outline(p), (QStringList{
                             "4 ✓|||35||图书 · 某书店 · 支付宝 2015010121001001",
                             "5 ✗|已退款||20||图书 · 某书店 · 支付宝 2015010221001002",
                             "6 ✗|不计收支||||充值 · 我 · 支付宝 2015010321001003",
                         }));
    // 付款时间 where there is one, else 交易创建时间.
    QCOMPARE(p.rows[0].cells[Time], QStringLiteral("2015-01-01 10:00:05"));
    // The second record's 付款时间 is blank, so its 交易创建时间 is used.
    QCOMPARE(p.rows[1].cells[Time], QStringLiteral("2015-01-02 11:00:00"));
    QCOMPARE(skippedLines(p), (QStringList{"7 不是交易记录", "8 不是交易记录", "9 不是交易记录"}));
}

// Tables of no known layout, mapped as guessed (with the card's sign where the user ticks it).
void StatementImportTest::bankTables_data()
{
    // Each expected row reads "time income|expense|note", with " ✗" added when the row is not
    // ticked.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("card");  // 正数是支出（信用卡账单）
    QTest::addColumn<QStringList>("rows");
    // 贷 makes an amount income and 借 makes it expense; the quoted "1,000.00" keeps its comma
    // inside one field.
    QTest::newRow("date and time in two columns, 借/贷")
        << "某银行交易明细\n日期,时间,借贷,金额,对方户名,摘要\n2023/3/1,9:05,贷,\"1,000.00\",某公司,工资\n"
           "2023/3/2,18:30:01,借,35.5,某饭店,消费\n"
        << false << QStringList{"2023-03-01 09:05:00 1000||工资 · 某公司", "2023-03-02 18:30:01 |35.5|消费 · 某饭店"};
    QTest::newRow("separate income and expense columns")
        << "交易日期,收入金额,支出金额,摘要\n2023-03-01,,20.00,取现\n2023-03-02,300,,转入\n"
        << false << QStringList{"2023-03-01 00:00:00 |20|取现", "2023-03-02 00:00:00 300||转入"};
    QTest::newRow("one signed amount")
        << "交易时间,交易金额,用途\n2023-03-01 10:00:00,-12.5,车费\n2023-03-01 11:00:00,+8,退回\n"
        << false << QStringList{"2023-03-01 10:00:00 |12.5|车费", "2023-03-01 11:00:00 8||退回"};
    QTest::newRow("direction words with more on them")
        << "日期,时间,借贷标志,发生额,对方户名,摘要\n"
           "2024-01-02,10:00:00,贷 Cr,500.00,李四,工资\n2024-01-03,12:00:00,借 Dr,35.50,某饭店,午餐\n"
        << false << QStringList{"2024-01-02 10:00:00 500||工资 · 李四", "2024-01-03 12:00:00 |35.5|午餐 · 某饭店"};
    // With card set, the positive 120.00 becomes expense and the negative -500.00 becomes income.
    QTest::newRow("credit card: a positive amount is spending")
        << "交易日,记账日,交易说明,金额\n2024-01-05,2024-01-06,超市,120.00\n2024-01-20,2024-01-20,还款,-500.00\n"
        << true << QStringList{"2024-01-05 00:00:00 |120|超市", "2024-01-20 00:00:00 500||还款"};
    // 131.77 with 89.84 already refunded leaves 41.93 as the amount. The refund text moves into
    // the note, and a full refund leaves its row unticked.
    QTest::newRow("refund notes after the amount")
        << "下单时间,商户名称,订单标题,金额,交易订单号\n2024-01-05 10:00:00,某商城,耳机,131.77(已退款89.84),300001\n"
           "2024-01-06 10:00:00,某商城,书,468.32(已全额退款),300002\n"
        << false
        << QStringList{"2024-01-05 10:00:00 41.93||耳机 (已退款89.84) · 某商城 · 流水号 300001",
                       "2024-01-06 10:00:00 468.32||书 (已全额退款) · 某商城 · 流水号 300002 ✗"};
    // The paid amount -28.50 is taken over the order amount -35.00.
    QTest::newRow("paid amount beside the order amount")
        << "下单时间,商品,订单金额,实付金额,交易单号\n2024-02-01 12:00:00,午饭套餐,-35.00,-28.50,M001\n"
        << false << QStringList{"2024-02-01 12:00:00 |28.5|午饭套餐 · 流水号 M001"};
    QTest::newRow("counterparty and description by their bank names")
        << "交易日期,交易描述,对手信息,交易金额\n2024-03-01,网上支付,某商户,-88.00\n"
        << false << QStringList{"2024-03-01 00:00:00 |88|网上支付 · 某商户"};
    // The last line starts with a year but is no record, so only one row results.
    QTest::newRow("a footer that begins with a digit")
        << "交易日期,摘要,金额,对方户名\n2024-04-01,快捷支付,-25.00,某店\n2024年4月30日打印\n"
        << false << QStringList{"2024-04-01 00:00:00 |25|快捷支付 · 某店"};
}

void StatementImportTest::bankTables()
{
    // Every table here has a column of dates and one of amounts; a shopping list has not.
    QVERIFY(!looksLikeStatement(csvTable(QByteArrayLiteral("商品,数量\n苹果,3\n梨,2\n")), 0));
    QVERIFY(!looksLikeStatement(csvTable(QByteArrayLiteral("商品,数量,单价\n苹果,3,5.5\n梨,2,4\n")), 0));

    QFETCH(QString, text);
    QFETCH(bool, card);
    QFETCH(QStringList, rows);
    const StatementFile::Table table = csvTable(text.toUtf8());
    // Without a mapping an unknown table gives needsMapping and a guessed mapping. The test ticks
    // the card sign on that guess and previews again with it.
    const PreviewResult first = preview(table, env_->ctx->accountDb, book_, lists_, {});
    QVERIFY(first.needsMapping);
    QVERIFY(first.mapping.usable());
    QVERIFY(looksLikeStatement(table, first.mapping.headerRow));
    ImportMapping mapping = first.mapping;
    mapping.positiveIsExpense = card;
    const Preview p = previewOf(table, {}, &mapping);
    QStringList got;
    for (const StatementImport::Row& r : p.rows)
        got << r.cells[Time] + ' ' + r.cells[Income] + '|' + r.cells[Expense] + '|' + r.cells[Note] +
                   (r.ticked ? QString() : QStringLiteral(" ✗"));
    QCOMPARE(got, rows);
}

// Each source we know, read from a file as its bank or app writes it, with no mapping.
void StatementImportTest::knownSources_data()
{
    // The fixtures as files, for trying them in the program.
    const QString folder = qEnvironmentVariable("SONGGUO_STATEMENT_FIXTURES");
    // When the variable names a folder, the fixtures are also written there as files; with none
    // set, nothing is written.
    QVERIFY(folder.isEmpty() || StatementFixtures::writeAll(folder));
    QTest::addColumn<int>("index");
    for (size_t i = 0; i < StatementFixtures::all().size(); ++i)
        QTest::newRow(qPrintable(StatementFixtures::all()[i].name)) << int(i);
}

void StatementImportTest::knownSources()
{
    QFETCH(int, index);
    const StatementFixtures::Source& source = StatementFixtures::all()[size_t(index)];
    // The bytes are written to disk so StatementFile::read reads a real file, as the program
    // would, instead of readCsv on bytes.
    const QString path = env_->ctx->dataDir + QLatin1Char('/') + source.fileName;
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(source.bytes);
    file.close();
    StatementFile::Result read = StatementFile::read(path);
    QVERIFY2(read.table, qPrintable(read.error));
    const PreviewResult r = preview(*read.table, env_->ctx->accountDb, book_, lists_, {});
    // Every known source must be recognised without asking for a mapping.
    QVERIFY2(r.preview && !r.needsMapping, qPrintable(r.error));
    QCOMPARE(sourceName(r.preview->layout), source.name);
    QStringList got;
    // Neutral fen are formatted only when non-zero, and an unticked row adds its reason text.
    for (const StatementImport::Row& row : r.preview->rows)
        got << row.cells[Time] + ' ' + row.cells[Income] + '|' + row.cells[Expense] + '|' +
                   (row.neutralFen ? Money::formatFen(row.neutralFen) : QString()) + '|' + row.cells[Note] +
                   (row.ticked ? QString() : QStringLiteral(" ✗") + reasonText(row.reason, row.status));
    QCOMPARE(got, source.rows);
    QCOMPARE(r.preview->statedCount, source.statedCount);
}

void StatementImportTest::duplicates()
{
    Database& db = env_->ctx->accountDb;
    // This record ends in the first WeChat number, so the file's first row is unticked as Exists.
    insertLedgerRow(db, book_,
                    {"2023-01-01 00:00:00", "餐饮", 0, 25, "现金", "午餐 · 某某餐厅 · 微信 4200001234567890"});
    // A longer number holding the row's number inside it is another payment.
    insertLedgerRow(db, book_, {"2023-01-01 00:00:00", "餐饮", 0, 1, "现金", "旧账 14200001234567891"});
    insertLedgerRow(db, book_, {"2023-03-05 10:00:00", "交通", 0, 12.5, "现金"});
    // The same payment in another book is no duplicate here.
    const qint64 other = env_->addBook(QStringLiteral("乙"));
    // The third number is stored only in book 乙, so in book 甲 its row stays ticked.
    insertLedgerRow(db, other, {"2023-01-01 00:00:00", "餐饮", 0, 1, "现金", "x · y · 微信 4200001234567892"});

    const QString wechat =
        WeChatHead.arg(3) +
        weChatLine("2023-03-01 12:01:02", "某某餐厅", "午餐", "支出", "¥25.00", "支付成功", "4200001234567890") +
        weChatLine("2023-03-01 12:01:02", "某某餐厅", "午餐", "支出", "¥25.00", "支付成功", "4200001234567891") +
        weChatLine("2023-03-01 12:01:02", "某某餐厅", "午餐", "支出", "¥25.00", "支付成功", "4200001234567892");
    const Preview w = previewOf(csvTable(wechat.toUtf8()));
    QCOMPARE(w.rows[0].reason, Reason::Exists);
    QVERIFY(!w.rows[0].ticked);
    QVERIFY(w.rows[1].ticked);
    QVERIFY(w.rows[2].ticked);

    // Rows without a number: equal time, amount and direction is a possible duplicate; two equal rows in the
    // file are both offered.
    const QString bank =
        "交易时间,交易金额,用途\n2023-03-05 10:00:00,-12.5,车费\n2023-03-05 10:00:00,12.5,退回\n"
        "2023-03-06 10:00:00,-3,车费\n2023-03-06 10:00:00,-3,车费\n";
    const StatementFile::Table table = csvTable(bank.toUtf8());
    const ImportMapping mapping = guessMapping(table);
    const Preview b = previewOf(table, {}, &mapping);
    QCOMPARE(outline(b),
             (QStringList{"2 ✗|可能重复||12.5||车费", "3 ✓||12.5|||退回", "4 ✓|||3||车费", "5 ✓|||3||车费"}));

    // A book that is a small part of the file is read through its index, with the same rules.
    for (int i = 0; i < 4; ++i)
        insertLedgerRow(db, book_, {"2023-01-02 00:00:00", "餐饮", 0, 1, "现金"});
    // In book 乙 the number 4200001234567890 is unknown, so row 0 is None, while its own
    // 4200001234567892 makes row 2 Exists.
    const PreviewResult o = preview(csvTable(wechat.toUtf8()), db, other, lists_, {});
    QVERIFY(o.preview);
    QCOMPARE(o.preview->rows[0].reason, Reason::None);
    QCOMPARE(o.preview->rows[2].reason, Reason::Exists);
}

void StatementImportTest::importingTwiceAddsNothing()
{
    const QString text =
        WeChatHead.arg(2) +
        weChatLine("2023-03-01 12:01:02", "某某餐厅", "午餐", "支出", "¥25.00", "支付成功", "4200001234567890") +
        weChatLine("2023-03-02 09:00:00", "张三", "/", "收入", "¥100.00", "已存入零钱", "1000050001", "转账");
    const StatementFile::Table table = csvTable(text.toUtf8(), QStringLiteral("微信.csv"));
    const Preview first = previewOf(table);
    // The log line sums the stored rows: two records, +100 from the transfer and -25 from the
    // lunch, and the file's name.
    const Stored stored = store(env_->ctx->accountDb, book_, {ticked(first)});
    QVERIFY2(stored.ok, qPrintable(stored.error));
    QCOMPARE(stored.logContents, QStringList{"共 2 笔，+100元，-25元，来自 微信.csv"});
    // The stored row keeps the statement's time, its 25 as q2, 零钱 as fl, and the note built from
    // goods, counterparty and number.
    QCOMPARE(env_->count(env_->ctx->accountDb,
                         "SELECT COUNT(*) AS n FROM main_tuvo WHERE userid = ? AND addtime = '2023-03-01 12:01:02' AND "
                         "q2 = 25 AND fl = '零钱' AND bs = '午餐 · 某某餐厅 · 微信 4200001234567890'",
                         {book_}),
             1);
    const Preview second = previewOf(table);
    // Previewed again, every row's number already exists in the book, so nothing is ticked.
    QCOMPARE(int(ticked(second).rows.size()), 0);
    QCOMPARE(second.rows[1].reason, Reason::Exists);
}

// Category, account and handler come from the choices remembered before, and a counterparty's category from
// its most recent record in the book.
void StatementImportTest::rememberedChoices()
{
    // The same counterparty 某公交 appears in two earlier records. The later one, in February, has
    // category 出行, and that is the one proposed.
    insertLedgerRow(env_->ctx->accountDb, book_,
                    {"2023-01-01 00:00:00", "交通", 0, 1, "现金", "车票 · 某公交 · 微信 1"});
    insertLedgerRow(env_->ctx->accountDb, book_,
                    {"2023-02-01 00:00:00", "出行", 0, 1, "现金", "车票 · 某公交 · 微信 2"});
    const QString text = WeChatHead.arg(3) +
                         weChatLine("2023-03-01 10:00:00", "某某餐厅", "午餐", "支出", "¥25.00", "支付成功", "10",
                                    "商户消费", "招商银行(1234)") +
                         weChatLine("2023-03-01 11:00:00", "某公交", "车票", "支出", "¥2.00", "支付成功", "11",
                                    "商户消费", "招商银行(1234)") +
                         weChatLine("2023-03-01 12:00:00", "张三", "/", "支出", "¥5.00", "对方已收钱", "12", "转账");
    const StatementFile::Table table = csvTable(text.toUtf8());

    ImportMemory memory;
    const Preview before = previewOf(table, memory);
    // With empty memory the shop has no category, and the card method is not in the account list,
    // so its account is empty too.
    QCOMPARE(before.rows[0].cells[Category], QString());
    QCOMPARE(before.rows[1].cells[Category], QStringLiteral("出行"));
    QCOMPARE(before.rows[0].cells[Account], QString());

    // Memory entries are keyed by this layout's key, so an entry under another source, such as the
    // 支付宝 one below, does not apply.
    const QString weChat = memoryKey(before.layout);
    // Category memory here goes to row 0's counterparty only, so 某公交 keeps the category from its
    // own record.
    rememberCategory(memory, weChat, before.rows[0], QStringLiteral("餐饮"));
    memory.setCategoryForStatementCategory(weChat, QStringLiteral("转账"), QStringLiteral("人情"));
    memory.setAccount(weChat, QStringLiteral("招商银行(1234)"), QStringLiteral("招行卡"));
    memory.setAccount(QStringLiteral("支付宝"), QStringLiteral("零钱"), QStringLiteral("不是微信的"));
    memory.setHandler(weChat, QStringLiteral("我"));
    QVERIFY(memory.write(env_->ctx->dataDir));

    // Read back from the data folder, so the memory file is part of what is checked.
    const Preview after = previewOf(table, ImportMemory::read(env_->ctx->dataDir));
    QStringList got;
    for (const StatementImport::Row& r : after.rows)
        got << r.cells[Category] + '|' + r.cells[Account] + '|' + r.cells[Handler];
    // Remembered for 午餐's counterparty alone: 商户消费 is every shop, and 某公交 keeps its own category.
    QCOMPARE(got, (QStringList{"餐饮|招行卡|我", "出行|招行卡|我", "人情|零钱|我"}));
}

void StatementImportTest::memoryFileReadsBack()
{
    // Keys with =, brackets, blanks, %, ; and a full-width letter must survive the file. Values
    // are built from the trimmed key, but lookups use the key exactly as given.
    const QStringList odd{"a=b", " [节] ", "50%;x", "Ａ"};
    ImportMemory memory;
    for (const QString& key : odd) {
        memory.setCategoryForCounterparty(key, "类" + key.trimmed());
        memory.setAccount("银行", key, "户" + key.trimmed());
    }
    // Columns of the table below: date 0, clock 1, direction 2, amount 4, with 贷 as income and 借
    // as expense. The saved header row is 3.
    ImportMapping mapping;
    mapping.headerRow = 3;
    mapping.time = 0;
    mapping.clock = 1;
    mapping.amount = 4;
    mapping.direction = 2;
    mapping.incomeWords = {"贷"};
    mapping.expenseWords = {"借"};
    const QStringList titles{"日期", "时间", "借贷", "摘要", "金额"};
    memory.setMapping(titles, mapping);
    QVERIFY(memory.write(env_->ctx->dataDir));

    const ImportMemory back = ImportMemory::read(env_->ctx->dataDir);
    for (const QString& key : odd) {
        QCOMPARE(back.categoryForCounterparty(key), "类" + key.trimmed());
        QCOMPARE(back.account("银行", key), "户" + key.trimmed());
    }
    QVERIFY(back.mapping(titles) == mapping);
    // A mapping is found only for the same titles; a shorter title list gets none.
    QVERIFY(!back.mapping({"日期", "时间"}));
    // A card's sign is kept too; a line written without it reads as before.
    mapping.positiveIsExpense = true;
    QVERIFY(ImportMapping::fromText(mapping.toText()) == mapping);
    mapping.positiveIsExpense = false;
    QVERIFY(ImportMapping::fromText(mapping.toText()) == mapping);
    // A line with an extra part after the mapping is refused as a whole.
    QVERIFY(!ImportMapping::fromText(mapping.toText() + QStringLiteral("/别的")));

    // A table with the same titles, below other lines, uses the remembered mapping at its own title row.
    const StatementFile::Table table =
        csvTable(QStringLiteral("某银行\n账号 1\n日期,时间,借贷,摘要,金额\n2023/3/1,9:05,贷,工资,100\n").toUtf8());
    const PreviewResult r = preview(table, env_->ctx->accountDb, book_, lists_, back);
    QVERIFY(!r.needsMapping);
    QVERIFY(r.preview);
    QCOMPARE(r.mapping.headerRow, 2);
    QCOMPARE(r.preview->rows.front().cells[Income], QStringLiteral("100"));
}

void StatementImportTest::storeChecksFirst_data()
{
    // Each row puts one bad value into the second file's second row and gives the exact message
    // expected for it.
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("amount") << int(Expense) << "12.345"
                            << "第3行的“支出”不是有效的金额，请改正后再导入。";
    QTest::newRow("time") << int(Time) << "2023-02-30 10:00:00"
                          << "第3行的“时间”不是有效的时间（例如 2023-03-01 09:05:33），请改正后再导入。";
    // timeText turns slashes into the dashed form on import, but store takes only the dashed form,
    // so a slashed time typed into the grid is refused.
    QTest::newRow("time layout") << int(Time) << "2023/03/01 10:00:00"
                                 << "第3行的“时间”不是有效的时间（例如 2023-03-01 09:05:33），请改正后再导入。";
}

void StatementImportTest::storeChecksFirst()
{
    QFETCH(int, column);
    QFETCH(QString, value);
    QFETCH(QString, message);
    const QStringList good{"2023-03-01 10:00:00", "餐饮", "0", "5", "现金", "", "x"};
    QStringList bad = good;
    bad[column] = value;
    // Grid rows run across files: a.csv holds row 0 and b.csv rows 1 and 2. The bad cell at grid
    // row 2 is reported as 第3行.
    const QList<FileBatch> files{{"a.csv", {0}, {good}}, {"b.csv", {1, 2}, {good, bad}}};
    const Check c = check(files);
    QCOMPARE(c.message, message);
    QCOMPARE(c.gridRow, 2);
    QCOMPARE(c.column, column);
    // store gives the same message as check and writes nothing, not even the good rows of a.csv
    // that come first.
    const Stored s = store(env_->ctx->accountDb, book_, files);
    QVERIFY(!s.ok);
    QCOMPARE(s.error, message);
    QCOMPARE(env_->count(env_->ctx->accountDb, "SELECT COUNT(*) AS n FROM main_tuvo"), 0);
}

void StatementImportTest::failedStoreStoresNothing()
{
    Database& db = env_->ctx->accountDb;
    // The trigger aborts any insert whose note is 'boom', making the last row of the last file
    // fail mid-store.
    QVERIFY(
        db.execute("CREATE TRIGGER refuse BEFORE INSERT ON main_tuvo WHEN NEW.bs = 'boom' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const QStringList good{"2023-03-01 10:00:00", "餐饮", "0", "5", "现金", "", "x"};
    QStringList boom = good;
    boom[Note] = "boom";
    const Stored s = store(db, book_, {{"a.csv", {0, 1}, {good, good}}, {"b.csv", {2}, {boom}}});
    QVERIFY(!s.ok);
    // No row is left, so the two good rows of a.csv inserted before the failure are gone as well.
    QCOMPARE(env_->count(db, "SELECT COUNT(*) AS n FROM main_tuvo"), 0);

    // A note that begins with a blank is stored as it is; a note of blanks alone is none.
    QStringList blanks = good;
    blanks[Note] = " 前面有空格";
    QStringList only = good;
    only[Note] = "  ";
    // An empty second file adds nothing to the log. The two rows of 5 expense each sum to -10元
    // from a.csv alone.
    const Stored ok = store(db, book_, {{"a.csv", {0, 1}, {blanks, only}}, {"b.csv", {}, {}}});
    QVERIFY(ok.ok);
    QCOMPARE(ok.count, 2);
    QCOMPARE(ok.logContents, QStringList{"共 2 笔，+0元，-10元，来自 a.csv"});
    QStringList notes;
    // Notes in id order show the leading blank kept, and a note of blanks alone stored as an empty
    // text.
    db.query("SELECT bs FROM main_tuvo ORDER BY id", {}, [&](const ::Row& r) {
        notes << r.text("bs");
        return true;
    });
    QCOMPARE(notes, (QStringList{" 前面有空格", ""}));
}

QTEST_GUILESS_MAIN(StatementImportTest)
#include "tst_statementimport.moc"
