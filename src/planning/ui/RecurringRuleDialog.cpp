/*
 * Edits one recurring rule in a form: the record it makes, its start date and time, one frequency
 * with its own controls, how it ends, and whether it asks before recording. The constructor builds
 * the form and fills it through fill(), from the edited rule or from defaults. Only after that,
 * and only for a new rule, does it tie the frequency controls to the start date through
 * followStart(). showNeededControls() shows the controls of the current frequency and end alone.
 * rule() reads the form back over base_, and accept() closes the dialog only when the amount and
 * Recurring::check both pass.
 */
#include "planning/ui/RecurringRuleDialog.h"

#include "app/AppContext.h"
#include "common/Clock.h"
#include "common/LunarDate.h"
#include "common/Money.h"
#include "common/OptionLists.h"
#include "common/Prompter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

using namespace Recurring;

namespace {

// The weekdays from Monday to Sunday. Index d goes with bit d + 1 of a weekdays mask, matching
// QDate::dayOfWeek's 1 for Monday.
const QString WeekdayNames = QStringLiteral("一二三四五六日");

QComboBox* optionBox(AppContext& ctx, OptionLists::List list, const QString& name, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setAccessibleName(name);
    box->setEditable(true);
    // Typed text stays in the editor and is not added to the list. The items come from the option
    // list read under ctx.dataDir.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(OptionLists::read(ctx.dataDir, list));
    box->setMinimumWidth(180);
    return box;
}

void setBoxText(QComboBox* box, const QString& text)
{
    // An exact match selects that item. Any other text, including a value no longer in the list,
    // is kept as edit text, so an edited rule's value is not replaced.
    const int index = box->findText(text);
    if (index >= 0)
        box->setCurrentIndex(index);
    else
        box->setEditText(text);
}

QSpinBox* spin(const QString& name, int low, int high, QWidget* parent)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setAccessibleName(name);
    s->setRange(low, high);
    return s;
}

// A row of widgets with no margins, to be shown or hidden as one.
QWidget* row(QWidget* parent, std::initializer_list<QWidget*> widgets)
{
    auto* w = new QWidget(parent);
    auto* layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* item : widgets) {
        // Each widget is reparented into the row, so hiding the row hides all of them.
        item->setParent(w);
        layout->addWidget(item);
    }
    layout->addStretch(1);
    return w;
}

}  // namespace

RecurringRuleDialog::RecurringRuleDialog(AppContext& ctx, const std::optional<Rule>& editing, QWidget* parent)
    : QDialog(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("周期规则窗口"));
    setWindowTitle(editing ? QStringLiteral("修改周期规则") : QStringLiteral("添加周期规则"));

    ui_.category = optionBox(ctx_, OptionLists::List::Category, QStringLiteral("收支类别"), this);
    ui_.expense = new QRadioButton(QStringLiteral("支出"), this);
    ui_.expense->setObjectName(QStringLiteral("支出"));
    ui_.income = new QRadioButton(QStringLiteral("收入"), this);
    ui_.income->setObjectName(QStringLiteral("收入"));
    auto* kinds = new QButtonGroup(this);
    kinds->addButton(ui_.expense);
    kinds->addButton(ui_.income);
    ui_.amount = new QLineEdit(this);
    ui_.amount->setObjectName(QStringLiteral("金额"));
    ui_.amount->setAccessibleName(QStringLiteral("金额"));
    ui_.amount->setMaximumWidth(140);
    ui_.account = optionBox(ctx_, OptionLists::List::Account, QStringLiteral("收支账户"), this);
    ui_.handler = optionBox(ctx_, OptionLists::List::Handler, QStringLiteral("经手人"), this);
    ui_.note = new QLineEdit(this);
    ui_.note->setObjectName(QStringLiteral("备注"));
    ui_.note->setAccessibleName(QStringLiteral("备注"));

    ui_.startDate = new QDateEdit(this);
    ui_.startDate->setObjectName(QStringLiteral("开始日期"));
    ui_.startDate->setAccessibleName(QStringLiteral("开始日期"));
    ui_.startDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    ui_.startDate->setCalendarPopup(true);
    ui_.time = new QTimeEdit(this);
    ui_.time->setObjectName(QStringLiteral("开始时间"));
    ui_.time->setAccessibleName(QStringLiteral("时间"));
    ui_.time->setDisplayFormat(QStringLiteral("HH:mm"));
    ui_.time->setToolTip(QStringLiteral("每次记账的时间"));

    ui_.frequency = new QComboBox(this);
    ui_.frequency->setObjectName(QStringLiteral("频率"));
    ui_.frequency->setAccessibleName(QStringLiteral("频率"));
    // In the order of Recurring::Frequency.
    ui_.frequency->addItems({QStringLiteral("每天"), QStringLiteral("每周"), QStringLiteral("每月"),
                             QStringLiteral("每年"), QStringLiteral("每年农历")});

    for (int d = 0; d < 7; ++d) {
        // Each box is named 星期 plus its character; index 2, Wednesday, becomes 星期三.
        ui_.weekdays[d] = new QCheckBox(WeekdayNames.at(d), this);
        ui_.weekdays[d]->setObjectName(QStringLiteral("星期") + WeekdayNames.at(d));
    }
    ui_.weekly = row(this, {ui_.weekdays[0], ui_.weekdays[1], ui_.weekdays[2], ui_.weekdays[3], ui_.weekdays[4],
                            ui_.weekdays[5], ui_.weekdays[6]});

    ui_.monthDay = spin(QStringLiteral("每月日期"), 1, 31, this);
    ui_.monthDay->setSuffix(QStringLiteral(" 日"));
    auto* monthHint = new QLabel(QStringLiteral("31表示每月最后一天"), this);
    monthHint->setEnabled(false);
    ui_.monthly = row(this, {ui_.monthDay, monthHint});

    ui_.yearMonth = spin(QStringLiteral("每年月份"), 1, 12, this);
    ui_.yearMonth->setSuffix(QStringLiteral(" 月"));
    ui_.yearDay = spin(QStringLiteral("每年日期"), 1, 31, this);
    ui_.yearDay->setSuffix(QStringLiteral(" 日"));
    ui_.yearly = row(this, {ui_.yearMonth, ui_.yearDay});

    ui_.lunarMonth = new QComboBox(this);
    ui_.lunarMonth->setObjectName(QStringLiteral("农历月份"));
    ui_.lunarMonth->setAccessibleName(QStringLiteral("农历月份"));
    // Item i is named from a LunarDate with month i + 1. fill() and rule() rely on this offset,
    // and the day box below uses the same one.
    for (int m = 1; m <= 12; ++m)
        ui_.lunarMonth->addItem(LunarDate{0, m, false, 1}.monthName());
    ui_.lunarDay = new QComboBox(this);
    ui_.lunarDay->setObjectName(QStringLiteral("农历日期"));
    ui_.lunarDay->setAccessibleName(QStringLiteral("农历日期"));
    for (int d = 1; d <= 30; ++d)
        ui_.lunarDay->addItem(LunarDate{0, 1, false, d}.dayName());
    auto* lunarHint = new QLabel(QStringLiteral("没有三十的月份记在廿九"), this);
    lunarHint->setEnabled(false);
    ui_.lunar = row(this, {ui_.lunarMonth, ui_.lunarDay, lunarHint});

    ui_.end = new QComboBox(this);
    ui_.end->setObjectName(QStringLiteral("结束方式"));
    ui_.end->setAccessibleName(QStringLiteral("结束方式"));
    // In the order of Recurring::End.
    ui_.end->addItems({QStringLiteral("永不结束"), QStringLiteral("到某日结束"), QStringLiteral("记满次数后结束")});
    ui_.endDate = new QDateEdit(this);
    ui_.endDate->setObjectName(QStringLiteral("结束日期"));
    ui_.endDate->setAccessibleName(QStringLiteral("结束日期"));
    ui_.endDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    ui_.endDate->setCalendarPopup(true);
    ui_.endCount = spin(QStringLiteral("记账次数"), 1, 9999, this);
    ui_.count = row(this, {ui_.endCount, new QLabel(QStringLiteral("次"), this)});

    ui_.confirm = new QCheckBox(QStringLiteral("到期后先让我确认再记账"), this);
    ui_.confirm->setObjectName(QStringLiteral("先确认"));
    ui_.confirm->setToolTip(QStringLiteral("不勾选时，到期的记录会直接记入账本"));

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->addRow(QStringLiteral("收支类别："), ui_.category);
    form->addRow(QStringLiteral("收支："), row(this, {ui_.expense, ui_.income}));
    form->addRow(QStringLiteral("金额："), row(this, {ui_.amount, new QLabel(QStringLiteral("元"), this)}));
    form->addRow(QStringLiteral("收支账户："), ui_.account);
    form->addRow(QStringLiteral("经手人："), ui_.handler);
    form->addRow(QStringLiteral("备注："), ui_.note);
    form->addRow(QStringLiteral("开始日期："),
                 row(this, {ui_.startDate, new QLabel(QStringLiteral("记账时间"), this), ui_.time}));
    auto* when = new QHBoxLayout;
    when->setContentsMargins(0, 0, 0, 0);
    when->addWidget(ui_.frequency);
    when->addWidget(ui_.weekly, 1);
    when->addWidget(ui_.monthly, 1);
    when->addWidget(ui_.yearly, 1);
    when->addWidget(ui_.lunar, 1);
    form->addRow(QStringLiteral("频率："), when);
    form->addRow(QStringLiteral("结束："), row(this, {ui_.end, ui_.endDate, ui_.count}));
    form->addRow(QString(), ui_.confirm);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("确定"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &RecurringRuleDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addStretch(1);
    all->addWidget(buttons);

    // A change of frequency or end re-runs showNeededControls. A change of the yearly month refits
    // the largest yearly day.
    connect(ui_.frequency, &QComboBox::currentIndexChanged, this, &RecurringRuleDialog::showNeededControls);
    connect(ui_.end, &QComboBox::currentIndexChanged, this, &RecurringRuleDialog::showNeededControls);
    connect(ui_.yearMonth, &QSpinBox::valueChanged, this, &RecurringRuleDialog::fitYearlyDay);

    if (editing) {
        base_ = *editing;
    } else {
        // A new rule starts today on today's day, at a morning hour, asking before it records.
        const QDate today = ctx_.clock.today();
        Schedule& s = base_.schedule;
        s.startDate = today;
        s.time = QTime(8, 0);
        s.frequency = Frequency::Monthly;
        // The mask sets bit dayOfWeek(), so a Wednesday start gives 1 << 3 = 8, which checks index
        // 2.
        s.weekdays = 1 << today.dayOfWeek();
        s.month = today.month();
        s.day = today.day();
        s.endDate = today.addYears(1);
        s.endCount = 12;
        base_.confirm = true;
    }
    fill(base_);
    // These connections are made only after fill(), so filling the form neither marks the schedule
    // as chosen nor sets off followStart().
    if (!editing) {
        connect(ui_.startDate, &QDateEdit::dateChanged, this, &RecurringRuleDialog::followStart);
        // A change to any schedule control counts as the user's choice, and that choice stays
        // made. Changes that followStart() makes itself are ignored through following_.
        const auto chosen = [this] { scheduleChosen_ = scheduleChosen_ || !following_; };
        for (QCheckBox* box : ui_.weekdays)
            connect(box, &QCheckBox::toggled, this, chosen);
        for (QSpinBox* box : {ui_.monthDay, ui_.yearMonth, ui_.yearDay})
            connect(box, &QSpinBox::valueChanged, this, chosen);
        for (QComboBox* box : {ui_.lunarMonth, ui_.lunarDay})
            connect(box, &QComboBox::currentIndexChanged, this, chosen);
    }
    showNeededControls();
    // Wide enough for the widest frequency, so that the form keeps its size when another is chosen.
    resize(std::max(sizeHint().width(), 540), sizeHint().height());
    ui_.amount->setFocus();
}

void RecurringRuleDialog::followStart(QDate start)
{
    // Once the user has picked a weekday, day or lunar date, or if the date is invalid, the start
    // date no longer moves these controls.
    if (scheduleChosen_ || !start.isValid())
        return;
    following_ = true;
    // Only the start's weekday stays checked: a Monday start (dayOfWeek 1) checks index 0 and
    // unchecks the other six.
    for (int d = 0; d < 7; ++d)
        ui_.weekdays[d]->setChecked(start.dayOfWeek() == d + 1);
    ui_.monthDay->setValue(start.day());
    ui_.yearMonth->setValue(start.month());
    // The maximum follows the new month before the day is set, so the day is bounded by that
    // month's length.
    fitYearlyDay();
    ui_.yearDay->setValue(start.day());
    // When LunarDate::fromDate gives no date for the start, the lunar boxes keep their current
    // values.
    if (const std::optional<LunarDate> lunar = LunarDate::fromDate(start)) {
        ui_.lunarMonth->setCurrentIndex(lunar->month - 1);
        ui_.lunarDay->setCurrentIndex(lunar->day - 1);
    }
    following_ = false;
}

void RecurringRuleDialog::fill(const Rule& rule)
{
    const Entry& e = rule.entry;
    const Schedule& s = rule.schedule;
    setBoxText(ui_.category, e.category);
    (e.kind == Kind::Income ? ui_.income : ui_.expense)->setChecked(true);
    // An amount of zero or less, as a new rule has, leaves the field empty instead of showing 0.
    ui_.amount->setText(e.fen > 0 ? Money::formatFen(e.fen) : QString());
    setBoxText(ui_.account, e.account);
    setBoxText(ui_.handler, e.handler);
    ui_.note->setText(e.note);
    ui_.startDate->setDate(s.startDate);
    ui_.time->setTime(s.time);
    // The Frequency value serves as the combo index, which works because the items were added in
    // the enum's order.
    ui_.frequency->setCurrentIndex(int(s.frequency));

    // Every frequency's controls get a sensible value, so that switching frequency shows one.
    const QDate start = s.startDate.isValid() ? s.startDate : ctx_.clock.today();
    // A weekly rule with a non-empty mask keeps that mask. Otherwise the start's weekday bit is
    // used: a Friday start gives 1 << 5 = 32 and checks index 4.
    const int weekdays = s.frequency == Frequency::Weekly && s.weekdays ? s.weekdays : 1 << start.dayOfWeek();
    for (int d = 0; d < 7; ++d)
        ui_.weekdays[d]->setChecked(weekdays & (1 << (d + 1)));
    // A day outside 1 to 31, such as the 0 that rule() stores for daily and weekly rules, falls
    // back to the start's day.
    const int day = s.day >= 1 && s.day <= 31 ? s.day : start.day();
    ui_.monthDay->setValue(day);
    // s.month and s.day are read as a solar date only for Yearly rules; other frequencies take the
    // start's month and day.
    ui_.yearMonth->setValue(s.frequency == Frequency::Yearly ? s.month : start.month());
    fitYearlyDay();
    ui_.yearDay->setValue(s.frequency == Frequency::Yearly ? s.day : start.day());
    const std::optional<LunarDate> lunarStart = LunarDate::fromDate(start);
    if (s.frequency == Frequency::LunarYearly) {
        // For a lunar rule, s.month and s.day are 1-based lunar values, hence the minus one for
        // each index.
        ui_.lunarMonth->setCurrentIndex(s.month - 1);
        ui_.lunarDay->setCurrentIndex(s.day - 1);
    } else if (lunarStart) {
        ui_.lunarMonth->setCurrentIndex(lunarStart->month - 1);
        ui_.lunarDay->setCurrentIndex(lunarStart->day - 1);
    }

    ui_.end->setCurrentIndex(int(s.end));
    // A rule without an end date shows the start plus one year, and one without a count shows 12,
    // so switching the end kind always shows a value.
    ui_.endDate->setDate(s.endDate.isValid() ? s.endDate : start.addYears(1));
    ui_.endCount->setValue(s.endCount > 0 ? s.endCount : 12);
    ui_.confirm->setChecked(rule.confirm);
}

void RecurringRuleDialog::showNeededControls()
{
    // As in fill(), the combo index is cast straight to Frequency, and to End further down.
    const auto frequency = Frequency(ui_.frequency->currentIndex());
    const std::pair<QWidget*, bool> parts[] = {{ui_.weekly, frequency == Frequency::Weekly},
                                               {ui_.monthly, frequency == Frequency::Monthly},
                                               {ui_.yearly, frequency == Frequency::Yearly},
                                               {ui_.lunar, frequency == Frequency::LunarYearly}};
    // Hidden first: two shown at once would widen the form for good.
    for (const auto& [part, needed] : parts)
        if (!needed)
            part->hide();
    for (const auto& [part, needed] : parts)
        if (needed)
            part->show();
    const auto end = End(ui_.end->currentIndex());
    ui_.endDate->setVisible(end == End::OnDate);
    ui_.count->setVisible(end == End::AfterCount);
}

// 29 Feb may be chosen: it falls on the 28th in other years.
void RecurringRuleDialog::fitYearlyDay()
{
    // 2000 is a leap year, so February allows 29 days and every other month keeps its usual
    // length, e.g. 30 for April.
    ui_.yearDay->setMaximum(QDate(2000, ui_.yearMonth->value(), 1).daysInMonth());
}

Rule RecurringRuleDialog::rule() const
{
    Rule r = base_;
    Entry& e = r.entry;
    e.category = ui_.category->currentText().trimmed();
    e.kind = ui_.income->isChecked() ? Kind::Income : Kind::Expense;
    // An amount that does not parse becomes 0 here; accept() refuses such an amount.
    e.fen = Money::parse(ui_.amount->text()).value_or(0);
    e.account = ui_.account->currentText().trimmed();
    e.handler = ui_.handler->currentText().trimmed();
    e.note = ui_.note->text().trimmed();
    Schedule& s = r.schedule;
    s.startDate = ui_.startDate->date();
    // Seconds and milliseconds are dropped, so the stored time is in whole minutes.
    s.time = QTime(ui_.time->time().hour(), ui_.time->time().minute());
    s.frequency = Frequency(ui_.frequency->currentIndex());
    // All three are cleared first so that only the chosen frequency's fields are set; a monthly
    // rule, for example, has weekdays 0 and month 0.
    s.weekdays = 0;
    s.month = 0;
    s.day = 0;
    switch (s.frequency) {
    case Frequency::Daily:
        break;
    case Frequency::Weekly:
        for (int d = 0; d < 7; ++d)
            s.weekdays |= ui_.weekdays[d]->isChecked() ? 1 << (d + 1) : 0;
        break;
    case Frequency::Monthly:
        s.day = ui_.monthDay->value();
        break;
    case Frequency::Yearly:
        s.month = ui_.yearMonth->value();
        s.day = ui_.yearDay->value();
        break;
    case Frequency::LunarYearly:
        s.month = ui_.lunarMonth->currentIndex() + 1;
        s.day = ui_.lunarDay->currentIndex() + 1;
        break;
    }
    s.end = End(ui_.end->currentIndex());
    // The end date and the count are kept only for the end kind that uses them and are cleared
    // otherwise.
    s.endDate = s.end == End::OnDate ? ui_.endDate->date() : QDate();
    s.endCount = s.end == End::AfterCount ? ui_.endCount->value() : 0;
    r.confirm = ui_.confirm->isChecked();
    return r;
}

void RecurringRuleDialog::accept()
{
    const std::optional<qint64> fen = Money::parse(ui_.amount->text());
    // An empty field, text that Money::parse rejects, or an amount of 0 or less is refused before
    // the rest of the rule is checked. The field is then focused and selected for retyping.
    if (ui_.amount->text().trimmed().isEmpty() || !fen || *fen <= 0) {
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("请填写有效的金额（大于0，最多两位小数）。"));
        ui_.amount->setFocus();
        ui_.amount->selectAll();
        return;
    }
    // Recurring::check returns an empty string for a rule it accepts. Any other text is shown as a
    // warning and the dialog stays open.
    const QString problem = Recurring::check(rule());
    if (!problem.isEmpty()) {
        ctx_.prompter.warn(Titles::Warning, problem);
        return;
    }
    QDialog::accept();
}
