#pragma once

#include "ledger/StatementImport.h"
#include "planning/Budgets.h"
#include "planning/Recurring.h"

#include <optional>
#include <vector>

// The due occurrences of recurring rules as the confirmation window shows them: the import preview's rows, one
// group a rule, each row an occurrence at its own time, ticked.
namespace DueEntries {

// "房租（每月1日）": what a rule's group is called.
QString groupName(const Recurring::Rule& rule);
// One preview a rule, in the order of due.rules; a row's line is its occurrence's place among the rule's times,
// from 1.
std::vector<StatementImport::Preview> previews(const Recurring::DueResult& due);

// The occurrence a row stands for, with the fields the user left in it: one of 收入 or 支出, more than 0. None
// with error set otherwise.
std::optional<Recurring::Occurrence> occurrenceOf(const Recurring::DueRule& rule, int line, const QStringList& fields,
                                                  QString* error);

// The rules of due that ask before they record.
Recurring::DueResult needingConfirmation(Recurring::DueResult due);
// "房租 3 笔、工资 3 笔"
QString countsText(const Recurring::DueResult& due);
// What storing the occurrences adds to the spending the budgets watch.
std::vector<Budgets::Change> budgetChanges(const std::vector<Recurring::Occurrence>& occurrences);

// Stores the occurrences of due's rules that record without asking, with what they did to today's budgets.
struct StoredAtOnce {
    Recurring::StoreResult stored;
    QStringList budgetNotices;
};
StoredAtOnce storeAtOnce(Database& db, qint64 bookId, QDate today, const Recurring::DueResult& due);

}  // namespace DueEntries
