#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

class Clock;
class Database;
struct Outcome;

// Monthly budgets of one account book (the budgets table): a spending budget for the whole book or a category,
// or an income target for a category. A figure set for a month holds from that month on until it is set again;
// a month may carry its own figure (本月调整) that leaves the months around it alone. Every statement binds the
// book's id: a book never reads or changes another book's budgets.
//
// Months are given as any day of them. Amounts are whole fen.
namespace Budgets {

enum class Kind { Expense = 0, Income = 1 };

// The category of the whole book's budget. No record category is empty: records without one are no category.
inline const QString WholeBook;

// Log items; the contents come from the functions at the end.
inline const QString LogItemChanged = QStringLiteral("修改预算");
inline const QString LogItemCopied = QStringLiteral("复制上月预算");

inline constexpr int AverageMonths = 3;

// "yyyy-MM", the form the table keeps months in.
QString monthKey(QDate month);

// --- Changes, each in one transaction. A failure leaves the table as it was.

// The figure from month on, until the next month set; none: no budget from month on. A figure of month's own
// is dropped, so that month shows what was just set.
Outcome setMonthly(Database& db, qint64 bookId, const QString& category, Kind kind, QDate month,
                   std::optional<qint64> fen);
// month's own figure (none: no budget that month), the months before and after keep theirs.
Outcome adjustMonth(Database& db, qint64 bookId, const QString& category, Kind kind, QDate month,
                    std::optional<qint64> fen);
// Takes month's own figure away: the month shows the figure that holds around it again.
Outcome dropAdjustment(Database& db, qint64 bookId, const QString& category, Kind kind, QDate month);
// Gives month every figure the month before had, each as month's own; a budget month has and the month before did
// not is taken away for month. changed: how many figures of month became different.
struct CopyResult {
    bool ok = false;
    QString error;
    int changed = 0;
};
CopyResult copyPreviousMonth(Database& db, qint64 bookId, QDate month);

// --- The figures in force.

struct Budget {
    QString category;  // WholeBook for the whole book
    Kind kind = Kind::Expense;
    qint64 fen = 0;
    bool adjusted = false;  // month's own figure
};
struct InForce {
    bool ok = false;
    QString error;
    std::vector<Budget> budgets;  // whole book first, then expenses before incomes, each by category
};
InForce inForce(Database& db, qint64 bookId, QDate month);

// --- What the budget window shows for a month.

struct Line {
    QString category;  // WholeBook for the whole book
    Kind kind = Kind::Expense;
    std::optional<qint64> budgetFen;  // none: the whole book's line without a budget of its own
    bool adjusted = false;
    qint64 actualFen = 0;                     // 已支出, or 已收入 of an income target
    qint64 remainingFen = 0;                  // budget minus actual; below 0 when over
    std::optional<double> progressPercent;    // actual of budget; none for no budget, or a budget of 0 exceeded
    std::optional<qint64> dailyAvailableFen;  // remaining by the days left with today, spending of today's month
    qint64 lastMonthFen = 0;
    qint64 averageFen = 0;  // of the AverageMonths months before
};
// Spending of a category without a budget of its kind.
struct Unbudgeted {
    QString category;
    qint64 spentFen = 0;
    qint64 lastMonthFen = 0;
    qint64 averageFen = 0;
};
struct MonthFigures {
    bool ok = false;
    QString error;
    std::vector<Line> lines;             // the whole book's spending first, even without a budget; then as inForce
    std::vector<Unbudgeted> unbudgeted;  // by category
};
// The sums come from those the search index keeps by day and category when it is in step with the book, else
// from the records; either way they are the records' sums to the fen.
MonthFigures figures(Database& db, qint64 bookId, QDate month, const Clock& clock);

// "85.3%"; "—" without a progress.
QString progressText(const Line& line);

// The budget table as the window shows, exports and prints it: the lines, then the categories without a budget.
enum Column {
    CategoryColumn,
    KindColumn,
    BudgetColumn,
    ActualColumn,
    RemainingColumn,
    ProgressColumn,
    DailyColumn,
    LastMonthColumn,
    AverageColumn,
    ColumnCount
};
QStringList tableTitles();
std::vector<QStringList> tableRows(const MonthFigures& figures);
// The table's progress of a row in percent; none where the row has none.
std::optional<double> rowProgress(const MonthFigures& figures, int row);
inline const QString WholeBookName = QStringLiteral("总预算");

// --- While recording.

// What a save adds to the spending of month: by category, and for the whole book.
struct Added {
    std::map<QString, qint64> byCategoryFen;
    qint64 wholeBookFen = 0;
};
// The spending budgets of month the save took past their figure, asked once the save is stored: one message each,
// the whole book's last. A budget over before the save says nothing.
struct Crossings {
    bool ok = false;
    QString error;
    QStringList messages;  // 餐饮本月已超出预算 123.45 元; 本月总支出已超出预算 80 元
};
Crossings crossings(Database& db, qint64 bookId, QDate month, const Added& added);
QString overMessage(const QString& category, qint64 overFen);

// A record a save stored (expenseFen as it is) or took away (expenseFen negative), by its time text and category.
struct Change {
    QString time;
    QString category;
    qint64 expenseFen = 0;
};
// The crossings of a save for today's month: records of other months touch no 本月 budget. Empty on an error, as
// a notice never stands in a save's way.
QStringList noticesAfterSave(Database& db, qint64 bookId, QDate today, const std::vector<Change>& changes);
// A save's message with its notices before it, one a line.
QString withNotices(const QStringList& notices, const QString& message);

// The status bar's line for today's month: 本月预算剩余 X 元 (本月预算已超出 X 元 once over) by the whole book's
// budget, or by the category budgets together when the book has none; empty without a spending budget.
QString statusText(Database& db, qint64 bookId, const Clock& clock);

// --- Log contents of the changes above.

// 餐饮 2026-12 起每月 1500元; 总预算 2026-12 起不设预算; 工资 2026-12 起每月收入目标 8000元
QString monthlyLogContent(const QString& category, Kind kind, QDate month, std::optional<qint64> fen);
// 餐饮 2026-12 本月调整为 1800元; 餐饮 2026-12 本月不设预算
QString adjustLogContent(const QString& category, Kind kind, QDate month, std::optional<qint64> fen);
// 餐饮 2026-12 取消本月调整
QString dropAdjustmentLogContent(const QString& category, Kind kind, QDate month);
// 2026-11 的预算复制到 2026-12，改动 3 项
QString copyLogContent(QDate month, int changed);

}  // namespace Budgets
