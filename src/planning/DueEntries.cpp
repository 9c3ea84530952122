/*
 * Turns the due occurrences of recurring rules into import-preview groups for the confirmation
 * window, reads an edited row back into an occurrence, and stores straight away the rules that
 * need no confirmation. previews and occurrenceOf share one convention: a row's line is its
 * 1-based place in the rule's times, so line n maps back to rule.times[n - 1]. storeAtOnce hands
 * its occurrences to Recurring::store and asks Budgets for notices only when at least one was
 * stored.
 */
#include "planning/DueEntries.h"

#include "common/Money.h"

namespace DueEntries {

QString groupName(const Recurring::Rule& rule)
{
    // The rule's category followed by its frequency text in full-width parentheses.
    return rule.entry.category + QStringLiteral("（") + Recurring::frequencyText(rule.schedule) + QStringLiteral("）");
}

std::vector<StatementImport::Preview> previews(const Recurring::DueResult& due)
{
    using namespace RecordFields;
    std::vector<StatementImport::Preview> out;
    for (const Recurring::DueRule& rule : due.rules) {
        StatementImport::Preview p;
        p.fileName = groupName(rule.rule);
        const Recurring::Entry& e = rule.rule.entry;
        const QString amount = Money::formatFen(e.fen);
        const bool income = e.kind == Recurring::Kind::Income;
        // Each row copies the rule's fixed entry fields and starts ticked; line i + 1 is the index
        // occurrenceOf later reverses.
        for (int i = 0; i < rule.count(); ++i) {
            StatementImport::Row row;
            row.line = i + 1;
            row.cells = QStringList(ColumnCount);
            row.cells[Time] = rule.times[i];
            row.cells[Category] = e.category;
            // The formatted amount goes into exactly one of the two money cells, chosen by the
            // entry's kind, and the other cell stays empty.
            row.cells[Income] = income ? amount : QString();
            row.cells[Expense] = income ? QString() : amount;
            row.cells[Account] = e.account;
            row.cells[Handler] = e.handler;
            row.cells[Note] = e.note;
            row.ticked = true;
            p.rows.push_back(std::move(row));
        }
        out.push_back(std::move(p));
    }
    return out;
}

std::optional<Recurring::Occurrence> occurrenceOf(const Recurring::DueRule& rule, int line, const QStringList& fields,
                                                  QString* error)
{
    using namespace RecordFields;
    // Lines outside 1..count are rejected first, which keeps times[line - 1] in range below.
    if (line < 1 || line > rule.count()) {
        *error = QStringLiteral("这一行不是到期的周期记账。");
        return std::nullopt;
    }
    const std::optional<qint64> income = Money::parse(fields.value(Income));
    const std::optional<qint64> expense = Money::parse(fields.value(Expense));
    // Both cells must parse and be non-negative, and exactly one must be positive: 0 and 1200
    // gives an expense of 1200, while two positives or two zeros are refused.
    if (!income || !expense || *income < 0 || *expense < 0 || (*income > 0) == (*expense > 0)) {
        *error = QStringLiteral("请在“收入”或“支出”中填写一项大于0的金额。");
        return std::nullopt;
    }
    Recurring::Occurrence o;
    o.ruleId = rule.rule.id;
    o.at = rule.times[line - 1];
    o.entry.category = fields.value(Category).trimmed();
    o.entry.kind = *income > 0 ? Recurring::Kind::Income : Recurring::Kind::Expense;
    o.entry.fen = *income > 0 ? *income : *expense;
    o.entry.account = fields.value(Account).trimmed();
    o.entry.handler = fields.value(Handler).trimmed();
    // Unlike the other text fields, the note is kept as typed, without trimming.
    o.entry.note = fields.value(Note);
    return o;
}

Recurring::DueResult needingConfirmation(Recurring::DueResult due)
{
    // Rules that record without asking are dropped, so total is counted again from the remaining
    // rules' times.
    std::erase_if(due.rules, [](const Recurring::DueRule& r) { return !r.rule.confirm; });
    due.total = 0;
    for (const Recurring::DueRule& r : due.rules)
        due.total += r.count();
    return due;
}

QString countsText(const Recurring::DueResult& due)
{
    QStringList groups;
    for (const Recurring::DueRule& r : due.rules)
        groups << QStringLiteral("%1 %2 笔").arg(r.rule.entry.category).arg(r.count());
    return groups.join(QStringLiteral("、"));
}

std::vector<Budgets::Change> budgetChanges(const std::vector<Recurring::Occurrence>& occurrences)
{
    std::vector<Budgets::Change> changes;
    for (const Recurring::Occurrence& o : occurrences) {
        // Only expenses count against budgets; income occurrences add no change.
        if (o.entry.kind == Recurring::Kind::Expense)
            changes.push_back({o.at, o.entry.category, o.entry.fen});
    }
    return changes;
}

StoredAtOnce storeAtOnce(Database& db, qint64 bookId, QDate today, const Recurring::DueResult& due)
{
    std::vector<Recurring::Occurrence> atOnce;
    for (const Recurring::DueRule& r : due.rules) {
        // Rules with confirm set are left out here; their occurrences wait for the confirmation
        // window.
        if (!r.rule.confirm) {
            for (Recurring::Occurrence& o : r.occurrences())
                atOnce.push_back(std::move(o));
        }
    }
    StoredAtOnce out;
    // Starting with ok set means that when no rule records at once, the result reports success
    // without touching the database.
    out.stored.ok = true;
    if (atOnce.empty())
        return out;
    out.stored = Recurring::store(db, bookId, atOnce);
    // Budget notices are asked for only after a successful store that actually added something.
    if (out.stored.ok && out.stored.stored > 0)
        out.budgetNotices = Budgets::noticesAfterSave(db, bookId, today, budgetChanges(atOnce));
    return out;
}

}  // namespace DueEntries
