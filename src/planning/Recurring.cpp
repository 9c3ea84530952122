/*
 * Keeps recurring bookkeeping rules in recurring_rules, works out from each schedule which
 * occurrence times are due, and records or skips them. An occurrence time is a fixed 19-character
 * "yyyy-MM-dd HH:mm:ss" text, compared as a string, so text order is time order. Each rule carries
 * a settled time, and recurring_done holds every handled occurrence. A walk (occurrences, built on
 * nextDay) starts after settled and steps over the handled ones past it, which readBook gathers as
 * the ahead set. store and skip share handle, which claims occurrences through a unique insert
 * inside one transaction and then moves settled forward with settle.
 */
#include "planning/Recurring.h"

#include "common/Clock.h"
#include "common/LunarDate.h"
#include "common/Money.h"
#include "common/Timestamp.h"
#include "storage/Database.h"

#include <QSet>

#include <algorithm>
#include <climits>
#include <map>

namespace Recurring {

namespace {

const QString DayFormat = QStringLiteral("yyyy-MM-dd");
const QString TimeFormat = QStringLiteral("HH:mm:ss");

// The lunar table's years bound every schedule, so that no rule can ask for tens of thousands of years.
constexpr int FirstYear = 1900;
constexpr int LastYear = 2100;

// Selected by findRule and readBook so that readRule finds every column it reads by name.
const QString RuleColumns = QStringLiteral(
    "id, lb, kind, fen, fl, ljr, bs, start, frequency, weekdays, month, day, end_kind, end_date, end_count, paused, "
    "confirm, created, settled");

// Writes the low `width` decimal digits of value right to left; 7 with width 2 gives "07", and any
// higher digits are dropped.
void putDigits(char16_t* at, int value, int width)
{
    for (int i = width - 1; i >= 0; --i, value /= 10)
        at[i] = char16_t(u'0' + value % 10);
}

// A year's absence walks tens of thousands of occurrences: their texts are put together by hand, not through a
// format string.
QString dayText(QDate day)
{
    if (!day.isValid())
        return {};
    int y = 0, m = 0, d = 0;
    day.getDate(&y, &m, &d);
    // Starts as ten dashes so positions 4 and 7 stay separators while digits fill 0–3, 5–6 and
    // 8–9.
    QString out(10, u'-');
    char16_t* c = reinterpret_cast<char16_t*>(out.data());
    putDigits(c, y, 4);
    putDigits(c + 5, m, 2);
    putDigits(c + 8, d, 2);
    return out;
}

// " HH:mm:ss", to follow a day.
QString timeText(QTime time)
{
    if (!time.isValid())
        return {};
    // Nine colons: position 0 becomes the space, positions 3 and 6 stay colons, and the digits
    // fill the rest.
    QString out(9, u':');
    char16_t* c = reinterpret_cast<char16_t*>(out.data());
    c[0] = u' ';
    putDigits(c + 1, time.hour(), 2);
    putDigits(c + 4, time.minute(), 2);
    putDigits(c + 7, time.second(), 2);
    return out;
}

// A rule together with its settled time, which Rule itself does not carry.
struct StoredRule {
    Rule rule;
    QString settled;  // empty: nothing settled, the start bounds the rule alone
};

StoredRule readRule(const Row& row)
{
    StoredRule out;
    Rule& r = out.rule;
    r.id = row.integer("id");
    r.entry.category = row.text("lb");
    // Any stored kind other than Income reads as Expense.
    r.entry.kind = row.integer("kind") == int(Kind::Income) ? Kind::Income : Kind::Expense;
    r.entry.fen = row.integer("fen");
    r.entry.account = row.text("fl");
    r.entry.handler = row.text("ljr");
    r.entry.note = row.text("bs");
    const QString start = row.text("start");
    Schedule& s = r.schedule;
    // The start text is split at its fixed positions: the day in the first 10 characters and the
    // time after the space.
    s.startDate = QDate::fromString(start.left(10), DayFormat);
    s.time = QTime::fromString(start.mid(11), TimeFormat);
    // Frequency and end kind are clamped into their enum ranges, so an out-of-range stored number
    // becomes the nearest valid value.
    s.frequency = Frequency(qBound(0, int(row.integer("frequency")), int(Frequency::LunarYearly)));
    s.weekdays = int(row.integer("weekdays"));
    s.month = int(row.integer("month"));
    s.day = int(row.integer("day"));
    s.end = End(qBound(0, int(row.integer("end_kind")), int(End::AfterCount)));
    s.endDate = QDate::fromString(row.text("end_date"), DayFormat);
    s.endCount = int(row.integer("end_count"));
    r.paused = row.integer("paused") != 0;
    r.confirm = row.integer("confirm") != 0;
    r.created = row.text("created");
    out.settled = row.text("settled");
    return out;
}

// In the order of the columns lb through end_count in add's INSERT and update's SET; end_date and
// end_count are stored as NULL unless the end kind uses them.
QVariantList ruleValues(const Rule& r)
{
    const Schedule& s = r.schedule;
    return {r.entry.category,
            int(r.entry.kind),
            QVariant(r.entry.fen),
            r.entry.account,
            r.entry.handler,
            r.entry.note,
            occurrenceText(s.startDate, s.time),
            int(s.frequency),
            s.weekdays,
            s.month,
            s.day,
            int(s.end),
            s.end == End::OnDate ? QVariant(s.endDate.toString(DayFormat)) : QVariant(),
            s.end == End::AfterCount ? QVariant(s.endCount) : QVariant()};
}

Outcome refused(const QString& why)
{
    Outcome out;
    out.error = why;
    return out;
}

const QString NoSuchRule = QStringLiteral("周期规则不存在");

// The callback returns false to stop after the first row. A failed read passes its error on, and
// an absent row gives NoSuchRule, which handle compares against to tell a missing rule from a
// database failure.
std::optional<StoredRule> findRule(Database& db, qint64 bookId, qint64 ruleId, QString* error)
{
    std::optional<StoredRule> out;
    const Outcome read = db.query(
        QStringLiteral("SELECT ") + RuleColumns + QStringLiteral(" FROM recurring_rules WHERE id = ? AND userid = ?"),
        {QVariant(ruleId), QVariant(bookId)}, [&](const Row& row) {
            out = readRule(row);
            return false;
        });
    if (!read)
        *error = read.error;
    else if (!out)
        *error = NoSuchRule;
    return out;
}

// The occurrences a rule has handled past what it settled: stored out of order, so the walk must step over them.
using Ahead = std::map<qint64, QSet<QString>>;

// The first occurrences after the settled time that were not handled, at most limit of them, through `through`.
QStringList pending(const StoredRule& stored, const QSet<QString>& ahead, const QString& through, int limit)
{
    QStringList out;
    // A limit of 0 or less, as for a rule whose count has run out, yields nothing.
    if (limit <= 0)
        return out;
    // Occurrences handled ahead are among the ones walked, so the walk goes that much further.
    const QStringList walked = occurrences(stored.rule.schedule, stored.settled, through,
                                           limit > INT_MAX - int(ahead.size()) ? INT_MAX : limit + int(ahead.size()));
    for (const QString& at : walked) {
        if (ahead.contains(at))
            continue;
        out << at;
        if (out.size() == limit)
            break;
    }
    return out;
}

// handled 0 yields endCount itself; a rule without an end by count is unlimited.
int timesLeft(const Schedule& s, int handled)
{
    return s.end == End::AfterCount ? std::max(0, s.endCount - handled) : INT_MAX;
}

// The latest stored time no walk reaches past.
const QString Forever = QStringLiteral("9999-12-31 23:59:59");

// Moves the rule's settled time over every occurrence handled right after it, so that later walks start past them.
bool settle(Database& db, qint64 bookId, const StoredRule& stored)
{
    // Moves settled forward over an unbroken run of handled occurrences. With a daily rule settled
    // on the 1st and the 2nd, 3rd and 5th handled, the walk through the 5th for 3 times yields the
    // 2nd, 3rd and 4th. It stops at the unhandled 4th, so settled becomes the 3rd and the 5th
    // stays ahead.
    QStringList handled;
    const Outcome read = db.query(QStringLiteral("SELECT occurrence FROM recurring_done WHERE rule_id = ? AND "
                                                 "userid = ? AND occurrence > ? ORDER BY occurrence"),
                                  {QVariant(stored.rule.id), QVariant(bookId), stored.settled}, [&](const Row& row) {
                                      handled << row.text("occurrence");
                                      return true;
                                  });
    if (!read)
        return false;
    // Nothing handled past settled leaves nothing to move.
    if (handled.isEmpty())
        return true;
    const QSet<QString> set(handled.begin(), handled.end());
    QString settled;
    for (const QString& at : occurrences(stored.rule.schedule, stored.settled, handled.last(), int(handled.size()))) {
        if (!set.contains(at))
            break;
        settled = at;
    }
    // When the very first walked occurrence is unhandled, settled stays where it is.
    if (settled.isEmpty())
        return true;
    return db
        .execute(QStringLiteral("UPDATE recurring_rules SET settled = ? WHERE id = ? AND userid = ?"),
                 {settled, QVariant(stored.rule.id), QVariant(bookId)})
        .ok;
}

// The latest handled occurrence of the rule, skipped ones included; *ok reports whether the query
// succeeded.
QString lastHandled(Database& db, qint64 bookId, qint64 ruleId, bool* ok)
{
    QString last;
    *ok =
        db.query(QStringLiteral("SELECT MAX(occurrence) AS last FROM recurring_done WHERE rule_id = ? AND userid = ?"),
                 {QVariant(ruleId), QVariant(bookId)},
                 [&](const Row& row) {
                     last = row.text("last");
                     return false;
                 })
            .ok;
    return last;
}

QString range(const QStringList& times)
{
    if (times.isEmpty())
        return {};
    // Only the day parts are shown, and a single day appears once instead of as a span.
    const QString first = times.first().left(10);
    const QString last = times.last().left(10);
    return first == last ? first : first + QStringLiteral(" 至 ") + last;
}

// Shared by store and skip. Inside one transaction it reloads each rule, refuses occurrences that
// don't fit, and claims the rest in recurring_done. When storing, it also adds a record for each
// claimed occurrence, and for both it settles each rule that took something. After the commit it
// builds one log text per rule. steps may stop the work at Claimed, RecordsAdded or Committed.
StoreResult handle(Database& db, qint64 bookId, const std::vector<Occurrence>& chosen, bool skipping,
                   const std::function<bool(SaveStep)>& steps)
{
    StoreResult result;
    bool stopped = false;
    // Once steps returns false, stopped stays set and every later call returns false; with no
    // steps callback every call proceeds.
    const auto proceed = [&](SaveStep step) {
        stopped = stopped || (steps && !steps(step));
        return !stopped;
    };
    struct Taken {
        // Points into chosen, which outlives the whole call.
        const Occurrence* occurrence;
        qint64 recordId = 0;
    };
    struct PerRule {
        StoredRule stored;
        int handled = 0;  // before this store, for an end by count
        std::vector<Taken> taken;
    };
    std::map<qint64, PerRule> rules;
    QString failure;
    const Outcome done = db.transaction([&] {
        // Everything is read again inside the transaction: another copy of the program may have stored meanwhile.
        rules.clear();
        result.stored = result.alreadyHandled = result.refused = 0;
        std::map<qint64, bool> known;
        for (const Occurrence& o : chosen) {
            // known makes each rule id look-up happen once. A missing rule is remembered as false
            // and never enters rules, so its occurrences are refused below.
            if (known.count(o.ruleId))
                continue;
            QString error;
            std::optional<StoredRule> stored = findRule(db, bookId, o.ruleId, &error);
            known[o.ruleId] = bool(stored);
            if (!stored) {
                // A deleted rule is not a failure; any other look-up error ends the transaction
                // with that error kept in failure.
                if (error == NoSuchRule)
                    continue;
                failure = error;
                return false;
            }
            PerRule& per = rules[o.ruleId];
            per.stored = std::move(*stored);
            // The handled count, skips included, is needed only for a rule that ends by count.
            if (per.stored.rule.schedule.end == End::AfterCount) {
                const Outcome counted = db.query(
                    QStringLiteral("SELECT COUNT(*) AS n FROM recurring_done WHERE rule_id = ? AND userid = ?"),
                    {QVariant(o.ruleId), QVariant(bookId)}, [&](const Row& row) {
                        per.handled = int(row.integer("n"));
                        return false;
                    });
                if (!counted)
                    return false;
            }
        }
        for (const Occurrence& o : chosen) {
            const auto it = rules.find(o.ruleId);
            // Skipping ignores the amount; storing requires it to lie within 0..Money::MaxFen.
            const bool entryOk = skipping || (o.entry.fen >= 0 && o.entry.fen <= Money::MaxFen);
            if (it == rules.end() || !entryOk || !isOccurrence(it->second.stored.rule.schedule, o.at)) {
                ++result.refused;
                continue;
            }
            // timesLeft(s, 0) is endCount for a count rule and INT_MAX otherwise, so only count
            // rules reach this branch. With endCount 3, 2 handled before and 1 taken in this call,
            // 3 >= 3 holds, so the next one is refused unless it was recorded earlier.
            if (it->second.handled + int(it->second.taken.size()) >= timesLeft(it->second.stored.rule.schedule, 0)) {
                // The rule has had all its times; one of them may be this very occurrence.
                bool handledBefore = false;
                const Outcome looked = db.query(
                    QStringLiteral(
                        "SELECT 1 AS x FROM recurring_done WHERE rule_id = ? AND occurrence = ? AND userid = ?"),
                    {QVariant(o.ruleId), o.at, QVariant(bookId)}, [&](const Row&) {
                        handledBefore = true;
                        return false;
                    });
                if (!looked)
                    return false;
                // A recorded occurrence counts as already handled; otherwise it goes past the
                // rule's count and is refused.
                ++(handledBefore ? result.alreadyHandled : result.refused);
                continue;
            }
            // The unique (rule, occurrence) decides: an occurrence another store took is left to it.
            const Outcome claimed = db.execute(
                QStringLiteral("INSERT INTO recurring_done (userid, rule_id, occurrence, record_id, skipped) "
                               "VALUES (?, ?, ?, NULL, ?) ON CONFLICT (rule_id, occurrence) DO NOTHING"),
                {QVariant(bookId), QVariant(o.ruleId), o.at, int(skipping)});
            if (!claimed)
                return false;
            // No change means the row already existed, because another store claimed this
            // occurrence first.
            if (claimed.changes == 0) {
                ++result.alreadyHandled;
                continue;
            }
            it->second.taken.push_back({&o});
            ++result.stored;
        }
        // A steps callback that refuses here stops before any record is added.
        if (!proceed(SaveStep::Claimed))
            return false;
        for (auto& [ruleId, per] : rules) {
            if (!skipping) {
                for (Taken& t : per.taken) {
                    const Entry& e = t.occurrence->entry;
                    // Each record puts the amount in income (q1) or expense (q2) by the entry's
                    // kind, and the other gets 0.
                    const qint64 income = e.kind == Kind::Income ? e.fen : 0;
                    const qint64 expense = e.kind == Kind::Income ? 0 : e.fen;
                    const Outcome added =
                        db.execute(QStringLiteral("INSERT INTO main_tuvo (addtime, lb, q1, q2, fl, bs, userid, ljr) "
                                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                                   {t.occurrence->at, e.category, Money::fromFen(income), Money::fromFen(expense),
                                    e.account, e.note, QVariant(bookId), e.handler});
                    if (!added)
                        return false;
                    t.recordId = added.insertId;
                    // Links the claimed row to the record it produced; skipped rows keep a NULL
                    // record_id.
                    if (!db.execute(QStringLiteral("UPDATE recurring_done SET record_id = ? WHERE rule_id = ? AND "
                                                   "occurrence = ? AND userid = ?"),
                                    {QVariant(t.recordId), QVariant(ruleId), t.occurrence->at, QVariant(bookId)}))
                        return false;
                }
            }
            // Settling only rules that took something avoids a query for rules whose occurrences
            // were all refused or already handled.
            if (!per.taken.empty() && !settle(db, bookId, per.stored))
                return false;
        }
        return proceed(SaveStep::RecordsAdded);
    });
    // A stop is checked before the outcome, so a stop reports stopped rather than an error.
    if (stopped) {
        result.stopped = true;
        return result;
    }
    if (!done) {
        // An error kept from findRule takes precedence over the transaction's own error.
        result.error = failure.isEmpty() ? done.error : failure;
        return result;
    }
    // This step comes after the commit, so a refusal here marks the result stopped while the
    // claimed rows and records remain stored.
    if (!proceed(SaveStep::Committed)) {
        result.stopped = true;
        return result;
    }
    for (const auto& [ruleId, per] : rules) {
        if (per.taken.empty())
            continue;
        QStringList times;
        qint64 income = 0, expense = 0;
        for (const Taken& t : per.taken) {
            times << t.occurrence->at;
            (t.occurrence->entry.kind == Kind::Income ? income : expense) += t.occurrence->entry.fen;
        }
        // Times are sorted so range shows the earliest and latest day regardless of the order they
        // were chosen in.
        std::sort(times.begin(), times.end());
        result.logContents << (skipping ? skippedLogContent(per.stored.rule.entry.category, times)
                                        : storedLogContent(per.stored.rule.entry.category, times, income, expense));
    }
    result.ok = true;
    return result;
}

}  // namespace

// Returns an empty text when the rule is valid, otherwise the message for the first problem found.
QString check(const Rule& rule)
{
    const Entry& e = rule.entry;
    const Schedule& s = rule.schedule;
    if (e.category.trimmed().isEmpty())
        return QStringLiteral("请选择类别");
    if (e.fen <= 0 || e.fen > Money::MaxFen)
        return QStringLiteral("金额无效");
    if (!s.startDate.isValid() || s.startDate.year() < FirstYear || s.startDate.year() > LastYear || !s.time.isValid())
        return QStringLiteral("开始时间无效");
    switch (s.frequency) {
    case Frequency::Daily:
        break;
    case Frequency::Weekly:
        // Bits 1 to 7 stand for the days QDate::dayOfWeek numbers 1 to 7. At least one must be
        // set, and bit 0 or any higher bit is refused; 0b10 alone means Monday.
        if ((s.weekdays & 0xFE) == 0 || (s.weekdays & ~0xFE) != 0)
            return QStringLiteral("请选择星期几");
        break;
    case Frequency::Monthly:
        // Days 29–31 are allowed for every month; nextDay moves them to the last day of shorter
        // months.
        if (s.day < 1 || s.day > 31)
            return QStringLiteral("每月的日期无效");
        break;
    case Frequency::Yearly:
        // 29 Feb is allowed: in other years it falls on the 28th.
        if (s.month < 1 || s.month > 12 || s.day < 1 || s.day > QDate(2000, s.month, 1).daysInMonth())
            return QStringLiteral("每年的日期无效");
        break;
    case Frequency::LunarYearly:
        if (s.month < 1 || s.month > 12 || s.day < 1 || s.day > 30)
            return QStringLiteral("农历日期无效");
        break;
    }
    if (s.end == End::OnDate && (!s.endDate.isValid() || s.endDate < s.startDate))
        return QStringLiteral("结束日期不能早于开始日期");
    if (s.end == End::AfterCount && s.endCount < 1)
        return QStringLiteral("次数至少为 1");
    return {};
}

QString occurrenceText(QDate day, QTime time)
{
    // Never through QDateTime: a time the clocks skip that day would move.
    return dayText(day) + timeText(time);
}

// The earliest date on or after both from and the start on which the schedule falls. There is none
// for an invalid date, a date past LastYear, or a schedule that cannot land within the span it
// searches.
std::optional<QDate> nextDay(const Schedule& s, QDate from)
{
    if (!from.isValid() || !s.startDate.isValid())
        return std::nullopt;
    from = std::max(from, s.startDate);
    if (from.year() > LastYear)
        return std::nullopt;
    switch (s.frequency) {
    case Frequency::Daily:
        return from;
    case Frequency::Weekly:
        // Searches one week; a weekly rule with no day bits never lands.
        for (int i = 0; i < 7; ++i) {
            const QDate d = from.addDays(i);
            if (s.weekdays & (1 << d.dayOfWeek()))
                return d;
        }
        return std::nullopt;
    case Frequency::Monthly:
        // Tries this month and the next, with the day clamped to the month's length: day 31 from
        // 15 April gives 30 April.
        for (int k = 0; k < 2; ++k) {
            const QDate first = QDate(from.year(), from.month(), 1).addMonths(k);
            const QDate d(first.year(), first.month(), std::min(s.day, first.daysInMonth()));
            if (d >= from)
                return d;
        }
        return std::nullopt;
    case Frequency::Yearly:
        // Tries this year and the next; 29 February falls on the 28th in other years.
        for (int k = 0; k < 2; ++k) {
            const QDate first(from.year() + k, s.month, 1);
            const QDate d(first.year(), first.month(), std::min(s.day, first.daysInMonth()));
            if (d >= from)
                return d;
        }
        return std::nullopt;
    case Frequency::LunarYearly: {
        // Tries the lunar year containing from and the one after, using only ordinary months; a
        // month length of 0 ends the search with nothing.
        const std::optional<LunarDate> lunar = LunarDate::fromDate(from);
        if (!lunar)
            return std::nullopt;
        for (int year = lunar->year; year <= lunar->year + 1; ++year) {
            // The ordinary month only; a day it lacks that year is its last.
            const int length = LunarDate::monthLength(year, s.month, false);
            if (length == 0)
                return std::nullopt;
            const std::optional<QDate> d = LunarDate{year, s.month, false, std::min(s.day, length)}.toDate();
            if (d && *d >= from)
                return d;
        }
        return std::nullopt;
    }
    }
    return std::nullopt;
}

// The schedule's times strictly after `after`, up to and including `through`, at most limit of
// them, in ascending order; an empty `after` starts at the start date.
QStringList occurrences(const Schedule& s, const QString& after, const QString& through, int limit)
{
    QStringList out;
    if (!s.startDate.isValid() || !s.time.isValid())
        return out;
    QDate from = s.startDate;
    if (!after.isEmpty()) {
        const QDate afterDay = QDate::fromString(after.left(10), DayFormat);
        if (!afterDay.isValid())
            return out;
        // The day of `after` stays open only if its occurrence is later than `after`. After
        // "2024-03-05 08:00:00", a 09:00 rule can still fall on the 5th, while an 08:00 rule
        // starts from the 6th.
        from = std::max(from, occurrenceText(afterDay, s.time) > after ? afterDay : afterDay.addDays(1));
    }
    const QString suffix = timeText(s.time);
    // from always moves past the day just found, so each pass advances. The walk stops at limit,
    // the end date, `through`, or when nextDay finds nothing.
    while (out.size() < limit) {
        const std::optional<QDate> day = nextDay(s, from);
        if (!day || (s.end == End::OnDate && *day > s.endDate))
            break;
        const QString at = dayText(*day) + suffix;
        // Plain text comparison works because both texts have the same fixed width.
        if (at > through)
            break;
        out << at;
        from = day->addDays(1);
    }
    return out;
}

// True when `at` is exactly the text of a day the schedule falls on, at the schedule's time,
// between the start and any end date; an end by count is not checked here.
bool isOccurrence(const Schedule& s, const QString& at)
{
    if (at.size() != 19)
        return false;
    const QDate day = QDate::fromString(at.left(10), DayFormat);
    return day.isValid() && day >= s.startDate && occurrenceText(day, s.time) == at && nextDay(s, day) == day &&
           (s.end != End::OnDate || day <= s.endDate);
}

// Validates, then inserts the rule with the book id first, the rule values, paused, confirm and
// the creation time; settled is left unset. On failure id is reset to 0.
Saved add(Database& db, qint64 bookId, const Rule& rule, const Clock& clock)
{
    Saved out;
    out.error = check(rule);
    if (!out.error.isEmpty())
        return out;
    QVariantList values{QVariant(bookId)};
    values << ruleValues(rule) << int(rule.paused) << int(rule.confirm) << Timestamp::text(clock.now());
    const Outcome done = db.transaction([&] {
        const Outcome inserted = db.execute(
            QStringLiteral("INSERT INTO recurring_rules (userid, lb, kind, fen, fl, ljr, bs, start, frequency, "
                           "weekdays, month, day, end_kind, end_date, end_count, paused, confirm, created) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            values);
        out.id = inserted.insertId;
        return inserted.ok;
    });
    out.ok = done.ok;
    out.error = done.error;
    if (!out.ok)
        out.id = 0;
    return out;
}

// paused is not part of this update, and an invalid or missing rule is refused with its message.
Outcome update(Database& db, qint64 bookId, const Rule& rule)
{
    if (const QString why = check(rule); !why.isEmpty())
        return refused(why);
    QString failure;
    const Outcome done = db.transaction([&] {
        const std::optional<StoredRule> before = findRule(db, bookId, rule.id, &failure);
        if (!before)
            return false;
        QString settled = before->settled;
        // When the schedule changes, settled moves to at least the latest handled occurrence, so
        // the new schedule never produces times at or before one already handled.
        if (!(before->rule.schedule == rule.schedule)) {
            // What the old schedule made stays made; the new one starts after it.
            bool ok = false;
            settled = std::max(settled, lastHandled(db, bookId, rule.id, &ok));
            if (!ok)
                return false;
        }
        QVariantList values = ruleValues(rule);
        values << int(rule.confirm) << (settled.isEmpty() ? QVariant() : QVariant(settled)) << QVariant(rule.id)
               << QVariant(bookId);
        return db
            .execute(QStringLiteral("UPDATE recurring_rules SET lb = ?, kind = ?, fen = ?, fl = ?, ljr = ?, bs = ?, "
                                    "start = ?, frequency = ?, weekdays = ?, month = ?, day = ?, end_kind = ?, "
                                    "end_date = ?, end_count = ?, confirm = ?, settled = ? WHERE id = ? AND "
                                    "userid = ?"),
                     values)
            .ok;
    });
    // A failure from findRule, such as a missing rule, becomes a refusal carrying its message;
    // otherwise the transaction's own outcome is returned.
    return failure.isEmpty() || done.ok ? done : refused(failure);
}

// Asking for the state the rule is already in changes nothing.
Outcome setPaused(Database& db, qint64 bookId, qint64 ruleId, bool paused, const Clock& clock)
{
    QString failure;
    const Outcome done = db.transaction([&] {
        const std::optional<StoredRule> before = findRule(db, bookId, ruleId, &failure);
        if (!before)
            return false;
        if (before->rule.paused == paused)
            return true;
        if (paused)
            return db
                .execute(QStringLiteral("UPDATE recurring_rules SET paused = 1 WHERE id = ? AND userid = ?"),
                         {QVariant(ruleId), QVariant(bookId)})
                .ok;
        // Resuming moves settled up to now, so the times that passed while paused never become
        // due.
        const QString settled = std::max(before->settled, Timestamp::text(clock.now()));
        return db
            .execute(QStringLiteral("UPDATE recurring_rules SET paused = 0, settled = ? WHERE id = ? AND userid = ?"),
                     {settled, QVariant(ruleId), QVariant(bookId)})
            .ok;
    });
    return failure.isEmpty() || done.ok ? done : refused(failure);
}

// Deletes the rule's handled rows and then the rule. found turns false unless exactly one rule row
// went, which fails the transaction and returns NoSuchRule.
Outcome remove(Database& db, qint64 bookId, qint64 ruleId)
{
    bool found = true;
    const Outcome done = db.transaction([&] {
        if (!db.execute(QStringLiteral("DELETE FROM recurring_done WHERE rule_id = ? AND userid = ?"),
                        {QVariant(ruleId), QVariant(bookId)}))
            return false;
        const Outcome deleted = db.execute(QStringLiteral("DELETE FROM recurring_rules WHERE id = ? AND userid = ?"),
                                           {QVariant(ruleId), QVariant(bookId)});
        found = deleted.changes == 1;
        return deleted.ok && found;
    });
    return found ? done : refused(NoSuchRule);
}

namespace {

// Every rule of the book with its handled count and latest stored occurrence, and the occurrences handled past
// what each settled.
struct BookRules {
    // handled counts every handled occurrence, skips included. lastStored is the latest one that
    // produced a record, so skips are left out.
    struct Item {
        StoredRule stored;
        int handled = 0;
        QString lastStored;
    };
    std::vector<Item> items;
    Ahead ahead;
};

// A listing reads every rule with both subqueries. The running-only read drops paused rules and
// counts handled only for end_kind 2.
std::optional<BookRules> readBook(Database& db, qint64 bookId, bool runningOnly, QString* error)
{
    BookRules out;
    // The counts only where an end by count needs them or the list shows them: a rule's history may be long.
    const QString sql =
        QStringLiteral("SELECT ") + RuleColumns +
        QStringLiteral(
            ", CASE WHEN ? OR end_kind = 2 THEN (SELECT COUNT(*) FROM recurring_done d WHERE d.rule_id = "
            "r.id AND d.userid = r.userid) END AS handled, CASE WHEN ? THEN (SELECT MAX(occurrence) FROM "
            "recurring_done d WHERE d.rule_id = r.id AND d.userid = r.userid AND d.record_id IS NOT "
            "NULL) END AS last_stored FROM recurring_rules r WHERE userid = ? AND (paused = 0 OR ?) "
            "ORDER BY id");
    const bool listing = !runningOnly;
    // listing is bound to the three flag placeholders in order, with the book id in between.
    Outcome read = db.query(sql, {int(listing), int(listing), QVariant(bookId), int(listing)}, [&](const Row& row) {
        out.items.push_back({readRule(row), int(row.integer("handled")), row.text("last_stored")});
        return true;
    });
    // For each rule, every handled occurrence past its settled time; coalesce turns a NULL settled
    // into an empty text, so every handled occurrence of an unsettled rule is ahead.
    if (read)
        read = db.query(QStringLiteral("SELECT d.rule_id AS rule_id, d.occurrence AS occurrence FROM recurring_rules r "
                                       "CROSS JOIN recurring_done d ON d.rule_id = r.id AND d.occurrence > "
                                       "coalesce(r.settled, '') WHERE r.userid = ? AND d.userid = ?"),
                        {QVariant(bookId), QVariant(bookId)}, [&](const Row& row) {
                            out.ahead[row.integer("rule_id")].insert(row.text("occurrence"));
                            return true;
                        });
    if (!read) {
        *error = read.error;
        return std::nullopt;
    }
    return out;
}

const QSet<QString>& aheadOf(const Ahead& ahead, qint64 ruleId)
{
    // A shared empty set lets callers take a reference whether or not the rule has anything ahead.
    static const QSet<QString> none;
    const auto it = ahead.find(ruleId);
    return it == ahead.end() ? none : it->second;
}

}  // namespace

// Lists every rule of the book, paused ones included, with handled count, latest stored time and,
// for a running rule, its next pending time.
ListResult list(Database& db, qint64 bookId)
{
    ListResult out;
    const std::optional<BookRules> book = readBook(db, bookId, false, &out.error);
    if (!book)
        return out;
    for (const BookRules::Item& item : book->items) {
        Listed listed;
        listed.rule = item.stored.rule;
        listed.handled = item.handled;
        listed.lastStored = item.lastStored;
        const Schedule& s = item.stored.rule.schedule;
        if (s.end == End::AfterCount)
            listed.remaining = timesLeft(s, item.handled);
        if (!item.stored.rule.paused) {
            // Forever lets the next time lie in the future. The limit is 0 once a count rule has
            // had all its times, which leaves nextDue empty.
            const QStringList next = pending(item.stored, aheadOf(book->ahead, listed.rule.id), Forever,
                                             std::min(1, timesLeft(s, item.handled)));
            listed.nextDue = next.value(0);
        }
        out.rules.push_back(std::move(listed));
    }
    out.ok = true;
    return out;
}

// One occurrence per pending time, each carrying the rule's entry as it stands.
std::vector<Occurrence> DueRule::occurrences() const
{
    std::vector<Occurrence> out;
    out.reserve(size_t(times.size()));
    for (const QString& at : times)
        out.push_back({rule.id, at, rule.entry});
    return out;
}

// Running rules only, with now as the walk's end. The limit is the rule's remaining count, so a
// rule ending by count never reports more times than it has left.
DueResult due(Database& db, qint64 bookId, const Clock& clock)
{
    DueResult out;
    const std::optional<BookRules> book = readBook(db, bookId, true, &out.error);
    if (!book)
        return out;
    const QString now = Timestamp::text(clock.now());
    for (const BookRules::Item& item : book->items) {
        const QSet<QString>& ahead = aheadOf(book->ahead, item.stored.rule.id);
        QStringList times = pending(item.stored, ahead, now, timesLeft(item.stored.rule.schedule, item.handled));
        if (times.isEmpty())
            continue;
        out.total += int(times.size());
        out.rules.push_back({item.stored.rule, std::move(times)});
    }
    out.ok = true;
    return out;
}

StoreResult store(Database& db, qint64 bookId, const std::vector<Occurrence>& chosen,
                  const std::function<bool(SaveStep)>& steps)
{
    return handle(db, bookId, chosen, false, steps);
}

StoreResult skip(Database& db, qint64 bookId, const std::vector<Occurrence>& declined,
                 const std::function<bool(SaveStep)>& steps)
{
    return handle(db, bookId, declined, true, steps);
}

QString storedLogContent(const QString& category, const QStringList& times, qint64 incomeFen, qint64 expenseFen)
{
    // Category, number of occurrences, income and expense totals, and the span of days.
    return category + QStringLiteral(" 共 ") + QString::number(times.size()) + QStringLiteral(" 笔，+") +
           Money::formatFen(incomeFen) + QStringLiteral("元，-") + Money::formatFen(expenseFen) +
           QStringLiteral("元，") + range(times);
}

QString skippedLogContent(const QString& category, const QStringList& times)
{
    return category + QStringLiteral(" 跳过 ") + QString::number(times.size()) + QStringLiteral(" 次，") + range(times);
}

// The rule's schedule as display text; weekday names are taken from names at index d - 1 for bit
// d.
QString frequencyText(const Schedule& s)
{
    switch (s.frequency) {
    case Frequency::Daily:
        return QStringLiteral("每天");
    case Frequency::Weekly: {
        static const QString names = QStringLiteral("一二三四五六日");
        QStringList days;
        for (int d = 1; d <= 7; ++d) {
            if (s.weekdays & (1 << d))
                days << QString(names[d - 1]);
        }
        return QStringLiteral("每周") + days.join(QStringLiteral("、"));
    }
    case Frequency::Monthly:
        // Day 31 or more is shown as the month's last day, matching how nextDay clamps it.
        return s.day >= 31 ? QStringLiteral("每月最后一天")
                           : QStringLiteral("每月") + QString::number(s.day) + QStringLiteral("日");
    case Frequency::Yearly:
        return QStringLiteral("每年") + QString::number(s.month) + QStringLiteral("月") + QString::number(s.day) +
               QStringLiteral("日");
    case Frequency::LunarYearly: {
        // Year 0 is used only to build the month and day names.
        const LunarDate lunar{0, s.month, false, s.day};
        return QStringLiteral("每年农历") + lunar.monthName() + lunar.dayName();
    }
    }
    return {};
}

// The rule as one log line: category, kind, amount, frequency, start, and any end date or count.
QString ruleLogContent(const Rule& rule)
{
    const Schedule& s = rule.schedule;
    QString text = rule.entry.category +
                   (rule.entry.kind == Kind::Income ? QStringLiteral(" 收入 ") : QStringLiteral(" 支出 ")) +
                   Money::formatFen(rule.entry.fen) + QStringLiteral("元，") + frequencyText(s) + QStringLiteral("，") +
                   occurrenceText(s.startDate, s.time) + QStringLiteral(" 起");
    if (s.end == End::OnDate)
        text += QStringLiteral("，至 ") + s.endDate.toString(DayFormat);
    else if (s.end == End::AfterCount)
        text += QStringLiteral("，共 ") + QString::number(s.endCount) + QStringLiteral(" 次");
    return text;
}

}  // namespace Recurring
