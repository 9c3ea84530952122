#pragma once

#include <QDate>
#include <QString>

#include <vector>

class Database;

// How one side of a book's records divides among its categories or payment accounts, for the item
// chart. Safe on a worker thread.
namespace PieGroups {

inline const QString OpenLogItem = QStringLiteral("查看项目图表");  // written with empty content
// The group of records whose category (or account) is empty, NULL or blank.
inline const QString UnknownGroup = QStringLiteral("松果未知");

enum class Grouping { Category, Account };  // lb, fl
enum class Side { Income, Expense };        // q1, q2

struct Choice {
    QDate first;  // both days whole and inclusive; a first day after the last reads nothing
    QDate last;
    Grouping grouping = Grouping::Category;
    Side side = Side::Income;
};

struct Slice {
    QString label;
    qint64 fen = 0;
    int shareBasisPoints = 0;   // hundredths of a percent; the slices' shares add up to 10000
    QString shareText() const;  // 33.33%, 12.5%, 100%
};

// Slices largest first (equal sums by label). Groups whose sum is not above 0 have nothing to draw
// and get no slice.
struct Pie {
    bool ok = false;
    QString error;
    std::vector<Slice> slices;
    qint64 totalFen = 0;
};
Pie build(Database& db, qint64 bookId, const Choice& choice);
// The statement build() runs, for the benchmarks: values UnknownGroup, book id, first day start, last day end.
QString pieStatement(Grouping grouping, Side side);

// Shares in hundredths of a percent by largest remainder, so that they add up to 100% exactly.
std::vector<int> shares(const std::vector<qint64>& fens);

}  // namespace PieGroups
