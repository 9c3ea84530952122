/*
 * Lists the open book's operation log in a window-modal dialog, filtered by a date range, an item
 * and a content keyword, without changing it. Each listing, from listAll or search, opens a fresh
 * LogView; a background worker reads its first page, and if that page is full a second worker
 * counts the listing. The list model receives LogRows built from the first page, and later pages
 * are read on demand from the view. The shared state is view_, loading_ and the listed signal,
 * which marks the end of a listing, whether filled, counted or failed.
 */
#include "admin/ui/LogViewer.h"

#include "admin/ui/LogRows.h"
#include "app/AppContext.h"
#include "common/Clock.h"
#include "common/ui/Form.h"
#include "common/ui/Icons.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>

namespace {

struct FirstScreen {
    bool ok = false;
    QString error;
    PagedRows::Page rows;
};

struct Counted {
    QString error;
    std::optional<qint64> count;
};

}  // namespace

LogViewer::LogViewer(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx)
{
    setWindowTitle(QStringLiteral("日志管理"));
    setWindowIcon(Icons::app());
    Form::fixSize(this, 950, 620);

    using K = Form::Kind;
    Ui& u = ui_;
    // The two status-bar labels get no geometry here; they are added to the status bar further
    // down.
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
    // The default range runs from the first of the clock's current month to today, e.g. on the
    // 17th it covers the 1st to the 17th.
    const QDate today = ctx_.clock.today();
    u.from->setDate(QDate(today.year(), today.month(), 1));
    u.to->setDate(today);
    u.item->addItems(LogQueries::itemChoices());
    connect(u.search, &QPushButton::clicked, this, &LogViewer::search);
    connect(u.all, &QPushButton::clicked, this, &LogViewer::listAll);
    // Pressing Enter in the keyword box searches just as the button does.
    connect(u.keyword, &QLineEdit::returnPressed, this, &LogViewer::search);

    model_ = new ListModel(LogRows::columns(), this);
    setUpList(u.list, model_);
    // The columns keep their widths; the row height follows the font, as it always has.
    u.list->horizontalHeader()->setStretchLastSection(false);
    u.list->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    u.list->verticalHeader()->setDefaultSectionSize(u.list->fontMetrics().height() + 6);

    u.status->setSizeGripEnabled(false);
    u.progress->setFixedWidth(720);
    u.status->addWidget(u.progress);
    u.status->addWidget(u.description, 1);

    // The window opens with the unfiltered listing.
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
    // Workers hold their own reference to the view, so it is cancelled here rather than left to
    // outlive the window's interest in it.
    if (view_)
        view_->cancel();
}

void LogViewer::list(const LogQueries::LogFilter& filter)
{
    loading_ = true;
    // The old count is cancelled and the list emptied before the new view opens, so rows of an
    // overtaken listing never mix with the new one.
    counter_.cancel();
    model_->setRows({});
    ui_.progress->setText(LogQueries::Reading);
    ui_.description->clear();
    if (view_)
        view_->cancel();
    QString error;
    // A failed open is not reported here: the error travels into the worker and comes back through
    // listFailed.
    std::shared_ptr<LogQueries::LogView> view =
        LogQueries::LogView::open(ctx_.logDb.path(), ctx_.book.id, filter, &error, paging_.chunkRows);
    view_ = view;
    const int pageRows = paging_.pageRows;
    // The first entries come before the count, which may read every entry of the book.
    load_.run(
        ctx_.background, this,
        [view, pageRows, error] {
            FirstScreen out;
            out.error = error;
            // No view means the open failed; ok stays false and the open's error is reported.
            if (!view)
                return out;
            const std::optional<LogQueries::LogPage> page = view->rows(0, pageRows, &out.error);
            if (!page)
                return out;
            out.rows = LogRows::rowsOf(*page);
            out.ok = true;
            return out;
        },
        [this, view, filter, pageRows](const FirstScreen& first) {
            if (!first.ok) {
                listFailed(first.error, filter);
                return;
            }
            // A short first page is the whole listing.
            if (int(first.rows.size()) < pageRows) {
                showListed(view, filter, first.rows, qint64(first.rows.size()), false);
                return;
            }
            // The second callback shows the first rows uncounted while the count runs; the third
            // gets the count, and firstShown tells whether those rows are already up, so that they
            // are extended rather than replaced.
            counter_.run(
                ctx_.background, this,
                [view] {
                    Counted out;
                    out.count = view->count(&out.error);
                    return out;
                },
                [this, view, filter, rows = first.rows] { showListed(view, filter, rows, std::nullopt, false); },
                [this, view, filter, rows = first.rows](const Counted& counted, bool firstShown) {
                    // A failed count reports the listing as failed.
                    if (!counted.count)
                        listFailed(counted.error, filter);
                    else
                        showListed(view, filter, rows, counted.count, firstShown);
                });
        });
}

void LogViewer::listFailed(const QString& error, const LogQueries::LogFilter& filter)
{
    qWarning("log not read: %s", qPrintable(error));
    // loading_ is cleared and listed emitted on failure too, so a caller waiting for the listing
    // sees it end.
    loading_ = false;
    ui_.progress->setText(QStringLiteral("日志读取失败！"));
    ui_.description->setText(LogQueries::description(filter));
    emit listed();
}

void LogViewer::showListed(const std::shared_ptr<LogQueries::LogView>& view, const LogQueries::LogFilter& filter,
                           const PagedRows::Page& first, std::optional<qint64> count, bool extend)
{
    PagedRows::Options options;
    options.pageRows = paging_.pageRows;
    options.maxPages = paging_.maxPages;
    // Until it is counted the list holds its first entries only.
    auto rows = std::make_shared<LogRows>(ctx_.background, model_, int(count.value_or(qint64(first.size()))), first,
                                          LogRows::sourceOf(view), options);
    if (extend)
        model_->extendRows(std::move(rows));
    else
        model_->setRows(std::move(rows));
    ui_.description->setText(LogQueries::description(filter));
    // While uncounted, loading_ stays true and listed is not yet emitted.
    if (!count) {
        ui_.progress->setText(LogQueries::Counting);
        return;
    }
    loading_ = false;
    ui_.progress->setText(LogQueries::Finished);
    emit listed();
    // The id snapshot, so that a position keeps its entry while new ones are written.
    if (*count > qint64(first.size()))
        runInBackground(
            ctx_.background, this, [view] { view->buildPositions(); }, [] {}, AtExit::Drop);
}

void openLogViewer(AppContext& ctx, QWidget* parent)
{
    auto* viewer = new LogViewer(ctx, parent);
    // The dialog deletes itself on close; open() returns at once and blocks only the parent's
    // window.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->setWindowModality(Qt::WindowModal);
    viewer->open();
}
