/*
 * Builds the window that takes a grid of new income and expense rows and stores them together for
 * the current book, with one record time for the whole batch. The constructor places the time row,
 * hands an AddRecordsModel to the EntryGridWindow frame, and shows the time either in an editable
 * box or, when the settings lock it, in a label that a timer refreshes. Whenever the shown date
 * changes, requestCaption computes a date caption through runInBackground, and a counter lets only
 * the latest request write the label. saveEntries turns the checked batch into NewRecord values
 * and passes the write and the budget check to storeInBackground. The answer comes back to saved,
 * which reports it and asks nextBatch whether to go on or close.
 */
#include "ledger/ui/AddRecordsDialog.h"

#include "app/AppContext.h"
#include "common/Clock.h"
#include "common/GridBatch.h"
#include "common/LunarDate.h"
#include "common/Prompter.h"
#include "common/Timestamp.h"
#include "common/ui/Background.h"
#include "common/ui/Form.h"
#include "common/ui/RecordTimeBox.h"
#include "ledger/LedgerQueries.h"
#include "ledger/ui/AddRecordsModel.h"
#include "planning/Budgets.h"

#include <QLabel>
#include <QTimer>

AddRecordsDialog::AddRecordsDialog(AppContext& ctx, QWidget* parent)
    : EntryGridWindow(ctx, parent), timeLocked_(ctx.settings.lockAddTime)
{
    setObjectName(QStringLiteral("添加收支窗口"));
    setWindowTitle(QStringLiteral("添加新收支记录"));

    placeTimeRow();
    model_ = new AddRecordsModel(this);
    placeFrame(
        {
            .link = QStringLiteral("访问松果记账本官方网站"),
            .gridAccessible = "收支记录",
            .columnWidths = {120, 90, 90, 120, 100},
            .listColumns = {{AddRecordsModel::Category, OptionLists::List::Category},
                            {AddRecordsModel::Account, OptionLists::List::Account},
                            {AddRecordsModel::Handler, OptionLists::List::Handler},
                            {AddRecordsModel::Note, OptionLists::List::Note}},
            .toolBar = {8, 407, 528, 60},
            .continuousName = "选择框1",
            .continuousText = "连续记账",
            .continuousAccessible = "连续记账",
            .saveName = "超级按钮1",
            .saveText = "确定添加",
        },
        model_);

    // This is connected before the time is first set, so the setDateTime call below already asks
    // for the first caption.
    connect(ui_.time, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& at) {
        if (at.date() != captionDate_)
            requestCaption(at.date());
    });
    // timeLocked_ is read from the settings once, when the window is built, so a window that is
    // already open keeps the mode it started with.
    if (timeLocked_)
        lockTheTime();
    else
        ui_.timeLabel->hide();

    // In locked mode the box is hidden but still set and still fires the connection above.
    // showRecordTime then finds captionDate_ already holding today and only fills the label.
    ui_.time->setDateTime(ctx_.clock.now());
    startGrid();
    showRecordTime();
}

void AddRecordsDialog::placeTimeRow()
{
    Form::place(this, {
                          {&ui_.timeCaption, "透明标签1", Form::Kind::Label, {8, 8, 72, 24}, "记录时间："},
                          {&ui_.time, "日期框1", Form::Kind::Custom, {68, 8, 164, 24}},
                          {&ui_.timeLabel, "透明标签3", Form::Kind::Label, {69, 8, 160, 24}, "123"},
                          {&ui_.caption, "透明标签2", Form::Kind::Label, {240, 8, 304, 24}},
                      });
    ui_.timeCaption->setBuddy(ui_.time);
}

// The lock gives every saved row the time of the save; the label shows that time running.
void AddRecordsDialog::lockTheTime()
{
    ui_.time->hide();
    ticker_ = new QTimer(this);
    ticker_->setInterval(1000);
    connect(ticker_, &QTimer::timeout, this, &AddRecordsDialog::showRecordTime);
    ticker_->start();
}

int AddRecordsDialog::gridRows() const
{
    // A stored setting outside the allowed range is clamped: 0 gives one row, and anything above
    // AccountSettings::MaxGridRows gives that maximum.
    return qBound(1, ctx_.settings.gridRows, AccountSettings::MaxGridRows);
}

void AddRecordsDialog::showRecordTime()
{
    // The constructor calls this in both modes, but only a locked window shows the running label.
    if (!timeLocked_)
        return;
    const QDateTime now = ctx_.clock.now();
    ui_.timeLabel->setText(Timestamp::text(now));
    // A running clock that passes midnight gets the new date's caption without any edit from the
    // user.
    if (now.date() != captionDate_)
        requestCaption(now.date());
}

void AddRecordsDialog::requestCaption(QDate date)
{
    // The date is stored before the answer arrives, so ticks later in the same day do not start
    // new requests.
    captionDate_ = date;
    const int request = ++captionRequest_;
    runInBackground(
        ctx_.background, this, [date] { return LunarCaption::caption(date); },
        [this, request](const QString& text) {
            // A later change of the date wins over a slower earlier answer.
            if (request == captionRequest_)
                ui_.caption->setText(text);
        },
        AtExit::Drop);
}

void AddRecordsDialog::saveEntries()
{
    // When the grid fails the check, checkedBatch gives no batch and nothing is stored.
    const std::optional<GridBatch::Result> batch =
        checkedBatch(AddRecordsModel::batchColumns(), QStringLiteral("请先输入收支的项目再保存！"));
    if (!batch)
        return;

    QVector<NewRecord> records;
    records.reserve(batch->rows.size());
    for (const GridBatch::Row& row : batch->rows) {
        NewRecord r;
        r.category = row.texts[AddRecordsModel::Category];
        r.income = Money::fromFen(row.fen[AddRecordsModel::Income]);
        r.expense = Money::fromFen(row.fen[AddRecordsModel::Expense]);
        r.account = row.texts[AddRecordsModel::Account];
        r.handler = row.texts[AddRecordsModel::Handler];
        r.note = row.texts[AddRecordsModel::Note];
        records << r;
    }
    // The time is read once, so every row and every budget change in the batch shares the same
    // addtime.
    const QString addtime = timeLocked_ ? Timestamp::text(ctx_.clock.now()) : ui_.time->timestampText();
    const int count = int(records.size());
    const Money::Total income = batch->sum(AddRecordsModel::Income);
    const Money::Total expense = batch->sum(AddRecordsModel::Expense);
    // The worker lambda captures these copies and the moved vectors rather than this or ctx_.
    Database* db = &ctx_.accountDb;
    const qint64 bookId = ctx_.book.id;
    const QDate today = ctx_.clock.today();
    std::vector<Budgets::Change> changes;
    for (const NewRecord& r : records)
        changes.push_back({addtime, r.category, Money::toFen(r.expense).value_or(0)});
    storeInBackground(
        [db, bookId, addtime, today, records = std::move(records), changes = std::move(changes)] {
            QString error;
            // Budget notices are only computed after the records were added; a failure returns
            // just the error text.
            if (!LedgerQueries::addRecords(*db, bookId, addtime, records, &error))
                return std::pair{std::optional<QString>(error), QStringList()};
            return std::pair{std::optional<QString>(), Budgets::noticesAfterSave(*db, bookId, today, changes)};
        },
        [this, count, income, expense](const std::pair<std::optional<QString>, QStringList>& result) {
            // count, income and expense were taken when the save started, so the log describes the
            // batch that was actually sent.
            saved(result.first, result.second, count, income, expense);
        });
}

void AddRecordsDialog::saved(const std::optional<QString>& failure, const QStringList& budgetNotices, int count,
                             const Money::Total& income, const Money::Total& expense)
{
    if (failure) {
        // On failure the method returns before nextBatch, so the window stays open with its grid
        // for another try.
        qWarning("records not added: %s", qPrintable(*failure));
        ctx_.prompter.warn(Titles::Warning,
                           writeFailedMessage(QStringLiteral("保存失败，请检查是否被杀毒软件误拦截了？"), *failure));
        return;
    }
    ctx_.writeLog(QStringLiteral("添加收支"), LedgerQueries::addedLogContent(count, income, expense));
    emit recordsAdded(budgetNotices);

    // 连续记账 keeps the chosen record time; a batch the user asked for starts at the time of now.
    switch (nextBatch(Budgets::withNotices(
        budgetNotices, QStringLiteral("已保存成功 %1 个记录，是否继续添加新收支记录？").arg(count)))) {
    case Next::Continuous:
        break;
    case Next::Again:
        // The box is reset even in locked mode, where it stays hidden and saves read the clock
        // instead.
        ui_.time->setDateTime(ctx_.clock.now());
        break;
    case Next::Close:
        accept();
        break;
    }
}
