#include "loans/ui/LoanRows.h"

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
    std::vector<ListColumn> columns{{QStringLiteral("id"), 100, Qt::AlignCenter, true}};
    // The loans lists' titles stand over their cells the way the cells are aligned.
    for (const LoanTexts::Column& c : visible)
        columns.push_back({QString::fromUtf8(c.title), c.width, alignment(c.align), false, alignment(c.align)});
    auto* model = new ListModel(std::move(columns), owner);
    setUpList(view, model, QAbstractItemView::SingleSelection);
    for (size_t c = 0; c < N; ++c) {
        if (visible[c].timestamp)
            view->setColumnWidth(int(c) + 1, ListColumns::timestampWidth(view, visible[c].width));
    }
    return model;
}

// Visible column -> how two loans compare; 序号 falls back to the statement's order.
int compareLoans(const Loan& a, const Loan& b, int column)
{
    switch (column) {
    case 5:
        return a.amountFen < b.amountFen ? -1 : a.amountFen > b.amountFen;
    case 6:
        return a.owedFen < b.owedFen ? -1 : a.owedFen > b.owedFen;
    case 0:
        return 0;
    default:
        return QString::compare(LoanTexts::loanCell(a, 0, column), LoanTexts::loanCell(b, 0, column));
    }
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

Loans::Loans(std::shared_ptr<const LoanBook::LoanList> list)
    : list_(list ? std::move(list) : std::make_shared<const LoanBook::LoanList>()), order_(list_->rows.size())
{
    std::iota(order_.begin(), order_.end(), 0);
}

Loans::Loans(const Loans& other, int column, Qt::SortOrder order) : Loans(other.list_)
{
    if (column <= IdColumn)
        return;
    const int visible = column - 1;
    const auto& rows = list_->rows;
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
        const int c = compareLoans(rows[size_t(a)], rows[size_t(b)], visible);
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
}

const Loan* Loans::loan(int row) const
{
    return row >= 0 && row < count() ? &list_->rows[size_t(order_[size_t(row)])] : nullptr;
}

QString Loans::text(int row, int column) const
{
    const Loan* l = loan(row);
    if (!l)
        return {};
    return column == IdColumn ? QString::number(l->id) : LoanTexts::loanCell(*l, row + 1, column - 1);
}

ExportTable Loans::exportTable() const
{
    ExportTable table;
    table.titles = LoanTexts::titles(LoanTexts::LoanColumns);
    table.numericColumns = {0, 5, 6};
    table.rowCount = count();
    table.row = [list = list_, order = order_](int row) {
        QStringList cells;
        const Loan& loan = list->rows[size_t(order[size_t(row)])];
        for (int column = 0; column < int(LoanTexts::LoanColumns.size()); ++column)
            cells << LoanTexts::loanCell(loan, row + 1, column);
        return cells;
    };
    return table;
}

QString Repayments::text(int row, int column) const
{
    const LoanBook::Repayment* r = repayment(row);
    if (!r)
        return {};
    return column == IdColumn ? QString::number(r->id) : LoanTexts::repaymentCell(*r, row + 1, column - 1);
}

}  // namespace LoanRows
