#include "common/LunarDate.h"

#include <QFile>
#include <QTextStream>

#include <utility>
#include <vector>

// The table is compiled into the core library as a resource; a static library needs it registered by hand.
static void registerCoreResources()
{
    Q_INIT_RESOURCE(core);
}

namespace {

struct LunarYear {
    int year = 0;
    QDate newYear;
    int leapMonth = 0;              // 0: none
    std::vector<int> monthLengths;  // the leap month right after the month it repeats
};

struct LunarTable {
    std::vector<LunarYear> years;
    QDate first;  // first day covered
    QDate end;    // first day past the table
};

LunarTable parseTable()
{
    registerCoreResources();
    LunarTable table;
    QFile file(QStringLiteral(":/lunar-years.tsv"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return table;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() < 4)
            continue;
        LunarYear y;
        y.year = f[0].toInt();
        y.newYear = QDate::fromString(f[1], Qt::ISODate);
        y.leapMonth = f[2].toInt();
        for (const QString& n : f[3].split(QLatin1Char(',')))
            y.monthLengths.push_back(n.toInt());
        // A malformed line would shift every later date: drop the whole table rather than guess.
        if (!y.newYear.isValid() || int(y.monthLengths.size()) != (y.leapMonth ? 13 : 12) ||
            (!table.years.empty() && table.years.back().year + 1 != y.year))
            return {};
        table.years.push_back(std::move(y));
    }
    if (table.years.empty())
        return table;
    table.first = table.years.front().newYear;
    int days = 0;
    for (int n : table.years.back().monthLengths)
        days += n;
    table.end = table.years.back().newYear.addDays(days);
    return table;
}

const LunarTable& table()
{
    // Function-local statics are initialised once, also when worker threads race for it.
    static const LunarTable t = parseTable();
    return t;
}

const QString Stems = QStringLiteral("甲乙丙丁戊己庚辛壬癸");
const QString Branches = QStringLiteral("子丑寅卯辰巳午未申酉戌亥");
const QString Animals = QStringLiteral("鼠牛虎兔龙蛇马羊猴鸡狗猪");
const QString Numbers = QStringLiteral("一二三四五六七八九十");

int mod(int a, int n)
{
    return ((a % n) + n) % n;
}

}  // namespace

std::optional<LunarDate> LunarDate::fromDate(QDate date)
{
    const LunarTable& t = table();
    if (!date.isValid() || t.years.empty() || date < t.first || date >= t.end)
        return std::nullopt;
    // Years are consecutive and start near 1 Feb; guess the row from the Gregorian year and step back.
    int i = qBound(0, date.year() - t.years.front().year, int(t.years.size()) - 1);
    while (i > 0 && t.years[i].newYear > date)
        --i;
    while (i + 1 < int(t.years.size()) && t.years[i + 1].newYear <= date)
        ++i;
    const LunarYear& y = t.years[i];
    qint64 offset = y.newYear.daysTo(date);
    for (int k = 0; k < int(y.monthLengths.size()); ++k) {
        if (offset < y.monthLengths[k]) {
            LunarDate d;
            d.year = y.year;
            d.day = int(offset) + 1;
            if (y.leapMonth == 0 || k < y.leapMonth) {
                d.month = k + 1;
            } else if (k == y.leapMonth) {
                d.month = y.leapMonth;
                d.leap = true;
            } else {
                d.month = k;
            }
            return d;
        }
        offset -= y.monthLengths[k];
    }
    return std::nullopt;
}

namespace {

// The year's row and the month's place in its month lengths; none when the table lacks the month.
std::optional<std::pair<const LunarYear*, int>> findMonth(int year, int month, bool leap)
{
    const LunarTable& t = table();
    if (t.years.empty() || month < 1 || month > 12)
        return std::nullopt;
    const qint64 i = qint64(year) - t.years.front().year;
    if (i < 0 || i >= qint64(t.years.size()))
        return std::nullopt;
    const LunarYear& y = t.years[size_t(i)];
    if (leap && y.leapMonth != month)
        return std::nullopt;
    // The leap month follows the month it repeats, so every month after it sits one place later.
    const int k = leap ? month : month - 1 + (y.leapMonth != 0 && month > y.leapMonth ? 1 : 0);
    return std::pair{&y, k};
}

}  // namespace

std::optional<QDate> LunarDate::toDate() const
{
    const auto found = findMonth(year, month, leap);
    if (!found || day < 1 || day > found->first->monthLengths[size_t(found->second)])
        return std::nullopt;
    int offset = day - 1;
    for (int k = 0; k < found->second; ++k)
        offset += found->first->monthLengths[size_t(k)];
    return found->first->newYear.addDays(offset);
}

int LunarDate::monthLength(int year, int month, bool leap)
{
    const auto found = findMonth(year, month, leap);
    return found ? found->first->monthLengths[size_t(found->second)] : 0;
}

QString LunarDate::yearName() const
{
    return QString(Stems[mod(year - 4, 10)]) + Branches[mod(year - 4, 12)];
}

QString LunarDate::animal() const
{
    return QString(Animals[mod(year - 4, 12)]);
}

QString LunarDate::monthName() const
{
    QString name;
    if (month == 1)
        name = QStringLiteral("正");
    else if (month == 11)
        name = QStringLiteral("冬");
    else if (month == 12)
        name = QStringLiteral("腊");
    else if (month >= 2 && month <= 10)
        name = Numbers[month - 1];
    name += QStringLiteral("月");
    return leap ? QStringLiteral("闰") + name : name;
}

QString LunarDate::dayName() const
{
    if (day < 1 || day > 30)
        return {};
    if (day <= 10)
        return QStringLiteral("初") + Numbers[day - 1];
    if (day < 20)
        return QStringLiteral("十") + Numbers[day - 11];
    if (day == 20)
        return QStringLiteral("二十");
    if (day < 30)
        return QStringLiteral("廿") + Numbers[day - 21];
    return QStringLiteral("三十");
}

QString LunarDate::text() const
{
    return yearName() + QStringLiteral("（") + animal() + QStringLiteral("）年 ") + monthName() + QLatin1Char(' ') +
           dayName();
}

namespace LunarCaption {

QString weekday(QDate date)
{
    static const char16_t* const names[] = {u"星期天", u"星期一", u"星期二", u"星期三",
                                            u"星期四", u"星期五", u"星期六"};
    if (!date.isValid())
        return {};
    return QString::fromUtf16(names[date.dayOfWeek() % 7]);
}

QString caption(QDate date)
{
    const std::optional<LunarDate> d = LunarDate::fromDate(date);
    return d ? d->text() + QLatin1Char(' ') + weekday(date) : weekday(date);
}

}  // namespace LunarCaption
