#pragma once

#include <QDate>
#include <QString>
#include <QVariantList>

#include <optional>

// The five commands that make a loan list; a new one replaces the one before.
enum class LoanView { All, NotCleared, Cleared, DateRange, Keyword };

// The selection that produced the loan list now shown, kept so the list can be run again after a change.
struct LoanFilter {
    bool showLent = true;      // 借出 ticked
    bool showBorrowed = true;  // 借入 ticked
    LoanView view = LoanView::All;
    QString dateFrom;  // "yyyy-MM-dd", first loan day, included
    QString dateTo;    // "yyyy-MM-dd", last loan day, included
    QString keyword;   // as typed
    QString caption;
};

namespace LoanFilters {

// All, not cleared or cleared; another view is taken as all.
LoanFilter status(LoanView view, bool showLent, bool showBorrowed);
LoanFilter dateRange(QDate from, QDate to, bool showLent, bool showBorrowed);
LoanFilter keyword(const QString& keyword, bool showLent, bool showBorrowed);

// The list statement: fixed text, every value bound, newest loan first.
struct Statement {
    QString sql;
    QVariantList values;
};
Statement listStatement(qint64 bookId, const LoanFilter& filter);

// The list statement's conditions: scope, the book, which the index on (userid, jktime) serves; the loan days,
// both ends included, when given; and the rest, " AND …" or empty. Each part's values bind in order.
struct Conditions {
    QString scope;
    QVariantList scopeValues;
    std::optional<QVariant> first;
    std::optional<QVariant> last;
    QString rest;
    QVariantList restValues;
};
Conditions conditions(qint64 bookId, const LoanFilter& filter);

// The list's columns as the statement selects them.
inline const QString ListColumns = QStringLiteral("id, name, jktime, ddh, lc, qqqq1, qqqq2, fl, bs");

}  // namespace LoanFilters
