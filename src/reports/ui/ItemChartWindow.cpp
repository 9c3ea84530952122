/*
 * Shows how the income or the expense of a date range divides among categories or accounts, as a
 * pie chart. The constructor lays out the fixed-size form, opens it on the current month with one
 * placeholder slice, and wires 查看 to build(). build() copies the form's choices into a
 * PieGroups::Choice, takes a fresh read connection and runs PieGroups::build in the background.
 * Only the newest result comes back to the dialog. A failure becomes a warning; a success is kept
 * in groups_, turned into slices and announced with built().
 */
#include "reports/ui/ItemChartWindow.h"

#include "app/AppContext.h"
#include "common/Clock.h"
#include "common/Money.h"
#include "common/Prompter.h"
#include "common/ui/Background.h"
#include "common/ui/Form.h"
#include "common/ui/Icons.h"
#include "reports/ui/ChartWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

const QString ItemChartWindow::PlaceholderLabel = QStringLiteral("暂无数据，请选择时间后点击查看");

ItemChartWindow::ItemChartWindow(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx)
{
    setWindowTitle(QStringLiteral("松果记账本 - 项目图表"));
    setWindowIcon(Icons::app());
    Form::fixSize(this, 827, 595);

    using K = Form::Kind;
    Ui& u = ui_;
    Form::place(this, {
                          {&u.firstLabel, "透明标签2", K::Label, {8, 9, 46, 24}, "时间从："},
                          {&u.first, "日期框1", K::DateEdit, {54, 9, 155, 24}, "", "时间从"},
                          {&u.lastLabel, "透明标签4", K::Label, {213, 9, 24, 24}, "到"},
                          {&u.last, "日期框2", K::DateEdit, {231, 9, 155, 24}, "", "到"},
                          {&u.byCategory, "单选框1", K::RadioButton, {390, 9, 80, 24}, "收支类别"},
                          {&u.byAccount, "单选框2", K::RadioButton, {473, 9, 79, 24}, "收支账户"},
                          {&u.side, "组合框1", K::List, {554, 11, 56, 20}, "收入|支出", "收支"},
                          {&u.view, "超级按钮2", K::Button, {619, 8, 56, 24}, "查看"},
                          {&u.threeD, "选择框1", K::CheckBox, {712, 9, 96, 24}, "三维图表"},
                          {&u.pie, "饼形图控件1", K::Custom, {6, 48, 808, 512}},
                      });
    // The month so far: the range most often asked about.
    const QDate today = ctx_.clock.today();
    // The range runs from the first of the current month to today: on 15 March it is 1 March to 15
    // March.
    u.first->setDate(QDate(today.year(), today.month(), 1));
    u.last->setDate(today);
    u.byCategory->setChecked(true);
    u.side->setCurrentIndex(0);
    u.pie->setUnit(QStringLiteral("元"));
    // One slice of value 1 fills the whole pie, so the label shows until the first build replaces
    // it.
    u.pie->setSlices({{PlaceholderLabel, 1, QString()}});

    // The 3D check redraws the current pie directly, without a new build.
    connect(u.threeD, &QCheckBox::toggled, u.pie, &Charts::PieChart::setThreeDimensional);
    u.view->setDefault(true);
    connect(u.view, &QPushButton::clicked, this, &ItemChartWindow::build);

    ctx_.writeLog(PieGroups::OpenLogItem);
}

void ItemChartWindow::build()
{
    PieGroups::Choice choice;
    choice.first = ui_.first->date();
    choice.last = ui_.last->date();
    choice.grouping = ui_.byAccount->isChecked() ? PieGroups::Grouping::Account : PieGroups::Grouping::Category;
    // Only index 1 (支出) means expense; index 0 and -1 (nothing chosen) both read as income.
    choice.side = ui_.side->currentIndex() == 1 ? PieGroups::Side::Expense : PieGroups::Side::Income;
    QString error;
    // Each build opens a connection of its own. Per the member comment, opening it interrupts the
    // read of any build still running.
    const std::shared_ptr<Database> db = reads_.next(ctx_.accountDb.path(), &error);
    if (!db) {
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("读取收支记录失败！") + error);
        return;
    }
    // The worker gets the book id, the choice and the connection by value, so it never touches
    // ctx_ or the widgets from the background thread.
    const qint64 book = ctx_.book.id;
    build_.run(
        ctx_.background, this, [db, book, choice] { return PieGroups::build(*db, book, choice); },
        [this](const PieGroups::Pie& pie) {
            // A failed read leaves the chart and groups_ as they were.
            if (!pie.ok) {
                ctx_.prompter.warn(Titles::Warning, QStringLiteral("读取收支记录失败！") + pie.error);
                return;
            }
            groups_ = pie;
            std::vector<Charts::PieChart::Slice> slices;
            for (const PieGroups::Slice& s : pie.slices)
                slices.push_back({s.label, Money::fromFen(s.fen), s.shareText()});
            ui_.pie->setSlices(std::move(slices));
            emit built();
        },
        AtExit::Drop);
}
