/*
 * Builds the item chart's slices: for one side, income or expense, the sum of each category or
 * account within a day range, largest first, together with each slice's share. build chooses
 * between a statement over the records and one over the keyword index's day sums. Each row becomes
 * a slice, and shares spreads 10000 basis points over the slices by largest remainder.
 */
#include "reports/PieGroups.h"

#include "common/Money.h"
#include "common/Timestamp.h"
#include "ledger/KeywordIndex.h"
#include "storage/Database.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace PieGroups {

// Fixed texts, one per grouping and side; sums are taken per row in whole fen, as the list counts them.
QString pieStatement(Grouping grouping, Side side)
{
    const QLatin1String column(grouping == Grouping::Category ? "lb" : "fl");
    const QLatin1String amount(side == Side::Income ? "q1" : "q2");
    // Blank, NULL or whitespace-only names share one label taken from the first bound value.
    // HAVING drops groups whose sum is not above 0.
    return QStringLiteral(
               "SELECT CASE WHEN trim(COALESCE(%1, '')) = '' THEN ? ELSE %1 END AS label, "
               "SUM(fen(%2)) AS fen FROM main_tuvo "
               "WHERE userid = ? AND addtime BETWEEN ? AND ? "
               "GROUP BY label HAVING fen > 0 ORDER BY fen DESC, label")
        .arg(column, amount);
}

// The same over the sums the search index keeps by date and category (categories only).
QString keptPieStatement(Side side)
{
    // Its placeholders match pieStatement's, so build binds the same four values to either.
    return QStringLiteral(
               "SELECT CASE WHEN trim(lb) = '' THEN ? ELSE lb END AS label, SUM(%1) AS fen FROM %2 "
               "WHERE userid = ? AND day BETWEEN ? AND ? GROUP BY label HAVING fen > 0 "
               "ORDER BY fen DESC, label")
        .arg(QLatin1String(side == Side::Income ? "income" : "expense"), QLatin1String(KeywordIndex::DaySums));
}

QString Slice::shareText() const
{
    // Basis points are hundredths, like fen, so the money formatter prints them: 3333 shows as
    // 33.33%.
    return Money::formatFen(shareBasisPoints) + QLatin1Char('%');
}

std::vector<int> shares(const std::vector<qint64>& fens)
{
    constexpr qint64 Whole = 10000;
    std::vector<int> out(fens.size(), 0);
    // Sums beyond what fen * Whole can hold are scaled down first; a basis point is far coarser.
    constexpr qint64 Max = std::numeric_limits<qint64>::max() / Whole;
    long double sum = 0;
    for (const qint64 f : fens)
        sum += f > 0 ? f : 0;
    // The divisor keeps the scaled total under Max, so scaled * Whole fits in qint64. Sums not
    // above 0 count as 0.
    const qint64 divisor = sum > Max ? qint64(std::ceil(sum / Max)) + 1 : 1;
    std::vector<qint64> scaled(fens.size(), 0);
    qint64 total = 0;
    for (size_t i = 0; i < fens.size(); ++i) {
        scaled[i] = fens[i] > 0 ? fens[i] / divisor : 0;
        total += scaled[i];
    }
    if (total <= 0)
        return out;
    std::vector<qint64> remainder(fens.size(), 0);
    qint64 given = 0;
    for (size_t i = 0; i < fens.size(); ++i) {
        // Each share is rounded down, and its remainder records how much it lost.
        out[i] = int(scaled[i] * Whole / total);
        remainder[i] = scaled[i] * Whole % total;
        given += out[i];
    }
    std::vector<size_t> order(fens.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return remainder[a] > remainder[b]; });
    // Leftover points go one each to the largest remainders, with ties to the earlier slice. Three
    // equal slices get 3333 each, and the first gets the last point, 3334.
    for (size_t k = 0; given < Whole && k < order.size(); ++k, ++given)
        ++out[order[k]];
    return out;
}

Pie build(Database& db, qint64 bookId, const Choice& choice)
{
    Pie pie;
    // Kept sums serve only category grouping with both days valid in a book that keeps them.
    const bool byDay = choice.grouping == Grouping::Category && choice.first.isValid() && choice.last.isValid() &&
                       KeywordIndex::keepsDaySums(db, bookId);
    QString first = Timestamp::dayStart(choice.first);
    QString last = Timestamp::dayEnd(choice.last);
    if (byDay) {
        first.truncate(10);
        last.truncate(10);
    }
    const Outcome done = db.query(byDay ? keptPieStatement(choice.side) : pieStatement(choice.grouping, choice.side),
                                  {UnknownGroup, QVariant(bookId), first, last}, [&](const Row& row) {
                                      pie.slices.push_back({row.text("label"), row.integer("fen"), 0});
                                      return true;
                                  });
    if (!done) {
        pie.slices.clear();
        pie.error = done.error;
        return pie;
    }
    std::vector<qint64> fens;
    fens.reserve(pie.slices.size());
    for (const Slice& s : pie.slices) {
        fens.push_back(s.fen);
        pie.totalFen += s.fen;
    }
    const std::vector<int> parts = shares(fens);
    for (size_t i = 0; i < parts.size(); ++i)
        pie.slices[i].shareBasisPoints = parts[i];
    pie.ok = true;
    return pie;
}

}  // namespace PieGroups
