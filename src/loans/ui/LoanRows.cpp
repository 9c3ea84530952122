/*
 * Sets up the loans and repayment lists and supplies their rows. setUp builds a ListModel whose
 * first column is the hidden id, followed by the LoanTexts columns, and widens the timestamp
 * columns. PagedLoans reads loans from a LoanListView a page at a time through PagedRows and keeps
 * the first page for good. When that page already holds every row in statement order, it can give
 * a copy sorted in memory instead of asking the database. Rows are QVariant lists in Value order,
 * and loanOf turns them back into loans. text, raw and exportTable all map the list columns onto
 * these values. Repayments serves an in-memory vector.
 */
#include "loans/ui/LoanRows.h"

#include "common/Money.h"
#include "common/ui/Icons.h"
#include "common/ui/ListColumns.h"
#include "loans/LoanTexts.h"

#include <QMenu>

#include <QTableView>
#include <algorithm>
#include <numeric>

using LoanBook::Loan;

namespace LoanRows {

namespace {

Qt::Alignment alignment(LoanTexts::Align align)
{
    // Centre, and any value not listed, gives AlignCenter.
    switch (align) {
    case LoanTexts::Align::Left:
        return Qt::AlignLeft | Qt::AlignVCenter;
    case LoanTexts::Align::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case LoanTexts::Align::Centre:
        break;
    }
    return Qt::AlignCenter;
}

template <size_t N>
ListModel* setUp(QTableView* view, QObject* owner, const std::array<LoanTexts::Column, N>& visible)
{
    // The id column comes first to match IdColumn 0, so each visible column sits one index to the
    // right of its place in the LoanTexts array.
    std::vector<ListColumn> columns{{QStringLiteral("id"), 100, Qt::AlignCenter, true}};
    // The loans lists' titles stand over their cells the way the cells are aligned.
    for (const LoanTexts::Column& c : visible)
        columns.push_back({QString::fromUtf8(c.title), c.width, alignment(c.align), false, alignment(c.align)});
    auto* model = new ListModel(std::move(columns), owner);
    setUpList(view, model, QAbstractItemView::SingleSelection);
    for (size_t c = 0; c < N; ++c) {
        // int(c) + 1 skips the id column: for LoanColumns, the 借款日期 entry at index 2 is list
        // column 3.
        if (visible[c].timestamp)
            view->setColumnWidth(int(c) + 1, ListColumns::timestampWidth(view, visible[c].width));
    }
    return model;
}

// A loan's values in a paged row.
enum Value { Id, Name, Time, Ddh, Type, Amount, Owed, Account, Note, ValueCount };

// None for a loan gone since the snapshot.
std::optional<Loan> loanOf(const PagedRows::Row& r)
{
    // A row of a loan gone since the snapshot holds only its id (see rowOf), so it is shorter than
    // ValueCount and no Loan is made.
    if (r.size() < ValueCount)
        return std::nullopt;
    return Loan{r[Id].toLongLong(),   r[Name].toString(),    r[Time].toString(),
                r[Ddh].toString(),    r[Type].toString(),    r[Amount].toLongLong(),
                r[Owed].toLongLong(), r[Account].toString(), r[Note].toString()};
}

}  // namespace

ListModel* loansList(QTableView* view, QObject* owner)
{
    return setUp(view, owner, LoanTexts::LoanColumns);
}

ListModel* repaymentsList(QTableView* view, QObject* owner)
{
    return setUp(view, owner, LoanTexts::RepaymentColumns);
}

QMenu* rowMenu(QTableView* view, QWidget* owner)
{
    auto* menu = new QMenu(owner);
    menu->setObjectName(QStringLiteral("菜单一"));
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, owner, [view, menu](const QPoint& at) {
        if (view->indexAt(at).isValid())
            menu->popup(view->viewport()->mapToGlobal(at));
    });
    return menu;
}

QAction* addEntry(QMenu* menu, const QString& text, const QString& glyph, const QColor& colour)
{
    QAction* action = menu->addAction(Icons::glyph(glyph, colour, 16), text);
    action->setObjectName(text);
    return action;
}

PagedLoans::PagedLoans(BackgroundWork& work, ListModel* model, int count, Page firstPage, Source source,
                       Options options, bool inStatementOrder)
    : PagedRows(work, model, count, std::move(source), options),
      work_(work),
      model_(model),
      first_(std::move(firstPage))
{
    // The whole list is kept only when rows come in statement order and the first page already
    // reaches count; a sorted copy passes false, and sorted sets its all_.
    if (inStatementOrder && int(first_.size()) >= count)
        all_ = std::make_shared<const Page>(first_);
}

std::shared_ptr<PagedLoans> PagedLoans::sorted(int column, Qt::SortOrder order) const
{
    if (!all_)
        return nullptr;
    // column is a list column with the id at 0, so visible is a Value index. Example: list column
    // 6 (借款金额) gives 5, Amount; list column 1 (序号) gives 0, which compares all rows equal and
    // keeps statement order.
    const int visible = column - 1;
    std::vector<int> at(all_->size());
    std::iota(at.begin(), at.end(), 0);
    // A gone row lacks the value, so it sorts as 0 by amount and as an empty string by text.
    const auto fen = [](const Row& r, int v) { return r.size() > v ? r[v].toLongLong() : 0; };
    const auto cell = [](const Row& r, int v) { return r.value(v).toString(); };
    std::stable_sort(at.begin(), at.end(), [&](int a, int b) {
        const Row& x = (*all_)[size_t(a)];
        const Row& y = (*all_)[size_t(b)];
        int c = 0;
        if (visible == Amount || visible == Owed)
            c = fen(x, visible) < fen(y, visible) ? -1 : fen(x, visible) > fen(y, visible);
        else if (visible > 0)
            c = QString::compare(cell(x, visible), cell(y, visible));
        // Equal cells return false either way, so stable_sort keeps them in statement order in
        // both directions.
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    Page rows;
    rows.reserve(at.size());
    for (const int i : at)
        rows.push_back((*all_)[size_t(i)]);
    auto shown = std::make_shared<const Page>(std::move(rows));
    const Source source = [shown](qint64 first, int count) -> std::optional<Page> {
        // first is clamped to 0 and end to the size, so a request past the end gives an empty
        // page, not a failure.
        const qint64 end = std::min<qint64>(first + count, qint64(shown->size()));
        Page out;
        for (qint64 r = std::max<qint64>(first, 0); r < end; ++r)
            out.push_back((*shown)[size_t(r)]);
        return out;
    };
    // The sorted copy's first page is the whole sorted list, so every row is held; all_ still
    // points to the statement-order list, so a later sort starts again from it.
    auto out = std::make_shared<PagedLoans>(work_, model_, count(), *shown, source, options(), false);
    out->all_ = all_;
    return out;
}

PagedRows::Source PagedLoans::sourceOf(std::shared_ptr<LoanListView> view)
{
    return [view = std::move(view)](qint64 first, int count) -> std::optional<Page> {
        const std::optional<LoanPage> page = view->rows(first, count);
        // A failed read gives no page, and that is passed on to PagedRows as no value.
        if (!page)
            return std::nullopt;
        Page rows;
        rows.reserve(size_t(page->size()));
        for (int r = 0; r < page->size(); ++r)
            rows.push_back(rowOf(*page, r));
        return rows;
    };
}

PagedRows::Row PagedLoans::rowOf(const LoanPage& page, int row)
{
    // A loan gone since the snapshot becomes a one-value row holding only its id.
    if (page.isGone(row))
        return {page.id(row)};
    const Loan l = page.loan(row);
    return {l.id, l.name, l.jktime, l.ddh, l.type, l.amountFen, l.owedFen, l.account, l.note};
}

const PagedRows::Row* PagedLoans::values(int row) const
{
    // Rows of the first page come from first_ and are always at hand; other rows come from the
    // PagedRows cache and are null while their page is read.
    if (row >= 0 && row < int(first_.size()))
        return &first_[size_t(row)];
    return cachedRow(row);
}

std::optional<Loan> PagedLoans::loan(int row) const
{
    const Row* v = values(row);
    return v ? loanOf(*v) : std::nullopt;
}

QString PagedLoans::text(int row, int column) const
{
    const Row* v = values(row);
    if (!v)
        return {};
    if (column == IdColumn)
        return v->value(Id).toString();
    // A loan gone since the snapshot keeps its place and its number, and shows nothing else.
    if (column == 1)
        return QString::number(row + 1);
    if (v->size() < ValueCount)
        return {};
    // column - 1 turns a list column into a Value index: list column 3 reads Time, and columns 6
    // and 7 (Amount, Owed) are formatted from fen.
    switch (column - 1) {
    case 5:
        return Money::formatFen(v->at(Amount).toLongLong());
    case 6:
        return Money::formatFen(v->at(Owed).toLongLong());
    default:
        // The visible columns after 序号 follow the values' order.
        return v->value(column - 1).toString();
    }
}

QVariant PagedLoans::raw(int row, int column) const
{
    // Only the id column gives its own QVariant; every other column gives the same text as text().
    if (column == IdColumn) {
        const Row* v = values(row);
        return v ? v->value(Id) : QVariant();
    }
    return text(row, column);
}

ExportTable PagedLoans::exportTable() const
{
    return PagedRows::exportTable(
        LoanTexts::titles(LoanTexts::LoanColumns), {0, 5, 6}, count(), source(), [](qint64 row, const Row& values) {
            QStringList cells;
            const std::optional<Loan> l = loanOf(values);
            for (int c = 0; c < int(LoanTexts::LoanColumns.size()); ++c)
                cells << (l ? LoanTexts::loanCell(*l, int(row + 1), c) : c == 0 ? QString::number(row + 1) : QString());
            return cells;
        });
}

QString Repayments::text(int row, int column) const
{
    const LoanBook::Repayment* r = repayment(row);
    if (!r)
        return {};
    // column - 1 drops the hidden id, so repaymentCell gets 0 for 序号.
    return column == IdColumn ? QString::number(r->id) : LoanTexts::repaymentCell(*r, row + 1, column - 1);
}

}  // namespace LoanRows
