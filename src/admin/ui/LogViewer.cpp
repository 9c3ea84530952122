#include "admin/ui/LogViewer.h"

#include "app/AppContext.h"
#include "common/Clock.h"
#include "common/ui/Form.h"
#include "common/ui/Icons.h"
#include "common/ui/PagedRows.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>

namespace {

// The entries of one listing, read a page at a time from its LogView. The first page, read with the count, is held
// for good: the first screen shows at once. A row's values are the entry's id, time, item and content; an entry
// gone since the view's snapshot keeps its place and its id alone.
class LogRows : public PagedRows {
public:
    LogRows(BackgroundWork& work, ListModel* model, int count, Page first, Source source, Options options)
        : PagedRows(work, model, count, std::move(source), options), first_(std::move(first))
    {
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

struct FirstScreen {
    bool ok = false;
    QString error;
    qint64 count = 0;
    PagedRows::Page rows;
};

std::vector<ListColumn> logColumns()
{
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment centre = Qt::AlignHCenter | Qt::AlignVCenter;
    return {
        {QStringLiteral("id"), 0, left, true},     {QStringLiteral("序号"), 60, centre},
        {QStringLiteral("操作时间"), 155, centre}, {QStringLiteral("操作项目"), 100, centre},
        {QStringLiteral("操作内容"), 600, left},
    };
}

}  // namespace

LogViewer::LogViewer(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx)
{
    setWindowTitle(QStringLiteral("日志管理"));
    setWindowIcon(Icons::app());
    Form::fixSize(this, 950, 620);

    using K = Form::Kind;
    Ui& u = ui_;
    Form::place(this, {
                          {&u.fromLabel, "透明标签2", K::Label, {8, 9, 46, 24}, "时间从："},
                          {&u.from, "日期框1", K::DateEdit, {54, 9, 155, 24}, "", "时间从"},
                          {&u.toLabel, "透明标签4", K::Label, {213, 9, 24, 24}, "到"},
                          {&u.to, "日期框2", K::DateEdit, {231, 9, 155, 24}, "", "到"},
                          {&u.itemLabel, "透明标签1", K::Label, {397, 9, 40, 24}, "项目："},
                          {&u.item, "组合框1", K::List, {432, 11, 133, 20}, "", "项目"},
                          {&u.keywordLabel, "透明标签3", K::Label, {575, 9, 72, 24}, "内容关键字："},
                          {&u.keyword, "编辑框1", K::Edit, {645, 9, 163, 24}, "", "内容关键字"},
                          {&u.search, "超级按钮2", K::Button, {809, 9, 56, 24}, "搜索"},
                          {&u.all, "超级按钮1", K::Button, {880, 9, 56, 24}, "所有日志"},
                          {&u.list, "超级列表框1", K::Table, {0, 40, 944, 532}},
                          {&u.status, "状态条1", K::Custom, {0, 572, 944, 20}},
                          {&u.progress, "状态条1_1", K::Label, {}, "", nullptr, &u.status},
                          {&u.description, "状态条1_2", K::Label, {}, "", nullptr, &u.status},
                      });
    const QDate today = ctx_.clock.today();
    u.from->setDate(QDate(today.year(), today.month(), 1));
    u.to->setDate(today);
    u.item->addItems(LogQueries::itemChoices());
    connect(u.search, &QPushButton::clicked, this, &LogViewer::search);
    connect(u.all, &QPushButton::clicked, this, &LogViewer::listAll);
    connect(u.keyword, &QLineEdit::returnPressed, this, &LogViewer::search);

    model_ = new ListModel(logColumns(), this);
    setUpList(u.list, model_);
    // The columns keep their widths; the row height follows the font, as it always has.
    u.list->horizontalHeader()->setStretchLastSection(false);
    u.list->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    u.list->verticalHeader()->setDefaultSectionSize(u.list->fontMetrics().height() + 6);

    u.status->setSizeGripEnabled(false);
    u.progress->setFixedWidth(720);
    u.status->addWidget(u.progress);
    u.status->addWidget(u.description, 1);

    listAll();
}

void LogViewer::listAll()
{
    list(LogQueries::allEntries());
}

void LogViewer::search()
{
    list(LogQueries::search(ui_.from->date(), ui_.to->date(), ui_.item->currentText(), ui_.keyword->text()));
}

LogViewer::~LogViewer()
{
    if (view_)
        view_->cancel();
}

void LogViewer::list(const LogQueries::LogFilter& filter)
{
    loading_ = true;
    model_->setRows({});
    ui_.progress->setText(LogQueries::Reading);
    ui_.description->clear();
    if (view_)
        view_->cancel();
    QString error;
    std::shared_ptr<LogQueries::LogView> view =
        LogQueries::LogView::open(ctx_.logDb.path(), ctx_.book.id, filter, &error, paging_.chunkRows);
    view_ = view;
    const int pageRows = paging_.pageRows;
    load_.run(
        ctx_.background, this,
        [view, pageRows, error] {
            FirstScreen out;
            out.error = error;
            if (!view)
                return out;
            const std::optional<qint64> count = view->count(&out.error);
            if (!count)
                return out;
            const std::optional<LogQueries::LogPage> page = view->rows(0, pageRows, &out.error);
            if (!page)
                return out;
            out.count = *count;
            out.rows = LogRows::rowsOf(*page);
            out.ok = true;
            return out;
        },
        [this, view, filter](const FirstScreen& first) {
            loading_ = false;
            if (!first.ok) {
                qWarning("log not read: %s", qPrintable(first.error));
                ui_.progress->setText(QStringLiteral("日志读取失败！"));
            } else {
                PagedRows::Options options;
                options.pageRows = paging_.pageRows;
                options.maxPages = paging_.maxPages;
                model_->setRows(std::make_shared<LogRows>(ctx_.background, model_, int(first.count), first.rows,
                                                          LogRows::sourceOf(view), options));
                ui_.progress->setText(LogQueries::Finished);
                // The id snapshot, so that a position keeps its entry while new ones are written.
                if (first.count > qint64(first.rows.size()))
                    runInBackground(
                        ctx_.background, this, [view] { view->buildPositions(); }, [] {}, AtExit::Drop);
            }
            ui_.description->setText(LogQueries::description(filter));
            emit listed();
        });
}

void openLogViewer(AppContext& ctx, QWidget* parent)
{
    auto* viewer = new LogViewer(ctx, parent);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->setWindowModality(Qt::WindowModal);
    viewer->open();
}
