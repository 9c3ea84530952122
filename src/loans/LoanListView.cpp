/*
 * Reads one loan view a page at a time through PagedQuery. open maps a filter's conditions and a
 * header sort onto a query over jk_main. summary takes the count and the four totals from SQL
 * aggregates in fen. rows fills a LoanPage through a callback that either reads a row or records a
 * deleted loan's id. LoanPage packs each row's four free texts into one shared byte buffer, pools
 * the types and accounts, and builds a Loan only when one is asked for. The remaining methods pass
 * straight through to the query.
 */
#include "loans/LoanListView.h"

#include "common/Money.h"
#include "storage/PagedQuery.h"

#include <algorithm>
#include <cstring>

using LoanBook::Loan;

namespace {

// The columns of LoanFilters::ListColumns after the id, from PagedQuery::FirstColumn on.
enum Column { Name = PagedQuery::FirstColumn, Time, Ddh, Type, Amount, Owed, Account, Note };

// The sort value of a visible column, as the list's cell compares: a text as shown, an amount in fen.
QString sortExpression(int column)
{
    // NULL sorts as an empty text, and a number stored in a text column compares by its
    // characters.
    const auto text = [](const char* c) {
        return QStringLiteral("CAST(ifnull(") + QLatin1String(c) + QStringLiteral(", '') AS TEXT)");
    };
    const auto fen = [](const char* c) {
        // A value fen cannot hold sorts where its size puts it.
        const QString col = QLatin1String(c);
        return QStringLiteral("ifnull(fen(") + col + QStringLiteral("), ") + col + QStringLiteral(" * 100)");
    };
    switch (column) {
    case 1:
        return text("name");
    case 2:
        return text("jktime");
    case 3:
        return text("ddh");
    case 4:
        return text("lc");
    case 5:
        return fen("qqqq1");
    case 6:
        return fen("qqqq2");
    case 7:
        return text("fl");
    case 8:
        return text("bs");
    // Column 0 and any unknown column get no sort expression.
    default:
        return {};
    }
}

}  // namespace

// The search runs from the newest entry, so a value repeated from the row before matches on the
// first comparison. On a miss, the bytes (for comparing) and the decoded text (for reading) are
// appended together, so both lists share every index.
quint16 LoanPage::pooled(std::vector<QByteArray>& bytes, QStringList& texts, QByteArrayView value)
{
    // A page holds a few types and accounts, often the same as the row before.
    for (size_t i = bytes.size(); i-- > 0;) {
        if (QByteArrayView(bytes[i]) == value)
            return quint16(i);
    }
    bytes.emplace_back(value.toByteArray());
    texts << QString::fromUtf8(value);
    return quint16(bytes.size() - 1);
}

void LoanPage::append(const Row& row)
{
    // Amounts go through storedFen, so an out-of-range value is clamped to the largest amount of
    // its sign. The row's texts start at the current end of texts_.
    Entry e{row.integer(1),
            LoanBook::storedFen(row.real(Amount)),
            LoanBook::storedFen(row.real(Owed)),
            texts_.size(),
            {},
            0,
            0,
            false};
    // This order must match the indexes that piece and loan use: 0 name, 1 jktime, 2 ddh, 3 note.
    const int pieces[4] = {Name, Time, Ddh, Note};
    QByteArrayView bytes[4];
    qsizetype total = 0;
    for (int i = 0; i < 4; ++i) {
        bytes[i] = row.utf8(pieces[i]);
        e.lengths[i] = quint32(bytes[i].size());
        total += bytes[i].size();
    }
    // One resize for the row's texts: an append each costs more than copying them.
    texts_.resize(e.text + total);
    char* to = texts_.data() + e.text;
    for (const QByteArrayView& piece : bytes) {
        // The copy is skipped for an empty piece, whose data pointer may be null.
        if (!piece.isEmpty())
            std::memcpy(to, piece.data(), size_t(piece.size()));
        to += piece.size();
    }
    e.type = pooled(typeBytes_, types_, row.utf8(Type));
    e.account = pooled(accountBytes_, accounts_, row.utf8(Account));
    entries_.push_back(e);
}

void LoanPage::appendGone(qint64 id)
{
    // A gone entry has no texts and type and account index 0. An empty pool gets an empty entry so
    // that index 0 exists.
    Entry e{};
    e.id = id;
    e.text = texts_.size();
    e.gone = true;
    if (types_.isEmpty())
        pooled(typeBytes_, types_, {});
    if (accounts_.isEmpty())
        pooled(accountBytes_, accounts_, {});
    entries_.push_back(e);
}

QString LoanPage::piece(const Entry& e, int which) const
{
    // The offset is the sum of the earlier lengths. For example, a 6-byte name and a 19-byte
    // jktime put ddh at text + 25.
    qint64 at = e.text;
    for (int i = 0; i < which; ++i)
        at += e.lengths[i];
    return QString::fromUtf8(texts_.constData() + at, e.lengths[which]);
}

Loan LoanPage::loan(int row) const
{
    const Entry& e = entries_[size_t(row)];
    if (e.gone)
        return Loan{e.id, {}, {}, {}, {}, 0, 0, {}, {}};
    return Loan{e.id,
                piece(e, 0),
                piece(e, 1),
                piece(e, 2),
                types_.at(e.type),
                e.amountFen,
                e.owedFen,
                accounts_.at(e.account),
                piece(e, 3)};
}

std::shared_ptr<LoanListView> LoanListView::open(const QString& path, qint64 bookId, const LoanFilter& filter,
                                                 QString* error, int chunkRows, LoanSort sort)
{
    const LoanFilters::Conditions c = LoanFilters::conditions(bookId, filter);
    PagedQuery::Shape shape;
    shape.table = QStringLiteral("jk_main");
    // The column order must match the Column enum and ListColumns after the id.
    shape.columns =
        QStringList{QStringLiteral("name"),  QStringLiteral("jktime"), QStringLiteral("ddh"), QStringLiteral("lc"),
                    QStringLiteral("qqqq1"), QStringLiteral("qqqq2"),  QStringLiteral("fl"),  QStringLiteral("bs")};
    shape.key = QStringLiteral("jktime");
    shape.scope = c.scope;
    shape.scopeValues = c.scopeValues;
    shape.keyMin = c.first;
    shape.keyMax = c.last;
    shape.filter = c.rest;
    shape.filterValues = c.restValues;
    shape.sortBy = sortExpression(sort.column);
    shape.sortDescending = sort.descending;
    std::shared_ptr<PagedQuery> query = PagedQuery::open(path, std::move(shape), error, chunkRows);
    // Returns null when the paged query cannot be opened.
    if (!query)
        return nullptr;
    // The constructor is private, which make_shared cannot reach, so new is used here.
    return std::shared_ptr<LoanListView>(new LoanListView(filter, std::move(query)));
}

LoanListView::LoanListView(const LoanFilter& filter, std::shared_ptr<PagedQuery> query)
    : filter_(filter), query_(std::move(query))
{
}

LoanListView::~LoanListView() = default;

bool LoanListView::needsSorting() const
{
    return query_->needsSorting();
}

void LoanListView::cancel()
{
    query_->cancel();
}

std::optional<qint64> LoanListView::count(QString* error)
{
    return query_->count(error);
}

bool LoanListView::buildPositions(QString* error)
{
    return query_->buildPositions(error);
}

std::optional<LoanListSummary> LoanListView::summary(QString* error)
{
    // Summed in C by fen_sum, each type's rows picked by a filter: no expression is evaluated per row.
    static const QString fast = QStringLiteral(
        "count(*), fen_sum(qqqq1) FILTER (WHERE lc = ?1), fen_sum(qqqq2) FILTER (WHERE lc = ?1), "
        "fen_sum(qqqq1) FILTER (WHERE lc IS NOT ?1), fen_sum(qqqq2) FILTER (WHERE lc IS NOT ?1)");
    // Each amount in fen as LoanBook::storedFen counts it: a value fen cannot hold (an old or foreign file's)
    // as the largest amount of its sign. fen_sum gives none for such a value: then the sums are taken again so.
    const auto fen = [](const char* column) {
        const QString c = QLatin1String(column);
        // For example, a qqqq1 too large for fen counts as +?2, which is bound to Money::MaxFen,
        // and a negative one counts as -?2.
        return QStringLiteral("ifnull(fen(") + c + QStringLiteral("), CASE WHEN ") + c +
               QStringLiteral(" > 0 THEN ?2 WHEN ") + c + QStringLiteral(" < 0 THEN -?2 ELSE 0 END)");
    };
    // In both passes, a row whose lc is anything but 借出, NULL included, counts toward the borrowed
    // totals.
    static const QString exact = QStringLiteral("count(*), sum(CASE WHEN lc = ?1 THEN ") + fen("qqqq1") +
                                 QStringLiteral(" ELSE 0 END), sum(CASE WHEN lc = ?1 THEN ") + fen("qqqq2") +
                                 QStringLiteral(" ELSE 0 END), sum(CASE WHEN lc = ?1 THEN 0 ELSE ") + fen("qqqq1") +
                                 QStringLiteral(" END), sum(CASE WHEN lc = ?1 THEN 0 ELSE ") + fen("qqqq2") +
                                 QStringLiteral(" END)");
    LoanListSummary s;
    bool whole = true;
    // whole stays true only while all four sums of every result row are non-null. A null sum sends
    // the totals through the exact pass.
    const auto add = [&](const Row& row) {
        for (int c = 1; c <= 4; ++c)
            whole = whole && !row.isNull(c);
        s.count += row.integer(0);
        s.totals.lentFen += row.integer(1);
        s.totals.lentOwedFen += row.integer(2);
        s.totals.borrowedFen += row.integer(3);
        s.totals.borrowedOwedFen += row.integer(4);
    };
    if (!query_->aggregate(fast, {LoanBook::Lent}, add, error))
        return std::nullopt;
    if (!whole) {
        // The first pass's totals are cleared so they are not added to the exact pass's.
        s = {};
        if (!query_->aggregate(exact, {LoanBook::Lent, QVariant(Money::MaxFen)}, add, error))
            return std::nullopt;
    }
    query_->setCount(s.count);
    return s;
}

void LoanPage::reserve(int rows)
{
    entries_.reserve(size_t(rows));
    // Reserves about 64 bytes of text per row.
    texts_.reserve(qsizetype(rows) * 64);
}

std::optional<LoanPage> LoanListView::rows(qint64 first, int count, QString* error)
{
    LoanPage page;
    // Room for the usual loan's texts, to grow only for long ones.
    page.reserve(std::clamp(count, 0, 4096));
    const std::optional<qint64> at = query_->rows(
        first, count,
        [&](const Row* row, qint64 goneId) {
            // A null row means the loan at that position was deleted after the id snapshot. It
            // keeps its place as a gone entry.
            if (row)
                page.append(*row);
            else
                page.appendGone(goneId);
        },
        error);
    if (!at)
        return std::nullopt;
    // The page's start is the position the query reports.
    page.first = *at;
    return page;
}
