/*
 * Builds the operation-log listings of one book, either loaded whole by load() or read a page at a
 * time through LogView. Both paths start from conditions(), which splits a LogFilter into
 * equalities on userid and name, optional bounds on addtime and a trailing keyword clause.
 * listStatement() joins these parts into one SQL text, while LogView::open() hands them separately
 * to PagedQuery. Both paths fill a LogTable, which keeps each entry's time and content back to
 * back in one UTF-8 buffer and pools item names, so text is decoded only when a row is asked for.
 */
#include "admin/LogQueries.h"

#include "common/Timestamp.h"
#include "storage/Database.h"
#include "storage/PagedQuery.h"

#include <algorithm>
#include <cstring>

namespace LogQueries {

const QStringList& itemChoices()
{
    // A function-local static is built once, on the first call, and C++ makes that initialisation
    // thread-safe; every caller shares this one list.
    static const QStringList items{
        AllItems,
        QStringLiteral("登录账本"),
        QStringLiteral("导出表格"),
        QStringLiteral("删除记录"),
        QStringLiteral("关闭账本"),
        QStringLiteral("添加收支"),
        QStringLiteral("编辑收支类别"),
        QStringLiteral("编辑收支账户"),
        QStringLiteral("修改收支"),
        QStringLiteral("查看对比图表"),
        QStringLiteral("查看项目图表"),
        QStringLiteral("修改设置"),
        QStringLiteral("添加借款"),
        QStringLiteral("修改借款"),
        QStringLiteral("还款登记"),
        QStringLiteral("取消还款"),
        QStringLiteral("删除借款"),
        QStringLiteral("导入账单"),
        QStringLiteral("修改预算"),
        QStringLiteral("复制上月预算"),
        QStringLiteral("周期记账"),
        QStringLiteral("跳过周期记账"),
        QStringLiteral("添加周期规则"),
        QStringLiteral("修改周期规则"),
        QStringLiteral("暂停周期规则"),
        QStringLiteral("恢复周期规则"),
        QStringLiteral("删除周期规则"),
    };
    return items;
}

LogFilter allEntries()
{
    // Every field is empty, so description() gives AllDescription and conditions() keeps only the
    // userid equality.
    return {};
}

LogFilter search(QDate first, QDate last, const QString& item, const QString& keyword)
{
    // Both dates are always set here, so a filter from search() always has day bounds, even when
    // the item is AllItems and the keyword is empty.
    return {first, last, item, keyword};
}

QString description(const LogFilter& filter)
{
    // Only an empty item counts as no item here: a filter whose item is AllItems still gets a 筛选
    // text.
    if (!filter.first && !filter.last && filter.item.isEmpty() && filter.keyword.isEmpty())
        return AllDescription;
    const QString format = QStringLiteral("yyyy-MM-dd");
    QString text = QStringLiteral("筛选：");
    // A missing bound leaves its side blank. For example, first 2026-01-01, no last day, an empty
    // item and keyword 午饭 give "筛选：2026-01-01 至  项目：所有 内容：午饭".
    if (filter.first || filter.last)
        text += (filter.first ? filter.first->toString(format) : QString()) + QStringLiteral(" 至 ") +
                (filter.last ? filter.last->toString(format) : QString());
    return text + QStringLiteral(" 项目：") + (filter.item.isEmpty() ? AllItems : filter.item) +
           QStringLiteral(" 内容：") + filter.keyword;
}

namespace {

// The listing's conditions: the equalities an index on (…, addtime) serves, the days, and the rest (" AND …").
struct Conditions {
    QString scope;
    QVariantList scopeValues;
    std::optional<QVariant> first;
    std::optional<QVariant> last;
    QString rest;
    QVariantList restValues;
};

Conditions conditions(qint64 bookId, const LogFilter& filter)
{
    // The scope always starts with the book, so every listing is limited to one userid.
    Conditions c;
    c.scope = QStringLiteral("userid = ?");
    c.scopeValues << QVariant(bookId);
    // An item's entries are a range of the index on (userid, name, addtime): a search for a rare item reads
    // its own entries only.
    if (!filter.item.isEmpty() && filter.item != AllItems) {
        c.scope += QStringLiteral(" AND name = ?");
        c.scopeValues << filter.item;
    }
    // Each day becomes a bound on addtime: the start of the first day and the end of the last.
    if (filter.first)
        c.first = Timestamp::dayStart(*filter.first);
    if (filter.last)
        c.last = Timestamp::dayEnd(*filter.last);
    if (!filter.keyword.isEmpty()) {
        // The keyword's own % and _ keep their LIKE meaning, as in the ledger's search.
        c.rest += QStringLiteral(" AND nl LIKE '%' || ? || '%'");
        c.restValues << filter.keyword;
    }
    return c;
}

}  // namespace

Statement listStatement(qint64 bookId, const LogFilter& filter)
{
    const Conditions c = conditions(bookId, filter);
    Statement st;
    // The values must follow the placeholders in order: scope values, then first, then last, then
    // rest. For example, book 7, item 添加收支, both days and keyword x give userid = ?, name = ?,
    // addtime >= ?, addtime <= ? and the LIKE clause, bound to [7, 添加收支, start, end, x].
    st.sql = QStringLiteral("SELECT id, addtime, name, nl FROM log_sorali WHERE ") + c.scope;
    st.values = c.scopeValues;
    if (c.first) {
        st.sql += QStringLiteral(" AND addtime >= ?");
        st.values << *c.first;
    }
    if (c.last) {
        st.sql += QStringLiteral(" AND addtime <= ?");
        st.values << *c.last;
    }
    // Entries of one second keep the order they were written in.
    st.sql += c.rest + QStringLiteral(" ORDER BY addtime DESC, id DESC");
    st.values += c.restValues;
    return st;
}

QString LogTable::time(int row) const
{
    // The row must lie in 0 to size() - 1; the vector index is not checked.
    const Entry& e = entries_[size_t(row)];
    return QString::fromUtf8(texts_.constData() + e.text, e.timeLength);
}

QString LogTable::content(int row) const
{
    const Entry& e = entries_[size_t(row)];
    // The content starts right after the time, at offset text + timeLength.
    return QString::fromUtf8(texts_.constData() + e.text + e.timeLength, e.contentLength);
}

qint64 LogTable::bytes() const
{
    // Capacity is counted, not size, so reserved but unused room is included; the pooled item
    // names are not counted.
    return qint64(entries_.capacity() * sizeof(Entry)) + texts_.capacity();
}

void LogTable::append(qint64 id, QByteArrayView time, QByteArrayView item, QByteArrayView content)
{
    // Entries of one item often follow each other.
    if (lastItem_ >= itemBytes_.size() || QByteArrayView(itemBytes_[lastItem_]) != item) {
        const auto found = std::find_if(itemBytes_.begin(), itemBytes_.end(),
                                        [&](const QByteArray& known) { return QByteArrayView(known) == item; });
        lastItem_ = quint32(found - itemBytes_.begin());
        if (found == itemBytes_.end()) {
            itemBytes_.emplace_back(item.toByteArray());
            items_ << QString::fromUtf8(item);
        }
    }
    // The offset is taken before the buffer grows; the time starts there.
    const qsizetype at = texts_.size();
    entries_.push_back({id, at, quint32(time.size()), quint32(content.size()), lastItem_});
    // One resize for both texts: an append each costs more than copying them.
    texts_.resize(at + time.size() + content.size());
    // memcpy must not get a null pointer, even for zero bytes, and the empty views passed for gone
    // entries may have one.
    if (!time.isEmpty())
        std::memcpy(texts_.data() + at, time.data(), size_t(time.size()));
    if (!content.isEmpty())
        std::memcpy(texts_.data() + at + time.size(), content.data(), size_t(content.size()));
}

void LogTable::reserve(int rows, qint64 textBytes)
{
    // These are only capacity hints; append() still grows past them.
    entries_.reserve(size_t(rows));
    texts_.reserve(textBytes);
}

void LogTable::squeeze()
{
    // Frees the spare room left by growth, so a loaded table holds, and bytes() reports, about
    // what it uses.
    entries_.shrink_to_fit();
    texts_.squeeze();
}

Loaded load(Database& logDb, qint64 bookId, const LogFilter& filter)
{
    const Statement st = listStatement(bookId, filter);
    auto table = std::make_shared<LogTable>();
    // The column indices are looked up on the first row only, because every row of one statement
    // has the same columns.
    int cId = -1, cTime = -1, cItem = -1, cContent = -1;
    const Outcome done = logDb.query(st.sql, st.values, [&](const Row& row) {
        if (cId < 0) {
            cId = row.index("id");
            cTime = row.index("addtime");
            cItem = row.index("name");
            cContent = row.index("nl");
        }
        table->append(row.integer(cId), row.utf8(cTime), row.utf8(cItem), row.utf8(cContent));
        // Returning true for each row asks for the next row, so the whole listing is read.
        return true;
    });
    Loaded out;
    // On failure the partly filled table is dropped: the caller gets the error and no table.
    if (!done) {
        out.error = done.error;
        return out;
    }
    table->squeeze();
    out.ok = true;
    out.table = std::move(table);
    return out;
}

std::shared_ptr<LogView> LogView::open(const QString& path, qint64 bookId, const LogFilter& filter, QString* error,
                                       int chunkRows)
{
    const Conditions c = conditions(bookId, filter);
    PagedQuery::Shape shape;
    shape.table = QStringLiteral("log_sorali");
    shape.columns = QStringList{QStringLiteral("addtime"), QStringLiteral("name"), QStringLiteral("nl")};
    shape.key = QStringLiteral("addtime");
    shape.scope = c.scope;
    shape.scopeValues = c.scopeValues;
    shape.keyMin = c.first;
    shape.keyMax = c.last;
    shape.filter = c.rest;
    shape.filterValues = c.restValues;
    // PagedQuery::open sets error when it fails, and a null view is returned in that case.
    std::shared_ptr<PagedQuery> query = PagedQuery::open(path, std::move(shape), error, chunkRows);
    if (!query)
        return nullptr;
    // The constructor is private, so std::make_shared cannot reach it, and the pointer is built
    // with new.
    return std::shared_ptr<LogView>(new LogView(filter, std::move(query)));
}

LogView::LogView(const LogFilter& filter, std::shared_ptr<PagedQuery> query) : filter_(filter), query_(std::move(query))
{
}

LogView::~LogView() = default;

// Each of these calls is passed straight on to the PagedQuery this view owns.
std::optional<qint64> LogView::count(QString* error)
{
    return query_->count(error);
}

bool LogView::buildPositions(QString* error)
{
    return query_->buildPositions(error);
}

void LogView::cancel()
{
    query_->cancel();
}

std::optional<LogPage> LogView::rows(qint64 first, int count, QString* error)
{
    // These indices follow the order of shape.columns in open(): time, item, then content.
    constexpr int Time = PagedQuery::FirstColumn, Item = Time + 1, Content = Time + 2;
    LogPage page;
    // A page is read once and kept: room for the usual entry, to grow only for long contents.
    const int expected = std::clamp(count, 0, 4096);
    page.table.reserve(expected, qint64(expected) * 64);
    const std::optional<qint64> at = query_->rows(
        first, count,
        [&](const Row* row, qint64 goneId) {
            if (row) {
                page.table.append(row->integer(1), row->utf8(Time), row->utf8(Item), row->utf8(Content));
            } else {
                // The index is taken before the append, so it names the placeholder row, and gone
                // stays ascending.
                page.gone.push_back(page.table.size());
                page.table.append(goneId, {}, {}, {});
            }
        },
        error);
    if (!at)
        return std::nullopt;
    // page.first holds the position the query reports, not necessarily the one asked for.
    page.first = *at;
    return page;
}

}  // namespace LogQueries
