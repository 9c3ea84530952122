/*
 * Builds the list titles, the search field box items and the SQL columns from the one table All,
 * each list made once on first use and kept. Search fields count only the columns with a
 * searchItem, so field 0 is lb and field 3 is bs.
 */
#include "ledger/LedgerColumns.h"

#include <vector>

namespace LedgerColumns {

namespace {

const std::vector<const Column*>& searchable()
{
    static const std::vector<const Column*> list = [] {
        std::vector<const Column*> out;
        for (const Column& c : All) {
            if (c.searchItem)
                out.push_back(&c);
        }
        return out;
    }();
    return list;
}

}  // namespace

const QStringList& titles()
{
    static const QStringList list = [] {
        QStringList out;
        for (const Column& c : All)
            out << QString::fromUtf8(c.title);
        return out;
    }();
    return list;
}

const QStringList& searchFieldItems()
{
    static const QStringList list = [] {
        QStringList out;
        for (const Column* c : searchable())
            out << QString::fromUtf8(c->searchItem);
        return out;
    }();
    return list;
}

const char* searchColumn(int field)
{
    // A field outside the items gives null, which setKeyword takes as no keyword condition.
    return field >= 0 && size_t(field) < searchable().size() ? searchable()[size_t(field)]->sql : nullptr;
}

const char* orderColumn(int column)
{
    return All[size_t(column >= 0 && column < Count ? column : DefaultOrder)].sql;
}

}  // namespace LedgerColumns
