/*
 * Tests the conversion between Gregorian dates and the lunar calendar in both directions, and the
 * caption text built from it. `caption` checks fixed dates: year changes, short and long final
 * months, leap months, the first and last days of the table, dates outside it and an invalid date.
 * Two sweeps visit every Gregorian day the table covers: one checks that consecutive days follow
 * each other in the lunar calendar, the other that each day converts back to itself and that month
 * lengths agree. `datesTheTableLacks` checks that lunar dates which do not exist have no Gregorian
 * date and that `monthLength` gives 0 for a month the table does not hold.
 */
#include "common/LunarDate.h"

#include <QTest>

class TestLunarDate : public QObject {
    Q_OBJECT
private slots:
    void caption_data();
    void caption();
    void everyDayFollowsTheDayBefore();
    void backToTheCalendar();
    void datesTheTableLacks_data();
    void datesTheTableLacks();
};

void TestLunarDate::caption_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");

    // The expected captions are written as UTF-8 `char` literals, so each one is converted with
    // `fromUtf8` before it is stored.
    auto row = [](const char* name, QDate d, const char* text) { QTest::newRow(name) << d << QString::fromUtf8(text); };
    row("published 2019", QDate(2019, 2, 17), "己亥（猪）年 正月 十三 星期天");
    row("new year 2027", QDate(2027, 2, 6), "丁未（羊）年 正月 初一 星期六");
    row("eve of 2027 (short 腊月)", QDate(2027, 2, 5), "丙午（马）年 腊月 廿九 星期五");
    row("eve of 2020 (long 腊月)", QDate(2020, 1, 24), "己亥（猪）年 腊月 三十 星期五");
    // A leap month comes right after the ordinary month with the same number: 2033-12-21 is 冬月 三十,
    // and the next day starts 闰冬月.
    row("leap 冬月", QDate(2033, 12, 22), "癸丑（牛）年 闰冬月 初一 星期四");
    row("冬月 before its leap", QDate(2033, 12, 21), "癸丑（牛）年 冬月 三十 星期三");
    row("leap 四月", QDate(2020, 5, 23), "庚子（鼠）年 闰四月 初一 星期六");
    row("monday", QDate(2020, 5, 25), "庚子（鼠）年 闰四月 初三 星期一");
    row("first day of the table", QDate(1900, 1, 31), "庚子（鼠）年 正月 初一 星期三");
    row("last day of the table", QDate(2101, 1, 28), "庚申（猴）年 腊月 廿九 星期五");
    // Outside the table, the caption falls back to the weekday alone: 1900-01-30 is one day before
    // the first table day.
    row("before the table", QDate(1900, 1, 30), "星期二");
    row("after the table", QDate(2101, 1, 29), "星期六");
    // An invalid date gives an empty caption, not even a weekday.
    row("invalid date", QDate(), "");
}

void TestLunarDate::caption()
{
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    QCOMPARE(LunarCaption::caption(date), expected);
}

// Walks the whole table: each day is the next day of the same month, or the first of the following
// (leap) month, or 正月初一 of the next year; months have 29 or 30 days.
void TestLunarDate::everyDayFollowsTheDayBefore()
{
    // The walk starts from the first day of the table and the loop starts from the next day, so
    // `prev` is always set before it is compared.
    std::optional<LunarDate> prev = LunarDate::fromDate(QDate(1900, 1, 31));
    QVERIFY(prev);
    // Counts lunar years, starting at 1 for the first one. Each move from 腊月 to 正月 adds one, so
    // 200 changes of year give 201 years, from 1900 up to the year that ends on 2101-01-28.
    int years = 1;
    for (QDate d(1900, 2, 1); d <= QDate(2101, 1, 28); d = d.addDays(1)) {
        const std::optional<LunarDate> cur = LunarDate::fromDate(d);
        QVERIFY2(cur, qPrintable(d.toString(Qt::ISODate)));
        if (cur->day != 1) {
            QVERIFY2(cur->year == prev->year && cur->month == prev->month && cur->leap == prev->leap &&
                         cur->day == prev->day + 1,
                     qPrintable(d.toString(Qt::ISODate)));
        } else {
            QVERIFY2(prev->day == 29 || prev->day == 30, qPrintable(d.toString(Qt::ISODate)));
            // A leap month must follow the ordinary month with the same number in the same year,
            // as 闰四月 follows 四月 in 2020.
            const bool leapAfter = cur->leap && cur->year == prev->year && cur->month == prev->month && !prev->leap;
            const bool nextMonth = !cur->leap && cur->year == prev->year && cur->month == prev->month + 1;
            const bool nextYear = !cur->leap && cur->year == prev->year + 1 && cur->month == 1 && prev->month == 12;
            QVERIFY2(leapAfter || nextMonth || nextYear, qPrintable(d.toString(Qt::ISODate) + cur->text()));
            // A `bool` adds 1 or 0, so `years` only grows when a new year starts.
            years += nextYear;
        }
        prev = cur;
    }
    QCOMPARE(years, 201);
    // `text()` gives the lunar date without the weekday that `caption` adds.
    QCOMPARE(prev->text(), QStringLiteral("庚申（猴）年 腊月 廿九"));
}

// Every day of the table comes back to itself, and its month is as long as its last day says.
void TestLunarDate::backToTheCalendar()
{
    std::optional<LunarDate> prev;
    for (QDate d(1900, 1, 31); d <= QDate(2101, 1, 28); d = d.addDays(1)) {
        const std::optional<LunarDate> cur = LunarDate::fromDate(d);
        QVERIFY(cur);
        // Every day in the range must convert to a lunar date and back to the same Gregorian day.
        QCOMPARE(cur->toDate(), std::optional<QDate>(d));
        // On the first day of a month, the day before was the last day of its month, so its day
        // number is that month's length. The final month of the table is never checked, because no
        // first day follows it.
        if (cur->day == 1 && prev)
            QCOMPARE(LunarDate::monthLength(prev->year, prev->month, prev->leap), prev->day);
        prev = cur;
    }
}

void TestLunarDate::datesTheTableLacks_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<bool>("leap");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("length");  // of the month, 0 for one the table lacks
    QTest::newRow("leap month of a year without one") << 2021 << 4 << true << 1 << 0;
    QTest::newRow("leap month other than the year's") << 2020 << 5 << true << 1 << 0;
    // 腊月 of 2026 has 29 days, so its 30th has no date even though the month exists and
    // `monthLength` reports 29.
    QTest::newRow("30th of a 29-day month") << 2026 << 12 << false << 30 << 29;
    QTest::newRow("before the table") << 1899 << 1 << false << 1 << 0;
    QTest::newRow("after the table") << 2101 << 1 << false << 1 << 0;
    QTest::newRow("month 13") << 2020 << 13 << false << 1 << 0;
    // Day 0 has no date, although the month itself exists with 29 days.
    QTest::newRow("day 0") << 2020 << 1 << false << 0 << 29;
}

void TestLunarDate::datesTheTableLacks()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(bool, leap);
    QFETCH(int, day);
    // The lunar date is built directly from its four fields, without going through `fromDate`.
    QVERIFY(!(LunarDate{year, month, leap, day}.toDate()));
    QFETCH(int, length);
    QCOMPARE(LunarDate::monthLength(year, month, leap), length);
}

// No application object is needed, since only dates and strings are used.
QTEST_APPLESS_MAIN(TestLunarDate)
#include "tst_lunardate.moc"
