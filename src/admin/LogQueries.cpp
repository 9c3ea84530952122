#include "admin/LogQueries.h"

#include "common/Timestamp.h"
#include "storage/Database.h"

#include <algorithm>

namespace LogQueries {

const QStringList& itemChoices()
{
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
    };
    return items;
}

LogFilter allEntries()
{
    return {};
}

LogFilter search(QDate first, QDate last, const QString& item, const QString& keyword)
{
    return {first, last, item, keyword};
}

QString description(const LogFilter& filter)
{
    if (!filter.first && !filter.last && filter.item.isEmpty() && filter.keyword.isEmpty())
        return AllDescription;
    const QString format = QStringLiteral("yyyy-MM-dd");
    QString text = QStringLiteral("筛选：");
    if (filter.first || filter.last)
        text += (filter.first ? filter.first->toString(format) : QString()) + QStringLiteral(" 至 ") +
                (filter.last ? filter.last->toString(format) : QString());
    return text + QStringLiteral(" 项目：") + (filter.item.isEmpty() ? AllItems : filter.item) +
           QStringLiteral(" 内容：") + filter.keyword;
}

Statement listStatement(qint64 bookId, const LogFilter& filter)
{
    Statement st;
    st.sql = QStringLiteral("SELECT id, addtime, name, nl FROM log_sorali WHERE userid = ?");
    st.values << QVariant(bookId);
    if (filter.first) {
        st.sql += QStringLiteral(" AND addtime >= ?");
        st.values << Timestamp::dayStart(*filter.first);
    }
    if (filter.last) {
        st.sql += QStringLiteral(" AND addtime <= ?");
        st.values << Timestamp::dayEnd(*filter.last);
    }
    if (!filter.item.isEmpty() && filter.item != AllItems) {
        st.sql += QStringLiteral(" AND name = ?");
        st.values << filter.item;
    }
    if (!filter.keyword.isEmpty()) {
        // The keyword's own % and _ keep their LIKE meaning, as in the ledger's search.
        st.sql += QStringLiteral(" AND nl LIKE '%' || ? || '%'");
        st.values << filter.keyword;
    }
    // Entries of one second keep the order they were written in.
    st.sql += QStringLiteral(" ORDER BY addtime DESC, id DESC");
    return st;
}

QString LogTable::time(int row) const
{
    const Entry& e = entries_[size_t(row)];
    return QString::fromUtf8(texts_.constData() + e.text, e.timeLength);
}

QString LogTable::content(int row) const
{
    const Entry& e = entries_[size_t(row)];
    return QString::fromUtf8(texts_.constData() + e.text + e.timeLength, e.contentLength);
}

qint64 LogTable::bytes() const
{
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
    entries_.push_back({id, texts_.size(), quint32(time.size()), quint32(content.size()), lastItem_});
    texts_.append(time);
    texts_.append(content);
}

void LogTable::squeeze()
{
    entries_.shrink_to_fit();
    texts_.squeeze();
}

Loaded load(Database& logDb, qint64 bookId, const LogFilter& filter)
{
    const Statement st = listStatement(bookId, filter);
    auto table = std::make_shared<LogTable>();
    int cId = -1, cTime = -1, cItem = -1, cContent = -1;
    const Outcome done = logDb.query(st.sql, st.values, [&](const Row& row) {
        if (cId < 0) {
            cId = row.index("id");
            cTime = row.index("addtime");
            cItem = row.index("name");
            cContent = row.index("nl");
        }
        table->append(row.integer(cId), row.utf8(cTime), row.utf8(cItem), row.utf8(cContent));
        return true;
    });
    Loaded out;
    if (!done) {
        out.error = done.error;
        return out;
    }
    table->squeeze();
    out.ok = true;
    out.table = std::move(table);
    return out;
}

}  // namespace LogQueries
