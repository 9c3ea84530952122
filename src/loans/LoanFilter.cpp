/*
 * Builds the loan-list filters for the three kinds of list command, each with the caption the
 * window shows, and turns a filter into SQL. The conditions function splits a filter into three
 * parts: the book scope, optional jktime bounds that only a date range sets, and the rest, which
 * holds the type and view conditions. listStatement joins the parts in that same order, so the
 * bound values line up with their placeholders. The paged loan view builds its query from the same
 * conditions.
 */
#include "loans/LoanFilter.h"

#include <QStringList>

namespace LoanFilters {

namespace {

// The caption names a type only when exactly one is ticked. Both or neither ticked gives 记录. For
// example, lent only with NotCleared gives 查看所有未还清的借出.
QString statusCaption(LoanView view, bool showLent, bool showBorrowed)
{
    QString what = QStringLiteral("记录");
    if (showLent && !showBorrowed)
        what = QStringLiteral("借出");
    else if (showBorrowed && !showLent)
        what = QStringLiteral("借入");
    switch (view) {
    case LoanView::NotCleared:
        return QStringLiteral("查看所有未还清的") + what;
    case LoanView::Cleared:
        return QStringLiteral("查看所有已还清的") + what;
    default:
        return QStringLiteral("查看所有") + what;
    }
}

}  // namespace

LoanFilter status(LoanView view, bool showLent, bool showBorrowed)
{
    // DateRange and Keyword become All here. Otherwise a status filter would carry a date or
    // keyword view with empty fields.
    if (view != LoanView::NotCleared && view != LoanView::Cleared)
        view = LoanView::All;
    LoanFilter f;
    f.showLent = showLent;
    f.showBorrowed = showBorrowed;
    f.view = view;
    f.caption = statusCaption(view, showLent, showBorrowed);
    return f;
}

LoanFilter dateRange(QDate from, QDate to, bool showLent, bool showBorrowed)
{
    LoanFilter f;
    f.showLent = showLent;
    f.showBorrowed = showBorrowed;
    f.view = LoanView::DateRange;
    f.dateFrom = from.toString(QStringLiteral("yyyy-MM-dd"));
    f.dateTo = to.toString(QStringLiteral("yyyy-MM-dd"));
    f.caption = QStringLiteral("根据借款时间从 ") + f.dateFrom + QStringLiteral(" 到 ") + f.dateTo;
    return f;
}

LoanFilter keyword(const QString& keyword, bool showLent, bool showBorrowed)
{
    LoanFilter f;
    f.showLent = showLent;
    f.showBorrowed = showBorrowed;
    f.view = LoanView::Keyword;
    f.keyword = keyword;
    f.caption = QStringLiteral("根据关键字搜索： ") + keyword;
    return f;
}

Conditions conditions(qint64 bookId, const LoanFilter& filter)
{
    Conditions c;
    c.scope = QStringLiteral("userid = ?");
    c.scopeValues << QVariant(bookId);
    if (filter.view == LoanView::DateRange) {
        // Appending the first and last second makes the text BETWEEN cover both whole days, so a
        // loan at 23:59:59 of the last day is still listed.
        c.first = filter.dateFrom + QStringLiteral(" 00:00:00");
        c.last = filter.dateTo + QStringLiteral(" 23:59:59");
    }

    // Only one type ticked adds an lc condition. Both ticked adds nothing.
    if (filter.showLent && !filter.showBorrowed) {
        c.rest += QStringLiteral(" AND lc = ?");
        c.restValues << QStringLiteral("借出");
    } else if (filter.showBorrowed && !filter.showLent) {
        c.rest += QStringLiteral(" AND lc = ?");
        c.restValues << QStringLiteral("借入");
    } else if (!filter.showLent && !filter.showBorrowed) {
        // Neither type ticked: neither type is listed.
        c.rest += QStringLiteral(" AND 0");
    }

    // Cleared or not is decided in whole fen, as the list shows the amount: a stored residue such as
    // 1e-13 left by an earlier release counts as 0.
    switch (filter.view) {
    case LoanView::All:
    case LoanView::DateRange:
        break;
    case LoanView::NotCleared:
        // A stored 0.004 yuan gives round(0.4) = 0, so it is listed as cleared. A NULL outstanding
        // amount also counts as 0.
        c.rest += QStringLiteral(" AND round(ifnull(qqqq2, 0) * 100) > 0");
        break;
    case LoanView::Cleared:
        c.rest += QStringLiteral(" AND round(ifnull(qqqq2, 0) * 100) <= 0");
        break;
    case LoanView::Keyword:
        // An empty keyword adds no condition, so every loan of the ticked types is listed.
        if (!filter.keyword.isEmpty()) {
            // The keyword's own % and _ keep their LIKE meaning, as in the ledger's search.
            c.rest += QStringLiteral(
                " AND (name LIKE '%' || ? || '%' OR ddh LIKE '%' || ? || '%' OR fl LIKE '%' || ? || '%'"
                " OR bs LIKE '%' || ? || '%')");
            // One value per placeholder, in the order name, ddh, fl, bs.
            c.restValues << filter.keyword << filter.keyword << filter.keyword << filter.keyword;
        }
        break;
    }
    return c;
}

Statement listStatement(qint64 bookId, const LoanFilter& filter)
{
    const Conditions c = conditions(bookId, filter);
    Statement st;
    st.sql = QStringLiteral("SELECT ") + ListColumns + QStringLiteral(" FROM jk_main WHERE ") + c.scope;
    st.values = c.scopeValues;
    // Only a date range sets the bounds, and it always sets both.
    if (c.first && c.last) {
        st.sql += QStringLiteral(" AND jktime BETWEEN ? AND ?");
        st.values << *c.first << *c.last;
    }
    // Newest loan first, and id breaks ties between equal times so the order is stable. The rest's
    // values go after the date values, as their placeholders do.
    st.sql += c.rest + QStringLiteral(" ORDER BY jktime DESC, id DESC");
    st.values += c.restValues;
    return st;
}

}  // namespace LoanFilters
