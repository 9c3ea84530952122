/*
 * Exercises the loan ledger functions against a real database: adding, loading, updating and
 * deleting loans, and registering and cancelling repayments. A few anonymous helpers wrap those
 * calls and stop the whole run with qFatal when setup itself fails, so a failed test always means
 * the behaviour under test differs. Amounts pass in and out of the functions as whole fen, while
 * the jk_main and hk_list columns hold yuan as doubles; dump and storedOwed read those columns at
 * full precision to show what was left untouched. The views and worker-thread tests share one book
 * built in initTestCase and only read it; every other test builds its own TestEnv, so it starts
 * from empty tables.
 */
#include "loans/LoanBook.h"
#include "loans/LoanFilter.h"
#include "loans/LoanTexts.h"
#include "storage/Database.h"
#include "support/TestSupport.h"

#include <QFuture>
#include <QTest>
#include <QtConcurrent>

using namespace LoanBook;

// These declarations let QTest::addColumn and QFETCH carry the filter, the optional amount and the
// vector of new-loan rows as test data.
Q_DECLARE_METATYPE(LoanFilter)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::vector<LoanCells>)

namespace {

// The loan functions never read admin_tuvo: a book is its id.
constexpr qint64 BookA = 1;
constexpr qint64 BookB = 2;

// Adds one loan through addLoans, as a batch of one, and returns its id. The new row is assumed to
// hold the largest id in jk_main, which holds because rows are only ever added by these tests.
qint64 addLoan(Database& db, qint64 book, const QString& jktime, const QString& name, const QString& type, qint64 fen,
               const QString& ddh = {}, const QString& account = QStringLiteral("现金"), const QString& note = {})
{
    const AddLoansResult added = addLoans(db, book, jktime, {{name, ddh, type, fen, account, note}});
    if (!added)
        qFatal("loan not added: %s %s", qPrintable(added.error), qPrintable(added.dbError));
    qint64 id = 0;
    // max(id) yields a single row, so the callback returns false after reading it, where dump
    // returns true to go on through every row.
    db.query(QStringLiteral("SELECT max(id) AS id FROM jk_main"), {}, [&](const Row& row) {
        id = row.integer("id");
        return false;
    });
    return id;
}

// Registers a repayment and returns the new hk_list id, which cancelRepayment later needs. The
// default time sits inside the shared book's date range.
qint64 repay(Database& db, qint64 book, qint64 loan, qint64 fen, const QString& hktime = "2026-12-13 00:00:00")
{
    const RepaymentResult r = registerRepayment(db, book, loan, hktime, fen, QStringLiteral("现金"), {});
    if (!r)
        qFatal("repayment not registered: %s %s", qPrintable(r.error), qPrintable(r.dbError));
    return r.repayment.id;
}

// Returns the list shared with the caller. A database error aborts the run instead of failing a
// single test.
std::shared_ptr<const LoanList> load(Database& db, qint64 book, const LoanFilter& f)
{
    const LoanListResult r = loadLoans(db, book, f);
    if (!r)
        qFatal("loans not loaded: %s", qPrintable(r.dbError));
    return r.list;
}

// Keeps list order, so comparisons check both which loans were chosen and how they were sorted.
QStringList names(const LoanList& list)
{
    QStringList out;
    for (const Loan& l : list.rows)
        out << l.name;
    return out;
}

// Every loan and repayment row, amounts to the last bit, to show what an operation left alone.
QStringList dump(Database& db)
{
    QStringList out;
    // SQLite's printf with %!.17g writes a stored double with 17 significant digits and keeps a
    // trailing .0, so a residue or a changed last bit shows up as a different string.
    db.query(QStringLiteral("SELECT id, userid, name, jktime, ddh, lc, printf('%!.17g', qqqq1) AS a, "
                            "printf('%!.17g', qqqq2) AS b, fl, bs FROM jk_main ORDER BY id"),
             {}, [&](const Row& row) {
                 QStringList cells;
                 for (const char* c : {"id", "userid", "name", "jktime", "ddh", "lc", "a", "b", "fl", "bs"})
                     cells << row.text(c);
                 out << QStringLiteral("jk ") + cells.join(QLatin1Char('|'));
                 return true;
             });
    db.query(QStringLiteral("SELECT id, userid, name, jkid, hktime, printf('%!.17g', hkqqqq) AS a, fl, bs "
                            "FROM hk_list ORDER BY id"),
             {}, [&](const Row& row) {
                 QStringList cells;
                 for (const char* c : {"id", "userid", "name", "jkid", "hktime", "a", "fl", "bs"})
                     cells << row.text(c);
                 out << QStringLiteral("hk ") + cells.join(QLatin1Char('|'));
                 return true;
             });
    return out;
}

// Reads the stored outstanding amount in the same format as dump: an exact zero prints as 0.0,
// while a residue prints its own digits.
QString storedOwed(Database& db, qint64 loan)
{
    QString v;
    db.query(QStringLiteral("SELECT printf('%!.17g', qqqq2) AS b FROM jk_main WHERE id = ?"), {QVariant(loan)},
             [&](const Row& row) {
                 v = row.text("b");
                 return false;
             });
    return v;
}

// Creates a trigger named refuse that aborts the matching statement with the message disk refused.
// That message later shows up in dbError. Because the name is fixed, each database can hold only
// one such trigger until it is dropped.
void failStatement(Database& db, const QString& triggerBody)
{
    const Outcome made = db.execute(QStringLiteral("CREATE TRIGGER refuse ") + triggerBody +
                                    QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'disk refused'); END"));
    if (!made)
        qFatal("trigger not made: %s", qPrintable(made.error));
}

}  // namespace

// Each slot ending in _data fills the table of rows that the slot of the same name runs once per
// row.
class LoanBookTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void views_data();
    void views();
    void loadsOnWorkerThread();
    void amountsHaveNoResidue();
    void addLoansAllOrNothing_data();
    void addLoansAllOrNothing();
    void updateLoanMovesOwed_data();
    void updateLoanMovesOwed();
    void updateKeepsUnchangedAmountsAsStored();
    void deleteRefusedWhileRepaid();
    void repaymentsRoundTrip();
    void staleWindowsBothCount();
    void repaymentIsOneTransaction_data();
    void repaymentIsOneTransaction();
    void cancelGivesBackWhatWasStored_data();
    void cancelGivesBackWhatWasStored();
    void otherBooksNeverTouched();
    void repaymentChecks_data();
    void repaymentChecks();
    void newLoanCells_data();
    void newLoanCells();
    void texts_data();
    void texts();

private:
    std::unique_ptr<TestEnv> shared_;
    qint64 cleared_ = 0;  // 王五's loan of the shared book
};

// One book with six loans, and a loan of another book that matches every keyword.
void LoanBookTest::initTestCase()
{
    // The shared book lives for the whole run. views compares a dump before and after each load to
    // show that loading writes nothing.
    shared_ = std::make_unique<TestEnv>();
    Database& db = shared_->ctx->accountDb;
    addLoan(db, BookA, "2026-12-01 00:00:00", "张三", Lent, 100000, "A-100");
    addLoan(db, BookA, "2026-12-13 23:59:59", "李四", Borrowed, 50000, "50%", "微信");
    // 王五 is repaid in full below, which leaves him owing exactly 0.
    cleared_ = addLoan(db, BookA, "2026-11-30 23:59:59", "王五", Lent, 30000, {}, "现金", "O'Brien的钱");
    repay(db, BookA, cleared_, 30000);
    // 赵六 borrowed 200 元 and repays 250 元, so he owes −50 元.
    const qint64 over = addLoan(db, BookA, "2026-12-14 00:00:00", "赵六", Borrowed, 20000, "500", "现金", "a_b");
    repay(db, BookA, over, 25000);
    addLoan(db, BookA, "2026-12-05 10:00:00", "钱七", Lent, 10000, {}, "现金", "a\\b");
    addLoan(db, BookA, "2026-12-05 10:00:00", "孙八", Borrowed, 10000, {}, "银行卡", "ab");
    // This loan matches every keyword used below but belongs to book B. Any keyword row that lists
    // 外人 would mean a search crossed books.
    addLoan(db, BookB, "2026-12-05 10:00:00", "外人", Lent, 99900, "50% 500", "银行卡", "O'Brien a_b a\\b");
}

void LoanBookTest::views_data()
{
    QTest::addColumn<LoanFilter>("filter");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("listed");  // in list order
    QTest::addColumn<QString>("totals");
    const auto filter = [](LoanView view, bool lent, bool borrowed) {
        return LoanFilters::status(view, lent, borrowed);
    };
    const auto range = [](QDate from, QDate to, bool lent = true, bool borrowed = true) {
        return LoanFilters::dateRange(from, to, lent, borrowed);
    };
    const auto keyword = [](const char* k, bool lent = true, bool borrowed = true) {
        return LoanFilters::keyword(QString::fromUtf8(k), lent, borrowed);
    };
    // Newest loan time first: 赵六 12-14, 李四 12-13, then 孙八 and 钱七 on 12-05, then 张三 12-01 and 王五
    // 11-30.
    const QStringList all{"赵六", "李四", "孙八", "钱七", "张三", "王五"};
    // Lent: 张三 1000 + 王五 300 + 钱七 100 = 1400, of which 1100 is unpaid. Borrowed: 李四 500 + 赵六 200 +
    // 孙八 100 = 800, with 500 + 100 − 50 = 550 unpaid.
    const QString allTotals = "当前记录总借出：1400 元，总未还入：1100 元，总借入：800 元，总未还出：550 元";
    const QString zero = "当前记录总借出：0 元，总未还入：0 元，总借入：0 元，总未还出：0 元";
    const QDate d1(2026, 12, 1), d5(2026, 12, 5), d13(2026, 12, 13);

    // Same loan time: the later entered (孙八) first.
    QTest::newRow("all") << filter(LoanView::All, true, true) << "查看所有记录" << all << allTotals;
    QTest::newRow("all lent") << filter(LoanView::All, true, false) << "查看所有借出"
                              << QStringList{"钱七", "张三", "王五"}
                              << "当前记录总借出：1400 元，总未还入：1100 元，总借入：0 元，总未还出：0 元";
    QTest::newRow("all borrowed") << filter(LoanView::All, false, true) << "查看所有借入"
                                  << QStringList{"赵六", "李四", "孙八"}
                                  << "当前记录总借出：0 元，总未还入：0 元，总借入：800 元，总未还出：550 元";
    // With neither type chosen, the caption falls back to the all-records text and nothing is
    // listed.
    QTest::newRow("neither type") << filter(LoanView::All, false, false) << "查看所有记录" << QStringList{} << zero;
    QTest::newRow("not cleared") << filter(LoanView::NotCleared, true, true) << "查看所有未还清的记录"
                                 << QStringList{"李四", "孙八", "钱七", "张三"}
                                 << "当前记录总借出：1100 元，总未还入：1100 元，总借入：600 元，总未还出：600 元";
    QTest::newRow("not cleared borrowed")
        << filter(LoanView::NotCleared, false, true) << "查看所有未还清的借入" << QStringList{"李四", "孙八"}
        << "当前记录总借出：0 元，总未还入：0 元，总借入：600 元，总未还出：600 元";
    // Over-repaid (−50) counts as cleared.
    QTest::newRow("cleared") << filter(LoanView::Cleared, true, true) << "查看所有已还清的记录"
                             << QStringList{"赵六", "王五"}
                             << "当前记录总借出：300 元，总未还入：0 元，总借入：200 元，总未还出：-50 元";
    QTest::newRow("cleared lent") << filter(LoanView::Cleared, true, false) << "查看所有已还清的借出"
                                  << QStringList{"王五"}
                                  << "当前记录总借出：300 元，总未还入：0 元，总借入：0 元，总未还出：0 元";
    // Loans one second before the first and after the last day stay out.
    QTest::newRow("range bounds") << range(d1, d13) << "根据借款时间从 2026-12-01 到 2026-12-13"
                                  << QStringList{"李四", "孙八", "钱七", "张三"}
                                  << "当前记录总借出：1100 元，总未还入：1100 元，总借入：600 元，总未还出：600 元";
    QTest::newRow("range lent") << range(d1, d13, true, false) << "根据借款时间从 2026-12-01 到 2026-12-13"
                                << QStringList{"钱七", "张三"}
                                << "当前记录总借出：1100 元，总未还入：1100 元，总借入：0 元，总未还出：0 元";
    QTest::newRow("one day") << range(d5, d5) << "根据借款时间从 2026-12-05 到 2026-12-05"
                             << QStringList{"孙八", "钱七"}
                             << "当前记录总借出：100 元，总未还入：100 元，总借入：100 元，总未还出：100 元";
    // A start date after the end date is not swapped, so no loan falls in the range.
    QTest::newRow("range reversed") << range(d13, d1) << "根据借款时间从 2026-12-13 到 2026-12-01" << QStringList{}
                                    << zero;
    // Keyword rows leave totals empty, so views skips the totals comparison for them.
    const auto kw = [&](const char* name, const char* k, QStringList listed, bool lent = true, bool borrowed = true) {
        const LoanFilter f = keyword(k, lent, borrowed);
        QTest::newRow(name) << f << "根据关键字搜索： " + QString::fromUtf8(k) << listed << QString();
    };
    kw("counterparty", "张", {"张三"});
    kw("order number", "A-1", {"张三"});
    kw("account", "银行", {"孙八"});
    kw("note", "O'Brien", {"王五"});
    // The keyword's own % and _ keep their LIKE meaning, as in the ledger's search.
    kw("% is any run", "50%", {"赵六", "李四"});
    kw("lone %", "%", all);
    // _ matches exactly one character: 赵六's a_b and 钱七's a\b match, but 孙八's ab has nothing
    // between a and b.
    kw("_ is any one character", "a_b", {"赵六", "钱七"});
    kw("lone _", "_", all);
    kw("backslash is plain", "a\\b", {"钱七"});
    // Quotes and semicolons are matched as plain text. The dump check in views shows the table
    // survives.
    kw("statement text", "'); DELETE FROM jk_main; --", {});
    kw("ASCII ignores case", "o'brien", {"王五"});
    // 50 appears only in borrowed loans, so searching lent loans alone finds none.
    kw("type applies", "50", {}, true, false);
    kw("empty keyword lists all", "", all);
}

void LoanBookTest::views()
{
    QFETCH(LoanFilter, filter);
    QFETCH(QString, caption);
    QFETCH(QStringList, listed);
    QFETCH(QString, totals);
    Database& db = shared_->ctx->accountDb;
    // Snapshot taken before the load, so any write made by loading or searching breaks the final
    // comparison.
    const QStringList before = dump(db);

    QCOMPARE(filter.caption, caption);
    const auto list = load(db, BookA, filter);
    QCOMPARE(names(*list), listed);
    if (!totals.isEmpty())
        QCOMPARE(LoanTexts::totalsText(list->totals), totals);
    QCOMPARE(dump(db), before);
}

void LoanBookTest::loadsOnWorkerThread()
{
    Database& db = shared_->ctx->accountDb;
    const LoanFilter f = LoanFilters::status(LoanView::All, true, true);
    // Loads on a pool thread while the same database is also loaded from this thread. Both results
    // must list the same loans.
    QFuture<LoanListResult> future = QtConcurrent::run([&db, f] { return loadLoans(db, BookA, f); });
    const auto onWindowThread = load(db, BookA, f);
    const LoanListResult r = future.result();
    QVERIFY(r.ok);
    QCOMPARE(names(*r.list), names(*onWindowThread));
}

// Amounts go in and out in whole fen: repayments that add up to the loan leave exactly 0.
void LoanBookTest::amountsHaveNoResidue()
{
    TestEnv env;
    Database& db = env.ctx->accountDb;
    // 100000 fen is 1000 元, repaid in two parts that add up to the whole.
    const qint64 round = addLoan(db, BookA, "2026-12-01 00:00:00", "整数", Lent, 100000);
    repay(db, BookA, round, 60000);
    repay(db, BookA, round, 40000);
    const qint64 cents = addLoan(db, BookA, "2026-12-02 00:00:00", "角分", Borrowed, 30);
    repay(db, BookA, cents, 10);
    repay(db, BookA, cents, 20);
    // 30 − 10 − 20 fen leaves an exact 0.0 in the stored column, with no residue left behind by
    // subtracting decimal yuan.
    QCOMPARE(storedOwed(db, cents), QStringLiteral("0.0"));
    // A residue stored by an earlier release reads as 0 and counts as cleared.
    QVERIFY(db.execute(QStringLiteral("INSERT INTO jk_main (userid, name, jktime, ddh, lc, qqqq1, qqqq2, fl, bs) "
                                      "VALUES (?, '旧账', '2026-12-03 00:00:00', '', '借出', 1000, ?, '现金', '')"),
                       {QVariant(BookA), 1.1368683772161603e-13}));

    // The stored value is a tiny residue above zero, yet no loan counts as not cleared.
    const auto notCleared = load(db, BookA, LoanFilters::status(LoanView::NotCleared, true, true));
    QCOMPARE(names(*notCleared), QStringList{});
    const auto cleared = load(db, BookA, LoanFilters::status(LoanView::Cleared, true, true));
    // Newest loan time first: 旧账 12-03, 角分 12-02, 整数 12-01.
    QCOMPARE(names(*cleared), (QStringList{"旧账", "角分", "整数"}));
    // Column 6 is the unpaid amount, and each loan, the residue row included, shows 0.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(LoanTexts::loanCell(cleared->rows[size_t(i)], i + 1, 6), QStringLiteral("0"));
    // Lent is 整数 1000 + 旧账 1000, where 旧账's qqqq1 was written in yuan directly. Borrowed is 角分's
    // 30 fen, shown as 0.3.
    QCOMPARE(LoanTexts::totalsText(cleared->totals),
             QStringLiteral("当前记录总借出：2000 元，总未还入：0 元，总借入：0.3 元，总未还出：0 元"));
    // Two repayments of 10 and 20 fen sum to 30 fen, and owedFen is 0, which remainingText shows
    // as fully cleared.
    const RepaymentsResult paid = loadRepayments(db, BookA, cents);
    QCOMPARE(paid.sumFen, 30);
    QCOMPARE(LoanTexts::repaymentsCaption(int(paid.rows.size()), paid.sumFen),
             QStringLiteral("还款记录 （已还款：0.3 元）"));
    QCOMPARE(LoanTexts::remainingText(paid.owedFen), QStringLiteral("元，已全部还清。"));
}

void LoanBookTest::addLoansAllOrNothing_data()
{
    QTest::addColumn<QString>("badName");  // the middle row's name; a trigger refuses 坏 at the database
    QTest::addColumn<QString>("badType");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("databaseFailure");
    QTest::newRow("stored") << "李四"
                            << "借入" << QString() << false;
    QTest::newRow("database refuses the middle row") << "坏"
                                                     << "借入" << LoanTexts::AddFailed << true;
    QTest::newRow("other type") << "李四"
                                << "借钱" << LoanTexts::TypeOnly << false;
    QTest::newRow("no name") << " "
                             << "借入" << LoanTexts::NewLoanRequired << false;
}

void LoanBookTest::addLoansAllOrNothing()
{
    QFETCH(QString, badName);
    QFETCH(QString, badType);
    QFETCH(QString, error);
    QFETCH(bool, databaseFailure);
    TestEnv env;
    Database& db = env.ctx->accountDb;
    // The trigger fires only for the name 坏, so the other rows show the database refusing a single
    // row in the middle of the batch.
    failStatement(db, "BEFORE INSERT ON jk_main WHEN NEW.name = '坏'");

    // Lent 50000 + 30 fen and borrowed 1990 fen. These give the 500.3 元 and 19.9 元 in the log line
    // below.
    const std::vector<LoanValues> rows{{"张三", "A1", Lent, 50000, "现金", "第一笔"},
                                       {badName, "", badType, 1990, "微信", ""},
                                       {"王五", "", Lent, 30, "现金", ""}};
    const AddLoansResult added = addLoans(db, BookA, "2026-12-13 10:30:00", rows);
    // An empty expected error means the batch must succeed. The database-failure flag says whether
    // dbError carries the database's own message.
    QCOMPARE(added.ok, error.isEmpty());
    QCOMPARE(added.error, error);
    QCOMPARE(!added.dbError.isEmpty(), databaseFailure);
    if (!added.ok) {
        // Even 张三, placed before the refused row, must be gone, so the batch is written as one
        // unit or not at all.
        QCOMPARE(env.count(db, "SELECT count(*) FROM jk_main"), 0);
        return;
    }
    QCOMPARE(added.count, 3);
    QCOMPARE(addedLogContent(added), QStringLiteral("共 3 笔，借出500.3元，借入19.9元"));
    const auto list = load(db, BookA, LoanFilters::status(LoanView::NotCleared, true, true));
    // All three share one loan time, so the later inserted row comes first, and 张三 ends up at
    // index 2.
    QCOMPARE(names(*list), (QStringList{"王五", "李四", "张三"}));
    const Loan& first = list->rows[2];
    QCOMPARE(first.jktime, QStringLiteral("2026-12-13 10:30:00"));
    QCOMPARE(first.ddh, QStringLiteral("A1"));
    QCOMPARE(first.amountFen, 50000);
    QCOMPARE(first.owedFen, 50000);
    QCOMPARE(first.note, QStringLiteral("第一笔"));
    QCOMPARE(first.type, Lent);
    QCOMPARE(list->rows[1].account, QStringLiteral("微信"));
}

void LoanBookTest::updateLoanMovesOwed_data()
{
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<qint64>("repaid");
    QTest::addColumn<qint64>("newAmount");
    QTest::addColumn<qint64>("owed");
    QTest::addColumn<QString>("log");
    // Owed becomes the new amount minus what was repaid: 150000 − 30000 = 120000 fen, or 20000 −
    // 30000 = −10000 in the next row.
    QTest::newRow("raised") << qint64(100000) << qint64(30000) << qint64(150000) << qint64(120000)
                            << "原1000元，改成1500元；原未还：700元，改成未还：1200元";
    QTest::newRow("below repaid") << qint64(100000) << qint64(30000) << qint64(20000) << qint64(-10000)
                                  << "原1000元，改成200元；原未还：700元，改成未还：-100元";
    QTest::newRow("note only") << qint64(100000) << qint64(30000) << qint64(100000) << qint64(70000)
                               << "原1000元，改成1000元；原未还：700元，改成未还：700元";
    QTest::newRow("cents") << qint64(30) << qint64(10) << qint64(50) << qint64(40)
                           << "原0.3元，改成0.5元；原未还：0.2元，改成未还：0.4元";
}

// The change of amount is taken against the stored loan; repayment rows keep the name they were made with.
void LoanBookTest::updateLoanMovesOwed()
{
    QFETCH(qint64, amount);
    QFETCH(qint64, repaid);
    QFETCH(qint64, newAmount);
    QFETCH(qint64, owed);
    QFETCH(QString, log);
    TestEnv env;
    Database& db = env.ctx->accountDb;
    const qint64 id = addLoan(db, BookA, "2026-12-01 00:00:00", "张三", Lent, amount);
    repay(db, BookA, id, repaid);

    // The type also changes from lent to borrowed. The check below expects the stored type text
    // 借入.
    const UpdateLoanResult u =
        updateLoan(db, BookA, id, "2026-12-02 08:00:00", {"张三丰", "B2", Borrowed, newAmount, "微信", "改了"});
    QVERIFY2(u.ok, qPrintable(u.error));
    QCOMPARE(updatedLogContent(u), log);
    const auto list = load(db, BookA, LoanFilters::status(LoanView::All, true, true));
    const Loan& l = list->rows.at(0);
    QCOMPARE(l.owedFen, owed);
    QCOMPARE(l.amountFen, newAmount);
    QCOMPARE(QStringList({l.name, l.jktime, l.ddh, l.type, l.account, l.note}),
             QStringList({"张三丰", "2026-12-02 08:00:00", "B2", "借入", "微信", "改了"}));
    QCOMPARE(loadRepayments(db, BookA, id).rows.at(0).name, QStringLiteral("张三"));
}

// A field the user did not change is stored back as it was read, residue and all.
void LoanBookTest::updateKeepsUnchangedAmountsAsStored()
{
    TestEnv env;
    Database& db = env.ctx->accountDb;
    QVERIFY(db.execute(QStringLiteral("INSERT INTO jk_main (userid, name, jktime, ddh, lc, qqqq1, qqqq2, fl, bs) "
                                      "VALUES (?, '旧账', '2026-12-03 00:00:00', '', '借出', ?, ?, '现金', '')"),
                       {QVariant(BookA), 0.1 + 0.2, 0.1 + 0.2}));
    const QStringList before = dump(db);
    // 0.1 + 0.2 is stored as the double just above 0.3, in both the amount and owed columns.
    QVERIFY(before.at(0).contains(QStringLiteral("0.30000000000000004|0.30000000000000004")));
    const qint64 id = load(db, BookA, {})->rows.at(0).id;
    // 30 fen is what the residue amount reads as, so the amount counts as unchanged and only the
    // note differs.
    const UpdateLoanResult u = updateLoan(db, BookA, id, "2026-12-03 00:00:00", {"旧账", "", Lent, 30, "现金", "备"});
    QVERIFY(u.ok);
    QCOMPARE(updatedLogContent(u), QStringLiteral("原0.3元，改成0.3元；原未还：0.3元，改成未还：0.3元"));
    // The row must equal the old one except that bs, the last column, now holds 备. Both amount
    // columns keep their residue.
    QCOMPARE(dump(db).at(0), QString(before.at(0)).replace(QStringLiteral("|现金|"), QStringLiteral("|现金|备")));
}

void LoanBookTest::deleteRefusedWhileRepaid()
{
    TestEnv env;
    Database& db = env.ctx->accountDb;
    const qint64 id = addLoan(db, BookA, "2026-12-01 00:00:00", "张三", Lent, 100000);
    // Even a 1-fen repayment blocks deletion.
    const qint64 paid = repay(db, BookA, id, 100);

    // refused separates a rule refusal from a database failure, which is why dbError stays empty
    // here.
    const DeleteLoanResult refused = deleteLoan(db, BookA, id);
    QVERIFY(!refused.ok && refused.refused);
    QCOMPARE(refused.error, QStringLiteral("该借款记录有还款信息，无法删除，请取消所有还款后再删除。"));
    QVERIFY(refused.dbError.isEmpty());
    QCOMPARE(env.count(db, "SELECT count(*) FROM jk_main"), 1);

    // After the only repayment is cancelled, the loan can be deleted.
    QVERIFY(cancelRepayment(db, BookA, id, paid).ok);
    const DeleteLoanResult deleted = deleteLoan(db, BookA, id);
    QVERIFY(deleted.ok && !deleted.refused);
    QCOMPARE(env.count(db, "SELECT count(*) FROM jk_main"), 0);
    // Deleting an id that is already gone reports LoanGone instead of succeeding a second time.
    const DeleteLoanResult again = deleteLoan(db, BookA, id);
    QCOMPARE(again.error, LoanTexts::LoanGone);
}

// Over-repaying clears the loan; cancelling brings it back. The list is newest first.
void LoanBookTest::repaymentsRoundTrip()
{
    TestEnv env;
    Database& db = env.ctx->accountDb;
    const qint64 id = addLoan(db, BookA, "2026-12-01 00:00:00", "张三", Lent, 100000);
    const RepaymentResult over =
        registerRepayment(db, BookA, id, "2026-12-10 00:00:00", 120000, "微信", QStringLiteral("多还了"));
    QVERIFY(over.ok);
    // 100000 − 120000 = −20000 fen, and the loan moves to the cleared view.
    QCOMPARE(over.owedFen, -20000);
    QCOMPARE(repaidLogContent(over.repayment), QStringLiteral("张三 于2026-12-10还款1200元。"));
    QCOMPARE(names(*load(db, BookA, LoanFilters::status(LoanView::Cleared, true, true))), QStringList{"张三"});
    // One repayment on an earlier day and one on the same day, to check ordering on ties.
    const qint64 earlier = repay(db, BookA, id, 5, "2026-12-09 00:00:00");
    const qint64 sameDay = repay(db, BookA, id, 7, "2026-12-10 00:00:00");

    const RepaymentsResult listed = loadRepayments(db, BookA, id);
    QVERIFY(listed.ok);
    QCOMPARE(listed.rows.size(), size_t(3));
    // Sorted newest repayment time first. Within the same time, the later inserted row comes
    // first.
    QCOMPARE(listed.rows[0].id, sameDay);
    QCOMPARE(listed.rows[1].id, over.repayment.id);
    QCOMPARE(listed.rows[2].id, earlier);
    // 120000 + 5 + 7 = 120012 fen repaid, so owed is 100000 − 120012 = −20012.
    QCOMPARE(listed.sumFen, 120012);
    QCOMPARE(listed.owedFen, -20012);
    const Repayment& stored = listed.rows[1];
    QCOMPARE(QStringList({stored.name, stored.hktime, stored.account, stored.note}),
             QStringList({"张三", "2026-12-10 00:00:00", "微信", "多还了"}));
    // Column 2 of a repayment row shows its amount in yuan.
    QCOMPARE(LoanTexts::repaymentCell(stored, 2, 2), QStringLiteral("1200"));

    const RepaymentResult cancelled = cancelRepayment(db, BookA, id, over.repayment.id);
    QVERIFY(cancelled.ok);
    // Cancelling gives back 120000 fen: −20012 + 120000 = 99988.
    QCOMPARE(cancelled.owedFen, 99988);
    QCOMPARE(cancelledLogContent(cancelled.repayment), QStringLiteral("取消张三 于2026-12-10还款1200元。"));
    QCOMPARE(names(*load(db, BookA, LoanFilters::status(LoanView::NotCleared, true, true))), QStringList{"张三"});
}

// Two windows opened on one loan, each holding its outstanding amount as it was: every change counts once.
void LoanBookTest::staleWindowsBothCount()
{
    TestEnv env;
    Database& db = env.ctx->accountDb;
    const qint64 id = addLoan(db, BookA, "2026-12-01 00:00:00", "张三", Lent, 100000);
    const Loan first = load(db, BookA, {})->rows.at(0);
    // The second window holds a copy with the same owedFen, 100000. Only the id is passed on, so
    // neither stale copy decides the result.
    const Loan second = first;
    QCOMPARE(second.owedFen, 100000);

    const RepaymentResult a =
        registerRepayment(db, BookA, first.id, "2026-12-02 00:00:00", 30000, "现金", QStringLiteral("窗口一"));
    const RepaymentResult b =
        registerRepayment(db, BookA, second.id, "2026-12-02 00:00:00", 20000, "现金", QStringLiteral("窗口二"));
    QVERIFY(a.ok && b.ok);
    // Each result is computed from the stored amount: 100000 − 30000 = 70000, then 70000 − 20000 =
    // 50000.
    QCOMPARE(a.owedFen, 70000);
    QCOMPARE(b.owedFen, 50000);
    QCOMPARE(load(db, BookA, {})->rows.at(0).owedFen, 50000);

    // The same repayment cancelled from both windows is given back once.
    QVERIFY(cancelRepayment(db, BookA, id, a.repayment.id).ok);
    // The second cancel finds no repayment, so the 30000 fen is not added back twice.
    const RepaymentResult twice = cancelRepayment(db, BookA, id, a.repayment.id);
    QVERIFY(!twice.ok);
    QCOMPARE(twice.error, LoanTexts::RepaymentGone);
    // 50000 + 30000 = 80000. Only the first cancel changed the loan.
    QCOMPARE(load(db, BookA, {})->rows.at(0).owedFen, 80000);
}

void LoanBookTest::repaymentIsOneTransaction_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("register") << false;
    QTest::newRow("cancel") << true;
}

// When the outstanding amount cannot be written, the repayment row stays as it was.
void LoanBookTest::repaymentIsOneTransaction()
{
    QFETCH(bool, cancel);
    TestEnv env;
    Database& db = env.ctx->accountDb;
    const qint64 id = addLoan(db, BookA, "2026-12-01 00:00:00", "张三", Lent, 100000);
    const qint64 paid = repay(db, BookA, id, 100);
    // From here on, every write to the owed column aborts. Registering or cancelling must then
    // undo its repayment-row change too.
    failStatement(db, "BEFORE UPDATE OF qqqq2 ON jk_main");
    const QStringList before = dump(db);

    // The repayment rows exist only through the helper, which succeeded before the trigger was
    // made.
    const RepaymentResult r = cancel ? cancelRepayment(db, BookA, id, paid)
                                     : registerRepayment(db, BookA, id, "2026-12-02 00:00:00", 500, "现金", {});
    QVERIFY(!r.ok);
    QCOMPARE(r.error, cancel ? LoanTexts::CancelFailed : LoanTexts::RepayFailed);
    // dbError carries the trigger's message, while error holds the user-facing text.
    QVERIFY2(r.dbError.contains(QStringLiteral("disk refused")), qPrintable(r.dbError));
    QCOMPARE(dump(db), before);
    // The connection is usable afterwards: no transaction was left open.
    QVERIFY(db.execute(QStringLiteral("DROP TRIGGER refuse")).ok);
    // The same repayment that was refused now goes through, so the earlier failure left no lasting
    // state.
    QVERIFY(registerRepayment(db, BookA, id, "2026-12-02 00:00:00", 500, "现金", {}).ok);
}

void LoanBookTest::cancelGivesBackWhatWasStored_data()
{
    // Values are in yuan, as the columns store them, not fen.
    QTest::addColumn<double>("loan");
    QTest::addColumn<double>("repaid");
    QTest::newRow("the largest typed") << 9999999999.99 << 9999999999.99;
    QTest::newRow("beyond what is typed") << 20000000000.0 << 10000000000.0;
    QTest::newRow("far beyond") << 3e13 << 1e13;
    QTest::newRow("residue") << 1000.0 << 0.30000000000000004;
}

// A repayment stored by an earlier release may be larger than anyone can type now: cancelling it gives back
// the amount registering took off, so the loan owes again what it owed before.
void LoanBookTest::cancelGivesBackWhatWasStored()
{
    QFETCH(double, loan);
    QFETCH(double, repaid);
    TestEnv env;
    Database& db = env.ctx->accountDb;
    // Amount and owed start out equal, as for a loan with no repayments.
    QVERIFY(db.execute(QStringLiteral("INSERT INTO jk_main (userid, name, jktime, ddh, lc, qqqq1, qqqq2, fl, bs) "
                                      "VALUES (?, '旧账', '2026-12-01 00:00:00', '', '借出', ?, ?, '现金', '')"),
                       {QVariant(BookA), loan, loan}));
    const qint64 id = load(db, BookA, {})->rows.at(0).id;
    const QString owedBefore = storedOwed(db, id);
    // The repayment row is written directly, bypassing registerRepayment, so any stored value can
    // be tried.
    QVERIFY(db.execute(QStringLiteral("INSERT INTO hk_list (userid, name, jkid, hktime, hkqqqq, fl, bs) "
                                      "VALUES (?, '旧账', ?, '2026-12-02 00:00:00', ?, '现金', '')"),
                       {QVariant(BookA), QVariant(id), repaid}));
    // Subtracts the repayment in whole fen, rounding both values. In the residue case that is
    // (100000 − 30) / 100 = 999.7.
    QVERIFY(db.execute(QStringLiteral("UPDATE jk_main SET qqqq2 = (round(qqqq2 * 100) - round(? * 100)) / 100.0"),
                       {repaid}));
    const qint64 repayment = loadRepayments(db, BookA, id).rows.at(0).id;

    // The cancel must undo that subtraction exactly. The owed text is compared to the last bit
    // below.
    QVERIFY(cancelRepayment(db, BookA, id, repayment).ok);
    QCOMPARE(storedOwed(db, id), owedBefore);
}

// Every operation of book B given ids of book A finds nothing and changes nothing.
void LoanBookTest::otherBooksNeverTouched()
{
    TestEnv env;
    Database& db = env.ctx->accountDb;
    const qint64 loan = addLoan(db, BookA, "2026-12-01 00:00:00", "张三", Lent, 100000);
    // bare has no repayments, so deleting it from book B would succeed if the book were not
    // checked.
    const qint64 bare = addLoan(db, BookA, "2026-12-01 00:00:00", "李四", Lent, 100000);
    const qint64 paid = repay(db, BookA, loan, 100);
    const QStringList before = dump(db);

    QCOMPARE(updateLoan(db, BookB, loan, "2026-12-02 00:00:00", {"X", "", Lent, 1, "现金", ""}).error,
             LoanTexts::LoanGone);
    QCOMPARE(deleteLoan(db, BookB, bare).error, LoanTexts::LoanGone);
    QCOMPARE(deleteLoan(db, BookB, loan).error, LoanTexts::LoanGone);
    QCOMPARE(registerRepayment(db, BookB, loan, "2026-12-02 00:00:00", 100, "现金", {}).error, LoanTexts::LoanGone);
    // A repayment of book A looked up through book B reports RepaymentGone.
    QCOMPARE(cancelRepayment(db, BookB, loan, paid).error, LoanTexts::RepaymentGone);
    QCOMPARE(loadRepayments(db, BookB, loan).error, LoanTexts::LoanGone);
    // A repayment must belong to the loan it is cancelled from.
    QCOMPARE(cancelRepayment(db, BookA, bare, paid).error, LoanTexts::RepaymentGone);
    // No loan of book A shows up when book B is loaded.
    QCOMPARE(load(db, BookB, {})->rows.size(), size_t(0));
    QCOMPARE(dump(db), before);
}

void LoanBookTest::repaymentChecks_data()
{
    QTest::addColumn<std::optional<qint64>>("amount");
    QTest::addColumn<QString>("account");
    QTest::addColumn<qint64>("owed");
    QTest::addColumn<QString>("message");
    const QString none = QString();
    // The amount is checked before the account, so a missing amount is reported even when the
    // account is missing too.
    QTest::newRow("nothing typed, no account")
        << std::optional<qint64>() << none << qint64(100000) << "还款金额还未输入呢？！";
    // Zero and negative amounts count as nothing typed.
    QTest::newRow("zero") << std::optional<qint64>(0) << "现金" << qint64(100000) << "还款金额还未输入呢？！";
    QTest::newRow("negative") << std::optional<qint64>(-5) << "现金" << qint64(100000) << "还款金额还未输入呢？！";
    QTest::newRow("no account") << std::optional<qint64>(40000) << none << qint64(100000) << "收支账户必须选择的。";
    // An empty expected message means the check passes.
    QTest::newRow("part") << std::optional<qint64>(40000) << "现金" << qint64(100000) << none;
    QTest::newRow("all of it") << std::optional<qint64>(100000) << "现金" << qint64(100000) << none;
    // Any amount over what is owed brings the warning, even by one fen, and so does any amount
    // once owed is 0.
    QTest::newRow("one fen over") << std::optional<qint64>(100001) << "现金" << qint64(100000)
                                  << "还款金额超过待还款金额了，确定输入无误吗？";
    QTest::newRow("already cleared") << std::optional<qint64>(1) << "现金" << qint64(0)
                                     << "还款金额超过待还款金额了，确定输入无误吗？";
}

void LoanBookTest::repaymentChecks()
{
    QFETCH(std::optional<qint64>, amount);
    QFETCH(QString, account);
    QFETCH(qint64, owed);
    QFETCH(QString, message);
    // checkMessage turns the check's result into the text shown, with an empty string when there
    // is nothing to report.
    QCOMPARE(LoanTexts::checkMessage(checkRepayment(amount, account, owed)), message);
}

void LoanBookTest::newLoanCells_data()
{
    QTest::addColumn<std::vector<LoanCells>>("rows");
    QTest::addColumn<QString>("message");
    // Rows are given as typed text, and the type must be one of the two allowed words.
    const LoanCells good{"张三", "", "借出", "500", "现金", ""};
    const LoanCells empty{};
    LoanCells otherType = good;
    otherType.type = QStringLiteral("借钱");
    LoanCells noAccount = good;
    noAccount.account = QStringLiteral(" ");
    LoanCells noType = good;
    noType.type.clear();
    // A row with only a note still counts as filled in, so it needs the required fields.
    LoanCells noteOnly;
    noteOnly.note = QStringLiteral("备注");
    // Rows with every cell empty are skipped. No filled row at all yields no message.
    QTest::newRow("nothing filled") << std::vector<LoanCells>{empty, empty} << QString();
    QTest::newRow("empty rows skipped") << std::vector<LoanCells>{empty, good, empty} << QString();
    QTest::newRow("other type") << std::vector<LoanCells>{good, otherType} << LoanTexts::TypeOnly;
    // noAccount comes first, yet the type error is reported, because every row's type is checked
    // before any required field.
    QTest::newRow("type checked over all rows first")
        << std::vector<LoanCells>{noAccount, otherType} << LoanTexts::TypeOnly;
    // An account of a single space counts as missing.
    QTest::newRow("no account") << std::vector<LoanCells>{good, noAccount} << LoanTexts::NewLoanRequired;
    QTest::newRow("no type") << std::vector<LoanCells>{noType} << LoanTexts::NewLoanRequired;
    QTest::newRow("note only") << std::vector<LoanCells>{noteOnly} << LoanTexts::NewLoanRequired;
}

void LoanBookTest::newLoanCells()
{
    QFETCH(std::vector<LoanCells>, rows);
    QFETCH(QString, message);
    QCOMPARE(checkNewLoanCells(rows), message);
}

void LoanBookTest::texts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // 100050 fen is shown as 1000.5 元, with no trailing zero.
    const Loan lent{7, "张三", "2026-12-01 00:00:00", "", "借出", 100050, 100050, "现金", ""};
    const Loan borrowed{8, "李四", "2026-12-01 00:00:00", "", "借入", 50000, 0, "现金", ""};
    // This repayment belongs to loan 7, the lent loan above.
    const Repayment paid{3, 7, "张三", "2026-12-13 09:00:00", 40000, "微信", ""};
    QTest::newRow("delete lent") << deletedLogContent(lent) << "借出给 张三 的 1000.5元";
    QTest::newRow("delete borrowed") << deletedLogContent(borrowed) << "从 李四 那借入的 500元";
    QTest::newRow("delete question") << LoanTexts::deleteQuestion(lent)
                                     << "是否要删除[张三]借出1000.5元的这笔借款记录？删除后无法恢复哦。";
    QTest::newRow("repaid") << repaidLogContent(paid) << "张三 于2026-12-13还款400元。";
    QTest::newRow("cancelled") << cancelledLogContent(paid) << "取消张三 于2026-12-13还款400元。";
    QTest::newRow("cancel question") << LoanTexts::cancelQuestion(paid)
                                     << "确定要将2026-12-13还款到微信的400元取消掉吗？";
    // Only the count and lent total are set, and the unset borrowed total shows as 0元.
    QTest::newRow("added nothing borrowed") << addedLogContent([] {
        AddLoansResult r;
        r.count = 1;
        r.lentFen = 50000;
        return r;
    }()) << "共 1 笔，借出500元，借入0元";
    QTest::newRow("continue") << LoanTexts::continueQuestion(1) << "已保存成功 1 笔借款，是否继续添加新借款记录？";
    QTest::newRow("owed caption") << LoanTexts::registerCaption(100000) << "还款登记";
    // A negative owed amount, as after over-repaying, counts as fully cleared.
    QTest::newRow("cleared caption") << LoanTexts::registerCaption(-20000) << "还款登记（已全部还清，无须再还款）";
    QTest::newRow("owed label") << LoanTexts::remainingText(100000) << "元，还款后还剩余 1000 元未还。";
    QTest::newRow("cleared label") << LoanTexts::remainingText(0) << "元，已全部还清。";
    // 100000 − 40000 = 60000 fen, shown as 600 元 still owed.
    QTest::newRow("typing part") << LoanTexts::remainingAfter(100000, 40000) << "元，还款后还剩余 600 元未还。";
    QTest::newRow("typing cents") << LoanTexts::remainingAfter(30, 10) << "元，还款后还剩余 0.2 元未还。";
    QTest::newRow("typing all") << LoanTexts::remainingAfter(100000, 100000) << "元，还款后就全部清了。";
    QTest::newRow("typing nothing") << LoanTexts::remainingAfter(100000, 0) << "元，还款后还剩余 1000 元未还。";
    QTest::newRow("no repayments") << LoanTexts::repaymentsCaption(0, 0) << "还款记录";
    QTest::newRow("repaid caption") << LoanTexts::repaymentsCaption(1, 40000) << "还款记录 （已还款：400 元）";
    // Column 0 shows the row number passed in, column 5 the loan amount, and column 6 the unpaid
    // amount, as the titles below order them.
    QTest::newRow("list cells") << QStringList({LoanTexts::loanCell(lent, 3, 0), LoanTexts::loanCell(lent, 3, 5),
                                                LoanTexts::loanCell(borrowed, 1, 6)})
                                       .join(QLatin1Char('|'))
                                << "3|1000.5|0";
    QTest::newRow("column titles") << LoanTexts::titles(LoanTexts::LoanColumns).join(QLatin1Char(','))
                                   << "序号,名字,借款日期,订单号,类型,借款金额,未还金额,收支账户,备注";
}

void LoanBookTest::texts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

// Runs the tests without a GUI application object. The moc include supplies the code that Q_OBJECT
// needs for a class declared in a .cpp file.
QTEST_GUILESS_MAIN(LoanBookTest)
#include "tst_loanbook.moc"
