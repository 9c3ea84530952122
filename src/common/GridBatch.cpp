/*
 * Checks an entry grid's batch before anything of it is stored. check skips rows without an entry,
 * runs checkRow on each remaining row and stops at the first row that fails, handing back that
 * row's result with its bad cell and problem. Otherwise it gathers every checked row in grid
 * order. checkRow tests the cells left to right: a missing required cell first, then a text
 * outside the allowed list, then an amount that does not parse. Result::sum adds one column's fen
 * over all kept rows.
 */
#include "common/GridBatch.h"

namespace GridBatch {

Money::Total Result::sum(int column) const
{
    Money::Total total;
    for (const Row& row : rows)
        total.addFen(row.fen.value(column));
    return total;
}

bool hasEntry(const QStringList& cells)
{
    for (const QString& text : cells) {
        if (!text.trimmed().isEmpty())
            return true;
    }
    return false;
}

Result checkRow(const QStringList& cells, const QList<Column>& columns, int gridRow)
{
    Result result;
    Row row;
    row.gridRow = gridRow;
    row.texts.reserve(columns.size());
    row.fen.reserve(columns.size());
    for (int column = 0; column < columns.size(); ++column) {
        const Column& c = columns[column];
        const QString text = cells.value(column).trimmed();
        Problem problem = Problem::None;
        qint64 fen = 0;
        // This order matters: an empty required cell is Missing even in an amount column, while an
        // empty optional amount cell goes on to Money::parse and counts as 0.
        if (text.isEmpty() && c.required) {
            problem = Problem::Missing;
        } else if (!text.isEmpty() && !c.allowed.isEmpty() && !c.allowed.contains(text)) {
            problem = Problem::NotAllowed;
        } else if (c.amount) {
            if (const std::optional<qint64> parsed = Money::parse(text))
                fen = *parsed;
            else
                problem = Problem::NotAnAmount;
        }
        // Only the leftmost bad cell is reported, and the partly built row is dropped.
        if (problem != Problem::None) {
            result.badRow = gridRow;
            result.badColumn = column;
            result.problem = problem;
            return result;
        }
        row.texts << text;
        row.fen << fen;
    }
    result.rows << row;
    return result;
}

Result check(const QList<QStringList>& rows, const QList<Column>& columns)
{
    Result result;
    for (int gridRow = 0; gridRow < rows.size(); ++gridRow) {
        if (!hasEntry(rows[gridRow]))
            continue;
        Result one = checkRow(rows[gridRow], columns, gridRow);
        if (!one.ok())
            return one;
        // A kept row keeps its own gridRow: for rows {"", "x"}, row 0 is skipped and the kept row
        // has gridRow 1.
        result.rows << one.rows.front();
    }
    return result;
}

QString notAnAmountMessage(int gridRow, const QString& column, const QString& action)
{
    // gridRow + 1 counts lines from 1. The two-argument arg fills %2 and %3 in one pass, so a "%3"
    // inside the column name is left as it is.
    return QStringLiteral("第%1行的“%2”不是有效的金额，请改正后再%3。").arg(gridRow + 1).arg(column, action);
}

}  // namespace GridBatch
