/*
 * Sums a book's income and expense per day, month, quarter or year for the comparison charts, and
 * derives the list and axis values from those sums. build checks the choice through rangeOf, which
 * gives the date span, the key of the first period and one label per period. It then runs one
 * grouped statement and adds each row into the slot found by subtracting that first key. When the
 * keyword index keeps day sums for the book, the statement reads those instead of the records and
 * is bound with dates instead of full times. choices gives the year span and categories for the
 * selectors.
 */
#include "reports/PeriodSums.h"

#include "common/Money.h"
#include "common/Timestamp.h"
#include "ledger/KeywordIndex.h"
#include "storage/Database.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace PeriodSums {

namespace {

// The period a record falls in, as a number: the day of the month, the month, the quarter or the year, read
// from the leading date of a time (or of a date).
QString periodKey(View view, const char* column)
{
    // A SQL fragment with %1 for the column. The substr calls read fixed character positions of a
    // leading yyyy-MM-dd: the day is characters 9–10, the month 6–7 and the year 1–4.
    const char* key = "";
    switch (view) {
    case View::Daily:
        key = "CAST(substr(%1, 9, 2) AS INTEGER)";
        break;
    case View::Monthly:
        key = "CAST(substr(%1, 6, 2) AS INTEGER)";
        break;
    case View::Quarterly:
        // The quarter comes from integer division: month 1 gives 3/3 = 1, month 3 gives 5/3 = 1,
        // month 4 gives 6/3 = 2 and month 12 gives 14/3 = 4.
        key = "(CAST(substr(%1, 6, 2) AS INTEGER) + 2) / 3";
        break;
    case View::Yearly:
        key = "CAST(substr(%1, 1, 4) AS INTEGER)";
        break;
    }
    return QString::fromLatin1(key).arg(QLatin1String(column));
}

}  // namespace

// Fixed texts, one per view; sums are taken per row in whole fen as the list counts them (1.005 is 101 fen), so
// 0.1 + 0.2 is 30 fen exactly. The sums the search index keeps by date and category give the same figures
// without reading the records.
QString sumStatement(View view, bool oneCategory, bool byDay)
{
    // The category test adds a fourth bound value after the book id and the two range ends.
    const QString category = oneCategory ? QStringLiteral(" AND lb = ?") : QString();
    // Kept sums are already in fen and are added as they are; over the records, fen() converts
    // each q1 and q2 before summing.
    if (byDay) {
        return QStringLiteral("SELECT ") + periodKey(view, "day") +
               QStringLiteral(" AS period, SUM(income) AS income, SUM(expense) AS expense FROM ") +
               QLatin1String(KeywordIndex::DaySums) + QStringLiteral(" WHERE userid = ? AND day BETWEEN ? AND ?") +
               category + QStringLiteral(" GROUP BY period");
    }
    return QStringLiteral("SELECT ") + periodKey(view, "addtime") +
           QStringLiteral(
               " AS period, SUM(fen(q1)) AS income, SUM(fen(q2)) AS expense FROM main_tuvo "
               "WHERE userid = ? AND addtime BETWEEN ? AND ?") +
           category + QStringLiteral(" GROUP BY period");
}

namespace {

bool validYear(int year)
{
    // Applied both to the years of a choice and to years read back from record times.
    return year >= 1 && year <= 9999;
}

// The first day of the view, its last day, the number the first period carries and the labels.
struct Range {
    QDate first;
    QDate last;
    // The key of the first label, so that key minus firstKey is the slot index. It is 1 for days,
    // months and quarters, and the first year in the yearly view.
    int firstKey = 1;
    QStringList labels;
};

std::optional<Range> rangeOf(const Choice& c)
{
    Range r;
    switch (c.view) {
    case View::Daily:
        if (!validYear(c.year) || c.month < 1 || c.month > 12)
            return std::nullopt;
        r.first = QDate(c.year, c.month, 1);
        // daysInMonth sets the last day, so February of a leap year gets 29 labels.
        r.last = QDate(c.year, c.month, r.first.daysInMonth());
        for (int d = 1; d <= r.last.day(); ++d)
            r.labels << QString::number(d) + QStringLiteral("日");
        break;
    case View::Monthly:
        if (!validYear(c.year))
            return std::nullopt;
        r.first = QDate(c.year, 1, 1);
        r.last = QDate(c.year, 12, 31);
        for (int m = 1; m <= 12; ++m)
            r.labels << QString::number(m) + QStringLiteral("月");
        break;
    case View::Quarterly:
        if (!validYear(c.year))
            return std::nullopt;
        r.first = QDate(c.year, 1, 1);
        r.last = QDate(c.year, 12, 31);
        for (int q = 1; q <= 4; ++q)
            r.labels << QStringLiteral("第") + QString::number(q) + QStringLiteral("季度");
        break;
    case View::Yearly:
        // The yearly view needs firstYear not after lastYear.
        if (!validYear(c.firstYear) || !validYear(c.lastYear) || c.firstYear > c.lastYear)
            return std::nullopt;
        r.first = QDate(c.firstYear, 1, 1);
        r.last = QDate(c.lastYear, 12, 31);
        r.firstKey = c.firstYear;
        for (int y = c.firstYear; y <= c.lastYear; ++y)
            r.labels << QString::number(y) + QStringLiteral("年");
        break;
    }
    return r;
}

int yearOf(const QString& addtime)
{
    bool ok = false;
    const int year = addtime.left(4).toInt(&ok);
    // Gives 0 for text shorter than four characters, a non-number or a year outside 1..9999;
    // callers treat 0 as no year.
    return ok && addtime.size() >= 4 && validYear(year) ? year : 0;
}

}  // namespace

Figures build(Database& db, qint64 bookId, const Choice& choice)
{
    Figures out;
    const std::optional<Range> range = rangeOf(choice);
    if (!range) {
        out.error = QStringLiteral("所选的年份或月份无效");
        return out;
    }
    // Every period gets its slot and label before the query, so periods without rows stay at 0.
    out.periods.resize(size_t(range->labels.size()));
    for (int i = 0; i < range->labels.size(); ++i)
        out.periods[size_t(i)].label = range->labels.at(i);

    // An empty category and AllCategories both mean no category filter.
    const bool oneCategory = !choice.category.isEmpty() && choice.category != AllCategories;
    const bool byDay = KeywordIndex::keepsDaySums(db, bookId);
    // The values follow the placeholders' order: book id, range start, range end, then the
    // category when filtered.
    QVariantList values{QVariant(bookId), Timestamp::dayStart(range->first), Timestamp::dayEnd(range->last)};
    // The kept sums are stored by day, so the bounds keep only their first 10 characters, the
    // date.
    if (byDay)
        values = {QVariant(bookId), Timestamp::dayStart(range->first).left(10),
                  Timestamp::dayEnd(range->last).left(10)};
    if (oneCategory)
        values << choice.category;
    const Outcome done = db.query(sumStatement(choice.view, oneCategory, byDay), values, [&](const Row& row) {
        // A time text that is not in the stored form yields no period and is left out.
        const qint64 index = row.integer("period") - range->firstKey;
        if (index >= 0 && index < qint64(out.periods.size())) {
            Period& p = out.periods[size_t(index)];
            p.incomeFen += row.integer("income");
            p.expenseFen += row.integer("expense");
        }
        return true;
    });
    if (!done) {
        // No partial figures are returned on failure, and ok stays false.
        out.periods.clear();
        out.error = done.error;
        return out;
    }
    out.ok = true;
    return out;
}

Choices choices(Database& db, qint64 bookId, int currentYear)
{
    Choices out;
    // Both ends start at currentYear, so the span always includes it, and a book without records
    // offers that year alone.
    out.firstYear = out.lastYear = currentYear;
    // Two lookups at the ends of the book's (userid, addtime) index; texts outside the stored form are skipped.
    const Outcome ends = db.query(
        QStringLiteral("SELECT (SELECT MIN(addtime) FROM main_tuvo WHERE userid = ?1 AND addtime BETWEEN ?2 AND ?3) "
                       "AS first, (SELECT MAX(addtime) FROM main_tuvo WHERE userid = ?1 AND addtime BETWEEN ?2 AND "
                       "?3) AS last"),
        {QVariant(bookId), QStringLiteral("0001-01-01"), QStringLiteral("9999-12-31 23:59:59")}, [&](const Row& row) {
            // A year that yearOf cannot read leaves that end of the span unchanged.
            if (const int first = yearOf(row.text("first")))
                out.firstYear = std::min(out.firstYear, first);
            if (const int last = yearOf(row.text("last")))
                out.lastYear = std::max(out.lastYear, last);
            // The statement gives one row, so reading stops after it.
            return false;
        });
    if (!ends) {
        out.error = ends.error;
        return out;
    }
    // The search index keeps the categories a book names: the book need not be read for them.
    if (std::optional<QStringList> kept = KeywordIndex::categories(db, bookId)) {
        out.categories = std::move(*kept);
        out.ok = true;
        return out;
    }
    // Without kept categories, the distinct non-empty lb values are read from the records in
    // ascending order.
    const Outcome names =
        db.query(QStringLiteral("SELECT DISTINCT lb FROM main_tuvo WHERE userid = ? AND lb <> '' ORDER BY lb"),
                 {QVariant(bookId)}, [&](const Row& row) {
                     out.categories << row.text("lb");
                     return true;
                 });
    if (!names) {
        out.error = names.error;
        // No partial list is returned on failure.
        out.categories.clear();
        return out;
    }
    out.ok = true;
    return out;
}

Table table(const Figures& figures)
{
    Table t;
    // Each row starts with its name, so it lines up under the 类别 header.
    QStringList income{QStringLiteral("收入")};
    QStringList expense{QStringLiteral("支出")};
    QStringList balance{QStringLiteral("结余")};
    t.header << QStringLiteral("类别");
    qint64 incomeTotal = 0;
    qint64 expenseTotal = 0;
    for (const Period& p : figures.periods) {
        t.header << p.label;
        income << Money::formatFen(p.incomeFen);
        expense << Money::formatFen(p.expenseFen);
        // Balance is income minus expense, per period and for the total, and may be negative.
        balance << Money::formatFen(p.incomeFen - p.expenseFen);
        incomeTotal += p.incomeFen;
        expenseTotal += p.expenseFen;
    }
    t.header << QStringLiteral("合计");
    income << Money::formatFen(incomeTotal);
    expense << Money::formatFen(expenseTotal);
    balance << Money::formatFen(incomeTotal - expenseTotal);
    t.rows << income << expense << balance;
    return t;
}

int scaleFromText(const QString& text, int fallback)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // NaN counts as no number; an infinity is clamped by the checks below.
    if (!ok || std::isnan(value))
        return fallback;
    if (value <= 0)
        return 0;
    if (value >= ScaleLimit)
        return ScaleLimit;
    // Fractions round up: 1234.2 gives 1235 and 0.3 gives 1.
    return int(std::ceil(value));
}

qint64 roundedUpMaximum(qint64 largestFen)
{
    // Fen round up to whole yuan: 12301 fen is 124 yuan.
    const qint64 yuan = largestFen <= 0 ? 0 : (largestFen + 99) / 100;
    constexpr qint64 Limit = std::numeric_limits<qint64>::max() / 10;
    // Candidates rise as 10, 20, 50, 100, 200, 500 and so on. The first one not below the yuan is
    // returned, so 124 yuan gives 200 and anything up to 10 gives 10.
    for (qint64 power = AxisSteps; power < Limit; power *= 10) {
        for (const qint64 step : {1, 2, 5}) {
            if (yuan <= step * power)
                return step * power;
        }
    }
    return yuan;
}

qint64 axisMaximum(int scale, const Figures& figures)
{
    // A positive scale is used as it is, in yuan; otherwise the axis is fitted to the figures.
    if (scale > 0)
        return scale;
    qint64 largest = 0;
    for (const Period& p : figures.periods)
        largest = std::max({largest, p.incomeFen, p.expenseFen});
    return roundedUpMaximum(largest);
}

}  // namespace PeriodSums
