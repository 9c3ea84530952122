/*
 * Shows the due occurrences of recurring rules as editable, tickable rows in a
 * StatementImportModel grid, and lets the user store the ticked rows, skip the selected ones for
 * good, or close and be asked again later. Each grid row leads back to its rule through fileOf(),
 * an index into due_.rules, and to one of that rule's times through its line. Storing runs in the
 * background on the account database. Skipping writes directly. After either succeeds, reload()
 * reads the due list again from the read database and keeps only the rules that need a
 * confirmation.
 */
#include "planning/ui/DueEntriesWindow.h"

#include "app/AppContext.h"
#include "common/Clock.h"
#include "common/Prompter.h"
#include "common/ui/EntryGrid.h"
#include "common/ui/StatementImportModel.h"
#include "planning/Budgets.h"
#include "planning/DueEntries.h"
#include "storage/Database.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include <set>

using namespace RecordFields;

DueEntriesWindow::DueEntriesWindow(AppContext& ctx, Recurring::DueResult due, QWidget* parent)
    : EntryGridWindow(ctx, parent)
{
    setObjectName(QStringLiteral("确认周期记账窗口"));
    setWindowTitle(QStringLiteral("确认周期记账"));
    setMinimumSize(720, 420);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setWindowFlags(windowType() | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    ui_.caption = new QLabel(this);
    ui_.caption->setObjectName(QStringLiteral("说明"));
    model_ = new StatementImportModel(this);
    model_->setTimeFixed(true);
    model_->setTickTitle(QStringLiteral("记账"));
    placeFrame(
        {
            .link = QStringLiteral("访问松果记账本官方网站"),
            .gridAccessible = "到期的周期记账",
            .columnWidths = {36, 140, 90, 70, 70, 60, 80, 60, 200},
            .listColumns = StatementImportModel::listColumns(),
            .toolBar = {8, 407, 528, 60},
            .gridTools = false,
            .continuousName = "选择框1",
            .continuousText = "连续",
            .continuousAccessible = "连续",
            .saveName = "记账按钮",
            .saveText = "记下勾选",
        },
        model_);
    // The checkbox named 选择框1, the name passed as continuousName above, is hidden, so this window
    // offers no continuous option.
    findChild<QCheckBox*>(QStringLiteral("选择框1"))->hide();
    // A neutral column has no place here: every rule says its direction.
    grid()->setColumnHidden(StatementImportModel::Neutral, true);

    // Creates each button into its Ui slot. autoDefault is off, so a focused row button never
    // becomes the dialog's default for Enter.
    const auto button = [this](QPushButton*& slot, const char* name, const char* text) {
        slot = new QPushButton(QString::fromUtf8(text), this);
        slot->setObjectName(QString::fromUtf8(name));
        slot->setAutoDefault(false);
        return slot;
    };
    auto* top = new QHBoxLayout;
    top->addWidget(ui_.caption, 1);
    top->addWidget(linkLabel());
    auto* rows = new QHBoxLayout;
    rows->addWidget(new QLabel(QStringLiteral("所选行："), this));
    rows->addWidget(button(ui_.tick, "勾选所选", "勾选"));
    rows->addWidget(button(ui_.untick, "取消勾选", "不勾选"));
    rows->addWidget(button(ui_.skip, "跳过所选", "跳过，不再提醒"));
    rows->addStretch(1);
    rows->addWidget(button(ui_.later, "以后再说", "以后再说"));
    ui_.skip->setToolTip(QStringLiteral("所选的到期记录不记入账本，以后也不再提醒"));
    ui_.later->setToolTip(QStringLiteral("关闭窗口；没有记下的到期记录下次登录时再提醒"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(toolBar());
    bottom->addStretch(1);
    bottom->addWidget(saveButton());
    saveButton()->setMinimumSize(136, 48);
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(8, 6, 8, 6);
    all->addLayout(top);
    all->addWidget(grid(), 1);
    all->addLayout(rows);
    all->addLayout(bottom);

    // Tick and untick act on selectedRows(), so with nothing selected they change only the current
    // cell's row.
    connect(ui_.tick, &QPushButton::clicked, this, [this] { model_->setTicked(selectedRows(), true); });
    connect(ui_.untick, &QPushButton::clicked, this, [this] { model_->setTicked(selectedRows(), false); });
    connect(ui_.skip, &QPushButton::clicked, this, &DueEntriesWindow::skipSelected);
    connect(ui_.later, &QPushButton::clicked, this, &DueEntriesWindow::reject);
    connect(model_, &StatementImportModel::tickedCountChanged, this, &DueEntriesWindow::showSummary);
    startGrid();
    resize(900, 560);
    showDue(std::move(due));
}

void DueEntriesWindow::showDue(Recurring::DueResult due)
{
    // Every list shown ends a load, whether the list came from the constructor or from reload().
    loading_ = false;
    due_ = std::move(due);
    // Any open editor is cancelled before the model is reset, so its pending value is not written
    // into a row that is being replaced.
    grid()->cancelEditing();
    model_->reset(0);
    model_->addPreviews(DueEntries::previews(due_));
    showSummary();
}

void DueEntriesWindow::showSummary()
{
    // With 3 rows and 2 of them ticked, the caption reads 有 3 笔…已勾选 2 笔, with
    // DueEntries::countsText in the brackets. With no rows it says nothing is due.
    ui_.caption->setText(model_->rowCount() == 0
                             ? QStringLiteral("没有到期的周期记账了。")
                             : QStringLiteral("有 %1 笔周期记账到期（%2），已勾选 %3 笔。勾选的记录会记入账本。")
                                   .arg(model_->rowCount())
                                   .arg(DueEntries::countsText(due_))
                                   .arg(model_->tickedCount()));
}

void DueEntriesWindow::reload()
{
    loading_ = true;
    // Only the database pointer, the book id and the clock go into the background call, so that
    // work never touches the window. On failure the result handler only warns and leaves the shown
    // list in place.
    Database* db = &ctx_.readDb;
    const qint64 bookId = ctx_.book.id;
    const Clock* clock = &ctx_.clock;
    load_.run(
        ctx_.background, this, [db, bookId, clock] { return Recurring::due(*db, bookId, *clock); },
        [this](const Recurring::DueResult& due) {
            if (!due.ok) {
                loading_ = false;
                ctx_.prompter.warn(Titles::Warning, QStringLiteral("读取周期记账失败：") + due.error);
                return;
            }
            // Only the rules that need a confirmation belong here.
            showDue(DueEntries::needingConfirmation(due));
        });
}

QList<int> DueEntriesWindow::selectedRows() const
{
    // selectedIndexes() gives one index per selected cell, so the set drops repeats and sorts
    // them: cells in rows 2, 2 and 0 give [0, 2].
    std::set<int> rows;
    for (const QModelIndex& i : grid()->selectionModel()->selectedIndexes())
        rows.insert(i.row());
    if (rows.empty() && grid()->currentIndex().isValid())
        rows.insert(grid()->currentIndex().row());
    return QList<int>(rows.begin(), rows.end());
}

// The rows' occurrences; with checked, each with the fields the user left, the first bad one warned about.
std::vector<Recurring::Occurrence> DueEntriesWindow::occurrencesOf(const QList<int>& rows, bool checked)
{
    std::vector<Recurring::Occurrence> out;
    for (int r : rows) {
        const Recurring::DueRule& rule = due_.rules[size_t(model_->fileOf(r))];
        QString error;
        const std::optional<Recurring::Occurrence> o =
            DueEntries::occurrenceOf(rule, model_->row(r).line, model_->fields(r), &error);
        // With checked, the first row that fails is warned about at its Expense cell with its
        // 1-based row number, and nothing is returned, so the caller stores none. Without checked,
        // failing rows are simply left out.
        if (!o && checked) {
            warnAtCell(r, StatementImportModel::gridColumn(Expense), QStringLiteral("第%1行：").arg(r + 1) + error);
            return {};
        }
        if (o)
            out.push_back(*o);
    }
    return out;
}

void DueEntriesWindow::saveEntries()
{
    QList<int> ticked;
    for (int r = 0; r < model_->rowCount(); ++r) {
        if (model_->ticked(r))
            ticked << r;
    }
    if (ticked.isEmpty()) {
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("请先勾选要记下的周期记账。"));
        return;
    }
    // An empty result here means occurrencesOf already warned about a bad row.
    std::vector<Recurring::Occurrence> chosen = occurrencesOf(ticked, true);
    if (chosen.empty())
        return;
    Database* db = &ctx_.accountDb;
    const qint64 bookId = ctx_.book.id;
    const QDate today = ctx_.clock.today();
    storeInBackground(
        [db, bookId, today, chosen = std::move(chosen)] {
            const Recurring::StoreResult stored = Recurring::store(*db, bookId, chosen);
            return std::pair{
                stored, stored.ok ? Budgets::noticesAfterSave(*db, bookId, today, DueEntries::budgetChanges(chosen))
                                  : QStringList()};
        },
        [this](const std::pair<Recurring::StoreResult, QStringList>& result) {
            const Recurring::StoreResult& stored = result.first;
            if (!stored.ok) {
                ctx_.prompter.warn(Titles::Warning, QStringLiteral("记账失败，没有记下任何记录：") + stored.error);
                return;
            }
            // Each stored record is logged and listeners get the budget notices before the
            // message. The message also counts occurrences that were already stored or skipped,
            // when there are any.
            for (const QString& content : stored.logContents)
                ctx_.writeLog(Recurring::LogItemStored, content);
            emit entriesStored(result.second);
            QString message = QStringLiteral("已记下 %1 笔周期记账！").arg(stored.stored);
            if (stored.alreadyHandled > 0)
                message += QStringLiteral("另有 %1 笔已经记过或跳过，没有再记。").arg(stored.alreadyHandled);
            ctx_.prompter.inform(Titles::Success, Budgets::withNotices(result.second, message));
            reload();
        });
}

void DueEntriesWindow::skipSelected()
{
    grid()->finishEditing();
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    if (!ctx_.prompter.ask(
            Titles::Warning,
            QStringLiteral("所选的 %1 笔到期记录将不记入账本，以后也不再提醒。确定吗？").arg(rows.size())))
        return;
    std::vector<Recurring::Occurrence> declined;
    for (int r : rows) {
        const Recurring::DueRule& rule = due_.rules[size_t(model_->fileOf(r))];
        // A skipped occurrence takes the rule's own entry and its time at times[line - 1], so line
        // is read as 1-based, and edits made in the row are not part of it.
        declined.push_back({rule.rule.id, rule.times[model_->row(r).line - 1], rule.rule.entry});
    }
    // Unlike storing, skipping is called directly on the account database, not in the background.
    const Recurring::StoreResult skipped = Recurring::skip(ctx_.accountDb, ctx_.book.id, declined);
    if (!skipped.ok) {
        ctx_.prompter.warn(Titles::Warning, QStringLiteral("跳过失败：") + skipped.error);
        return;
    }
    for (const QString& content : skipped.logContents)
        ctx_.writeLog(Recurring::LogItemSkipped, content);
    reload();
}

// While a store is running, the window will not close, whether by 以后再说, the close button or
// Escape, since each of these goes through reject().
void DueEntriesWindow::reject()
{
    // What is not stored or skipped is offered again at the next login.
    if (isSaving())
        return;
    QDialog::reject();
}
