/*
 * Shows income against expense per day, month, quarter or year as bars or a curve, with the same
 * figures in a table that can be exported as an XLS workbook. The constructor lays out the
 * controls and reads the years and categories on offer through build_; fillChoices fills the lists
 * and only then enables 确定. build gathers the choice from the controls and has the records summed
 * through build_; showFigures puts the result into the chosen chart and the table and keeps it in
 * figures_. exportTable copies the table's cells and writes them through build_, and layOut shares
 * any extra window size between the chart and the list.
 */
#include "reports/ui/CompareChartsWindow.h"

#include "app/AppContext.h"
#include "common/Clock.h"
#include "common/Money.h"
#include "common/Prompter.h"
#include "common/ui/Background.h"
#include "common/ui/Form.h"
#include "common/ui/Icons.h"
#include "formats/TableExport.h"
#include "reports/ui/ChartWidgets.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

namespace {

// The unit and value-label template both charts are given; with "${v}" alone, each value label
// holds only the figure.
const QString Unit = QStringLiteral("元");
const QString LabelTemplate = QStringLiteral("${v}");
const QStringList SeriesNames{QStringLiteral("收入"), QStringLiteral("支出")};
const QString ExportTitle = QStringLiteral("保存为XLS表格");
const QString ExportFilter = QStringLiteral("XLS表格 (*.xls)");
const QString ExportDone = QStringLiteral("导出表格成功！");

// Series 0 is income and series 1 is expense, the order showFigures fills them in; the maximum
// given here only lasts until the first build replaces it.
void setUpChart(Charts::AxisChart* chart, int maximum)
{
    chart->setUnit(Unit);
    chart->setLabelTemplate(LabelTemplate);
    chart->setSeriesCount(2);
    chart->setSeriesNames(SeriesNames);
    chart->setMaximum(maximum);
    chart->setSteps(PeriodSums::AxisSteps);
}

}  // namespace

CompareChartsWindow::CompareChartsWindow(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx)
{
    setWindowTitle(QStringLiteral("收入、支出的图表"));
    setWindowIcon(Icons::app());
    setSizeGripEnabled(true);
    setMinimumSize(640, 420);
    // At this size layOut gives the same geometry Form::place sets below, so the first resize
    // changes nothing visible.
    resize(950, 600);

    using K = Form::Kind;
    Ui& u = ui_;
    // The bar and curve charts take the same place; only one of them is ever visible, and layOut
    // keeps their geometry equal.
    Form::place(this, {
                          {&u.views, "分组框1", K::GroupBox, {8, 5, 360, 55}, "收支对比图表"},
                          {&u.daily, "单选框4", K::RadioButton, {8, 19, 80, 24}, "每天收支", nullptr, &u.views},
                          {&u.monthly, "单选框5", K::RadioButton, {96, 19, 80, 24}, "每月收支", nullptr, &u.views},
                          {&u.quarterly, "单选框6", K::RadioButton, {184, 19, 80, 24}, "季度收支", nullptr, &u.views},
                          {&u.yearly, "单选框7", K::RadioButton, {274, 19, 80, 24}, "年度收支", nullptr, &u.views},
                          {&u.yearLead, "标签2", K::Label, {382, 9, 40, 24}, "查看："},
                          {&u.year, "组合框2", K::List, {419, 11, 64, 24}, "", "年"},
                          {&u.yearUnit, "标签1", K::Label, {486, 9, 24, 24}, "年"},
                          {&u.month, "组合框3", K::List, {503, 11, 51, 24}, "", "月"},
                          {&u.monthUnit, "标签3", K::Label, {557, 9, 24, 24}, "月"},
                          {&u.categoryLabel, "标签5", K::Label, {588, 9, 40, 24}, "类别："},
                          {&u.category, "组合框5", K::List, {623, 11, 224, 20}, "", "类别"},
                          {&u.flatBars, "单选框1", K::RadioButton, {382, 37, 96, 24}, "平面柱形图"},
                          {&u.bars3d, "单选框2", K::RadioButton, {486, 37, 96, 24}, "三维柱形图"},
                          {&u.curve, "单选框3", K::RadioButton, {591, 37, 64, 24}, "曲线图"},
                          {&u.scaleLabel, "透明标签1", K::Label, {663, 37, 64, 24}, "最大刻度："},
                          {&u.scale, "组合框1", K::EditableList, {727, 38, 120, 24}, "", "最大刻度"},
                          {&u.ok, "超级按钮1", K::Button, {858, 8, 62, 48}, "确定"},
                          {&u.barChart, "柱状图控件1", K::Custom, {12, 71, 750, 273}},
                          {&u.curveChart, "曲线图控件1", K::Custom, {12, 71, 744, 265}},
                          {&u.list, "超级列表框1", K::Custom, {12, 360, 896, 200}},
                      });
    u.scale->addItems(PeriodSums::ScaleItems);
    // With no item chosen the edit text starts empty, so the first build fits the axis to the
    // figures.
    u.scale->setCurrentIndex(-1);
    u.daily->setChecked(true);
    // Qt's own exclusivity looks among all the window's buttons, the view radios in their group box too, so that
    // one checked view radio keeps any chart kind from being unchecked: the kinds get a group of their own.
    auto* kinds = new QButtonGroup(this);
    for (QRadioButton* radio : {u.flatBars, u.bars3d, u.curve})
        kinds->addButton(radio);
    u.flatBars->setChecked(true);
    // Hidden though the daily view starts checked; only a click on a view radio runs showSelectors
    // to show it.
    u.month->hide();
    u.monthUnit->hide();

    setUpChart(u.barChart, PeriodSums::BarChartInitialMaximum);
    setUpChart(u.curveChart, PeriodSums::CurveChartInitialMaximum);
    // Until the first curve build the hidden curve chart holds this single slot.
    u.curveChart->setLabels({QStringLiteral("一月")});
    u.curveChart->hide();

    u.list->setColumnCount(1);
    u.list->setHorizontalHeaderLabels({QStringLiteral("类别")});
    u.list->setColumnWidth(0, 50);
    u.list->verticalHeader()->hide();
    u.list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    u.list->setSelectionBehavior(QAbstractItemView::SelectRows);
    u.list->setContextMenuPolicy(Qt::CustomContextMenu);

    // The menu's only action is the export, which exportTable later finds as action 0 to disable
    // it while writing.
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("菜单一"));
    QAction* exportAction = menu_->addAction(QStringLiteral("导出表格"));
    exportAction->setObjectName(QStringLiteral("导出表格"));
    connect(exportAction, &QAction::triggered, this, &CompareChartsWindow::exportTable);
    // The position comes in the list's viewport coordinates, so it is mapped from the viewport,
    // not from the list itself.
    connect(ui_.list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(ui_.list->viewport()->mapToGlobal(at)); });

    for (QRadioButton* radio : {u.daily, u.monthly, u.quarterly, u.yearly})
        // Clicked, not toggled: the month choice is hidden at start though the daily view is chosen, and a click
        // on 每天收支 brings it.
        connect(radio, &QRadioButton::clicked, this, &CompareChartsWindow::showSelectors);
    u.ok->setDefault(true);
    // Disabled until fillChoices has filled the lists; build checks ready_ as well, so a build
    // cannot run on empty lists.
    u.ok->setEnabled(false);
    connect(u.ok, &QPushButton::clicked, this, &CompareChartsWindow::build);

    ctx_.writeLog(PeriodSums::OpenLogItem);

    // The work lambda takes copies of the database handle, book and year rather than this; its
    // result reaches fillChoices.
    const std::shared_ptr<Database> db = reads_.next(ctx_.accountDb.path());
    const qint64 book = ctx_.book.id;
    const int year = ctx_.clock.today().year();
    build_.run(
        ctx_.background, this,
        [db, book, year] {
            // A file that cannot be opened gives no choices: the window still offers this year.
            return db ? PeriodSums::choices(*db, book, year) : PeriodSums::Choices{};
        },
        [this](const PeriodSums::Choices& choices) { fillChoices(choices); });
}

// Fills the year, month and category lists once, then marks the window ready and enables 确定.
void CompareChartsWindow::fillChoices(const PeriodSums::Choices& choices)
{
    const QDate today = ctx_.clock.today();
    QComboBox* years = ui_.year;
    // A failed read still offers this year, so the window can be used; the build then reports the failure.
    const int first = choices.ok ? choices.firstYear : today.year();
    const int last = choices.ok ? choices.lastYear : today.year();
    for (int y = first; y <= last; ++y)
        years->addItem(QString::number(y), y);
    // When this year lies outside the listed range, findData gives -1 and no year is chosen.
    years->setCurrentIndex(years->findData(today.year()));
    QComboBox* months = ui_.month;
    for (int m = 1; m <= 12; ++m)
        months->addItem(QString::number(m), m);
    // Items 1 to 12 sit at indices 0 to 11, so March selects index 2.
    months->setCurrentIndex(today.month() - 1);
    QComboBox* categories = ui_.category;
    // Item 0 is the all-categories entry, and the read categories follow it.
    categories->addItem(PeriodSums::AllCategories);
    categories->addItems(choices.categories);
    categories->setCurrentIndex(0);
    ready_ = true;
    ui_.ok->setEnabled(true);
    emit ready();
}

// The daily view is the answer when none of the other three view radios is checked.
PeriodSums::View CompareChartsWindow::view() const
{
    if (ui_.monthly->isChecked())
        return PeriodSums::View::Monthly;
    if (ui_.quarterly->isChecked())
        return PeriodSums::View::Quarterly;
    if (ui_.yearly->isChecked())
        return PeriodSums::View::Yearly;
    return PeriodSums::View::Daily;
}

// For example, the monthly view enables the year choice and hides the month; the yearly view
// disables the year choice and hides the month.
void CompareChartsWindow::showSelectors()
{
    const PeriodSums::View v = view();
    // The yearly view shows every year of the list, so the year choice has nothing to say there.
    const bool year = v != PeriodSums::View::Yearly;
    const bool month = v == PeriodSums::View::Daily;
    ui_.year->setEnabled(year);
    ui_.yearUnit->setEnabled(year);
    ui_.month->setVisible(month);
    ui_.monthUnit->setVisible(month);
}

void CompareChartsWindow::build()
{
    if (!ready_)
        return;
    QComboBox* years = ui_.year;
    PeriodSums::Choice choice;
    choice.view = view();
    choice.year = years->currentData().toInt();
    choice.month = ui_.month->currentData().toInt();
    // The first and last year items give the range that the yearly view covers.
    choice.firstYear = years->itemData(0).toInt();
    choice.lastYear = years->itemData(years->count() - 1).toInt();
    choice.category = ui_.category->currentText();
    // The chart kind and scale are read now and captured by value, so changing the controls while
    // the sums are computed does not change the result shown.
    const bool curve = ui_.curve->isChecked();
    // The bar style is set at once, before the figures arrive or even if the read fails.
    ui_.barChart->setThreeDimensional(ui_.bars3d->isChecked());

    // No number (or nothing typed) fits the axis to the figures; a number out of range is limited and shown so.
    QComboBox* scaleBox = ui_.scale;
    const int scale = PeriodSums::scaleFromText(scaleBox->currentText(), 0);
    bool typedNumber = false;
    scaleBox->currentText().trimmed().toDouble(&typedNumber);
    // A trimmed number that differs from the scale actually used is replaced by it; text that is
    // not a number is left as typed.
    if (typedNumber && scaleBox->currentText().trimmed() != QString::number(scale))
        scaleBox->setEditText(QString::number(scale));

    QString error;
    const std::shared_ptr<Database> db = reads_.next(ctx_.accountDb.path(), &error);
    // When the database cannot be opened, the failure is reported with its error and nothing is
    // computed.
    if (!db) {
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("读取收支记录失败！") + error);
        return;
    }
    const qint64 book = ctx_.book.id;
    build_.run(
        ctx_.background, this, [db, book, choice] { return PeriodSums::build(*db, book, choice); },
        [this, curve, scale](const PeriodSums::Figures& figures) {
            if (!figures.ok) {
                ctx_.prompter.warn(Titles::Warning, QStringLiteral("读取收支记录失败！") + figures.error);
                return;
            }
            showFigures(figures, curve, scale);
        },
        AtExit::Drop);
}

void CompareChartsWindow::showFigures(const PeriodSums::Figures& figures, bool curve, int scale)
{
    // Kept as the figures last shown.
    figures_ = figures;
    QStringList labels;
    std::vector<double> income;
    std::vector<double> expense;
    for (const PeriodSums::Period& p : figures.periods) {
        labels << p.label;
        // Records hold fen; the charts take yuan, so 12345 fen becomes 123.45.
        income.push_back(Money::fromFen(p.incomeFen));
        expense.push_back(Money::fromFen(p.expenseFen));
    }
    // Only the chosen chart gets the new figures; the other keeps its old ones while hidden.
    Charts::AxisChart* chart = curve ? static_cast<Charts::AxisChart*>(ui_.curveChart) : ui_.barChart;
    chart->setLabels(labels);
    chart->setSeries(0, income);
    chart->setSeries(1, expense);
    chart->setMaximum(double(PeriodSums::axisMaximum(scale, figures)));
    ui_.barChart->setVisible(!curve);
    ui_.curveChart->setVisible(curve);

    const PeriodSums::Table table = PeriodSums::table(figures);
    // clear() also drops the header labels, which is why they are set again below.
    ui_.list->clear();
    ui_.list->setColumnCount(int(table.header.size()));
    ui_.list->setRowCount(int(table.rows.size()));
    ui_.list->setHorizontalHeaderLabels(table.header);
    for (int r = 0; r < table.rows.size(); ++r) {
        for (int col = 0; col < table.rows[r].size(); ++col) {
            auto* item = new QTableWidgetItem(table.rows[r][col]);
            // Column 0 holds the period label; the others are amounts, aligned right.
            if (col > 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            ui_.list->setItem(r, col, item);
        }
    }
    ui_.list->resizeColumnsToContents();
    // After fitting to contents, the label column goes back to its fixed width of 50.
    ui_.list->setColumnWidth(0, 50);
    emit built();
}

// Exports exactly the cells the table shows, read back from the widget; a missing item or header
// becomes an empty string.
void CompareChartsWindow::exportTable()
{
    QStringList titles;
    for (int col = 0; col < ui_.list->columnCount(); ++col) {
        const QTableWidgetItem* header = ui_.list->horizontalHeaderItem(col);
        titles << (header ? header->text() : QString());
    }
    std::vector<QStringList> rows;
    for (int r = 0; r < ui_.list->rowCount(); ++r) {
        QStringList cells;
        for (int col = 0; col < ui_.list->columnCount(); ++col) {
            const QTableWidgetItem* item = ui_.list->item(r, col);
            cells << (item ? item->text() : QString());
        }
        rows.push_back(cells);
    }
    QList<int> numeric;
    // Every column after the label column is written as a number; three titles give columns 1 and
    // 2.
    for (int col = 1; col < titles.size(); ++col)
        numeric << col;

    // The folder is created first so the save dialog can start in it.
    QDir().mkpath(ctx_.xlsDir);
    QString path = ctx_.prompter.saveFileName(ExportTitle, ExportFilter, ctx_.xlsDir + QLatin1Char('/'));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    // Always a workbook, whatever the typed name ends in.
    if (QFileInfo(path).suffix().compare(QStringLiteral("xls"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".xls");
    QAction* action = menu_->actions().value(0);
    // The export stays disabled until its result arrives, so a second export cannot start over the
    // first.
    action->setEnabled(false);
    build_.run(
        ctx_.background, this,
        [table = ExportTable::fromRows(titles, std::move(rows), numeric), path] {
            return TableExport::exportTable(table, path);
        },
        [this, action](const ExportResult& result) {
            action->setEnabled(true);
            if (result.ok)
                ctx_.prompter.inform(Titles::Success, ExportDone);
            else
                ctx_.prompter.warn(Titles::Warning, QStringLiteral("导出表格失败！") + result.error);
            emit exported();
        },
        AtExit::Drop);
}

void CompareChartsWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The base handler runs first; layOut then places the charts and the list for the new size.
    layOut();
}

void CompareChartsWindow::layOut()
{
    // At 950 by 600 this is the designed layout; extra room goes to the chart and the list in their proportions.
    const int w = width();
    const int h = height();
    // Sizes below are derived from the size shown: 600 - 71 - 16 - 40 = 473, the designed chart
    // height of 273 plus list height of 200; at 1200 by 800, shared is 673, the chart gets 673 *
    // 273 / 473 = 388, the list 285, and the widths are 1000 and 1146.
    const int shared = std::max(200, h - 71 - 16 - 40);
    const int chartHeight = shared * 273 / 473;
    ui_.barChart->setGeometry(12, 71, std::max(200, w - 200), chartHeight);
    ui_.curveChart->setGeometry(ui_.barChart->geometry());
    ui_.list->setGeometry(12, 71 + chartHeight + 16, std::max(200, w - 54), shared - chartHeight);
}
