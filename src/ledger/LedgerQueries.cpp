#include "ledger/LedgerQueries.h"

#include "common/Money.h"
#include "ledger/LedgerColumns.h"
#include "storage/Database.h"

namespace LedgerQueries {

Statement listStatement(qint64 bookId, const LedgerFilter& filter)
{
    Statement st;
    st.sql = QStringLiteral("SELECT id, addtime, lb, q1, q2, fl, ljr, bs FROM main_tuvo WHERE userid = ?");
    st.values << QVariant(bookId);

    QStringList conditions;
    if (filter.dateFrom && filter.dateTo) {
        conditions << QStringLiteral("addtime BETWEEN ? AND ?");
        st.values << *filter.dateFrom << *filter.dateTo;
    } else if (filter.dateFrom) {
        conditions << QStringLiteral("addtime >= ?");
        st.values << *filter.dateFrom;
    } else if (filter.dateTo) {
        conditions << QStringLiteral("addtime <= ?");
        st.values << *filter.dateTo;
    }
    const char* searchColumn = filter.hasKeyword() ? LedgerColumns::searchColumn(filter.keywordField) : nullptr;
    if (searchColumn) {
        // The keyword's own % and _ keep their LIKE meaning; a NULL column matches neither test.
        conditions << QLatin1String(searchColumn) + (filter.keywordNegated ? QStringLiteral(" NOT LIKE '%' || ? || '%'")
                                                                           : QStringLiteral(" LIKE '%' || ? || '%'"));
        st.values << filter.keyword;
    }
    // Grouped, so that 或者 never reaches past the book.
    if (!conditions.isEmpty())
        st.sql += QStringLiteral(" AND (") +
                  conditions.join(filter.combineWithOr ? QStringLiteral(" OR ") : QStringLiteral(" AND ")) +
                  QLatin1Char(')');

    const char* order = LedgerColumns::orderColumn(filter.orderColumn);
    const QString direction = filter.orderDescending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    st.sql += QStringLiteral(" ORDER BY ") + QLatin1String(order) + direction;
    // Rows with equal keys (a batch shares its time) keep one order from load to load.
    if (qstrcmp(order, "id") != 0)
        st.sql += QStringLiteral(", id") + direction;
    return st;
}

std::shared_ptr<const LedgerTable> load(Database& db, qint64 bookId, const LedgerFilter& filter, QString* error)
{
    const Statement st = listStatement(bookId, filter);
    LedgerTableBuilder builder;
    int cId = -1, cTime = -1, cCategory = -1, cIncome = -1, cExpense = -1, cAccount = -1, cHandler = -1, cNote = -1;
    bool resolved = false;
    const Outcome ok = db.query(st.sql, st.values, [&](const Row& row) {
        if (!resolved) {
            cId = row.index("id");
            cTime = row.index("addtime");
            cCategory = row.index("lb");
            cIncome = row.index("q1");
            cExpense = row.index("q2");
            cAccount = row.index("fl");
            cHandler = row.index("ljr");
            cNote = row.index("bs");
            resolved = true;
        }
        builder.add(row.integer(cId), row.utf8(cTime), row.utf8(cCategory), row.real(cIncome), row.real(cExpense),
                    row.utf8(cAccount), row.utf8(cHandler), row.utf8(cNote));
        return true;
    });
    if (!ok) {
        if (error)
            *error = ok.error;
        return nullptr;
    }
    return builder.finish();
}

bool keywordFits(const QString& keyword)
{
    // UTF-8 takes at most three bytes for each UTF-16 unit: most keywords need no conversion to tell.
    return keyword.size() * 3 <= MaxKeywordBytes || keyword.toUtf8().size() <= MaxKeywordBytes;
}

QString totalsLine(const LedgerTable& table)
{
    const Money::Total& income = table.incomeTotal();
    const Money::Total& expense = table.expenseTotal();
    return QStringLiteral("当前记录总收入：") + income.text() + QStringLiteral(" 元，总支出：") + expense.text() +
           QStringLiteral(" 元，结余：") + (income - expense).text() + QStringLiteral(" 元");
}

QString selectionStatistics(const LedgerTable& table, const QVector<int>& rows)
{
    Money::Total income;
    Money::Total expense;
    int count = 0;
    for (const int row : rows) {
        if (row < 0 || row >= table.size())
            continue;
        income.add(table.income(row));
        expense.add(table.expense(row));
        ++count;
    }
    if (count < 2)
        return TooFewSelected;
    return QStringLiteral("选择的 ") + QString::number(count) + QStringLiteral(" 行账目中，总收入：") + income.text() +
           QStringLiteral("元，总支出：") + expense.text() + QStringLiteral("元，结余：") + (income - expense).text() +
           QStringLiteral("元");
}

bool addRecords(Database& db, qint64 bookId, const QString& addtime, const QVector<NewRecord>& records, QString* error)
{
    static const QString sql = QStringLiteral(
        "INSERT INTO main_tuvo (addtime, lb, q1, q2, fl, bs, userid, ljr) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    const Outcome done = db.transaction([&] {
        for (const NewRecord& r : records) {
            if (!db.execute(sql,
                            {addtime, r.category, r.income, r.expense, r.account, r.note, QVariant(bookId), r.handler}))
                return false;
        }
        return true;
    });
    if (!done && error)
        *error = done.error;
    return done.ok;
}

bool updateRecord(Database& db, qint64 bookId, const LedgerRecord& record, QString* error)
{
    QString failure;
    const Outcome done = db.transaction([&] {
        const Outcome updated =
            db.execute(QStringLiteral("UPDATE main_tuvo SET addtime = ?, lb = ?, q1 = ?, q2 = ?, fl = ?, bs = ?, "
                                      "ljr = ? WHERE id = ? AND userid = ?"),
                       {record.addtime, record.category, record.income, record.expense, record.account, record.note,
                        record.handler, QVariant(record.id), QVariant(bookId)});
        if (updated && updated.changes != 1)
            failure = QStringLiteral("记录不存在");
        return updated && updated.changes == 1;
    });
    if (!done && error)
        *error = failure.isEmpty() ? done.error : failure;
    return done.ok;
}

bool deleteRecords(Database& db, qint64 bookId, const QVector<qint64>& ids, QString* error)
{
    static const QString sql = QStringLiteral("DELETE FROM main_tuvo WHERE id = ? AND userid = ?");
    const Outcome done = db.transaction([&] {
        for (const qint64 id : ids) {
            if (!db.execute(sql, {QVariant(id), QVariant(bookId)}))
                return false;
        }
        return true;
    });
    if (!done && error)
        *error = done.error;
    return done.ok;
}

QString addedLogContent(int count, const Money::Total& income, const Money::Total& expense)
{
    return QStringLiteral("共 ") + QString::number(count) + QStringLiteral(" 笔，+") + income.text() +
           QStringLiteral("元，-") + expense.text() + QStringLiteral("元");
}

QString editedLogContent(const LedgerRecord& before, const LedgerRecord& after)
{
    return QStringLiteral("原收入：") + Money::format(before.income) + QStringLiteral("元，改成收入：") +
           Money::format(after.income) + QStringLiteral("元；原支出：") + Money::format(before.expense) +
           QStringLiteral("元，改成支出：") + Money::format(after.expense) + QStringLiteral("元");
}

QString deletedLogContent(int count)
{
    return QStringLiteral("共删除了") + QString::number(count) + QStringLiteral("个记录");
}

}  // namespace LedgerQueries
