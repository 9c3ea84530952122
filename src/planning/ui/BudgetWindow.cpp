/*
 * A dialog for one account book's budgets in one month, with month navigation, a table of figures,
 * a summary line and editors that set, adjust, drop or remove a budget. Each load computes
 * Budgets::figures from ctx_.readDb on ctx_.background and hands them back to showFigures on this
 * window. There, BudgetRows turns them into table text, and ProgressDelegate paints the progress
 * column. Every change goes to ctx_.accountDb through a Budgets function, then changed() writes
 * the log and reloads. month_ is always the first day of the month shown, and shown_ keeps the
 * figures last shown without error for filling the editors, exporting and printing.
 */
#include "planning/ui/BudgetWindow.h"

#include "app/AppContext.h"
#include "common/Clock.h"
#include "common/Dialogs.h"
#include "common/Money.h"
#include "common/OptionLists.h"
#include "common/Prompter.h"
#include "common/ui/ExportList.h"
#include "common/ui/FreePrint.h"
#include "common/ui/ListModel.h"
#include "storage/Database.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// One column per table title, each taking its width from widths[] at the same index; columns up to
// Budgets::KindColumn are left-aligned text and the rest are right-aligned figures.
std::vector<ListColumn> columns()
{
    const QStringList titles = Budgets::tableTitles();
    const int widths[] = {100, 128, 80, 84, 80, 110, 76, 76, 84};
    std::vector<ListColumn> out;
    for (int c = 0; c < titles.size(); ++c)
        out.push_back(
            {titles[c], widths[c],
             c <= Budgets::KindColumn ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter});
    return out;
}

// Keeps the figures beside the table texts made from them once. figures_ is declared before rows_,
// so it is moved in first and tableRows reads the new figures; swapping the two declarations would
// read a moved-from object.
class BudgetRows : public ListRows {
public:
    explicit BudgetRows(Budgets::MonthFigures figures) : figures_(std::move(figures)), rows_(tableRows(figures_)) {}
    int count() const override { return int(rows_.size()); }
    // QStringList::value gives an empty string for a column the row lacks, rather than reading out
    // of range.
    QString text(int row, int column) const override { return rows_[size_t(row)].value(column); }
    // The progress column carries a double when Budgets::rowProgress has one and an invalid
    // QVariant otherwise. ProgressDelegate draws its bar only for a double, so a row without
    // progress shows as plain text.
    QVariant raw(int row, int column) const override
    {
        if (column == Budgets::ProgressColumn) {
            const std::optional<double> p = Budgets::rowProgress(figures_, row);
            return p ? QVariant(*p) : QVariant();
        }
        return text(row, column);
    }

private:
    Budgets::MonthFigures figures_;
    std::vector<QStringList> rows_;
};

// The progress as a bar behind its figure: green, orange from 80 %, red past the budget.
class ProgressDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The colour follows the percent: 120 is red (past 100), 80 is orange and 79.9 is green. The
    // bar's width is clamped to 0–100 %. In a 100 px wide cell, the area is 92 px and the inner
    // fill 90 px: 40 % fills int(36.0) = 36 px, and 150 % fills all 90.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QVariant raw = index.data(ListModel::RawRole);
        if (!raw.isValid() || raw.userType() != QMetaType::Double) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const double percent = raw.toDouble();
        const QColor colour = percent > 100   ? QColor(210, 50, 50)
                              : percent >= 80 ? QColor(240, 150, 30)
                                              : QColor(60, 170, 90);
        // Painting a copy without text keeps the selection and background, while the figure is
        // drawn once, centred over the bar, further down.
        QStyleOptionViewItem plain = option;
        plain.text.clear();
        QStyledItemDelegate::paint(painter, plain, index);
        const QRect area = option.rect.adjusted(4, 5, -4, -5);
        // The pen and brush are set for this cell only; restore returns the painter to the state
        // that later cells expect.
        painter->save();
        painter->setPen(QColor(190, 190, 190));
        painter->setBrush(QColor(245, 245, 245));
        painter->drawRect(area.adjusted(0, 0, -1, -1));
        QRect filled = area.adjusted(1, 1, -1, -1);
        filled.setWidth(int(filled.width() * std::clamp(percent, 0.0, 100.0) / 100.0));
        painter->fillRect(filled, colour);
        painter->setPen(percent > 100 ? QColor(Qt::white) : option.palette.color(QPalette::Text));
        painter->drawText(area, Qt::AlignCenter, index.data().toString());
        painter->restore();
    }
};

// The month is not zero-padded: a day in March 2026 gives "2026年3月".
QString monthCaption(QDate month)
{
    return QStringLiteral("%1年%2月").arg(month.year()).arg(month.month());
}

}  // namespace

// month_ starts at the clock's today; setMonth at the end moves it to the first of the month and
// starts the first load.
BudgetWindow::BudgetWindow(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx), month_(ctx.clock.today())
{
    setObjectName(QStringLiteral("预算管理窗口"));
    setWindowTitle(QStringLiteral("预算管理"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);
    setMinimumSize(720, 420);
    resize(DesignWidth, DesignHeight);

    // autoDefault is off on every button, so Return in the amount field reaches returnPressed
    // instead of clicking a button.
    const auto button = [this](QPushButton*& slot, const char* name, const char* text) {
        slot = new QPushButton(QString::fromUtf8(text), this);
        slot->setObjectName(QString::fromUtf8(name));
        slot->setAutoDefault(false);
        return slot;
    };
    auto* top = new QHBoxLayout;
    top->addWidget(button(ui_.previous, "上月", "< 上月"));
    ui_.monthLabel = new QLabel(this);
    ui_.monthLabel->setObjectName(QStringLiteral("月份"));
    ui_.monthLabel->setMinimumWidth(110);
    ui_.monthLabel->setAlignment(Qt::AlignCenter);
    QFont big = ui_.monthLabel->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.2);
    ui_.monthLabel->setFont(big);
    top->addWidget(ui_.monthLabel);
    top->addWidget(button(ui_.next, "下月", "下月 >"));
    top->addWidget(button(ui_.thisMonth, "本月", "本月"));
    top->addStretch(1);
    top->addWidget(button(ui_.copy, "复制上月预算", "复制上月预算"));

    model_ = new ListModel(columns(), this);
    ui_.table = new QTableView(this);
    ui_.table->setObjectName(QStringLiteral("预算表"));
    ui_.table->setAccessibleName(QStringLiteral("预算表"));
    setUpList(ui_.table, model_, QAbstractItemView::SingleSelection);
    ui_.table->setItemDelegateForColumn(Budgets::ProgressColumn, new ProgressDelegate(ui_.table));

    ui_.summary = new QLabel(this);
    ui_.summary->setObjectName(QStringLiteral("预算说明"));
    ui_.summary->setWordWrap(true);

    auto* edit = new QHBoxLayout;
    edit->addWidget(new QLabel(QStringLiteral("类别："), this));
    ui_.category = new QComboBox(this);
    ui_.category->setObjectName(QStringLiteral("预算类别"));
    ui_.category->setAccessibleName(QStringLiteral("预算类别"));
    ui_.category->setMinimumWidth(120);
    // Item 0 is the whole book. chosenCategory maps index 0 to Budgets::WholeBook, so every item
    // after it is a category name.
    ui_.category->addItem(Budgets::WholeBookName);
    ui_.category->addItems(OptionLists::read(ctx_.dataDir, OptionLists::List::Category));
    edit->addWidget(ui_.category);
    ui_.kind = new QComboBox(this);
    ui_.kind->setObjectName(QStringLiteral("预算类型"));
    ui_.kind->setAccessibleName(QStringLiteral("预算类型"));
    ui_.kind->addItems({QStringLiteral("支出预算"), QStringLiteral("收入目标")});
    edit->addWidget(ui_.kind);
    edit->addWidget(new QLabel(QStringLiteral("每月金额："), this));
    ui_.amount = new QLineEdit(this);
    ui_.amount->setObjectName(QStringLiteral("预算金额"));
    ui_.amount->setAccessibleName(QStringLiteral("预算金额"));
    ui_.amount->setMaximumWidth(110);
    edit->addWidget(ui_.amount);
    edit->addWidget(button(ui_.setMonthly, "设为每月预算", "从本月起每月"));
    edit->addWidget(button(ui_.adjust, "本月调整", "仅本月调整"));
    edit->addWidget(button(ui_.dropAdjust, "取消本月调整", "取消本月调整"));
    edit->addWidget(button(ui_.remove, "删除预算", "从本月起不设"));
    edit->addStretch(1);
    ui_.setMonthly->setToolTip(QStringLiteral("从所显示的月份起，每月都用这个金额，直到再次更改"));
    ui_.adjust->setToolTip(QStringLiteral("只改所显示这个月的金额，前后月份不变"));
    ui_.remove->setToolTip(QStringLiteral("从所显示的月份起不再设这项预算"));

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(button(ui_.exportButton, "导出表格", "导出表格"));
    bottom->addWidget(button(ui_.print, "打印", "打印"));
    bottom->addWidget(button(ui_.close, "关闭", "关闭"));

    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(ui_.table, 1);
    all->addWidget(ui_.summary);
    all->addLayout(edit);
    all->addLayout(bottom);

    connect(ui_.previous, &QPushButton::clicked, this, [this] { setMonth(month_.addMonths(-1)); });
    connect(ui_.next, &QPushButton::clicked, this, [this] { setMonth(month_.addMonths(1)); });
    connect(ui_.thisMonth, &QPushButton::clicked, this, [this] { setMonth(ctx_.clock.today()); });
    connect(ui_.copy, &QPushButton::clicked, this, &BudgetWindow::copyPreviousMonth);
    connect(ui_.setMonthly, &QPushButton::clicked, this, &BudgetWindow::setMonthly);
    // Return after an amount sets it from the month shown, the window's most common change.
    connect(ui_.amount, &QLineEdit::returnPressed, this, &BudgetWindow::setMonthly);
    connect(ui_.adjust, &QPushButton::clicked, this, &BudgetWindow::adjustMonth);
    connect(ui_.dropAdjust, &QPushButton::clicked, this, &BudgetWindow::dropAdjustment);
    connect(ui_.remove, &QPushButton::clicked, this, &BudgetWindow::removeBudget);
    connect(ui_.exportButton, &QPushButton::clicked, this, &BudgetWindow::exportTable);
    connect(ui_.print, &QPushButton::clicked, this, &BudgetWindow::printTable);
    connect(ui_.close, &QPushButton::clicked, this, &QDialog::reject);
    // A whole-book budget is always an expense budget (see chosenKind), so the kind box is enabled
    // only for a category.
    connect(ui_.category, &QComboBox::currentIndexChanged, this,
            [this](int index) { ui_.kind->setEnabled(index > 0); });
    // Moving to a row fills the editors, including when showFigures restores the selection after a
    // reload.
    connect(ui_.table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { fillFromRow(current.row()); });
    ui_.kind->setEnabled(false);
    setMonth(month_);
}

// Because month_ is a first day, addMonths never clamps. From 2026-03-31, the previous month gives
// 2026-02-28, which becomes 2026-02-01. The edit buttons name the month they act from.
void BudgetWindow::setMonth(QDate month)
{
    month_ = QDate(month.year(), month.month(), 1);
    ui_.monthLabel->setText(monthCaption(month_));
    const QString caption = monthCaption(month_);
    ui_.setMonthly->setText(QStringLiteral("从%1起每月").arg(caption));
    ui_.remove->setText(QStringLiteral("从%1起不设").arg(caption));
    load();
}

// The worker gets copies of the book id and month and pointers to the database and clock, not this
// window. A load started for one month therefore computes that month even if month_ changes
// meanwhile.
void BudgetWindow::load()
{
    loading_ = true;
    ui_.summary->setText(QStringLiteral("正在统计……"));
    Database* db = &ctx_.readDb;
    const qint64 bookId = ctx_.book.id;
    const QDate month = month_;
    const Clock* clock = &ctx_.clock;
    load_.run(
        ctx_.background, this, [db, bookId, month, clock] { return Budgets::figures(*db, bookId, month, *clock); },
        [this](const Budgets::MonthFigures& figures) { showFigures(figures); });
}

// On failure the table is emptied and the error shown, while shown_ keeps the figures from before.
void BudgetWindow::showFigures(const Budgets::MonthFigures& figures)
{
    loading_ = false;
    if (!figures.ok) {
        model_->setRows(std::make_shared<BudgetRows>(Budgets::MonthFigures{}));
        ui_.summary->setText(QStringLiteral("读取预算失败：") + figures.error);
        return;
    }
    shown_ = figures;
    // Keep the selected row's first-column text so the same line can be selected again after the
    // model is replaced.
    const QString current = ui_.table->currentIndex().isValid()
                                ? model_->data(model_->index(ui_.table->currentIndex().row(), 0)).toString()
                                : QString();
    model_->setRows(std::make_shared<BudgetRows>(figures));
    // Only lines with a budget count; a line is over when it is an expense with negative
    // remaining. With 3 budgeted, 1 over and 2 unbudgeted categories, the text reads "2026年3月共 3
    // 项预算，其中 1 项已超出；2 个类别有支出但没有设预算。".
    int budgeted = 0, over = 0;
    for (const Budgets::Line& l : figures.lines) {
        if (!l.budgetFen)
            continue;
        ++budgeted;
        over += l.kind == Budgets::Kind::Expense && l.remainingFen < 0 ? 1 : 0;
    }
    QString text =
        budgeted == 0
            ? QStringLiteral("%1还没有设预算。选择类别、填写金额后点“从本月起每月”。").arg(monthCaption(month_))
            : QStringLiteral("%1共 %2 项预算").arg(monthCaption(month_)).arg(budgeted);
    if (over > 0)
        text += QStringLiteral("，其中 %1 项已超出").arg(over);
    if (!figures.unbudgeted.empty())
        text += QStringLiteral("；%1 个类别有支出但没有设预算").arg(figures.unbudgeted.size());
    // The final full stop is added only when something is budgeted, since the no-budget sentence
    // already ends with one.
    ui_.summary->setText(text + (budgeted == 0 ? QString() : QStringLiteral("。")));
    for (int r = 0; r < model_->rowCount(); ++r) {
        if (!current.isEmpty() && model_->data(model_->index(r, 0)).toString() == current) {
            ui_.table->setCurrentIndex(model_->index(r, 0));
            break;
        }
    }
}

// Row r is read both from the model and from shown_.lines[r], so the two must be in the same
// order. The size checks stop a row past the lines from reading out of range.
void BudgetWindow::fillFromRow(int row)
{
    if (row < 0 || row >= model_->rowCount())
        return;
    const QString category = model_->data(model_->index(row, Budgets::CategoryColumn)).toString();
    const int index = ui_.category->findText(category);
    if (index >= 0)
        ui_.category->setCurrentIndex(index);
    else if (!category.isEmpty()) {
        ui_.category->addItem(category);
        ui_.category->setCurrentIndex(ui_.category->count() - 1);
    }
    const bool income = size_t(row) < shown_.lines.size() && shown_.lines[size_t(row)].kind == Budgets::Kind::Income;
    ui_.kind->setCurrentIndex(income ? 1 : 0);
    const bool budgeted = size_t(row) < shown_.lines.size() && shown_.lines[size_t(row)].budgetFen;
    // A line without a budget clears the amount instead of leaving the previous row's figure.
    ui_.amount->setText(budgeted ? Money::formatFen(*shown_.lines[size_t(row)].budgetFen) : QString());
}

QString BudgetWindow::chosenCategory() const
{
    // Index 0 stands for the whole book, whatever text that item shows.
    return ui_.category->currentIndex() == 0 ? Budgets::WholeBook : ui_.category->currentText();
}

Budgets::Kind BudgetWindow::chosenKind() const
{
    // The kind box is ignored for the whole book, which always gives Expense even if the box last
    // showed income.
    return ui_.category->currentIndex() > 0 && ui_.kind->currentIndex() == 1 ? Budgets::Kind::Income
                                                                             : Budgets::Kind::Expense;
}

// The typed amount: none when it is no amount (the user was told), a value otherwise.
std::optional<std::optional<qint64>> BudgetWindow::typedAmount()
{
    // Empty text, unparsable text and a negative amount are refused with a warning, and the field
    // is focused and selected for retyping. An accepted amount is returned with an inner value; in
    // the inner optional that setMonthly takes, nullopt stands for no budget, as removeBudget
    // passes.
    const std::optional<qint64> fen = Money::parse(ui_.amount->text());
    if (ui_.amount->text().trimmed().isEmpty() || !fen || *fen < 0) {
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("请填写有效的预算金额（不小于0，最多两位小数）。"));
        ui_.amount->setFocus();
        ui_.amount->selectAll();
        return std::nullopt;
    }
    return std::optional<qint64>(*fen);
}

// A failed change shows the error and writes no log. A saved one is logged and then reloaded, so
// the table shows what was stored.
void BudgetWindow::changed(const Outcome& outcome, const QString& item, const QString& content)
{
    if (!outcome) {
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("保存预算失败：") + outcome.error);
        return;
    }
    ctx_.writeLog(item, content);
    load();
}

// Applies the amount from the month shown onward, until another change.
void BudgetWindow::setMonthly()
{
    const auto fen = typedAmount();
    if (!fen)
        return;
    const QString category = chosenCategory();
    const Budgets::Kind kind = chosenKind();
    changed(Budgets::setMonthly(ctx_.accountDb, ctx_.book.id, category, kind, month_, *fen), Budgets::LogItemChanged,
            Budgets::monthlyLogContent(category, kind, month_, *fen));
}

// Changes only the month shown; the months before and after keep their amounts.
void BudgetWindow::adjustMonth()
{
    const auto fen = typedAmount();
    if (!fen)
        return;
    const QString category = chosenCategory();
    const Budgets::Kind kind = chosenKind();
    changed(Budgets::adjustMonth(ctx_.accountDb, ctx_.book.id, category, kind, month_, *fen), Budgets::LogItemChanged,
            Budgets::adjustLogContent(category, kind, month_, *fen));
}

// Needs no amount: the month shown goes back to its monthly budget.
void BudgetWindow::dropAdjustment()
{
    const QString category = chosenCategory();
    const Budgets::Kind kind = chosenKind();
    changed(Budgets::dropAdjustment(ctx_.accountDb, ctx_.book.id, category, kind, month_), Budgets::LogItemChanged,
            Budgets::dropAdjustmentLogContent(category, kind, month_));
}

// Asks first, because it stops the budget for every month from month_ on. The months before it
// keep theirs.
void BudgetWindow::removeBudget()
{
    const QString category = chosenCategory();
    const Budgets::Kind kind = chosenKind();
    const QString name = category.isEmpty() ? Budgets::WholeBookName : category;
    if (!ctx_.prompter.ask(
            Titles::Warning,
            QStringLiteral("确定从%1起不再设“%2”的预算吗？之前月份的预算不变。").arg(monthCaption(month_), name)))
        return;
    changed(Budgets::setMonthly(ctx_.accountDb, ctx_.book.id, category, kind, month_, std::nullopt),
            Budgets::LogItemChanged, Budgets::monthlyLogContent(category, kind, month_, std::nullopt));
}

// The log is written even when nothing changed; the message then says the budgets match the
// previous month's.
void BudgetWindow::copyPreviousMonth()
{
    const Budgets::CopyResult result = Budgets::copyPreviousMonth(ctx_.accountDb, ctx_.book.id, month_);
    if (!result.ok) {
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("复制上月预算失败：") + result.error);
        return;
    }
    ctx_.writeLog(Budgets::LogItemCopied, Budgets::copyLogContent(month_, result.changed));
    ctx_.prompter.inform(
        Titles::Success,
        result.changed == 0
            ? QStringLiteral("本月的预算与上月相同，没有改动。")
            : QStringLiteral("已把上月的预算复制到%1，改动 %2 项。").arg(monthCaption(month_)).arg(result.changed));
    load();
}

// When the settings guard exports, the book password is asked first. The table comes from shown_,
// the figures last shown, with no new read.
void BudgetWindow::exportTable()
{
    if (ctx_.settings.guardExport && !ctx_.dialogs.confirmBookPassword(ctx_))
        return;
    const QString caption = monthCaption(month_);
    exportList(ctx_, this,
               ExportTable::fromRows(Budgets::tableTitles(), Budgets::tableRows(shown_),
                                     {Budgets::BudgetColumn, Budgets::ActualColumn, Budgets::RemainingColumn,
                                      Budgets::DailyColumn, Budgets::LastMonthColumn, Budgets::AverageColumn}),
               [caption](const QString& path) { return QStringLiteral("导出%1预算：").arg(caption) + path; });
}

// Guarded by the print setting in the same way as export, and printed from shown_.
void BudgetWindow::printTable()
{
    if (ctx_.settings.guardPrint && !ctx_.dialogs.confirmBookPassword(ctx_))
        return;
    openFreePrint(ctx_, this, ExportTable::fromRows(Budgets::tableTitles(), Budgets::tableRows(shown_)));
}
