#include "app/ui/LedgerRows.h"

#include "common/Money.h"
#include "ledger/LedgerColumns.h"
#include "ledger/LedgerQueries.h"

#include <QHeaderView>
#include <QTableView>

namespace {

QString oneLine(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

}  // namespace

std::vector<ListColumn> LedgerRows::columns()
{
    constexpr Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    constexpr Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    constexpr Qt::Alignment centre = Qt::AlignCenter;
    struct Shape {
        int width;
        Qt::Alignment alignment;
    };
    // After the hidden id, in the order of LedgerColumns::titles().
    const Shape shapes[] = {{60, centre}, {150, centre}, {150, centre}, {100, right},
                            {100, right}, {150, centre}, {125, centre}, {150, left}};
    std::vector<ListColumn> out{{QStringLiteral("id"), 0, left, true}};
    const QStringList titles = LedgerColumns::titles();
    for (int c = 0; c < int(std::size(shapes)); ++c)
        out.push_back({titles.at(c), shapes[c].width, shapes[c].alignment});
    return out;
}

ListModel* LedgerRows::setUpList(QTableView* view, QObject* owner)
{
    auto* model = new ListModel(columns(), owner);
    ::setUpList(view, model, QAbstractItemView::ExtendedSelection);
    view->setAlternatingRowColors(true);
    view->setShowGrid(true);
    view->horizontalHeader()->setSectionsClickable(true);
    view->horizontalHeader()->setHighlightSections(false);
    return model;
}

LedgerRows::LedgerRows(std::shared_ptr<const LedgerTable> table)
    : table_(table ? std::move(table) : std::make_shared<const LedgerTable>())
{
}

QString LedgerRows::text(int row, int column) const
{
    const LedgerTable& t = *table_;
    switch (column) {
    case IdColumn:
        return QString::number(t.id(row));
    case NumberColumn:
        return QString::number(row + 1);
    case TimeColumn:
        return t.time(row);
    case CategoryColumn:
        return t.category(row);
    case IncomeColumn:
        return Money::format(t.income(row));
    case ExpenseColumn:
        return Money::format(t.expense(row));
    case AccountColumn:
        return t.account(row);
    case HandlerColumn:
        return t.handler(row);
    case NoteColumn:
        return oneLine(t.note(row));
    }
    return {};
}

QVariant LedgerRows::raw(int row, int column) const
{
    const LedgerTable& t = *table_;
    switch (column) {
    case IdColumn:
        return t.id(row);
    case NumberColumn:
        return row + 1;
    case IncomeColumn:
        return t.income(row);
    case ExpenseColumn:
        return t.expense(row);
    case NoteColumn:
        return t.note(row);
    default:
        return text(row, column);
    }
}

QString LedgerRows::toolTip(int row, int column) const
{
    return column == NoteColumn ? table_->note(row) : QString();
}

ExportTable LedgerRows::exportTable() const
{
    ExportTable out;
    out.titles = LedgerColumns::titles();
    // 序号, 收入 and 支出 after the hidden id column.
    out.numericColumns = {NumberColumn - 1, IncomeColumn - 1, ExpenseColumn - 1};
    out.rowCount = count();
    out.row = [rows = LedgerRows(table_)](int row) {
        QStringList cells;
        cells.reserve(ColumnCount - 1);
        for (int c = NumberColumn; c < ColumnCount; ++c)
            cells << rows.text(row, c);
        return cells;
    };
    return out;
}

QString LedgerRows::selectionStatistics(const QVector<int>& rows) const
{
    return LedgerQueries::selectionStatistics(*table_, rows);
}
