#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>
#include <optional>
#include <vector>

class Clock;
class Database;
struct Outcome;

// Recurring entries (周期记账) of one account book: rules that make a record on a schedule, and the occurrences each
// rule has had (stored as a record, or skipped), each at most once. Every statement binds the book's id: a book
// never reads or changes another book's rules.
//
// Times are wall-clock text, "yyyy-MM-dd HH:mm:ss", as records keep them: an occurrence at 02:30 stays 02:30 on a
// day the clocks skip that hour. Amounts are whole fen.
namespace Recurring {

enum class Kind { Expense = 0, Income = 1 };
enum class Frequency { Daily = 0, Weekly = 1, Monthly = 2, Yearly = 3, LunarYearly = 4 };
enum class End { Never = 0, OnDate = 1, AfterCount = 2 };

// Log items; the contents come from the functions at the end.
inline const QString LogItemStored = QStringLiteral("周期记账");
inline const QString LogItemSkipped = QStringLiteral("跳过周期记账");
inline const QString LogItemAdded = QStringLiteral("添加周期规则");
inline const QString LogItemChanged = QStringLiteral("修改周期规则");
inline const QString LogItemPaused = QStringLiteral("暂停周期规则");
inline const QString LogItemResumed = QStringLiteral("恢复周期规则");
inline const QString LogItemDeleted = QStringLiteral("删除周期规则");

// The record an occurrence makes.
struct Entry {
    QString category;
    Kind kind = Kind::Expense;
    qint64 fen = 0;
    QString account;
    QString handler;
    QString note;
    bool operator==(const Entry&) const = default;
};

struct Schedule {
    QDate startDate;  // the first occurrence falls on it or after it
    QTime time;       // every occurrence's time of day
    Frequency frequency = Frequency::Monthly;
    int weekdays = 0;  // Weekly: bit 1 Monday … bit 7 Sunday (1 << Qt::Monday …)
    int month = 0;     // Yearly and LunarYearly: 1 to 12 (a lunar month is never its leap month)
    // Monthly 1 to 31, Yearly 1 to the month's days in a leap year, LunarYearly 1 to 30. A day the month lacks that
    // year is its last day: 31 is every month's last day, 29 Feb is 28 Feb in other years.
    int day = 0;
    End end = End::Never;
    QDate endDate;     // OnDate: the last day an occurrence may fall on
    int endCount = 0;  // AfterCount: occurrences in all, stored or skipped
    bool operator==(const Schedule&) const = default;
};

struct Rule {
    qint64 id = 0;
    Entry entry;
    Schedule schedule;
    bool paused = false;
    bool confirm = true;  // due occurrences are shown for confirmation first; else stored at once
    QString created;
};

// What is wrong with a rule, for the window to show; empty when it may be saved.
QString check(const Rule& rule);

// "2026-12-13 02:30:00"
QString occurrenceText(QDate day, QTime time);

// --- The schedule alone, no database.

// The first day on or after from the schedule has an occurrence on, ignoring the end; none past the lunar table.
std::optional<QDate> nextDay(const Schedule& schedule, QDate from);
// The schedule's occurrences after `after` (empty: from its start) through `through` (both texts), at most
// `limit`, within its end by date. An end by count is the caller's: it depends on what was handled.
QStringList occurrences(const Schedule& schedule, const QString& after, const QString& through, int limit);
// Whether at is one of the schedule's occurrences.
bool isOccurrence(const Schedule& schedule, const QString& at);

// --- Managing rules, each change in one transaction.

struct Saved {
    bool ok = false;
    QString error;
    qint64 id = 0;
};
Saved add(Database& db, qint64 bookId, const Rule& rule, const Clock& clock);
// By rule.id. A changed schedule applies after the last occurrence handled: the occurrences up to it stay as they
// are and are not offered again.
Outcome update(Database& db, qint64 bookId, const Rule& rule);
// A resumed rule goes on after the time it is resumed: what fell due while paused is not offered.
Outcome setPaused(Database& db, qint64 bookId, qint64 ruleId, bool paused, const Clock& clock);
// The rule and what it remembers of its occurrences; the records it made stay.
Outcome remove(Database& db, qint64 bookId, qint64 ruleId);

struct Listed {
    Rule rule;
    QString nextDue;               // the first occurrence not handled, due or to come; empty when paused or ended
    QString lastStored;            // the latest occurrence stored as a record; empty when none
    int handled = 0;               // occurrences stored or skipped
    std::optional<int> remaining;  // AfterCount: times left
};
struct ListResult {
    bool ok = false;
    QString error;
    std::vector<Listed> rules;  // by id
};
ListResult list(Database& db, qint64 bookId);

// --- Due occurrences.

struct Occurrence {
    qint64 ruleId = 0;
    QString at;   // becomes the record's time
    Entry entry;  // as the rule has it, or as the user edited it before storing
};
struct DueRule {
    Rule rule;
    QStringList times;  // oldest first
    int count() const { return int(times.size()); }
    std::vector<Occurrence> occurrences() const;
};
struct DueResult {
    bool ok = false;
    QString error;
    std::vector<DueRule> rules;  // the rules with something due, by id
    int total = 0;
};
// What each running rule of the book has due up to the clock's now and not yet handled: at login and at midnight.
// Nothing before a rule's start or at or before what it has settled; nothing when the clock went back before it.
DueResult due(Database& db, qint64 bookId, const Clock& clock);

// The steps of a store or skip, for tests: returning false stops there as if the program had been ended.
enum class SaveStep {
    Claimed,       // the occurrences taken in the handled table, nothing committed
    RecordsAdded,  // the records written and linked, not yet committed
    Committed,     // all stored; the caller's log not yet written
};
struct StoreResult {
    bool ok = false;
    bool stopped = false;
    QString error;
    int stored = 0;           // records made (or occurrences skipped)
    int alreadyHandled = 0;   // stored or skipped before, by this copy of the program or another
    int refused = 0;          // a rule no longer in the book, or a time that is not one of its occurrences
    QStringList logContents;  // one per rule that stored something
};
// Stores the occurrences as records in main_tuvo and marks them handled, all in one transaction. An occurrence
// already handled is left alone: a second store of the same occurrences stores nothing.
StoreResult store(Database& db, qint64 bookId, const std::vector<Occurrence>& chosen,
                  const std::function<bool(SaveStep)>& steps = {});
// Marks the occurrences declined, so that they are not offered again; no record is made.
StoreResult skip(Database& db, qint64 bookId, const std::vector<Occurrence>& declined,
                 const std::function<bool(SaveStep)>& steps = {});

// --- Log contents.

// 房租 3 笔，-4500元，2026-10-01 至 2026-12-01
QString storedLogContent(const QString& category, const QStringList& times, qint64 incomeFen, qint64 expenseFen);
// 房租 跳过 2 次，2026-10-01 至 2026-11-01
QString skippedLogContent(const QString& category, const QStringList& times);
// 房租 支出 1500元 每月1日 起 2026-01-01 08:00:00
QString ruleLogContent(const Rule& rule);
// 每天; 每周一、三、五; 每月最后一天; 每月15日; 每年2月29日; 每年农历四月初八
QString frequencyText(const Schedule& schedule);

}  // namespace Recurring
