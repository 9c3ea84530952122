#include "admin/ui/LogViewer.h"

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

// The rows of one loaded log table.
class LogRows : public ListRows {
public:
    explicit LogRows(std::shared_ptr<const LogQueries::LogTable> table) : table_(std::move(table)) {}

    int count() const override { return table_->size(); }
    QString text(int row, int column) const override
    {
        switch (column) {
        case LogViewer::IdColumn:
            return QString::number(table_->id(row));
        case LogViewer::NumberColumn:
            return QString::number(row + 1);
        case LogViewer::TimeColumn:
            return table_->time(row);
        case LogViewer::ItemColumn:
            return table_->item(row);
        case LogViewer::ContentColumn:
            return table_->content(row);
        default:
            return {};
        }
    }
    QVariant raw(int row, int column) const override
    {
        return column == LogViewer::IdColumn ? QVariant(table_->id(row)) : QVariant(text(row, column));
    }
    // Long contents are cut off by the column: every cell shows its whole text on hover.
    QString toolTip(int row, int column) const override { return text(row, column); }

private:
    std::shared_ptr<const LogQueries::LogTable> table_;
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

void LogViewer::list(const LogQueries::LogFilter& filter)
{
    loading_ = true;
    model_->setRows({});
    ui_.progress->setText(LogQueries::Reading);
    ui_.description->clear();
    Database* db = &ctx_.logDb;
    const qint64 bookId = ctx_.book.id;
    load_.run(
        ctx_.background, this, [db, bookId, filter] { return LogQueries::load(*db, bookId, filter); },
        [this, filter](const LogQueries::Loaded& loaded) {
            loading_ = false;
            if (!loaded.ok) {
                qWarning("log not read: %s", qPrintable(loaded.error));
                ui_.progress->setText(QStringLiteral("日志读取失败！"));
            } else {
                model_->setRows(loaded.table ? std::make_shared<LogRows>(loaded.table) : nullptr);
                ui_.progress->setText(LogQueries::Finished);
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
