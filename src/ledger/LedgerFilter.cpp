/*
 * Builds LedgerFilter values for the period commands, keyword searches and date-range searches,
 * each with its caption, and turns a header click into a new order on an existing filter. Period
 * filters turn calendar dates into day-start and day-end Timestamp texts. Keyword conditions pass
 * through setKeyword, which drops any that LedgerColumns cannot map to a column. A newly built
 * filter keeps the default order of LedgerFilter.
 */
#include "ledger/LedgerFilter.h"

#include "ledger/LedgerColumns.h"

#include "common/Timestamp.h"

namespace {

QDate lastOfMonth(QDate day)
{
    return QDate(day.year(), day.month(), day.daysInMonth());
}

QDate firstOfMonth(QDate day)
{
    return QDate(day.year(), day.month(), 1);
}

// Keyword condition for the filter; the caption is left to the caller.
void setKeyword(LedgerFilter& f, int field, bool negated, const QString& keyword)
{
    // An empty keyword, or a field with no search column, leaves keywordField at -1, so
    // hasKeyword() stays false while the caller still sets a caption.
    if (keyword.isEmpty() || field < 0 || !LedgerColumns::searchColumn(field))
        return;
    f.keywordField = field;
    f.keywordNegated = negated;
    f.keyword = keyword;
}

QString fieldItem(int field)
{
    const QStringList& items = LedgerColumns::searchFieldItems();
    // A field outside the box gives an empty item, so the caption of keyword() still forms.
    return field >= 0 && field < items.size() ? items.at(field) : QString();
}

}  // namespace

namespace LedgerFilters {

QString periodName(Period period)
{
    switch (period) {
    case Period::All:
        return QStringLiteral("所有记录");
    case Period::Today:
        return QStringLiteral("今天");
    case Period::Yesterday:
        return QStringLiteral("昨天");
    case Period::Last7Days:
        return QStringLiteral("最近7天");
    case Period::Last30Days:
        return QStringLiteral("最近30天");
    case Period::ThisMonth:
        return QStringLiteral("本月");
    case Period::LastMonth:
        return QStringLiteral("上月");
    }
    return {};
}

LedgerFilter period(Period period, QDate today)
{
    LedgerFilter f;
    QDate from;
    QDate to = today;
    switch (period) {
    case Period::All:
        f.caption = QStringLiteral("所有记录");
        // Both date bounds stay empty, so no date condition applies.
        return f;
    case Period::Today:
        from = today;
        break;
    case Period::Yesterday:
        from = to = today.addDays(-1);
        break;
    case Period::Last7Days:
        from = today.addDays(-6);  // seven calendar days, today included
        break;
    case Period::Last30Days:
        from = today.addDays(-29);
        break;
    case Period::ThisMonth:
        from = firstOfMonth(today);
        to = lastOfMonth(today);  // rows booked ahead within the month belong to it
        break;
    case Period::LastMonth:
        // The day before this month's first is the last day of the previous month, in the previous
        // year when today is in January; from is then that month's first.
        to = firstOfMonth(today).addDays(-1);
        from = firstOfMonth(to);
        break;
    }
    // Both bounds are inclusive, so each range covers whole days.
    f.dateFrom = Timestamp::dayStart(from);
    f.dateTo = Timestamp::dayEnd(to);
    f.caption = periodName(period) + QStringLiteral("的账目");
    return f;
}

LedgerFilter keyword(int field, bool negated, const QString& keyword)
{
    LedgerFilter f;
    setKeyword(f, field, negated, keyword);
    f.caption = QStringLiteral("根据") + fieldItem(field) + QStringLiteral("：") + keyword + QStringLiteral(" 的筛选");
    return f;
}

LedgerFilter dateRange(const QString& from, const QString& to, int field, bool negated, const QString& keyword,
                       bool combineWithOr)
{
    LedgerFilter f;
    f.dateFrom = from;
    f.dateTo = to;
    setKeyword(f, field, negated, keyword);
    // The caption names only the dates, not the keyword.
    f.combineWithOr = combineWithOr;
    f.caption = QStringLiteral("根据记账时间从 ") + from + QStringLiteral(" 到 ") + to;
    return f;
}

std::optional<Period> periodFor(LoadChoice choice)
{
    switch (choice) {
    case LoadChoice::All:
        return Period::All;
    case LoadChoice::Today:
        return Period::Today;
    case LoadChoice::Yesterday:
        return Period::Yesterday;
    case LoadChoice::ThisMonth:
        return Period::ThisMonth;
    case LoadChoice::Nothing:
        return std::nullopt;
    }
    return std::nullopt;
}

void sortBy(LedgerFilter& filter, int sortColumnIndex)
{
    if (sortColumnIndex < 0 || sortColumnIndex >= LedgerColumns::Count)
        return;
    // The default filter has orderColumn 1 and is descending, so a click on column 1 turns it
    // ascending; a click on column 5 sorts column 5 ascending.
    if (sortColumnIndex == filter.orderColumn) {
        filter.orderDescending = !filter.orderDescending;
    } else {
        filter.orderColumn = sortColumnIndex;
        filter.orderDescending = false;
    }
    filter.headerSorted = true;
}

}  // namespace LedgerFilters
