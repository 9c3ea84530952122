/*
 * Checks the window that lists due recurring entries before they are recorded: rows can be
 * skipped, edited, unticked or kept ticked, and saving stores only the ticked rows. The Fixture
 * adds two monthly rules to a fresh book. Fixture::due asks Recurring what has come due by the
 * environment's clock, and that result is handed to DueEntriesWindow. records() then reads what
 * was stored in the ledger table, ordered by time.
 */
#include "common/OptionLists.h"
#include "common/ui/EntryGrid.h"
#include "common/ui/StatementImportModel.h"
#include "planning/Recurring.h"
#include "planning/ui/DueEntriesWindow.h"
#include "support/TestSupport.h"
#include "support/ui/UiSupport.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using namespace RecordFields;

namespace {

struct Fixture {
    TestEnv env;
    qint64 book = 0;

    Fixture()
    {
        book = env.addBook(QStringLiteral("家庭"));
        env.login(book, QStringLiteral("家庭"));
        env.ctx->log.setEnabled(true);
        OptionLists::writeText(env.ctx->dataDir, OptionLists::List::Category, QStringLiteral("房租\r\n工资\r\n"));
        // Rent is 150000 fen, shown as 1500, on day 1 from 2026-10-01. Salary is 800000 fen, shown
        // as 8000, on day 10 from 2026-10-10. The six rows below are three dates for each rule,
        // October to December.
        rule(QStringLiteral("房租"), Recurring::Kind::Expense, 150000, QDate(2026, 10, 1), 1);
        rule(QStringLiteral("工资"), Recurring::Kind::Income, 800000, QDate(2026, 10, 10), 10);
    }

    void rule(const QString& category, Recurring::Kind kind, qint64 fen, QDate start, int day)
    {
        Recurring::Rule r;
        // The note of each entry is its category plus （自动）, which stored rows keep unless a row is
        // edited.
        r.entry = {
            category, kind, fen, QStringLiteral("银行卡"), QStringLiteral("我"), category + QStringLiteral("（自动）")};
        r.schedule.startDate = start;
        r.schedule.time = QTime(8, 0);
        r.schedule.frequency = Recurring::Frequency::Monthly;
        r.schedule.day = day;
        const Recurring::Saved saved = Recurring::add(env.ctx->accountDb, book, r, env.clock);
        QVERIFY2(saved.ok, qPrintable(saved.error));
    }

    Recurring::DueResult due() { return Recurring::due(env.ctx->accountDb, book, env.clock); }

    QStringList records()
    {
        QStringList out;
        env.ctx->accountDb.query(QStringLiteral("SELECT addtime, lb, q1, q2, bs FROM main_tuvo WHERE userid = ? "
                                                "ORDER BY addtime"),
                                 {book}, [&](const Row& r) {
                                     // Amounts come back as reals and go through QString::number,
                                     // so 1500.0 prints as 1500.
                                     out << r.text(0) + u'|' + r.text(1) + u'|' + QString::number(r.real(2)) + u'|' +
                                                QString::number(r.real(3)) + u'|' + r.text(4);
                                     return true;
                                 });
        return out;
    }
};

void select(DueEntriesWindow& w, int row)
{
    // Clearing first keeps any earlier selection from being skipped along with the row made
    // current here.
    w.grid()->selectionModel()->clearSelection();
    w.grid()->setCurrentIndex(w.grid()->model()->index(row, StatementImportModel::gridColumn(Category)));
}

}  // namespace

class DueEntriesTest : public QObject {
    Q_OBJECT
private slots:
    void skipEditUntickAndStore();
    void rowWithoutOneAmountIsRefused();
};

// Skipped rows never come back, unticked ones wait for the next time, the ticked ones are stored as edited.
void DueEntriesTest::skipEditUntickAndStore()
{
    Fixture f;
    DueEntriesWindow w(*f.env.ctx, f.due());
    auto* model = w.previewModel();
    QCOMPARE(model->rowCount(), 6);
    QCOMPARE(model->tickedCount(), 6);
    QCOMPARE(child<QLabel>(w, "说明")->text(),
             QStringLiteral("有 6 笔周期记账到期（房租 3 笔、工资 3 笔），已勾选 6 笔。勾选的记录会记入账本。"));
    QCOMPARE(model->headerData(StatementImportModel::Tick, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("记账"));
    // The time is the schedule's.
    QVERIFY(!(model->flags(model->index(0, StatementImportModel::gridColumn(Time))) & Qt::ItemIsEditable));

    select(w, 2);  // 房租 of December
    // The queued true answers the confirmation that skipping asks for.
    f.env.prompter.answers.push_back(true);
    child<QPushButton>(w, "跳过所选")->click();
    QTRY_COMPARE(model->rowCount(), 5);

    QVERIFY(model->setData(model->index(0, StatementImportModel::gridColumn(Note)), QStringLiteral("十月房租"),
                           Qt::EditRole));
    // Row 1 is November's rent. Once unticked, it is neither stored nor skipped, so it stays due.
    model->setTicked({1}, false);
    w.save();
    QTRY_VERIFY(f.env.prompter.texts().contains(QStringLiteral("已记下 4 笔周期记账！")));
    // Four ticked rows are stored: October's rent with its edited note, and the three salaries
    // with their default note.
    QCOMPARE(
        f.records(),
        (QStringList{"2026-10-01 08:00:00|房租|0|1500|十月房租", "2026-10-10 08:00:00|工资|8000|0|工资（自动）",
                     "2026-11-10 08:00:00|工资|8000|0|工资（自动）", "2026-12-10 08:00:00|工资|8000|0|工资（自动）"}));
    // What is left is the unticked November rent, offered again.
    QTRY_COMPARE(model->rowCount(), 1);
    // Recurring::due agrees with the window: one occurrence is left, and the skipped December rent
    // is not among them.
    QCOMPARE(f.due().total, 1);
    QCOMPARE(f.env.count(f.env.ctx->logDb, "SELECT COUNT(*) AS n FROM log_sorali WHERE name = '周期记账'"), 2);
    QCOMPARE(f.env.count(f.env.ctx->logDb, "SELECT COUNT(*) AS n FROM log_sorali WHERE name = '跳过周期记账'"), 1);
}

void DueEntriesTest::rowWithoutOneAmountIsRefused()
{
    Fixture f;
    DueEntriesWindow w(*f.env.ctx, f.due());
    auto* model = w.previewModel();
    // Row 4 is a salary row that already carries its income, so an expense of 5 fills both sides.
    QVERIFY(
        model->setData(model->index(4, StatementImportModel::gridColumn(Expense)), QStringLiteral("5"), Qt::EditRole));
    w.save();
    // The message counts rows from one, so row index 4 is reported as 第5行.
    QCOMPARE(f.env.prompter.texts(), QStringList{QStringLiteral("第5行：请在“收入”或“支出”中填写一项大于0的金额。")});
    // The refusal stops the whole save: none of the other five valid rows is stored.
    QCOMPARE(f.records(), QStringList());
}

QTEST_MAIN(DueEntriesTest)
#include "tst_dueentries.moc"
