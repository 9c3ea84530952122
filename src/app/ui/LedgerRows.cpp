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

PagedRows::Row LedgerRows::values(const LedgerPage::Entry& entry)
{
    const LedgerRecord& r = entry.record;
    if (entry.gone)
        return {QVariant(r.id)};
    return {QVariant(r.id),      QVariant(),          QVariant(r.addtime), QVariant(r.category), QVariant(r.income),
            QVariant(r.expense), QVariant(r.account), QVariant(r.handler), QVariant(r.note)};
}

PagedRows::Source LedgerRows::viewSource(std::shared_ptr<LedgerView> view)
{
    return [view = std::move(view)](qint64 first, int count) -> std::optional<Page> {
        const std::optional<LedgerPage> page = view->rows(first, count);
        if (!page)
            return std::nullopt;
        Page out;
        out.reserve(page->rows.size());
        for (const LedgerPage::Entry& entry : page->rows)
            out.push_back(values(entry));
        return out;
    };
}

LedgerRows::LedgerRows(BackgroundWork& work, ListModel* model, int count, Source source, Options options)
    : PagedRows(work, model, count, std::move(source), options)
{
}

std::optional<LedgerRecord> LedgerRows::record(const Row& values)
{
    if (values.size() < ColumnCount)
        return std::nullopt;
    return LedgerRecord{values[IdColumn].toLongLong(),     values[TimeColumn].toString(),
                        values[CategoryColumn].toString(), values[IncomeColumn].toDouble(),
                        values[ExpenseColumn].toDouble(),  values[AccountColumn].toString(),
                        values[HandlerColumn].toString(),  values[NoteColumn].toString()};
}

std::optional<qint64> LedgerRows::id(int row) const
{
    if (const Row* values = cachedRow(row); values && !values->isEmpty())
        return values->at(IdColumn).toLongLong();
    return std::nullopt;
}

std::optional<LedgerRecord> LedgerRows::record(int row) const
{
    if (const Row* values = cachedRow(row))
        return record(*values);
    return std::nullopt;
}

QString LedgerRows::cellText(qint64 row, const Row& values, int column)
{
    if (column == NumberColumn)
        return QString::number(row + 1);
    // A row deleted since the snapshot shows its number alone.
    if (values.size() < ColumnCount)
        return {};
    const QVariant& value = values[column];
    switch (column) {
    case IdColumn:
        return QString::number(value.toLongLong());
    case IncomeColumn:
    case ExpenseColumn:
        return Money::format(value.toDouble());
    case NoteColumn:
        return oneLine(value.toString());
    default:
        return value.toString();
    }
}

QStringList LedgerRows::shownCells(qint64 row, const Row& values)
{
    QStringList cells;
    cells.reserve(ColumnCount - 1);
    for (int c = NumberColumn; c < ColumnCount; ++c)
        cells << cellText(row, values, c);
    return cells;
}

QString LedgerRows::text(int row, int column) const
{
    if (column == NumberColumn)
        return QString::number(row + 1);
    const Row* values = cachedRow(row);
    return values ? cellText(row, *values, column) : QString();
}

QVariant LedgerRows::raw(int row, int column) const
{
    if (column == NumberColumn)
        return row + 1;
    const Row* values = cachedRow(row);
    if (!values || column < 0 || column >= values->size())
        return {};
    return values->at(column);
}

QString LedgerRows::toolTip(int row, int column) const
{
    if (column != NoteColumn)
        return {};
    const Row* values = cachedRow(row);
    return values ? values->value(NoteColumn).toString() : QString();
}

ExportTable LedgerRows::exportTable(int count, Source source)
{
    // 序号, 收入 and 支出 after the hidden id column.
    return PagedRows::exportTable(LedgerColumns::titles(), {NumberColumn - 1, IncomeColumn - 1, ExpenseColumn - 1},
                                  count, std::move(source), &LedgerRows::shownCells);
}
