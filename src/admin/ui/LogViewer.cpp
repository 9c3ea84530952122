#include "admin/ui/LogViewer.h"

#include "app/AppContext.h"
#include "common/Clock.h"
#include "common/ui/Background.h"
#include "common/ui/Icons.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>

#include <array>

namespace {

constexpr std::array<int, LogModel::ColumnCount> ColumnWidths{0, 60, 155, 100, 600};

QDateEdit* dateBox(QWidget* parent, const char* name, const char* accessible, const QRect& rect, QDate day)
{
    auto* box = new QDateEdit(day, parent);
    box->setObjectName(QString::fromUtf8(name));
    box->setAccessibleName(QString::fromUtf8(accessible));
    box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    box->setCalendarPopup(true);
    box->setGeometry(rect);
    return box;
}

}  // namespace

void LogModel::setTable(std::shared_ptr<const LogQueries::LogTable> table)
{
    beginResetModel();
    table_ = std::move(table);
    endResetModel();
}

int LogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !table_ ? 0 : table_->size();
}

int LogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LogModel::data(const QModelIndex& index, int role) const
{
    if (!table_ || !index.isValid() || index.row() >= table_->size())
        return {};
    const int row = index.row();
    if (role == Qt::TextAlignmentRole) {
        const bool left = index.column() == IdColumn || index.column() == ContentColumn;
        return int((left ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case IdColumn:
        return table_->id(row);
    case NumberColumn:
        return row + 1;
    case TimeColumn:
        return table_->time(row);
    case ItemColumn:
        return table_->item(row);
    case ContentColumn:
        return table_->content(row);
    default:
        return {};
    }
}

QVariant LogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const std::array<QString, ColumnCount> titles{QStringLiteral("id"), QStringLiteral("序号"),
                                                         QStringLiteral("操作时间"), QStringLiteral("操作项目"),
                                                         QStringLiteral("操作内容")};
    return section >= 0 && section < ColumnCount ? QVariant(titles[size_t(section)]) : QVariant();
}

LogViewer::LogViewer(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx)
{
    setWindowTitle(QStringLiteral("日志管理"));
    setWindowIcon(Icons::app());
    Form::fixSize(this, 950, 620);

    const QDate today = ctx_.clock.today();
    using K = Form::Kind;
    // The date boxes go in between the labels, so the tab order follows the row.
    Form::build(this, {{"透明标签2", K::Label, {8, 9, 46, 24}, "时间从："}});
    dateBox(this, "日期框1", "时间从", {54, 9, 155, 24}, QDate(today.year(), today.month(), 1));
    Form::build(this, {{"透明标签4", K::Label, {213, 9, 24, 24}, "到"}});
    dateBox(this, "日期框2", "到", {231, 9, 155, 24}, today);
    c_ = Form::build(this, {
                               {"透明标签1", K::Label, {397, 9, 40, 24}, "项目："},
                               {"组合框1", K::List, {432, 11, 133, 20}, "", "项目"},
                               {"透明标签3", K::Label, {575, 9, 72, 24}, "内容关键字："},
                               {"编辑框1", K::Edit, {645, 9, 163, 24}, "", "内容关键字"},
                               {"超级按钮2", K::Button, {809, 9, 56, 24}, "搜索"},
                               {"超级按钮1", K::Button, {880, 9, 56, 24}, "所有日志"},
                           });
    c_.get<QComboBox>(QStringLiteral("组合框1"))->addItems(LogQueries::itemChoices());
    connect(c_.get<QPushButton>(QStringLiteral("超级按钮2")), &QPushButton::clicked, this, &LogViewer::search);
    connect(c_.get<QPushButton>(QStringLiteral("超级按钮1")), &QPushButton::clicked, this, &LogViewer::listAll);
    connect(c_.get<QLineEdit>(QStringLiteral("编辑框1")), &QLineEdit::returnPressed, this, &LogViewer::search);

    model_ = new LogModel(this);
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("超级列表框1"));
    view_->setGeometry(0, 40, 944, 532);
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setWordWrap(false);
    view_->verticalHeader()->hide();
    // Fixed heights and widths: the view never measures a million rows.
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    for (int column = 0; column < LogModel::ColumnCount; ++column)
        view_->setColumnWidth(column, ColumnWidths[size_t(column)]);
    view_->setColumnHidden(LogModel::IdColumn, true);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("状态条1"));
    status->setSizeGripEnabled(false);
    status->setGeometry(0, 572, 944, 20);
    progress_ = new QLabel(status);
    progress_->setObjectName(QStringLiteral("状态条1_1"));
    progress_->setFixedWidth(720);
    description_ = new QLabel(status);
    description_->setObjectName(QStringLiteral("状态条1_2"));
    status->addWidget(progress_);
    status->addWidget(description_, 1);

    listAll();
}

void LogViewer::listAll()
{
    list(LogQueries::allEntries());
}

void LogViewer::search()
{
    list(LogQueries::search(findChild<QDateEdit*>(QStringLiteral("日期框1"))->date(),
                            findChild<QDateEdit*>(QStringLiteral("日期框2"))->date(),
                            c_.get<QComboBox>(QStringLiteral("组合框1"))->currentText(),
                            c_.get<QLineEdit>(QStringLiteral("编辑框1"))->text()));
}

void LogViewer::list(const LogQueries::LogFilter& filter)
{
    const quint64 number = ++loadNumber_;
    loading_ = true;
    model_->setTable({});
    progress_->setText(LogQueries::Reading);
    description_->clear();
    Database* db = &ctx_.logDb;
    const qint64 bookId = ctx_.book.id;
    runInBackground(
        ctx_.background, this, [db, bookId, filter] { return LogQueries::load(*db, bookId, filter); },
        [this, number, filter](const LogQueries::Loaded& loaded) {
            if (number != loadNumber_)
                return;
            loading_ = false;
            if (!loaded.ok) {
                qWarning("log not read: %s", qPrintable(loaded.error));
                progress_->setText(QStringLiteral("日志读取失败！"));
            } else {
                model_->setTable(loaded.table);
                progress_->setText(LogQueries::Finished);
            }
            description_->setText(LogQueries::description(filter));
            emit listed();
        },
        AtExit::Drop);
}

void openLogViewer(AppContext& ctx, QWidget* parent)
{
    auto* viewer = new LogViewer(ctx, parent);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->setWindowModality(Qt::WindowModal);
    viewer->open();
}
