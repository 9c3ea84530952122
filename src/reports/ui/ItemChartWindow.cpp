#include "reports/ui/ItemChartWindow.h"

#include "app/AppContext.h"
#include "common/Clock.h"
#include "common/Money.h"
#include "common/Prompter.h"
#include "common/ui/Background.h"
#include "common/ui/Icons.h"
#include "reports/ui/ChartWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QRadioButton>

const QString ItemChartWindow::PlaceholderLabel = QStringLiteral("暂无数据，请选择时间后点击查看");

namespace {

QDateEdit* dateBox(QWidget* parent, const char* name, const QRect& rect, const QString& accessible, const QDate& date)
{
    auto* box = new QDateEdit(date, parent);
    box->setObjectName(QString::fromUtf8(name));
    box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    box->setCalendarPopup(true);
    box->setGeometry(rect);
    box->setAccessibleName(accessible);
    return box;
}

}  // namespace

ItemChartWindow::ItemChartWindow(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx)
{
    setWindowTitle(QStringLiteral("松果记账本 - 项目图表"));
    setWindowIcon(Icons::app());
    Form::fixSize(this, 827, 595);

    using K = Form::Kind;
    c_ = Form::build(this, {
                               {"透明标签2", K::Label, {8, 9, 46, 24}, "时间从："},
                               {"透明标签4", K::Label, {213, 9, 24, 24}, "到"},
                               {"单选框1", K::RadioButton, {390, 9, 80, 24}, "收支类别"},
                               {"单选框2", K::RadioButton, {473, 9, 79, 24}, "收支账户"},
                               {"组合框1", K::List, {554, 11, 56, 20}, "收入|支出", "收支"},
                               {"超级按钮2", K::Button, {619, 8, 56, 24}, "查看"},
                               {"选择框1", K::CheckBox, {712, 9, 96, 24}, "三维图表"},
                           });
    // The month so far: the range most often asked about.
    const QDate today = ctx_.clock.today();
    first_ =
        dateBox(this, "日期框1", {54, 9, 155, 24}, QStringLiteral("时间从"), QDate(today.year(), today.month(), 1));
    last_ = dateBox(this, "日期框2", {231, 9, 155, 24}, QStringLiteral("到"), today);
    // Tab order follows the row: first day, last day, then the choices.
    setTabOrder(first_, last_);
    setTabOrder(last_, c_["单选框1"]);
    c_.get<QRadioButton>("单选框1")->setChecked(true);
    c_.get<QComboBox>("组合框1")->setCurrentIndex(0);

    pie_ = new Charts::PieChart(this);
    pie_->setObjectName(QStringLiteral("饼形图控件1"));
    pie_->setGeometry(6, 48, 808, 512);
    pie_->setUnit(QStringLiteral("元"));
    pie_->setSlices({{PlaceholderLabel, 1, QString()}});

    connect(c_.get<QCheckBox>("选择框1"), &QCheckBox::toggled, pie_, &Charts::PieChart::setThreeDimensional);
    auto* view = c_.get<QPushButton>("超级按钮2");
    view->setDefault(true);
    connect(view, &QPushButton::clicked, this, &ItemChartWindow::build);

    ctx_.writeLog(PieGroups::OpenLogItem);
}

void ItemChartWindow::build()
{
    PieGroups::Choice choice;
    choice.first = first_->date();
    choice.last = last_->date();
    choice.grouping =
        c_.get<QRadioButton>("单选框2")->isChecked() ? PieGroups::Grouping::Account : PieGroups::Grouping::Category;
    choice.side =
        c_.get<QComboBox>("组合框1")->currentIndex() == 1 ? PieGroups::Side::Expense : PieGroups::Side::Income;
    const int number = ++buildNumber_;
    Database* db = &ctx_.accountDb;
    const qint64 book = ctx_.book.id;
    runInBackground(
        ctx_.background, this, [db, book, choice] { return PieGroups::build(*db, book, choice); },
        [this, number](const PieGroups::Pie& pie) {
            if (number != buildNumber_)
                return;
            if (!pie.ok) {
                ctx_.prompter.warn(Titles::Warning, QStringLiteral("读取收支记录失败！") + pie.error);
                return;
            }
            groups_ = pie;
            std::vector<Charts::PieChart::Slice> slices;
            for (const PieGroups::Slice& s : pie.slices)
                slices.push_back({s.label, Money::fromFen(s.fen), s.shareText()});
            pie_->setSlices(std::move(slices));
            emit built();
        },
        AtExit::Drop);
}
