/*
 * Shows a book's recurring rules in a table and lets the user add, edit, pause or resume, and
 * delete them. Reading runs on a background worker through load_, and showRules fills the model,
 * the summary line and the selection when the result arrives. Every change ends in changed(),
 * which either warns on failure or writes a log entry, remembers which rule to select and reloads.
 * The rule form is one window-modal dialog held in a QPointer, and its finished signal triggers
 * the save. updateButtons runs on every row change and after every load.
 */
#include "planning/ui/RecurringWindow.h"

#include "app/AppContext.h"
#include "common/Clock.h"
#include "common/Money.h"
#include "common/Prompter.h"
#include "common/ui/ListModel.h"
#include "planning/ui/RecurringRuleDialog.h"
#include "storage/Database.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Recurring;

namespace {

// Column order of the table: these values index the headers from columns() and are the numbers
// RuleRows::text switches on.
enum Column {
    CategoryColumn,
    KindColumn,
    AmountColumn,
    FrequencyColumn,
    NextColumn,
    LastColumn,
    RemainingColumn,
    StateColumn,
    ConfirmColumn,
    NoteColumn
};

std::vector<ListColumn> columns()
{
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    // Each entry gives header text, width and alignment; entries without an alignment leave it to
    // ListColumn's default.
    return {{QStringLiteral("类别"), 90, left},  {QStringLiteral("收支"), 48},  {QStringLiteral("金额"), 80, right},
            {QStringLiteral("频率"), 120, left}, {QStringLiteral("下次"), 116}, {QStringLiteral("上次记账"), 116},
            {QStringLiteral("剩余次数"), 66},    {QStringLiteral("状态"), 56},  {QStringLiteral("记账方式"), 66},
            {QStringLiteral("备注"), 100, left}};
}

// Occurrence times to the minute: the seconds are always 00.
QString shortTime(const QString& at)
{
    // An empty time shows a dash; otherwise the first 16 characters keep "yyyy-MM-dd hh:mm" and
    // drop ":ss".
    return at.isEmpty() ? QStringLiteral("—") : at.left(16);
}

QString stateText(const Listed& l)
{
    // Paused is tested first, so a paused rule reads 已暂停 even when it has no next time; an
    // unpaused rule with no next time has ended.
    return l.rule.paused         ? QStringLiteral("已暂停")
           : l.nextDue.isEmpty() ? QStringLiteral("已结束")
                                 : QStringLiteral("正常");
}

// Row source handed to ListModel. It keeps its own vector of the rules, so replacing shown_ does
// not change what an earlier model shows.
class RuleRows : public ListRows {
public:
    explicit RuleRows(std::vector<Listed> rules) : rules_(std::move(rules)) {}
    int count() const override { return int(rules_.size()); }
    QString text(int row, int column) const override
    {
        // row is taken to lie within 0..count()-1; it is not checked here.
        const Listed& l = rules_[size_t(row)];
        const Entry& e = l.rule.entry;
        switch (Column(column)) {
        case CategoryColumn:
            return e.category;
        case KindColumn:
            return e.kind == Kind::Income ? QStringLiteral("收入") : QStringLiteral("支出");
        case AmountColumn:
            return Money::formatFen(e.fen);
        case FrequencyColumn:
            return frequencyText(l.rule.schedule);
        case NextColumn:
            return shortTime(l.nextDue);
        case LastColumn:
            return shortTime(l.lastStored);
        case RemainingColumn:
            // A known remaining count is shown as a number; without one, a schedule that never
            // ends shows 不限 and any other shows a dash.
            if (l.remaining)
                return QString::number(*l.remaining);
            return l.rule.schedule.end == End::Never ? QStringLiteral("不限") : QStringLiteral("—");
        case StateColumn:
            return stateText(l);
        case ConfirmColumn:
            return l.rule.confirm ? QStringLiteral("先确认") : QStringLiteral("自动记账");
        case NoteColumn:
            return e.note;
        }
        // Reached only for a column number outside the enum.
        return {};
    }
    QString toolTip(int row, int /*column*/) const override
    {
        const Listed& l = rules_[size_t(row)];
        // The tooltip starts from the text the log records for this rule, adds account and handler
        // only when they are set, and always adds the handled count.
        QString tip = ruleLogContent(l.rule);
        if (!l.rule.entry.account.isEmpty())
            tip += QStringLiteral("\n账户：") + l.rule.entry.account;
        if (!l.rule.entry.handler.isEmpty())
            tip += QStringLiteral("\n经手人：") + l.rule.entry.handler;
        tip += QStringLiteral("\n已处理 %1 次").arg(l.handled);
        return tip;
    }

private:
    std::vector<Listed> rules_;
};

}  // namespace

RecurringWindow::RecurringWindow(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("周期记账窗口"));
    setWindowTitle(QStringLiteral("周期记账"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);
    setMinimumSize(640, 360);
    resize(DesignWidth, DesignHeight);

    // The model is parented to the window, so it is deleted with it.
    model_ = new ListModel(columns(), this);
    ui_.table = new QTableView(this);
    ui_.table->setObjectName(QStringLiteral("周期规则表"));
    ui_.table->setAccessibleName(QStringLiteral("周期规则表"));
    setUpList(ui_.table, model_, QAbstractItemView::SingleSelection);

    ui_.summary = new QLabel(this);
    ui_.summary->setObjectName(QStringLiteral("周期规则说明"));
    ui_.summary->setWordWrap(true);

    // Creates a button into the given ui_ slot, with an object name equal to its text.
    // Auto-default is off so that the dialog does not make the focused button the default.
    const auto button = [this](QPushButton*& slot, const QString& text) {
        slot = new QPushButton(text, this);
        slot->setObjectName(text);
        slot->setAutoDefault(false);
        return slot;
    };
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button(ui_.add, QStringLiteral("添加")));
    buttons->addWidget(button(ui_.edit, QStringLiteral("修改")));
    // Its text turns to 恢复 for a paused rule; its name stays 暂停.
    buttons->addWidget(button(ui_.pause, QStringLiteral("暂停")));
    buttons->addWidget(button(ui_.remove, QStringLiteral("删除")));
    buttons->addStretch(1);
    buttons->addWidget(button(ui_.close, QStringLiteral("关闭")));
    ui_.pause->setToolTip(QStringLiteral("暂停期间到期的不会补记；恢复后从恢复时起继续"));

    auto* all = new QVBoxLayout(this);
    all->addWidget(ui_.table, 1);
    all->addWidget(ui_.summary);
    all->addLayout(buttons);

    connect(ui_.add, &QPushButton::clicked, this, &RecurringWindow::addRule);
    connect(ui_.edit, &QPushButton::clicked, this, &RecurringWindow::editRule);
    connect(ui_.pause, &QPushButton::clicked, this, &RecurringWindow::togglePaused);
    connect(ui_.remove, &QPushButton::clicked, this, &RecurringWindow::removeRule);
    connect(ui_.close, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui_.table, &QTableView::doubleClicked, this, &RecurringWindow::editRule);
    // Row changes re-run updateButtons, so the three row buttons follow whether a row is current
    // and the pause text follows that rule's state.
    connect(ui_.table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &RecurringWindow::updateButtons);
    // Runs before any rows exist, so edit, pause and delete start disabled.
    updateButtons();
    load();
}

void RecurringWindow::load()
{
    // Stays true until showRules runs; isLoading reports it.
    loading_ = true;
    // The worker lambda captures the database pointer and book id by value, not this. It reads
    // through readDb, while every write below goes to accountDb.
    Database* db = &ctx_.readDb;
    const qint64 bookId = ctx_.book.id;
    // The list is built on ctx_.background, and showRules receives the result with this as the
    // context object.
    load_.run(
        ctx_.background, this, [db, bookId] { return Recurring::list(*db, bookId); },
        [this](const ListResult& result) { showRules(result); });
}

void RecurringWindow::showRules(const ListResult& result)
{
    loading_ = false;
    // Worked out before shown_ is replaced, because current() reads the old rows. An id set by
    // changed() takes priority, then the current row's rule, then 0.
    const qint64 keep = selectAfterLoad_ ? selectAfterLoad_ : current() ? current()->rule.id : 0;
    selectAfterLoad_ = 0;
    // On failure the table is emptied instead of keeping old rows, and the error goes into the
    // summary line.
    if (!result.ok) {
        shown_.clear();
        model_->setRows(std::make_shared<RuleRows>(shown_));
        ui_.summary->setText(QStringLiteral("读取周期规则失败：") + result.error);
        updateButtons();
        return;
    }
    shown_ = result.rules;
    model_->setRows(std::make_shared<RuleRows>(shown_));
    int paused = 0, ended = 0;
    for (const Listed& l : shown_) {
        paused += l.rule.paused ? 1 : 0;
        // Ended is decided as in stateText, so a paused rule is counted only as paused.
        ended += !l.rule.paused && l.nextDue.isEmpty() ? 1 : 0;
    }
    QString text;
    if (shown_.empty()) {
        text = QStringLiteral("还没有周期规则。房租、工资这类按时发生的收支，点“添加”设好后会按时记账。");
    } else {
        // For example, 5 rules with 1 paused and 2 ended read 共 5 条周期规则，1 条已暂停，2 条已结束。
        text = QStringLiteral("共 %1 条周期规则").arg(shown_.size());
        if (paused > 0)
            text += QStringLiteral("，%1 条已暂停").arg(paused);
        if (ended > 0)
            text += QStringLiteral("，%1 条已结束").arg(ended);
        text += QStringLiteral("。");
    }
    ui_.summary->setText(text);
    // Matching is by rule id, not by position, because an add or delete shifts rows between loads.
    for (size_t r = 0; r < shown_.size(); ++r) {
        if (shown_[r].rule.id == keep)
            ui_.table->setCurrentIndex(model_->index(int(r), 0));
    }
    // When no row is current, the first row is taken if there is one.
    if (!ui_.table->currentIndex().isValid() && !shown_.empty())
        ui_.table->setCurrentIndex(model_->index(0, 0));
    updateButtons();
}

std::optional<Listed> RecurringWindow::current() const
{
    // Row -1 (no current index) and an index past the end both give none. The copy returned stays
    // valid after a reload replaces shown_.
    const int row = ui_.table->currentIndex().row();
    if (row < 0 || size_t(row) >= shown_.size())
        return std::nullopt;
    return shown_[size_t(row)];
}

void RecurringWindow::updateButtons()
{
    const std::optional<Listed> l = current();
    ui_.edit->setEnabled(bool(l));
    ui_.pause->setEnabled(bool(l));
    ui_.remove->setEnabled(bool(l));
    // One button both pauses and resumes: it reads 恢复 only when the current rule is paused.
    ui_.pause->setText(l && l->rule.paused ? QStringLiteral("恢复") : QStringLiteral("暂停"));
}

RecurringRuleDialog* RecurringWindow::ruleDialog() const
{
    // Null once the form has been deleted, because dialog_ is a QPointer.
    return dialog_.data();
}

void RecurringWindow::addRule()
{
    openDialog(std::nullopt);
}

void RecurringWindow::editRule()
{
    if (const std::optional<Listed> l = current())
        openDialog(l->rule);
}

// Window-modal and not waited for, so that the form answers the event loop like any window.
void RecurringWindow::openDialog(const std::optional<Rule>& editing)
{
    // Only one form can be open at a time. A second add or edit raises the open form and drops the
    // new request, even when it names another rule.
    if (dialog_) {
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    dialog_ = new RecurringRuleDialog(ctx_, editing, this);
    const bool adding = !editing;
    // d is the form that emits finished. deleteLater removes it after the handler, which clears
    // dialog_ and lets another form open.
    connect(dialog_, &QDialog::finished, this, [this, adding, d = dialog_.data()](int result) {
        if (result == QDialog::Accepted)
            save(d->rule(), adding);
        d->deleteLater();
    });
    dialog_->open();
}

void RecurringWindow::save(const Rule& rule, bool adding)
{
    // A new rule gets its id only from the store. The log text is built from a copy carrying
    // saved.id, and that id is selected after the reload.
    if (adding) {
        const Saved saved = Recurring::add(ctx_.accountDb, ctx_.book.id, rule, ctx_.clock);
        Rule stored = rule;
        stored.id = saved.id;
        changed(Outcome{saved.ok, saved.error}, LogItemAdded, ruleLogContent(stored), saved.id);
        return;
    }
    // An edited rule keeps its id, which both the log text and the reselection use.
    changed(Recurring::update(ctx_.accountDb, ctx_.book.id, rule), LogItemChanged, ruleLogContent(rule), rule.id);
}

void RecurringWindow::changed(const Outcome& outcome, const QString& item, const QString& content, qint64 selectId)
{
    // A failed change only warns: nothing is logged and nothing reloads, so the table keeps its
    // rows.
    if (!outcome) {
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("保存周期规则失败：") + outcome.error);
        return;
    }
    ctx_.writeLog(item, content);
    // Set before load() so that showRules selects this rule; 0 leaves the choice to the current
    // row.
    selectAfterLoad_ = selectId;
    load();
}

void RecurringWindow::togglePaused()
{
    const std::optional<Listed> l = current();
    if (!l)
        return;
    // The new state is the opposite of what this window last read, not of a fresh read from the
    // store.
    const bool pause = !l->rule.paused;
    changed(Recurring::setPaused(ctx_.accountDb, ctx_.book.id, l->rule.id, pause, ctx_.clock),
            pause ? LogItemPaused : LogItemResumed, ruleLogContent(l->rule), l->rule.id);
}

void RecurringWindow::removeRule()
{
    const std::optional<Listed> l = current();
    if (!l)
        return;
    // Declining the question leaves the rule unchanged.
    if (!ctx_.prompter.ask(
            Titles::Warning,
            QStringLiteral("确定删除周期规则“%1”吗？已经记下的记录会保留。").arg(l->rule.entry.category)))
        return;
    // 0 because the deleted rule will not appear in the reload.
    changed(Recurring::remove(ctx_.accountDb, ctx_.book.id, l->rule.id), LogItemDeleted, ruleLogContent(l->rule), 0);
}
