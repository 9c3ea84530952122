#pragma once

#include "storage/AccountSettings.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

// The seven period commands, in menu order.
enum class Period { All, Today, Yesterday, Last7Days, Last30Days, ThisMonth, LastMonth };

// The selection that produced the list now shown, kept so it can be run again.
// A new period or search starts with the default order (newest first): a header click sorts only the
// list it was made on, and is kept for reloads of that same selection (after an edit or a delete).
struct LedgerFilter {
    std::optional<QString> dateFrom;  // inclusive, Timestamp text
    std::optional<QString> dateTo;
    int keywordField = -1;  // index into LedgerColumns::searchFieldItems(); -1: no keyword condition
    bool keywordNegated = false;
    QString keyword;
    bool combineWithOr = false;  // date-range search only
    QString caption;
    int orderColumn = 1;  // index into LedgerColumns; 1 is addtime
    bool orderDescending = true;
    bool headerSorted = false;  // a header click chose the order; the list then shows an arrow

    // The ledger list column that shows the arrow: the list has the hidden id column first.
    int sortedListColumn() const { return orderColumn + 1; }

    bool hasKeyword() const { return keywordField >= 0; }
};

namespace LedgerFilters {

QString periodName(Period period);  // 所有记录, 今天, ...
LedgerFilter period(Period period, QDate today);
// An empty keyword, or a field outside the field box items, adds no keyword condition.
LedgerFilter keyword(int field, bool negated, const QString& keyword);
LedgerFilter dateRange(const QString& from, const QString& to, int field, bool negated, const QString& keyword,
                       bool combineWithOr);
// The load after login (加载方式) or after adding (加载方式2); none for 不自动加载记录.
std::optional<Period> periodFor(LoadChoice choice);
// A header click: the column already sorted turns round; another column sorts ascending. The default
// order (addtime, newest first) counts as sorted by addtime, so a first click on 时间 sorts ascending.
// Indices outside LedgerColumns are ignored.
void sortBy(LedgerFilter& filter, int sortColumnIndex);

}  // namespace LedgerFilters
