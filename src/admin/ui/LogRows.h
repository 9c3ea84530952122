#pragma once

#include "admin/LogQueries.h"
#include "admin/ui/LogViewer.h"
#include "common/ui/ListModel.h"
#include "common/ui/PagedRows.h"

#include <memory>
#include <optional>
#include <vector>

// The entries of one listing, read a page at a time from its LogView. The first page, read before the count, is
// held for good: the first screen shows at once. A row's values are the entry's id, time, item and content; an entry
// gone since the view's snapshot keeps its place and its id alone.
class LogRows : public PagedRows {
public:
    LogRows(BackgroundWork& work, ListModel* model, int count, Page first, Source source, Options options)
        : PagedRows(work, model, count, std::move(source), options), first_(std::move(first))
    {
    }

    // The list's columns, by LogViewer::Column.
    static std::vector<ListColumn> columns()
    {
        const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
        const Qt::Alignment centre = Qt::AlignHCenter | Qt::AlignVCenter;
        return {
            {QStringLiteral("id"), 0, left, true},     {QStringLiteral("序号"), 60, centre},
            {QStringLiteral("操作时间"), 155, centre}, {QStringLiteral("操作项目"), 100, centre},
            {QStringLiteral("操作内容"), 600, left},
        };
    }

    static Page rowsOf(const LogQueries::LogPage& page)
    {
        Page rows;
        rows.reserve(size_t(page.table.size()));
        auto gone = page.gone.begin();
        for (int r = 0; r < page.table.size(); ++r) {
            if (gone != page.gone.end() && *gone == r) {
                ++gone;
                rows.push_back({page.table.id(r)});
            } else {
                rows.push_back({page.table.id(r), page.table.time(r), page.table.item(r), page.table.content(r)});
            }
        }
        return rows;
    }

    static Source sourceOf(std::shared_ptr<LogQueries::LogView> view)
    {
        return [view = std::move(view)](qint64 first, int count) -> std::optional<Page> {
            const std::optional<LogQueries::LogPage> page = view->rows(first, count);
            if (!page)
                return std::nullopt;
            return rowsOf(*page);
        };
    }

    QString text(int row, int column) const override
    {
        const Row* values = row >= 0 && row < int(first_.size()) ? &first_[size_t(row)] : cachedRow(row);
        if (!values)
            return {};
        switch (column) {
        case LogViewer::IdColumn:
            return values->value(0).toString();
        case LogViewer::NumberColumn:
            return QString::number(row + 1);
        case LogViewer::TimeColumn:
        case LogViewer::ItemColumn:
        case LogViewer::ContentColumn:
            return values->value(column - 1).toString();
        default:
            return {};
        }
    }
    QVariant raw(int row, int column) const override
    {
        return column == LogViewer::IdColumn ? QVariant(text(row, column).toLongLong()) : QVariant(text(row, column));
    }
    // Long contents are cut off by the column: every cell shows its whole text on hover.
    QString toolTip(int row, int column) const override { return text(row, column); }

private:
    Page first_;
};
