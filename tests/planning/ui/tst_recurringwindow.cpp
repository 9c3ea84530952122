/*
 * Exercises the list of recurring rules and its add/edit form through their widgets. It covers
 * adding monthly and weekly rules, the form's refusals, pausing, editing and deleting, and how a
 * new rule's day follows its start date. Each test opens RecurringWindow on a Fixture's context
 * and waits for loading to end. openForm clicks a button and takes the dialog that the window then
 * returns from ruleDialog(); that call returns null again once a save closes the dialog. rowsOf
 * reads the table and Fixture::log reads the rule entries in the operation log, so each action is
 * checked in both places.
 */
#include "common/OptionLists.h"
#include "planning/Recurring.h"
#include "planning/ui/RecurringRuleDialog.h"
#include "planning/ui/RecurringWindow.h"
#include "support/TestSupport.h"
#include "support/ui/UiSupport.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>

namespace {

struct Fixture {
    TestEnv env;
    qint64 book = 0;

    Fixture()
    {
        book = env.addBook(QStringLiteral("家庭"));
        env.login(book, QStringLiteral("家庭"));
        env.ctx->log.setEnabled(true);
        OptionLists::writeText(env.ctx->dataDir, OptionLists::List::Category,
                               QStringLiteral("餐饮\r\n房租\r\n工资\r\n"));
        // The account list is 现金 then 银行卡, so index 1 in the account box is 银行卡, as the first test
        // picks.
        OptionLists::writeText(env.ctx->dataDir, OptionLists::List::Account, QStringLiteral("现金\r\n银行卡\r\n"));
    }
    // Keeps the log entries whose name ends in 周期规则, oldest first, each as name：content.
    QStringList log() const
    {
        QStringList items;
        env.ctx->logDb.query(QStringLiteral("SELECT name, nl FROM log_sorali WHERE name LIKE '%周期规则' ORDER BY id"),
                             {}, [&](const Row& r) {
                                 items << r.text(0) + u'：' + r.text(1);
                                 return true;
                             });
        return items;
    }
};

// Every column but the note, joined by "|".
QStringList rowsOf(const RecurringWindow& w)
{
    const auto* table = child<QTableView>(w, "周期规则表");
    QStringList out;
    for (int r = 0; r < table->model()->rowCount(); ++r) {
        QStringList cells;
        // Judging by the expected rows, the nine columns are category, kind, amount, schedule,
        // next time, last time, count limit, state and confirmation.
        for (int c = 0; c < 9; ++c)
            cells << table->model()->index(r, c).data().toString();
        out << cells.join(u'|');
    }
    return out;
}

RecurringRuleDialog* openForm(RecurringWindow& w, const char* button)
{
    child<QPushButton>(w, button)->click();
    RecurringRuleDialog* d = w.ruleDialog();
    // qFatal ends the run, since every later step would use the missing dialog.
    if (!d)
        qFatal("no rule form");
    return d;
}

void fill(RecurringRuleDialog* d, const QString& category, const QString& amount, int frequency)
{
    child<QComboBox>(*d, "收支类别")->setEditText(category);
    child<QLineEdit>(*d, "金额")->setText(amount);
    child<QComboBox>(*d, "频率")->setCurrentIndex(frequency);
}

void shoot(QWidget& w, const QString& name)
{
    // Screenshots are taken only when the variable is set to a non-empty value. Otherwise shoot
    // returns at once, and no check depends on it.
    if (qEnvironmentVariableIsEmpty("SONGGUO_SCREENSHOTS"))
        return;
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    w.grab().save(QStringLiteral("/tmp/shots/recurring-%1.png").arg(name));
}

Recurring::Rule monthlyRent()
{
    Recurring::Rule r;
    // 450000 fen is the 4500 that the table shows. The entry's last two fields are left empty.
    r.entry = {QStringLiteral("房租"), Recurring::Kind::Expense, 450000, QStringLiteral("银行卡"), {}, {}};
    // A rule started 2026-11-01 on day 1 has two due dates by the test's clock, 11-01 and 12-01,
    // and pausesEditsAndDeletes stores both.
    r.schedule.startDate = QDate(2026, 11, 1);
    r.schedule.time = QTime(8, 0);
    r.schedule.frequency = Recurring::Frequency::Monthly;
    r.schedule.day = 1;
    return r;
}

}  // namespace

class RecurringWindowTest : public QObject {
    Q_OBJECT
private slots:
    void addsMonthlyAndWeeklyRules();
    void formRefusesWhatCannotBeSaved_data();
    void formRefusesWhatCannotBeSaved();
    void pausesEditsAndDeletes();
    void newRuleFollowsItsStartDate();
};

void RecurringWindowTest::addsMonthlyAndWeeklyRules()
{
    Fixture f;
    RecurringWindow w(*f.env.ctx);
    w.show();
    QTRY_VERIFY(!w.isLoading());
    QVERIFY(rowsOf(w).isEmpty());
    QVERIFY(!child<QPushButton>(w, "修改")->isEnabled());

    RecurringRuleDialog* d = openForm(w, "添加");
    QCOMPARE(d->windowTitle(), QStringLiteral("添加周期规则"));
    // A new rule defaults to a start of 2026-12-13 at 08:00 and to asking for confirmation.
    QCOMPARE(child<QDateEdit>(*d, "开始日期")->date(), QDate(2026, 12, 13));
    QCOMPARE(child<QTimeEdit>(*d, "开始时间")->time(), QTime(8, 0));
    QVERIFY(child<QCheckBox>(*d, "先确认")->isChecked());
    // Frequency index 2 is the monthly schedule, as the 每月1日 in the row and in the log below
    // shows.
    fill(d, QStringLiteral("房租"), QStringLiteral("4500"), 2);
    child<QComboBox>(*d, "收支账户")->setCurrentIndex(1);
    child<QSpinBox>(*d, "每月日期")->setValue(1);
    // For a monthly rule that ends never, the form shows only the day field, not the weekday boxes
    // or the end date.
    QVERIFY(child<QSpinBox>(*d, "每月日期")->isVisible());
    QVERIFY(!child<QCheckBox>(*d, "星期一")->isVisible());
    QVERIFY(!child<QDateEdit>(*d, "结束日期")->isVisible());
    shoot(*d, QStringLiteral("form-monthly"));
    // The rule is saved from 2026-12-13 on day 1, so its first date is 2027-01-01, which the table
    // shows as the next time.
    child<QPushButton>(*d, "确定")->click();
    QTRY_VERIFY(!w.isLoading() && !w.ruleDialog());

    // Paid from the 14th on, Monday and Wednesday, three times, recorded without asking.
    d = openForm(w, "添加");
    // Indexes 3 and 4 are visited only for screenshots. fill then sets frequency 1, the weekly
    // schedule that is saved.
    for (int frequency : {3, 4}) {
        child<QComboBox>(*d, "频率")->setCurrentIndex(frequency);
        shoot(*d, QStringLiteral("form-") + QString::number(frequency));
    }
    fill(d, QStringLiteral("工资"), QStringLiteral("200.5"), 1);
    child<QRadioButton>(*d, "收入")->setChecked(true);
    // Sunday starts ticked, so it is cleared to leave Monday and Wednesday, which the table shows
    // as 每周一、三.
    child<QCheckBox>(*d, "星期日")->setChecked(false);
    child<QCheckBox>(*d, "星期一")->setChecked(true);
    child<QCheckBox>(*d, "星期三")->setChecked(true);
    // 2026-12-14 is a Monday, so the first occurrence is that day itself at 08:00.
    child<QDateEdit>(*d, "开始日期")->setDate(QDate(2026, 12, 14));
    // End choice 2 limits the rule by count. It makes the count box visible, and the count column
    // then shows 3 instead of 不限.
    child<QComboBox>(*d, "结束方式")->setCurrentIndex(2);
    child<QSpinBox>(*d, "记账次数")->setValue(3);
    child<QCheckBox>(*d, "先确认")->setChecked(false);
    QVERIFY(child<QCheckBox>(*d, "星期一")->isVisible());
    QVERIFY(!child<QSpinBox>(*d, "每月日期")->isVisible());
    QVERIFY(child<QSpinBox>(*d, "记账次数")->isVisible());
    shoot(*d, QStringLiteral("form-weekly"));
    child<QPushButton>(*d, "确定")->click();
    QTRY_VERIFY(!w.isLoading() && !w.ruleDialog());

    // The amount prints as typed without trailing zeros (200.5). The last column follows the 先确认
    // box: checked gives 先确认, cleared gives 自动记账.
    QCOMPARE(rowsOf(w), (QStringList{"房租|支出|4500|每月1日|2027-01-01 08:00|—|不限|正常|先确认",
                                     "工资|收入|200.5|每周一、三|2026-12-14 08:00|—|3|正常|自动记账"}));
    // front() is the 房租 rule, so the account chosen by index 1 was saved as 银行卡.
    QCOMPARE(w.shown().front().rule.entry.account, QStringLiteral("银行卡"));
    QCOMPARE(child<QLabel>(w, "周期规则说明")->text(), QStringLiteral("共 2 条周期规则。"));
    shoot(w, QStringLiteral("window"));
    // The log keeps the chosen start date, 2026-12-13, rather than the first due date. It adds 共 3
    // 次 only for a rule that ends by count.
    QCOMPARE(f.log(), (QStringList{"添加周期规则：房租 支出 4500元，每月1日，2026-12-13 08:00:00 起",
                                   "添加周期规则：工资 收入 200.5元，每周一、三，2026-12-14 08:00:00 起，共 3 次"}));
}

void RecurringWindowTest::formRefusesWhatCannotBeSaved_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<int>("frequency");
    QTest::addColumn<bool>("endBeforeStart");
    QTest::addColumn<QString>("message");
    const QString badAmount = QStringLiteral("请填写有效的金额（大于0，最多两位小数）。");
    // An amount must be above 0 with at most two decimals, so 0 and 1.234 fail alongside empty
    // text, letters and a negative number.
    QTest::newRow("empty") << "" << 2 << false << badAmount;
    QTest::newRow("letters") << "abc" << 2 << false << badAmount;
    QTest::newRow("zero") << "0" << 2 << false << badAmount;
    QTest::newRow("negative") << "-5" << 2 << false << badAmount;
    QTest::newRow("three decimals") << "1.234" << 2 << false << badAmount;
    // Frequency 1 is weekly; the test clears every weekday box, so the rule has no day.
    QTest::newRow("no weekday") << "10" << 1 << false << QStringLiteral("请选择星期几");
    // End choice 1 ends by date, and 2026-12-01 falls before the default start of 2026-12-13.
    QTest::newRow("ends before start") << "10" << 0 << true << QStringLiteral("结束日期不能早于开始日期");
}

void RecurringWindowTest::formRefusesWhatCannotBeSaved()
{
    QFETCH(QString, amount);
    QFETCH(int, frequency);
    QFETCH(bool, endBeforeStart);
    QFETCH(QString, message);
    Fixture f;
    RecurringWindow w(*f.env.ctx);
    w.show();
    QTRY_VERIFY(!w.isLoading());
    RecurringRuleDialog* d = openForm(w, "添加");
    fill(d, QStringLiteral("餐饮"), amount, frequency);
    // Every case clears all weekday boxes; only the weekly case depends on it.
    for (const char* day : {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"})
        child<QCheckBox>(*d, day)->setChecked(false);
    if (endBeforeStart) {
        child<QComboBox>(*d, "结束方式")->setCurrentIndex(1);
        child<QDateEdit>(*d, "结束日期")->setDate(QDate(2026, 12, 1));
    }
    child<QPushButton>(*d, "确定")->click();
    // Each case raises exactly its own message, the form stays open, and no rule is saved.
    QCOMPARE(f.env.prompter.texts(), QStringList{message});
    QVERIFY(w.ruleDialog() && w.ruleDialog()->isVisible());
    QCOMPARE(f.env.count(f.env.ctx->accountDb, "SELECT COUNT(*) AS n FROM recurring_rules"), 0);
}

// The records a rule made outlive it.
void RecurringWindowTest::pausesEditsAndDeletes()
{
    Fixture f;
    // The rule is added and its two due dates stored directly through Recurring before the window
    // opens, so the table starts with a last time of 2026-12-01.
    const Recurring::Saved saved = Recurring::add(f.env.ctx->accountDb, f.book, monthlyRent(), f.env.clock);
    QVERIFY(saved.ok);
    const Recurring::DueResult due = Recurring::due(f.env.ctx->accountDb, f.book, f.env.clock);
    QCOMPARE(due.total, 2);
    // The only rule's occurrences are 2026-11-01 and 2026-12-01, and store reports both stored.
    QCOMPARE(Recurring::store(f.env.ctx->accountDb, f.book, due.rules.front().occurrences()).stored, 2);

    RecurringWindow w(*f.env.ctx);
    w.show();
    QTRY_VERIFY(!w.isLoading());
    QCOMPARE(rowsOf(w), QStringList{"房租|支出|4500|每月1日|2027-01-01 08:00|2026-12-01 08:00|不限|正常|先确认"});

    auto* pause = child<QPushButton>(w, "暂停");
    pause->click();
    QTRY_VERIFY(!w.isLoading());
    // A paused rule has no next time (—) and its state reads 已暂停. The same button then reads 恢复
    // and resumes the rule.
    QCOMPARE(rowsOf(w), QStringList{"房租|支出|4500|每月1日|—|2026-12-01 08:00|不限|已暂停|先确认"});
    QCOMPARE(pause->text(), QStringLiteral("恢复"));
    QCOMPARE(child<QLabel>(w, "周期规则说明")->text(), QStringLiteral("共 1 条周期规则，1 条已暂停。"));
    shoot(w, QStringLiteral("paused"));
    pause->click();
    QTRY_VERIFY(!w.isLoading());
    QCOMPARE(pause->text(), QStringLiteral("暂停"));

    // A double-click opens the rule as it is.
    auto* table = child<QTableView>(w, "周期规则表");
    const QModelIndex cell = table->model()->index(0, 0);
    // A click selects the row first, and then the double-click opens it.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
    RecurringRuleDialog* d = w.ruleDialog();
    QVERIFY(d);
    QCOMPARE(d->windowTitle(), QStringLiteral("修改周期规则"));
    QCOMPARE(child<QLineEdit>(*d, "金额")->text(), QStringLiteral("4500"));
    QCOMPARE(child<QComboBox>(*d, "收支账户")->currentText(), QStringLiteral("银行卡"));
    child<QLineEdit>(*d, "金额")->setText(QStringLiteral("4800"));
    child<QPushButton>(*d, "确定")->click();
    QTRY_VERIFY(!w.isLoading() && !w.ruleDialog());
    // Only the amount changed; the schedule and the last time are kept.
    QCOMPARE(rowsOf(w), QStringList{"房租|支出|4800|每月1日|2027-01-01 08:00|2026-12-01 08:00|不限|正常|先确认"});

    // The first confirmation is answered no and the second yes. The first delete therefore leaves
    // the row and the second removes it, and both ask the same question.
    f.env.prompter.answers = {false, true};
    child<QPushButton>(w, "删除")->click();
    QCOMPARE(rowsOf(w).size(), 1);
    child<QPushButton>(w, "删除")->click();
    QTRY_VERIFY(!w.isLoading());
    QCOMPARE(f.env.prompter.texts(),
             QStringList(2, QStringLiteral("确定删除周期规则“房租”吗？已经记下的记录会保留。")));
    QVERIFY(rowsOf(w).isEmpty());
    // Both records the rule stored are still there after the rule is deleted.
    QCOMPARE(f.env.count(f.env.ctx->accountDb, "SELECT COUNT(*) AS n FROM main_tuvo WHERE lb = '房租'"), 2);

    // The log keeps the rule's own start, 2026-11-01, and the amount at the time of each action:
    // 4500 for pause and resume, 4800 from the edit on.
    const QString rent = QStringLiteral("房租 支出 %1元，每月1日，2026-11-01 08:00:00 起");
    QCOMPARE(f.log(), (QStringList{"暂停周期规则：" + rent.arg(4500), "恢复周期规则：" + rent.arg(4500),
                                   "修改周期规则：" + rent.arg(4800), "删除周期规则：" + rent.arg(4800)}));
}

// A start date typed into a new rule carries its day and lunar date, until the user picks a day.
void RecurringWindowTest::newRuleFollowsItsStartDate()
{
    Fixture f;
    RecurringWindow w(*f.env.ctx);
    RecurringRuleDialog* d = openForm(w, "添加");
    child<QDateEdit>(*d, "开始日期")->setDate(QDate(2026, 1, 26));  // 腊月初八
    // Lunar yearly reads month 12 and day 8 from the lunar date of the start.
    child<QComboBox>(*d, "频率")->setCurrentIndex(int(Recurring::Frequency::LunarYearly));
    QCOMPARE(d->rule().schedule.month, 12);
    QCOMPARE(d->rule().schedule.day, 8);
    // Switching to monthly takes the day of month, 26, from the same start date.
    child<QComboBox>(*d, "频率")->setCurrentIndex(int(Recurring::Frequency::Monthly));
    QCOMPARE(d->rule().schedule.day, 26);
    child<QSpinBox>(*d, "每月日期")->setValue(31);
    // After 31 is picked by hand, a new start date no longer changes the day.
    child<QDateEdit>(*d, "开始日期")->setDate(QDate(2026, 2, 3));
    QCOMPARE(d->rule().schedule.day, 31);
}

QTEST_MAIN(RecurringWindowTest)
#include "tst_recurringwindow.moc"
