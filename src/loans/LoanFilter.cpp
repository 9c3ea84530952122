#include "loans/LoanFilter.h"

#include <QStringList>

namespace LoanFilters {

namespace {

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

Statement listStatement(qint64 bookId, const LoanFilter& filter)
{
    Statement st;
    st.sql = QStringLiteral("SELECT id, name, jktime, ddh, lc, qqqq1, qqqq2, fl, bs FROM jk_main WHERE userid = ?");
    st.values << QVariant(bookId);

    if (filter.showLent && !filter.showBorrowed) {
        st.sql += QStringLiteral(" AND lc = ?");
        st.values << QStringLiteral("借出");
    } else if (filter.showBorrowed && !filter.showLent) {
        st.sql += QStringLiteral(" AND lc = ?");
        st.values << QStringLiteral("借入");
    } else if (!filter.showLent && !filter.showBorrowed) {
        // Neither type ticked: neither type is listed.
        st.sql += QStringLiteral(" AND 0");
    }

    // Cleared or not is decided in whole fen, as the list shows the amount: a stored residue such as
    // 1e-13 left by an earlier release counts as 0.
    switch (filter.view) {
    case LoanView::All:
        break;
    case LoanView::NotCleared:
        st.sql += QStringLiteral(" AND round(ifnull(qqqq2, 0) * 100) > 0");
        break;
    case LoanView::Cleared:
        st.sql += QStringLiteral(" AND round(ifnull(qqqq2, 0) * 100) <= 0");
        break;
    case LoanView::DateRange:
        st.sql += QStringLiteral(" AND jktime BETWEEN ? AND ?");
        st.values << filter.dateFrom + QStringLiteral(" 00:00:00") << filter.dateTo + QStringLiteral(" 23:59:59");
        break;
    case LoanView::Keyword:
        if (!filter.keyword.isEmpty()) {
            // The keyword's own % and _ keep their LIKE meaning, as in the ledger's search.
            st.sql += QStringLiteral(
                " AND (name LIKE '%' || ? || '%' OR ddh LIKE '%' || ? || '%' OR fl LIKE '%' || ? || '%'"
                " OR bs LIKE '%' || ? || '%')");
            st.values << filter.keyword << filter.keyword << filter.keyword << filter.keyword;
        }
        break;
    }
    st.sql += QStringLiteral(" ORDER BY jktime DESC, id DESC");
    return st;
}

}  // namespace LoanFilters
