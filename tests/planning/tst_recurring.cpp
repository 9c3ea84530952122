/*
 * Tests the Recurring module against a real account database and a settable test clock. It covers
 * occurrence dates for daily, weekly, monthly, yearly and lunar-yearly schedules, and which
 * occurrences are due at a given clock time. It also covers how store and skip write ledger rows
 * into main_tuvo and mark occurrences in recurring_done, and the effect of editing, pausing,
 * deleting and isolating rules between books. The remaining tests cover the schema upgrade that
 * adds the recurring tables and the log text for a rule. init gives each test function a fresh
 * TestEnv, so no rule, record or clock setting carries over between tests. The helpers abort the
 * run with qFatal when adding a rule or computing what is due fails, and records() reads ledger
 * rows back as pipe-joined text so that whole rows can be compared.
 */
#include "common/LunarDate.h"
#include "planning/Recurring.h"
#include "storage/Database.h"
#include "support/TestSupport.h"

#include <QTest>

#include <sqlite3.h>
#include <ctime>
#include <functional>

using namespace Recurring;

// These declarations let QTest::addColumn and QFETCH carry these types through the data-driven
// tests below.
Q_DECLARE_METATYPE(Recurring::Schedule)
Q_DECLARE_METATYPE(Recurring::SaveStep)
Q_DECLARE_METATYPE(Recurring::Rule)

namespace {

// Two userid values; every Recurring call takes a book, and booksNeverSeeEachOther checks that
// rules and records of one are invisible to the other.
constexpr qint64 Book = 1;
constexpr qint64 OtherBook = 2;

QDate day(const char* text)
{
    return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// Splits "yyyy-MM-dd HH:mm:ss" at fixed positions: characters 0–9 are the date and the part from
// index 11 is the time, so "2026-12-01 09:00:00" gives 2026-12-01 at 09:00:00. The weekdays mask,
// month and day stay 0 where the frequency does not use them.
Schedule every(Frequency frequency, const char* start, int weekdays = 0, int month = 0, int dayOfMonth = 0)
{
    Schedule s;
    const QString text = QString::fromLatin1(start);
    s.startDate = QDate::fromString(text.left(10), Qt::ISODate);
    s.time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
    s.frequency = frequency;
    s.weekdays = weekdays;
    s.month = month;
    s.day = dayOfMonth;
    return s;
}

// Takes the schedule by value and returns the changed copy, so it can wrap a call to every()
// directly.
Schedule endingOn(Schedule s, const char* last)
{
    s.end = End::OnDate;
    s.endDate = day(last);
    return s;
}

Schedule endingAfter(Schedule s, int times)
{
    s.end = End::AfterCount;
    s.endCount = times;
    return s;
}

// The shift amount is the day number, from 1 for Monday to 7 for Sunday, and bit 0 is unused; Mon
// | Wed | Fri is 2 + 8 + 32 = 42.
constexpr int Mon = 1 << 1, Wed = 1 << 3, Fri = 1 << 5, Sun = 1 << 7;

// Amounts are in fen: the default 150000 appears in records() as 1500.0 in the expense column q2,
// with 0.0 in q1. The three trailing strings come back as the fl, ljr and bs columns.
Rule rule(const Schedule& s, const QString& category = QStringLiteral("房租"), qint64 fen = 150000)
{
    Rule r;
    r.entry = {category, Kind::Expense, fen, QStringLiteral("银行卡"), QStringLiteral("小王"), QStringLiteral("每月")};
    r.schedule = s;
    return r;
}

// Parsed as local time; a malformed text yields an invalid QDateTime, which would make the clock
// setting meaningless.
QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Flattens the due rules into one list, in rule order and then in each rule's own order; this is
// the shape that store and skip accept, and tests index into it by position.
std::vector<Occurrence> allDue(const DueResult& due)
{
    std::vector<Occurrence> out;
    for (const DueRule& r : due.rules) {
        const std::vector<Occurrence> some = r.occurrences();
        out.insert(out.end(), some.begin(), some.end());
    }
    return out;
}

}  // namespace

class RecurringTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void occurrencesOfEachFrequency_data();
    void occurrencesOfEachFrequency();
    void lunarRulesKeepTheirLunarDay_data();
    void lunarRulesKeepTheirLunarDay();
    void occurrencesKeepTheirWallClockTime();
    void storeMakesRecordsAndOffersNothingTwice();
    void stopAtEachStepLosesAndDoublesNothing_data();
    void stopAtEachStepLosesAndDoublesNothing();
    void secondCopyStoresNothingAlreadyStored();
    void clockMovedBack();
    void endByCount();
    void skippedAndLeftOutOccurrences();
    void ruleEditedAfterItRan();
    void pausedRules();
    void booksNeverSeeEachOther();
    void deletingARuleKeepsItsRecords();
    void upgradeAddsTheTablesAndTouchesNothingElse();
    void logContents_data();
    void logContents();

private:
    // Valid only while env_ and its context are started; the upgrade test shuts the context down
    // and calls startUp again before using this.
    Database& db() { return env_->ctx->accountDb; }
    // Returns the new rule's id; a failure stops the whole run, so later checks never run against
    // a rule that was not created.
    qint64 addRule(const Rule& r, qint64 book = Book);
    DueResult dueNow(qint64 book = Book);
    // addtime|lb|q1|q2|fl|ljr|bs of the book's records in time order.
    QStringList records(qint64 book = Book);
    QStringList dueTimes(qint64 book = Book);

    std::unique_ptr<TestEnv> env_;
};

void RecurringTest::init()
{
    env_ = std::make_unique<TestEnv>();
}

qint64 RecurringTest::addRule(const Rule& r, qint64 book)
{
    const Saved saved = add(db(), book, r, env_->clock);
    if (!saved.ok)
        qFatal("rule not added: %s", qPrintable(saved.error));
    return saved.id;
}

DueResult RecurringTest::dueNow(qint64 book)
{
    const DueResult d = due(db(), book, env_->clock);
    if (!d.ok)
        qFatal("due failed: %s", qPrintable(d.error));
    return d;
}

// Each ledger row becomes one string; ordering by addtime and then id keeps rows with equal times
// in insertion order, so comparisons do not depend on the query plan.
QStringList RecurringTest::records(qint64 book)
{
    QStringList out;
    db().query(
        "SELECT addtime || '|' || lb || '|' || q1 || '|' || q2 || '|' || fl || '|' || ljr || '|' || bs AS r "
        "FROM main_tuvo WHERE userid = ? ORDER BY addtime, id",
        {QVariant(book)}, [&](const Row& row) {
            out << row.text("r");
            return true;
        });
    return out;
}

// Occurrence times of everything due at the current test clock, in allDue order.
QStringList RecurringTest::dueTimes(qint64 book)
{
    QStringList out;
    for (const Occurrence& o : allDue(dueNow(book)))
        out << o.at;
    return out;
}

void RecurringTest::occurrencesOfEachFrequency_data()
{
    QTest::addColumn<Schedule>("rule");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("through");
    // An empty "after" means counting starts at the schedule's start. "after" is exclusive and
    // "through" is inclusive, as the rows below show.
    QTest::addColumn<QString>("expected");  // dates, each at the rule's time

    auto row = [](const char* name, const Schedule& s, const char* after, const char* through, const char* dates) {
        QTest::newRow(name) << s << QString::fromLatin1(after) << QString::fromLatin1(through)
                            << QString::fromLatin1(dates);
    };
    row("daily over a month end", every(Frequency::Daily, "2026-01-30 08:00:00"), "", "2026-02-02 08:00:00",
        "2026-01-30 2026-01-31 2026-02-01 2026-02-02");
    // The occurrence on the 31st falls at 20:00, one second past "through", so only the 30th is
    // produced.
    row("daily: the start's time of day counts", every(Frequency::Daily, "2026-01-30 20:00:00"), "",
        "2026-01-31 19:59:59", "2026-01-30");
    // An "after" equal to a stored occurrence excludes that occurrence, so counting resumes on the
    // 3rd.
    row("daily after a stored one", every(Frequency::Daily, "2026-03-01 08:00:00"), "2026-03-02 08:00:00",
        "2026-03-04 23:00:00", "2026-03-03 2026-03-04");
    // "after" at 07:59:59 is before that day's 08:00 occurrence, so the 2nd is still produced.
    row("daily after a time before that day's", every(Frequency::Daily, "2026-03-01 08:00:00"), "2026-03-02 07:59:59",
        "2026-03-03 08:00:00", "2026-03-02 2026-03-03");
    // 2026-12-01 is a Tuesday, so the first match is Wednesday the 2nd, followed by Friday and
    // Monday in turn.
    row("weekly Mon Wed Fri from a Tuesday", every(Frequency::Weekly, "2026-12-01 09:00:00", Mon | Wed | Fri), "",
        "2026-12-11 09:00:00", "2026-12-02 2026-12-04 2026-12-07 2026-12-09 2026-12-11");
    row("weekly Sunday over a year end", every(Frequency::Weekly, "2026-12-25 09:00:00", Sun), "",
        "2027-01-10 09:00:00", "2026-12-27 2027-01-03 2027-01-10");
    // Day 31 clamps to each month's last day: 28 in February 2026, 30 in April and June.
    row("monthly 31 is every last day", every(Frequency::Monthly, "2026-01-01 00:00:00", 0, 0, 31), "",
        "2026-06-30 23:59:59", "2026-01-31 2026-02-28 2026-03-31 2026-04-30 2026-05-31 2026-06-30");
    // In a leap February, day 30 clamps to the 29th; the January start on the 15th still allows
    // January 30.
    row("monthly 30 in a leap February", every(Frequency::Monthly, "2028-01-15 00:00:00", 0, 0, 30), "",
        "2028-03-31 00:00:00", "2028-01-30 2028-02-29 2028-03-30");
    row("monthly 29: February of a common year", every(Frequency::Monthly, "2027-02-01 00:00:00", 0, 0, 29), "",
        "2027-03-31 00:00:00", "2027-02-28 2027-03-29");
    // The start on the 20th is past the 15th, so January is skipped and the first occurrence is
    // February 15.
    row("monthly from after that month's day", every(Frequency::Monthly, "2026-01-20 00:00:00", 0, 0, 15), "",
        "2026-03-31 00:00:00", "2026-02-15 2026-03-15");
    // 29 February falls back to the 28th in common years and is kept in the leap years 2028 and
    // 2032.
    row("yearly 29 Feb", every(Frequency::Yearly, "2027-01-01 07:00:00", 0, 2, 29), "", "2032-12-31 00:00:00",
        "2027-02-28 2028-02-29 2029-02-28 2030-02-28 2031-02-28 2032-02-29");
    row("yearly from after that year's date", every(Frequency::Yearly, "2026-06-01 07:00:00", 0, 3, 15), "",
        "2028-03-15 07:00:00", "2027-03-15 2028-03-15");
    // 2020 has a leap fourth lunar month; the rule fires only in the ordinary one, on 2020-04-30.
    row("lunar 四月初八: the ordinary month of a leap 四月 year",
        every(Frequency::LunarYearly, "2019-06-01 10:00:00", 0, 4, 8), "", "2022-12-31 00:00:00",
        "2020-04-30 2021-05-19 2022-05-08");
    // Day 30 falls back to 29 in years whose twelfth lunar month is short, which is why several
    // dates land on that month's 29th.
    row("lunar 腊月三十 in 29-day 腊月s", every(Frequency::LunarYearly, "2020-06-01 10:00:00", 0, 12, 30), "",
        "2029-01-01 00:00:00",
        "2021-02-11 2022-01-31 2023-01-21 2024-02-09 2025-01-28 2026-02-16 2027-02-05 2028-01-25");
    row("lunar 正月初一", every(Frequency::LunarYearly, "2026-03-01 00:00:00", 0, 1, 1), "", "2028-12-31 00:00:00",
        "2027-02-06 2028-01-26");
    // The end date itself is still an occurrence, so March 31 is included.
    row("end by date, that day included",
        endingOn(every(Frequency::Monthly, "2026-01-01 08:00:00", 0, 0, 31), "2026-03-31"), "", "2027-01-01 00:00:00",
        "2026-01-31 2026-02-28 2026-03-31");
    // With the end on 03-02 and counting after 03-02 08:00, nothing is left, so the expected list
    // is empty.
    row("end by date before the next", endingOn(every(Frequency::Daily, "2026-03-01 08:00:00"), "2026-03-02"),
        "2026-03-02 08:00:00", "2027-01-01 00:00:00", "");
}

void RecurringTest::occurrencesOfEachFrequency()
{
    QFETCH(Schedule, rule);
    QFETCH(QString, after);
    QFETCH(QString, through);
    QFETCH(QString, expected);
    // The 1000 passed last is well above any expected count in these rows.
    const QStringList got = occurrences(rule, after, through, 1000);
    QStringList days;
    for (const QString& text : got) {
        days << text.left(10);
        // Every result must carry the rule's own time of day, whatever the date.
        QCOMPARE(text.mid(11), rule.time.toString("HH:mm:ss"));
        QVERIFY(isOccurrence(rule, text));
        // Lunar results must convert back to a non-leap lunar date in the rule's month, with the
        // day clamped to that month's length.
        if (rule.frequency == Frequency::LunarYearly) {
            const std::optional<LunarDate> lunar = LunarDate::fromDate(QDate::fromString(days.last(), Qt::ISODate));
            QVERIFY(lunar && !lunar->leap);
            QCOMPARE(lunar->month, rule.month);
            QCOMPARE(lunar->day, std::min(rule.day, LunarDate::monthLength(lunar->year, lunar->month, false)));
        }
    }
    QCOMPARE(days.join(' '), expected);
    // A day between two occurrences is none.
    if (!got.isEmpty() && rule.frequency != Frequency::Daily)
        QVERIFY(!isOccurrence(
            rule, Recurring::occurrenceText(QDate::fromString(days.first(), Qt::ISODate).addDays(1), rule.time)));
}

// Day 30 in the sixth, eleventh and twelfth months tests the fall-back to 29 in short months.
void RecurringTest::lunarRulesKeepTheirLunarDay_data()
{
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("dayOfMonth");
    QTest::newRow("正月初一") << 1 << 1;
    QTest::newRow("四月初八") << 4 << 8;
    QTest::newRow("六月三十") << 6 << 30;
    QTest::newRow("冬月三十") << 11 << 30;
    QTest::newRow("腊月三十") << 12 << 30;
}

// Over the whole table: once a lunar year, never in a leap month, on the day or the month's last.
void RecurringTest::lunarRulesKeepTheirLunarDay()
{
    QFETCH(int, month);
    QFETCH(int, dayOfMonth);
    // The walk spans 1901-03-01 to the end of 2099, across the range LunarDate converts here.
    const Schedule s = every(Frequency::LunarYearly, "1901-03-01 00:00:00", 0, month, dayOfMonth);
    const QStringList got = occurrences(s, {}, "2099-12-31 00:00:00", 1000);
    // The lower bound makes sure the walk really covers the span rather than stopping early, which
    // would let the per-date checks pass on a short list.
    QVERIFY(got.size() >= 197);
    int year = 0;
    for (const QString& text : got) {
        const std::optional<LunarDate> lunar = LunarDate::fromDate(QDate::fromString(text.left(10), Qt::ISODate));
        QVERIFY2(lunar && !lunar->leap && lunar->month == month, qPrintable(text));
        QCOMPARE(lunar->day, std::min(dayOfMonth, LunarDate::monthLength(lunar->year, month, false)));
        // Consecutive results must lie in consecutive lunar years, so no year is skipped or
        // counted twice.
        QVERIFY2(year == 0 || lunar->year == year + 1, qPrintable(text));
        year = lunar->year;
    }
}

// Records keep wall-clock text: 02:30 stays 02:30 on the day New York skips it.
void RecurringTest::occurrencesKeepTheirWallClockTime()
{
    // tzset makes the C runtime reread TZ. The guard restores TZ even when a QCOMPARE returns
    // early. isNull tells an unset variable apart from one that was set but empty.
    const QByteArray before = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    tzset();
    const auto restore = qScopeGuard([&] {
        before.isNull() ? qunsetenv("TZ") : qputenv("TZ", before);
        tzset();
    });
    // As a QDateTime that time is none (or another): without the gap the test would show nothing.
    const QDateTime inGap(QDate(2026, 3, 8), QTime(2, 30));
    // If Qt's local time showed no gap here, the rest of the test would prove nothing.
    QVERIFY(!inGap.isValid() || inGap.time() != QTime(2, 30));

    addRule(rule(every(Frequency::Daily, "2026-03-07 02:30:00")));
    // At noon on the 9th, the 02:30 occurrences of the 7th, 8th and 9th are due, including the one
    // that falls in the gap.
    env_->clock.set(QDateTime(QDate(2026, 3, 9), QTime(12, 0)));
    const QStringList expected{"2026-03-07 02:30:00", "2026-03-08 02:30:00", "2026-03-09 02:30:00"};
    QCOMPARE(dueTimes(), expected);
    QVERIFY(store(db(), Book, allDue(dueNow())).ok);
    QStringList stored;
    for (const QString& r : records())
        stored << r.section('|', 0, 0);
    QCOMPARE(stored, expected);
}

void RecurringTest::storeMakesRecordsAndOffersNothingTwice()
{
    // 800012 fen is 8000.12 yuan. At 2026-12-05 08:59:59 the salary is due on Oct 5 and Nov 5,
    // because Dec 5 09:00 is still one second away; the rent is due on Nov 1 and Dec 1, which
    // gives a total of 4.
    Rule salary = rule(every(Frequency::Monthly, "2026-10-05 09:00:00", 0, 0, 5), "工资", 800012);
    salary.entry.kind = Kind::Income;
    const qint64 salaryId = addRule(salary);
    addRule(rule(every(Frequency::Monthly, "2026-11-01 08:00:00", 0, 0, 1)));
    env_->clock.set(at("2026-12-05 08:59:59"));
    const DueResult d = dueNow();
    QCOMPARE(d.total, 4);
    QCOMPARE(d.rules.size(), size_t(2));
    // Rules are listed in the order they were added, so the salary rule comes first.
    QCOMPARE(d.rules[0].rule.id, salaryId);
    QCOMPARE(d.rules[0].times, QStringList({"2026-10-05 09:00:00", "2026-11-05 09:00:00"}));
    QCOMPARE(d.rules[1].count(), 2);

    std::vector<Occurrence> chosen = allDue(d);
    // Index 1 is the salary's Nov 5 occurrence; the edit changes only that record, giving 8001.0
    // and its own note.
    chosen[1].entry.fen = 800100;  // edited in the confirmation window
    chosen[1].entry.note = "加薪";
    const StoreResult stored = store(db(), Book, chosen);
    QVERIFY2(stored.ok, qPrintable(stored.error));
    QCOMPARE(stored.stored, 4);
    // +16001.12 is 8000.12 plus 8001.00, and -3000 is twice 1500.
    QCOMPARE(stored.logContents, QStringList({"工资 共 2 笔，+16001.12元，-0元，2026-10-05 至 2026-11-05",
                                              "房租 共 2 笔，+0元，-3000元，2026-11-01 至 2026-12-01"}));
    QCOMPARE(records(), QStringList({"2026-10-05 09:00:00|工资|8000.12|0.0|银行卡|小王|每月",
                                     "2026-11-01 08:00:00|房租|0.0|1500.0|银行卡|小王|每月",
                                     "2026-11-05 09:00:00|工资|8001.0|0.0|银行卡|小王|加薪",
                                     "2026-12-01 08:00:00|房租|0.0|1500.0|银行卡|小王|每月"}));
    // Every non-skipped done mark must point at a record whose addtime equals the marked
    // occurrence.
    QCOMPARE(env_->count(db(),
                         "SELECT COUNT(*) AS n FROM recurring_done d JOIN main_tuvo m ON m.id = d.record_id "
                         "WHERE d.skipped = 0 AND m.addtime = d.occurrence"),
             4);
    QCOMPARE(dueNow().total, 0);
    // One second later, Dec 5 09:00 becomes due, and it is the only thing offered.
    env_->clock.set(at("2026-12-05 09:00:00"));
    QCOMPARE(dueTimes(), QStringList({"2026-12-05 09:00:00"}));
}

void RecurringTest::stopAtEachStepLosesAndDoublesNothing_data()
{
    QTest::addColumn<SaveStep>("stopAt");
    QTest::newRow("claimed") << SaveStep::Claimed;
    QTest::newRow("records added") << SaveStep::RecordsAdded;
    QTest::newRow("committed") << SaveStep::Committed;
}

void RecurringTest::stopAtEachStepLosesAndDoublesNothing()
{
    QFETCH(SaveStep, stopAt);
    // From Sunday Nov 1 to Monday Nov 30 noon there are five Mondays (2, 9, 16, 23, 30) and four
    // Fridays (6, 13, 20, 27), which makes 9.
    addRule(rule(every(Frequency::Weekly, "2026-11-01 08:00:00", Mon | Fri)));
    env_->clock.set(at("2026-11-30 12:00:00"));
    const std::vector<Occurrence> offered = allDue(dueNow());
    QCOMPARE(offered.size(), size_t(9));
    // The callback returns false only at stopAt, and the test expects store to halt there with
    // stopped set and ok false.
    const StoreResult stopped = store(db(), Book, offered, [&](SaveStep step) { return step != stopAt; });
    QVERIFY(stopped.stopped && !stopped.ok);
    // The test expects stopping at Claimed or RecordsAdded to leave neither records nor marks, and
    // stopping at Committed to leave all 9.
    const bool committed = stopAt == SaveStep::Committed;
    QCOMPARE(records().size(), committed ? 9 : 0);
    QCOMPARE(env_->count(db(), "SELECT COUNT(*) AS n FROM recurring_done"), committed ? 9 : 0);

    // The next start offers what was not stored, and storing it all again makes each record once.
    QCOMPARE(dueNow().total, committed ? 0 : 9);
    // Storing the same nine again splits them between stored and alreadyHandled, depending on what
    // the stopped run left behind.
    const StoreResult again = store(db(), Book, offered);
    QVERIFY(again.ok);
    QCOMPARE(again.stored, committed ? 0 : 9);
    QCOMPARE(again.alreadyHandled, committed ? 9 : 0);
    QCOMPARE(records().size(), 9);
    // Nine distinct addtimes among nine rows means no occurrence produced two records.
    QCOMPARE(env_->count(db(), "SELECT COUNT(DISTINCT addtime) AS n FROM main_tuvo"), 9);
    QCOMPARE(dueNow().total, 0);
}

void RecurringTest::secondCopyStoresNothingAlreadyStored()
{
    addRule(rule(every(Frequency::Daily, "2026-12-01 08:00:00")));
    env_->clock.set(at("2026-12-04 12:00:00"));
    // A second connection to the same file computes what is due from the same state, as a second
    // running copy would.
    Database other;
    QVERIFY(other.open(db().path()));
    const std::vector<Occurrence> offeredHere = allDue(dueNow());
    const std::vector<Occurrence> offeredThere = allDue(due(other, Book, env_->clock));
    // Daily at 08:00 from 12-01 up to 12-04 noon gives 4.
    QCOMPARE(offeredThere.size(), size_t(4));

    const std::vector<Occurrence> firstTwo(offeredHere.begin(), offeredHere.begin() + 2);
    QCOMPARE(store(db(), Book, firstTwo).stored, 2);
    // The stale offer from the second connection stores only the two that the first connection has
    // not stored yet.
    const StoreResult there = store(other, Book, offeredThere);
    QVERIFY(there.ok);
    QCOMPARE(there.stored, 2);
    QCOMPARE(there.alreadyHandled, 2);
    const StoreResult hereAgain = store(db(), Book, offeredHere);
    QCOMPARE(hereAgain.stored, 0);
    QCOMPARE(hereAgain.alreadyHandled, 4);
    // Nothing new was stored, so no log line is produced.
    QVERIFY(hereAgain.logContents.isEmpty());
    QCOMPARE(records().size(), 4);
}

void RecurringTest::clockMovedBack()
{
    addRule(rule(every(Frequency::Monthly, "2026-09-01 08:00:00", 0, 0, 1)));
    // One second before the rule's start, nothing is due.
    env_->clock.set(at("2026-08-31 23:59:59"));
    QCOMPARE(dueNow().total, 0);  // nothing before the start
    env_->clock.set(at("2026-12-13 10:00:00"));
    // At 2026-12-13, the first of September through December are due, which gives 4.
    QVERIFY(store(db(), Book, allDue(dueNow())).ok);
    QCOMPARE(records().size(), 4);

    // Moving the clock back, even to exactly the last stored time or to before the start, must
    // offer nothing again.
    for (const char* back : {"2026-10-15 00:00:00", "2026-12-01 08:00:00", "2025-01-01 00:00:00"}) {
        env_->clock.set(at(back));
        QCOMPARE(dueNow().total, 0);
    }
    env_->clock.set(at("2027-01-01 08:00:00"));
    QCOMPARE(dueTimes(), QStringList({"2027-01-01 08:00:00"}));
}

void RecurringTest::endByCount()
{
    // A limit of 3 stops at March, even with the clock more than a year later.
    const qint64 id = addRule(rule(endingAfter(every(Frequency::Monthly, "2026-01-10 08:00:00", 0, 0, 10), 3)));
    env_->clock.set(at("2027-06-01 00:00:00"));
    DueResult d = dueNow();
    QCOMPARE(d.rules[0].times, QStringList({"2026-01-10 08:00:00", "2026-02-10 08:00:00", "2026-03-10 08:00:00"}));
    // Only February is stored; January and March remain due, and remaining counts the 2 not yet
    // handled.
    QVERIFY(store(db(), Book, {d.rules[0].occurrences()[1]}).ok);
    QCOMPARE(dueTimes(), QStringList({"2026-01-10 08:00:00", "2026-03-10 08:00:00"}));
    ListResult listed = list(db(), Book);
    QCOMPARE(listed.rules[0].remaining, std::optional<int>(2));
    // nextDue is the earliest occurrence not yet handled, even when a later one is already stored.
    QCOMPARE(listed.rules[0].nextDue, QString("2026-01-10 08:00:00"));

    // A skip uses up a time; a fourth occurrence, even asked for, is not stored.
    QVERIFY(skip(db(), Book, {d.rules[0].occurrences()[0]}).ok);
    // March is the third and last allowed time, so it is stored; April would be a fourth and is
    // refused.
    const StoreResult extra =
        store(db(), Book,
              {{id, "2026-03-10 08:00:00", d.rules[0].rule.entry}, {id, "2026-04-10 08:00:00", d.rules[0].rule.entry}});
    QCOMPARE(extra.stored, 1);
    QCOMPARE(extra.refused, 1);
    QCOMPARE(dueNow().total, 0);
    // Repeating an already stored occurrence counts as alreadyHandled, not refused.
    const StoreResult twice = store(db(), Book, {d.rules[0].occurrences()[1]});
    QCOMPARE(twice.alreadyHandled, 1);
    QCOMPARE(twice.refused, 0);
    listed = list(db(), Book);
    QCOMPARE(listed.rules[0].remaining, std::optional<int>(0));
    QCOMPARE(listed.rules[0].nextDue, QString());
    // After the skip and two stores, none remain; lastStored is the latest stored occurrence.
    QCOMPARE(listed.rules[0].lastStored, QString("2026-03-10 08:00:00"));
    QCOMPARE(records().size(), 2);
}

void RecurringTest::skippedAndLeftOutOccurrences()
{
    // Daily at 08:00 from 12-01, with the clock at 12-05 09:00, gives 5 offered.
    addRule(rule(every(Frequency::Daily, "2026-12-01 08:00:00")));
    env_->clock.set(at("2026-12-05 09:00:00"));
    const std::vector<Occurrence> offered = allDue(dueNow());
    QCOMPARE(offered.size(), size_t(5));
    // The 2nd declined and the 4th stored: the 1st, 3rd and 5th are still offered, and walked past the 4th.
    const StoreResult skipped = skip(db(), Book, {offered[1]});
    QCOMPARE(skipped.logContents, QStringList({"房租 跳过 1 次，2026-12-02"}));
    QVERIFY(store(db(), Book, {offered[3]}).ok);
    QCOMPARE(dueTimes(), QStringList({"2026-12-01 08:00:00", "2026-12-03 08:00:00", "2026-12-05 08:00:00"}));
    // A skip leaves a done mark with skipped = 1 and no record.
    QCOMPARE(env_->count(db(), "SELECT COUNT(*) AS n FROM recurring_done WHERE skipped = 1 AND record_id IS NULL"), 1);
    QCOMPARE(records(), QStringList({"2026-12-04 08:00:00|房租|0.0|1500.0|银行卡|小王|每月"}));
    // Storing a skipped one makes nothing.
    QCOMPARE(store(db(), Book, {offered[1]}).alreadyHandled, 1);

    // Once days 1 to 4 are handled, day 5 is the next due.
    QVERIFY(store(db(), Book, {offered[0], offered[2]}).ok);
    QCOMPARE(list(db(), Book).rules[0].nextDue, QString("2026-12-05 08:00:00"));
    // A time that is none of the rule's occurrences is refused.
    const StoreResult odd = store(db(), Book, {{offered[0].ruleId, "2026-12-05 09:00:00", offered[0].entry}});
    QCOMPARE(odd.refused, 1);
    QCOMPARE(records().size(), 3);
}

void RecurringTest::ruleEditedAfterItRan()
{
    Rule r = rule(every(Frequency::Monthly, "2026-01-01 08:00:00", 0, 0, 1));
    // The id must be set on the rule, because update finds the rule by it.
    r.id = addRule(r);
    // Jan 1, Feb 1 and Mar 1 are due and are stored.
    env_->clock.set(at("2026-03-15 10:30:00"));
    QVERIFY(store(db(), Book, allDue(dueNow())).ok);
    const QStringList stored = records();
    QCOMPARE(stored.size(), 3);

    // The new day applies after 1 March: not 15 January or February, not again 1 March.
    r.schedule.day = 15;
    r.schedule.startDate = QDate(2025, 1, 1);
    r.entry.fen = 160000;
    QVERIFY(update(db(), Book, r));
    QCOMPARE(dueTimes(), QStringList({"2026-03-15 08:00:00"}));
    // Occurrences offered after the update carry the new amount, while stored records keep the old
    // one.
    QCOMPARE(allDue(dueNow())[0].entry.fen, 160000);
    QCOMPARE(records(), stored);

    // A change of amount alone moves nothing of the schedule.
    r.entry.fen = 170000;
    QVERIFY(update(db(), Book, r));
    QCOMPARE(dueTimes(), QStringList({"2026-03-15 08:00:00"}));
    QCOMPARE(list(db(), Book).rules[0].rule.entry.fen, 170000);
}

void RecurringTest::pausedRules()
{
    const qint64 id = addRule(rule(every(Frequency::Daily, "2026-12-01 08:00:00")));
    env_->clock.set(at("2026-12-02 09:00:00"));
    // Paused at 12-02 09:00, while the occurrences of 12-01 and 12-02 were due but not stored.
    QVERIFY(setPaused(db(), Book, id, true, env_->clock));
    env_->clock.set(at("2026-12-10 09:00:00"));
    QCOMPARE(dueNow().total, 0);
    QCOMPARE(list(db(), Book).rules[0].nextDue, QString());
    QVERIFY(list(db(), Book).rules[0].rule.paused);

    env_->clock.set(at("2026-12-10 12:00:00"));
    // The test expects nothing before the resume time to be offered, including the two that were
    // due before the pause; the next occurrence is the following day's.
    QVERIFY(setPaused(db(), Book, id, false, env_->clock));
    QCOMPARE(dueNow().total, 0);
    QCOMPARE(list(db(), Book).rules[0].nextDue, QString("2026-12-11 08:00:00"));
    env_->clock.set(at("2026-12-11 08:00:00"));
    QCOMPARE(dueTimes(), QStringList({"2026-12-11 08:00:00"}));
}

void RecurringTest::booksNeverSeeEachOther()
{
    // At 12-03 09:00 this rule has 3 due (from 12-01) and the other book's rule has 2 (from
    // 12-02).
    const qint64 mine = addRule(rule(every(Frequency::Daily, "2026-12-01 08:00:00")));
    addRule(rule(every(Frequency::Daily, "2026-12-02 08:00:00"), "工资"), OtherBook);
    env_->clock.set(at("2026-12-03 09:00:00"));
    QCOMPARE(dueNow(OtherBook).total, 2);
    QCOMPARE(list(db(), OtherBook).rules.size(), size_t(1));
    QCOMPARE(list(db(), OtherBook).rules[0].rule.entry.category, QString("工资"));

    const std::vector<Occurrence> mineDue = allDue(dueNow());
    // Occurrences of one book's rule are refused when they are presented under another book.
    const StoreResult intruder = store(db(), OtherBook, mineDue);
    QCOMPARE(intruder.stored, 0);
    QCOMPARE(intruder.refused, 3);
    // Skip, update, setPaused and remove under the wrong book all fail and leave the rule
    // untouched.
    QVERIFY(!skip(db(), OtherBook, mineDue).stored);
    Rule changed = rule(every(Frequency::Daily, "2020-01-01 08:00:00"), "改");
    changed.id = mine;
    QVERIFY(!update(db(), OtherBook, changed));
    QVERIFY(!setPaused(db(), OtherBook, mine, true, env_->clock));
    QVERIFY(!remove(db(), OtherBook, mine));
    QCOMPARE(dueNow().total, 3);
    QCOMPARE(records(OtherBook).size(), 0);

    QVERIFY(store(db(), Book, mineDue).ok);
    QCOMPARE(dueNow(OtherBook).total, 2);
    // Storing in Book changes neither what is due in the other book nor its handled count.
    QCOMPARE(list(db(), OtherBook).rules[0].handled, 0);
}

void RecurringTest::deletingARuleKeepsItsRecords()
{
    const qint64 id = addRule(rule(every(Frequency::Daily, "2026-12-01 08:00:00")));
    env_->clock.set(at("2026-12-02 09:00:00"));
    QVERIFY(store(db(), Book, allDue(dueNow())).ok);
    const QStringList kept = records();
    QCOMPARE(kept.size(), 2);
    // Removal keeps the ledger records but deletes the rule's done marks; a second remove of the
    // same id fails.
    QVERIFY(remove(db(), Book, id));
    QCOMPARE(records(), kept);
    QVERIFY(list(db(), Book).rules.empty());
    QCOMPARE(env_->count(db(), "SELECT COUNT(*) AS n FROM recurring_done"), 0);
    QVERIFY(!remove(db(), Book, id));
}

void RecurringTest::upgradeAddsTheTablesAndTouchesNothingElse()
{
    env_->addBook("甲");
    insertLedgerRow(db(), Book, {"2026-12-01 10:00:00"});
    db().execute("INSERT INTO budgets (userid, lb, kind, month, once, fen) VALUES (1, '', 0, '2026-12', 0, 100)");
    // Shut down so that the raw sqlite3 connections below work on the closed file.
    env_->ctx->shutDown();
    const QString path = env_->root() + "/data/zb.tuvo";
    auto dump = [&] {
        QStringList out;
        sqlite3* raw = nullptr;
        // The dump opens the file read-only, so it cannot change what it compares.
        sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
        auto each = [&](const QByteArray& sql, const std::function<void(sqlite3_stmt*)>& onRow) {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(raw, sql.constData(), -1, &stmt, nullptr);
            while (sqlite3_step(stmt) == SQLITE_ROW)
                onRow(stmt);
            sqlite3_finalize(stmt);
        };
        auto text = [](sqlite3_stmt* st, int c) {
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
        };
        QStringList tables;
        // tbl_name covers indexes and triggers as well, so everything belonging to the recurring
        // tables is left out. Schema text and every row of the other tables are dumped in name and
        // rowid order.
        each("SELECT type, name, sql FROM sqlite_master WHERE tbl_name NOT LIKE 'recurring%' ORDER BY name",
             [&](sqlite3_stmt* st) {
                 out << text(st, 1) + ": " + text(st, 2);
                 if (text(st, 0) == "table")
                     tables << text(st, 1);
             });
        for (const QString& table : tables) {
            // The table name is double-quoted so that any valid identifier works in the statement.
            each("SELECT * FROM \"" + table.toUtf8() + "\" ORDER BY rowid", [&](sqlite3_stmt* st) {
                QStringList cells;
                for (int c = 0; c < sqlite3_column_count(st); ++c)
                    cells << text(st, c);
                out << table + " | " + cells.join('|');
            });
        }
        sqlite3_close(raw);
        return out;
    };
    // The release before: the same file without the tables.
    sqlite3* raw = nullptr;
    // Dropping both tables recreates a file in the state from before these tables existed.
    QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_exec(raw, "DROP TABLE recurring_rules; DROP TABLE recurring_done", nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3_close(raw);
    const QStringList before = dump();
    // The size check makes sure the dump actually captured the schema and rows, so equality later
    // is meaningful.
    QVERIFY(before.size() > 10);

    // Startup must report Ok for a file that lacks the tables, and must make rules usable.
    QCOMPARE(env_->ctx->startUp(), AppContext::StartResult::Ok);
    addRule(rule(every(Frequency::Daily, "2026-12-01 08:00:00")));
    QCOMPARE(env_->count(db(), "SELECT COUNT(*) AS n FROM recurring_rules"), 1);
    env_->ctx->shutDown();
    // The rows the rule would add are its own; the tables of earlier releases are as they were.
    QCOMPARE(dump(), before);
    QCOMPARE(env_->ctx->startUp(), AppContext::StartResult::Ok);
    QCOMPARE(list(db(), Book).rules.size(), size_t(1));
    auto columns = [&](const char* table) {
        QStringList out;
        db().query("SELECT name || ' ' || type AS c FROM pragma_table_info(?)", {QString::fromLatin1(table)},
                   [&](const Row& row) {
                       out << row.text("c");
                       return true;
                   });
        return out;
    };
    QCOMPARE(columns("recurring_done"), QStringList({"id INTEGER", "userid INTEGER", "rule_id INTEGER",
                                                     "occurrence TEXT", "record_id INTEGER", "skipped INTEGER"}));
    // The count and the fen column check the rules table's width without fixing its column order.
    QCOMPARE(columns("recurring_rules").size(), 20);
    QVERIFY(columns("recurring_rules").contains("fen INTEGER"));
}

void RecurringTest::logContents_data()
{
    QTest::addColumn<Rule>("r");
    QTest::addColumn<QString>("expected");
    auto row = [](const char* name, const Rule& r, const char* text) {
        QTest::newRow(name) << r << QString::fromUtf8(text);
    };
    // A monthly day of 31 is described as the last day of each month, and the count limit appears
    // at the end of the text.
    row("monthly last day, by count", rule(endingAfter(every(Frequency::Monthly, "2026-01-01 08:00:00", 0, 0, 31), 12)),
        "房租 支出 1500元，每月最后一天，2026-01-01 08:00:00 起，共 12 次");
    row("weekly, to a date",
        rule(endingOn(every(Frequency::Weekly, "2026-01-01 08:00:00", Mon | Wed | Sun), "2026-12-31")),
        "房租 支出 1500元，每周一、三、日，2026-01-01 08:00:00 起，至 2026-12-31");
    // 20050 fen prints as 200.5 and 150000 fen as 1500, without trailing zeros.
    row("lunar", rule(every(Frequency::LunarYearly, "2026-01-01 00:00:00", 0, 4, 8), "礼金", 20050),
        "礼金 支出 200.5元，每年农历四月初八，2026-01-01 00:00:00 起");
    row("yearly", rule(every(Frequency::Yearly, "2026-01-01 00:00:00", 0, 2, 29)),
        "房租 支出 1500元，每年2月29日，2026-01-01 00:00:00 起");
}

void RecurringTest::logContents()
{
    QFETCH(Rule, r);
    QFETCH(QString, expected);
    QCOMPARE(ruleLogContent(r), expected);
}

// Runs the tests without a GUI application; the included moc file is needed because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_GUILESS_MAIN(RecurringTest)
#include "tst_recurring.moc"
