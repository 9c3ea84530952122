/*
 * Keeps each book's monthly budgets in the budgets table and sets them against the book's summed
 * income and spending. readFigures finds what holds in a month by reading every row up to it in
 * month order: each later row overwrites the earlier one for its category and kind, and a month's
 * own row overrides the recurring one. readSums buckets income and expense by months back, from
 * the keyword index's day sums when keepsDaySums says they are in step, else from the records.
 * inForce, figures, crossings and statusText are built on these two readers, and every change runs
 * inside db.transaction.
 */
#include "planning/Budgets.h"

#include "common/Clock.h"
#include "common/Money.h"
#include "ledger/KeywordIndex.h"
#include "storage/Database.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace Budgets {

namespace {

// The months summed for a month's figures: the month itself and the AverageMonths before it.
constexpr int SpanMonths = AverageMonths + 1;

// Years are held to 1..9999 so monthKey's yyyy-MM keys keep a fixed width, which the text
// comparison month <= ? in readFigures and the seven-character substr in readSums depend on.
bool validMonth(QDate month)
{
    return month.isValid() && month.year() >= 1 && month.year() <= 9999;
}

int monthNumber(int year, int month)
{
    // Counts months from year 0, so a subtraction gives months apart: 2024-05 is 24292 and 2024-02
    // is 24289, three months back.
    return year * 12 + month - 1;
}

// An Outcome carrying only the reason; the changes return it before any transaction is opened.
Outcome refused(const QString& why)
{
    Outcome out;
    out.error = why;
    return out;
}

// An empty result means the input passes. No amount (no budget) always passes the amount check,
// and an amount must lie in 0..Money::MaxFen inclusive.
QString checkInput(QDate month, std::optional<qint64> fen)
{
    if (!validMonth(month))
        return QStringLiteral("所选的月份无效");
    if (fen && (*fen < 0 || *fen > Money::MaxFen))
        return QStringLiteral("预算金额无效");
    return {};
}

// No amount becomes a null QVariant, stored as SQL NULL, which readFigures reads back as a month
// without a budget.
QVariant fenValue(std::optional<qint64> fen)
{
    return fen ? QVariant(*fen) : QVariant();
}

// The whole book first, then spending before income, each by category.
struct Key {
    QString category;
    Kind kind = Kind::Expense;
    // Compares (has category, kind, category) tuples. False sorts before true, so both whole-book
    // keys come before every category key, then Expense (0) before Income (1), then by category
    // text. A Figures map therefore iterates in the order inForce hands out.
    bool operator<(const Key& other) const
    {
        return std::tuple(!category.isEmpty(), int(kind), category) <
               std::tuple(!other.category.isEmpty(), int(other.kind), other.category);
    }
};

struct Figure {
    std::optional<qint64> fen;  // none: no budget
    // Set when the figure came from a row with once = 1, the month's own figure.
    bool adjusted = false;
};
using Figures = std::map<Key, Figure>;

// Every (category, kind) the book has set up to month, with the figure it has in month.
std::optional<Figures> readFigures(Database& db, qint64 bookId, QDate month, QString* error)
{
    const QString key = monthKey(month);
    Figures out;
    // ORDER BY month, once brings rows oldest first and, within a month, the recurring row before
    // the month's own, so each assignment below overwrites an older one. Example with recurring
    // 2024-01 at 1000, recurring 2024-05 NULL and own 2024-06 at 800: asking for 2024-06 gives 800
    // adjusted, while asking for 2024-07 gives no figure, since the 2024-06 own row is skipped
    // there.
    const Outcome read =
        db.query(QStringLiteral("SELECT lb, kind, month, once, fen FROM budgets WHERE userid = ? AND month <= ? "
                                "ORDER BY month, once"),
                 {QVariant(bookId), key}, [&](const Row& row) {
                     const bool once = row.integer("once") != 0;
                     // Another month's own figure has no say in this one.
                     if (once && row.text("month") != key)
                         return true;
                     // Any stored kind other than Income's value reads as Expense.
                     const Kind kind = row.integer("kind") == int(Kind::Income) ? Kind::Income : Kind::Expense;
                     Figure& f = out[Key{row.text("lb"), kind}];
                     // A NULL fen keeps the key with no figure, so a later "no budget" hides an
                     // earlier amount; inForce leaves such keys out, while copyPreviousMonth still
                     // sees them.
                     f.fen = row.isNull("fen") ? std::nullopt : std::optional<qint64>(row.integer("fen"));
                     f.adjusted = once;
                     return true;
                 });
    // error must point somewhere: it receives the query's message.
    if (!read) {
        *error = read.error;
        return std::nullopt;
    }
    return out;
}

struct Amounts {
    qint64 income = 0;
    qint64 expense = 0;
    qint64 of(Kind kind) const { return kind == Kind::Income ? income : expense; }
};
// By months back from the month asked for: [0] is that month, [1] the one before.
using Span = std::array<Amounts, SpanMonths>;

struct Sums {
    std::map<QString, Span> byCategory;
    Span wholeBook{};
    // An empty category reads the whole book, and a category with no rows reads as zeros. back
    // must lie in 0..AverageMonths.
    Amounts at(const QString& category, int back) const
    {
        if (category.isEmpty())
            return wholeBook[size_t(back)];
        const auto it = byCategory.find(category);
        return it == byCategory.end() ? Amounts{} : it->second[size_t(back)];
    }
};

// The sums of month and of the `back` months before it, by category. The search index keeps them by day; a book
// whose index is not in step is read itself, as the charts do.
std::optional<Sums> readSums(Database& db, qint64 bookId, QDate month, int back, QString* error)
{
    // first and last span whole calendar months: for any day of 2024-05 with back 3 they are
    // 2024-02-01 and 2024-05-31, compared inclusively by BETWEEN.
    const QDate last(month.year(), month.month(), month.daysInMonth());
    const QDate first = QDate(month.year(), month.month(), 1).addMonths(-back);
    const int lastNumber = monthNumber(month.year(), month.month());
    QString sql;
    QVariantList values{QVariant(bookId)};
    // Day sums are keyed by a yyyy-MM-dd day, while records carry a time after the date, so the
    // records branch widens the bounds to 00:00:00 and 23:59:59. coalesce puts records without a
    // category under the empty category.
    if (KeywordIndex::keepsDaySums(db, bookId)) {
        sql = QStringLiteral(
                  "SELECT substr(day, 1, 7) AS month, lb, SUM(income) AS income, SUM(expense) AS expense "
                  "FROM ") +
              QLatin1String(KeywordIndex::DaySums) +
              QStringLiteral(" WHERE userid = ? AND day BETWEEN ? AND ? GROUP BY 1, 2");
        values << first.toString(QStringLiteral("yyyy-MM-dd")) << last.toString(QStringLiteral("yyyy-MM-dd"));
    } else {
        sql = QStringLiteral(
            "SELECT substr(addtime, 1, 7) AS month, coalesce(lb, '') AS lb, SUM(fen(q1)) AS income, "
            "SUM(fen(q2)) AS expense FROM main_tuvo WHERE userid = ? AND addtime BETWEEN ? AND ? GROUP BY 1, 2");
        values << first.toString(QStringLiteral("yyyy-MM-dd 00:00:00"))
               << last.toString(QStringLiteral("yyyy-MM-dd 23:59:59"));
    }
    Sums out;
    const Outcome read = db.query(sql, values, [&](const Row& row) {
        const QString key = row.text("month");
        bool yearOk = false, monthOk = false;
        const int y = key.left(4).toInt(&yearOk);
        const int m = key.mid(5, 2).toInt(&monthOk);
        // Months back from month: a row for 2024-03 read for 2024-05 lands at index 2.
        const int at = lastNumber - monthNumber(y, m);
        // A time text not in the stored form may name no month of the span: it counts nowhere.
        if (!yearOk || !monthOk || at < 0 || at > back)
            return true;
        const qint64 income = row.integer("income");
        const qint64 expense = row.integer("expense");
        const QString category = row.text("lb");
        // Rows without a category add to the whole book only. Every row adds to the whole book, so
        // it holds all spending and income, categorized or not.
        if (!category.isEmpty()) {
            Amounts& a = out.byCategory[category][size_t(at)];
            a.income += income;
            a.expense += expense;
        }
        out.wholeBook[size_t(at)].income += income;
        out.wholeBook[size_t(at)].expense += expense;
        return true;
    });
    if (!read) {
        *error = read.error;
        return std::nullopt;
    }
    return out;
}

qint64 averageOf(const Sums& sums, const QString& category, Kind kind)
{
    // Always divides by AverageMonths, so months with no records count as zero. Adding one before
    // dividing rounds to the nearest fen only because AverageMonths is 3: 1000 gives 333, 1001
    // gives 334, and -1001 gives -334.
    qint64 total = 0;
    for (int back = 1; back <= AverageMonths; ++back)
        total += sums.at(category, back).of(kind);
    // Halves away from zero; a third is never a half.
    return total >= 0 ? (total + 1) / AverageMonths : -((-total + 1) / AverageMonths);
}

// Used by the log contents; the whole book is written with the same name as WholeBookName.
QString nameOf(const QString& category)
{
    return category.isEmpty() ? QStringLiteral("总预算") : category;
}

QString whatOf(Kind kind)
{
    return kind == Kind::Income ? QStringLiteral("收入目标") : QStringLiteral("预算");
}

Outcome upsert(Database& db, qint64 bookId, const QString& category, Kind kind, const QString& month, bool once,
               std::optional<qint64> fen)
{
    // The conflict target makes (book, category, kind, month, once) unique, so a month holds at
    // most one recurring and one own row per category and kind, and setting a figure again updates
    // fen in place. No amount stores NULL, an explicit "no budget".
    return db.execute(
        QStringLiteral("INSERT INTO budgets (userid, lb, kind, month, once, fen) VALUES (?, ?, ?, ?, ?, ?) "
                       "ON CONFLICT (userid, lb, kind, month, once) DO UPDATE SET fen = excluded.fen"),
        {QVariant(bookId), category, int(kind), month, int(once), fenValue(fen)});
}

Outcome removeAdjustment(Database& db, qint64 bookId, const QString& category, Kind kind, const QString& month)
{
    // Touches only the month's own row (once = 1); when there is none, nothing is deleted.
    return db.execute(
        QStringLiteral("DELETE FROM budgets WHERE userid = ? AND lb = ? AND kind = ? AND month = ? AND once = 1"),
        {QVariant(bookId), category, int(kind), month});
}

}  // namespace

QString monthKey(QDate month)
{
    // Every day of a month maps to the same key, so callers may pass any day.
    return month.toString(QStringLiteral("yyyy-MM"));
}

Outcome setMonthly(Database& db, qint64 bookId, const QString& category, Kind kind, QDate month,
                   std::optional<qint64> fen)
{
    if (const QString why = checkInput(month, fen); !why.isEmpty())
        return refused(why);
    const QString key = monthKey(month);
    // && stops at a failed upsert, and the lambda then returns false, failing the whole
    // transaction. Example: a recurring 1500 set for 2024-06, where 2024-06 had its own 1800,
    // leaves 2024-06 and the months after showing 1500 until the next recurring row.
    return db.transaction([&] {
        return upsert(db, bookId, category, kind, key, false, fen).ok &&
               removeAdjustment(db, bookId, category, kind, key).ok;
    });
}

Outcome adjustMonth(Database& db, qint64 bookId, const QString& category, Kind kind, QDate month,
                    std::optional<qint64> fen)
{
    if (const QString why = checkInput(month, fen); !why.isEmpty())
        return refused(why);
    // Writes only the once row, so readFigures skips it for every other month.
    return db.transaction([&] { return upsert(db, bookId, category, kind, monthKey(month), true, fen).ok; });
}

Outcome dropAdjustment(Database& db, qint64 bookId, const QString& category, Kind kind, QDate month)
{
    // No amount is passed, so only the month is checked.
    if (const QString why = checkInput(month, std::nullopt); !why.isEmpty())
        return refused(why);
    return db.transaction([&] { return removeAdjustment(db, bookId, category, kind, monthKey(month)).ok; });
}

CopyResult copyPreviousMonth(Database& db, qint64 bookId, QDate month)
{
    CopyResult out;
    // The month before must be valid too: January of year 1 is refused, as its previous month
    // falls in year 0.
    if (!validMonth(month) || !validMonth(month.addMonths(-1))) {
        out.error = QStringLiteral("所选的月份无效");
        return out;
    }
    QString error;
    int changed = 0;
    const Outcome done = db.transaction([&] {
        // Both reads happen inside the transaction, so the writes below compare against the rows
        // as they stand. A failed first read skips the second and leaves its message in error.
        const std::optional<Figures> before = readFigures(db, bookId, month.addMonths(-1), &error);
        const std::optional<Figures> now = before ? readFigures(db, bookId, month, &error) : std::nullopt;
        if (!now)
            return false;
        // wanted starts with every key month has, set to no amount, then takes the previous
        // month's figure for each key that month had, own or recurring. A key month has but the
        // previous month lacks thus ends as an explicit "no budget" own row.
        Figures wanted;
        for (const auto& [key, figure] : *now)
            wanted[key].fen = std::nullopt;
        for (const auto& [key, figure] : *before)
            wanted[key].fen = figure.fen;
        for (const auto& [key, figure] : wanted) {
            const auto it = now->find(key);
            const std::optional<qint64> current = it == now->end() ? std::nullopt : it->second.fen;
            // Only differing figures are written and counted. Example: before {A 1500, B 300} and
            // now {A 1500, C 200}: A is skipped, B is written as 300 and C as no amount, so
            // changed is 2.
            if (current == figure.fen)
                continue;
            if (!upsert(db, bookId, key.category, key.kind, monthKey(month), true, figure.fen))
                return false;
            ++changed;
        }
        return true;
    });
    if (!done) {
        // A read failure's own message wins over the transaction's.
        out.error = error.isEmpty() ? done.error : error;
        return out;
    }
    out.ok = true;
    out.changed = changed;
    return out;
}

InForce inForce(Database& db, qint64 bookId, QDate month)
{
    InForce out;
    if (!validMonth(month)) {
        out.error = QStringLiteral("所选的月份无效");
        return out;
    }
    const std::optional<Figures> figures = readFigures(db, bookId, month, &out.error);
    if (!figures)
        return out;
    // Keys whose figure is no amount are dropped, so an explicit "no budget" yields no Budget; the
    // order follows Key.
    for (const auto& [key, figure] : *figures) {
        if (figure.fen)
            out.budgets.push_back({key.category, key.kind, *figure.fen, figure.adjusted});
    }
    out.ok = true;
    return out;
}

MonthFigures figures(Database& db, qint64 bookId, QDate month, const Clock& clock)
{
    MonthFigures out;
    const InForce budgets = inForce(db, bookId, month);
    // The averaging reaches AverageMonths back, so that month must be valid as well. budgets.ok
    // tells this refusal apart from an inForce failure.
    if (!budgets.ok || !validMonth(month.addMonths(-AverageMonths))) {
        out.error = budgets.ok ? QStringLiteral("所选的月份无效") : budgets.error;
        return out;
    }
    const std::optional<Sums> sums = readSums(db, bookId, month, AverageMonths, &out.error);
    if (!sums)
        return out;
    const QDate today = clock.today();
    const bool thisMonth = today.year() == month.year() && today.month() == month.month();
    auto lineOf = [&](const QString& category, Kind kind, std::optional<qint64> budget, bool adjusted) {
        Line line;
        line.category = category;
        line.kind = kind;
        line.budgetFen = budget;
        line.adjusted = adjusted;
        line.actualFen = sums->at(category, 0).of(kind);
        line.lastMonthFen = sums->at(category, 1).of(kind);
        line.averageFen = averageOf(*sums, category, kind);
        // A line without a budget gets no remaining, progress or daily figure. Example: budget
        // 150000 and actual 128000 give remaining 22000 and progress 85.33. A budget of 0 reads 0%
        // until anything is spent and has no progress after that.
        if (budget) {
            line.remainingFen = *budget - line.actualFen;
            if (*budget > 0)
                line.progressPercent = double(line.actualFen) * 100.0 / double(*budget);
            else if (line.actualFen <= 0)
                line.progressPercent = 0.0;
            // Only spending lines of today's month get a daily figure: the remaining amount, never
            // below 0, shared over the days left counting today. On day 21 of a 30-day month,
            // 50000 remaining gives 10 days and 5000 a day.
            if (thisMonth && kind == Kind::Expense)
                line.dailyAvailableFen =
                    std::max<qint64>(line.remainingFen, 0) / (today.daysInMonth() - today.day() + 1);
        }
        return line;
    };
    // Without a whole-book spending budget, a line with no amount goes first, so the whole book's
    // spending always shows.
    const auto book = std::find_if(budgets.budgets.begin(), budgets.budgets.end(),
                                   [](const Budget& b) { return b.category.isEmpty() && b.kind == Kind::Expense; });
    if (book == budgets.budgets.end())
        out.lines.push_back(lineOf(WholeBook, Kind::Expense, std::nullopt, false));
    for (const Budget& b : budgets.budgets)
        out.lines.push_back(lineOf(b.category, b.kind, b.fen, b.adjusted));
    // byCategory holds no whole-book entry. A category goes to unbudgeted only if it has no
    // spending budget and spent more than 0 in month itself, whatever its earlier months or
    // income.
    for (const auto& [category, span] : sums->byCategory) {
        const bool budgeted = std::any_of(budgets.budgets.begin(), budgets.budgets.end(), [&](const Budget& b) {
            return b.kind == Kind::Expense && b.category == category;
        });
        if (!budgeted && span[0].expense > 0)
            out.unbudgeted.push_back(
                {category, span[0].expense, span[1].expense, averageOf(*sums, category, Kind::Expense)});
    }
    out.ok = true;
    return out;
}

QString progressText(const Line& line)
{
    // No progress shows a dash; otherwise one decimal is shown, so 85.33 becomes 85.3%.
    if (!line.progressPercent)
        return QStringLiteral("—");
    return QString::number(*line.progressPercent, 'f', 1) + QLatin1Char('%');
}

QString overMessage(const QString& category, qint64 overFen)
{
    // The whole book's message names the month's total spending, and a category's message starts
    // with the category name.
    const QString what = category.isEmpty() ? QStringLiteral("本月总支出") : category + QStringLiteral("本月");
    return what + QStringLiteral("已超出预算 ") + Money::formatFen(overFen) + QStringLiteral(" 元");
}

Crossings crossings(Database& db, qint64 bookId, QDate month, const Added& added)
{
    Crossings out;
    const InForce budgets = inForce(db, bookId, month);
    if (!budgets.ok) {
        out.error = budgets.error;
        return out;
    }
    // Only month's own sums are read (back 0); the save is already stored, so they include it.
    const std::optional<Sums> sums = readSums(db, bookId, month, 0, &out.error);
    if (!sums)
        return out;
    // Fires only when this save took spending across the figure. With budget 100000, 105000 spent
    // after and 8000 added, before was 97000, so a message says over by 5000. With 3000 added,
    // before was 102000 and already over, so nothing is said. A removal, with negative added,
    // never crosses.
    auto check = [&](const Budget& b, qint64 addedFen) {
        const qint64 after = sums->at(b.category, 0).expense;
        const qint64 before = after - addedFen;
        if (before <= b.fen && after > b.fen)
            out.messages << overMessage(b.category, after - b.fen);
    };
    // Categories come first and the whole book in a second pass, so its message comes last; a
    // category the save did not touch is not checked.
    for (const Budget& b : budgets.budgets) {
        if (b.kind != Kind::Expense || b.category.isEmpty())
            continue;
        const auto it = added.byCategoryFen.find(b.category);
        if (it != added.byCategoryFen.end())
            check(b, it->second);
    }
    for (const Budget& b : budgets.budgets) {
        if (b.kind == Kind::Expense && b.category.isEmpty())
            check(b, added.wholeBookFen);
    }
    out.ok = true;
    return out;
}

QStringList tableTitles()
{
    return {QStringLiteral("类别"),        QStringLiteral("类型"), QStringLiteral("预算"),
            QStringLiteral("已支出/收入"), QStringLiteral("剩余"), QStringLiteral("进度"),
            QStringLiteral("日均可用"),    QStringLiteral("上月"), QStringLiteral("近三月平均")};
}

std::vector<QStringList> tableRows(const MonthFigures& figures)
{
    const QString none = QStringLiteral("—");
    std::vector<QStringList> rows;
    // Lines keep their order, so table row i is figures.lines[i] while lines last. The unbudgeted
    // rows follow, with dashes for budget, remaining, progress and daily.
    for (const Line& l : figures.lines) {
        const QString kind = l.kind == Kind::Income ? QStringLiteral("收入目标")
                             : l.adjusted           ? QStringLiteral("支出预算（本月调整）")
                                                    : QStringLiteral("支出预算");
        rows.push_back({l.category.isEmpty() ? WholeBookName : l.category,
                        l.budgetFen ? kind : QStringLiteral("未设预算"),
                        l.budgetFen ? Money::formatFen(*l.budgetFen) : none, Money::formatFen(l.actualFen),
                        l.budgetFen ? Money::formatFen(l.remainingFen) : none, progressText(l),
                        l.dailyAvailableFen ? Money::formatFen(*l.dailyAvailableFen) : none,
                        Money::formatFen(l.lastMonthFen), Money::formatFen(l.averageFen)});
    }
    for (const Unbudgeted& u : figures.unbudgeted)
        rows.push_back({u.category, QStringLiteral("未设预算"), none, Money::formatFen(u.spentFen), none, none, none,
                        Money::formatFen(u.lastMonthFen), Money::formatFen(u.averageFen)});
    return rows;
}

std::optional<double> rowProgress(const MonthFigures& figures, int row)
{
    // Rows past the lines are the unbudgeted ones, which have no progress.
    if (row < 0 || size_t(row) >= figures.lines.size())
        return std::nullopt;
    return figures.lines[size_t(row)].progressPercent;
}

QStringList noticesAfterSave(Database& db, qint64 bookId, QDate today, const std::vector<Change>& changes)
{
    const QString month = monthKey(today);
    Added added;
    bool any = false;
    // Only changes with spending whose time text starts with today's yyyy-MM count; a taken-away
    // record's negative amount lowers the added sums.
    for (const Change& c : changes) {
        if (c.expenseFen == 0 || !c.time.startsWith(month))
            continue;
        any = true;
        added.wholeBookFen += c.expenseFen;
        if (!c.category.isEmpty())
            added.byCategoryFen[c.category] += c.expenseFen;
    }
    // Nothing in today's month, so no query is made.
    if (!any)
        return {};
    const Crossings out = crossings(db, bookId, today, added);
    // A failed check gives no notices rather than an error.
    return out.ok ? out.messages : QStringList();
}

QString withNotices(const QStringList& notices, const QString& message)
{
    return notices.isEmpty() ? message : notices.join(QLatin1Char('\n')) + QLatin1Char('\n') + message;
}

QString statusText(Database& db, qint64 bookId, const Clock& clock)
{
    const QDate month = clock.today();
    const InForce budgets = inForce(db, bookId, month);
    QString error;
    // Any read failure gives an empty line.
    const std::optional<Sums> sums = budgets.ok ? readSums(db, bookId, month, 0, &error) : std::nullopt;
    if (!sums)
        return {};
    qint64 budget = 0, spent = 0;
    bool any = false;
    // Income targets are skipped. inForce puts the whole book's spending budget ahead of every
    // category, so when it exists the break comes before any category is added; otherwise the
    // category budgets and their spending are summed. Example: A at 1000 with 400 spent and B at
    // 500 with 700 spent leave 400 remaining.
    for (const Budget& b : budgets.budgets) {
        if (b.kind != Kind::Expense)
            continue;
        if (b.category.isEmpty()) {
            // The whole book's figure speaks for the book: its categories' figures lie within it.
            budget = b.fen;
            spent = sums->wholeBook[0].expense;
            any = true;
            break;
        }
        budget += b.fen;
        spent += sums->at(b.category, 0).expense;
        any = true;
    }
    if (!any)
        return {};
    const qint64 remaining = budget - spent;
    if (remaining < 0)
        return QStringLiteral("本月预算已超出 ") + Money::formatFen(-remaining) + QStringLiteral(" 元");
    return QStringLiteral("本月预算剩余 ") + Money::formatFen(remaining) + QStringLiteral(" 元");
}

QString monthlyLogContent(const QString& category, Kind kind, QDate month, std::optional<qint64> fen)
{
    // An income amount is preceded by the target wording, a spending amount only by a space.
    const QString head = nameOf(category) + QLatin1Char(' ') + monthKey(month) + QStringLiteral(" 起");
    if (!fen)
        return head + QStringLiteral("不设") + whatOf(kind);
    return head + QStringLiteral("每月") + (kind == Kind::Income ? QStringLiteral("收入目标 ") : QStringLiteral(" ")) +
           Money::formatFen(*fen) + QStringLiteral("元");
}

QString adjustLogContent(const QString& category, Kind kind, QDate month, std::optional<qint64> fen)
{
    const QString head = nameOf(category) + QLatin1Char(' ') + monthKey(month) + QStringLiteral(" 本月");
    if (!fen)
        return head + QStringLiteral("不设") + whatOf(kind);
    return head + (kind == Kind::Income ? QStringLiteral("收入目标") : QString()) + QStringLiteral("调整为 ") +
           Money::formatFen(*fen) + QStringLiteral("元");
}

QString dropAdjustmentLogContent(const QString& category, Kind kind, QDate month)
{
    return nameOf(category) + QLatin1Char(' ') + monthKey(month) + QStringLiteral(" 取消本月") +
           (kind == Kind::Income ? QStringLiteral("收入目标") : QString()) + QStringLiteral("调整");
}

QString copyLogContent(QDate month, int changed)
{
    // Names the month before month as the source.
    return monthKey(month.addMonths(-1)) + QStringLiteral(" 的预算复制到 ") + monthKey(month) +
           QStringLiteral("，改动 ") + QString::number(changed) + QStringLiteral(" 项");
}

}  // namespace Budgets
