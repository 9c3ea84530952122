/*
 * Lets the user type a batch of new loans into an entry grid under one chosen loan date, then
 * stores them together on a background worker. The model supplies the six column titles and marks
 * the amount column. The window places a date row with a lunar caption, sets up the grid frame
 * with option lists for account and note and two choices for type, then starts the grid. A save
 * checks the raw cells with LoanBook, then runs the grid's batch check, converts the rows to
 * LoanValues and hands them to storeInBackground. saved() then logs, emits loansAdded and asks
 * whether to go on adding.
 */
#include "loans/ui/AddLoansWindow.h"

#include "app/AppContext.h"
#include "common/Clock.h"
#include "common/LunarDate.h"
#include "common/Prompter.h"
#include "common/Timestamp.h"
#include "common/WebAddresses.h"
#include "common/ui/EntryGrid.h"
#include "common/ui/Form.h"
#include "loans/LoanBook.h"
#include "loans/LoanTexts.h"

#include <QDateEdit>
#include <QLabel>

// ---- grid model

AddLoansModel::AddLoansModel(QObject* parent)
    : EntryGridModel(
          [] {
              // The lambda runs once, before the base class is built, so the grid header uses the
              // same names that saveEntries later passes to the batch check.
              QStringList titles;
              for (int column = 0; column < ColumnCount; ++column)
                  titles << columnName(column);
              return titles;
          }(),
          {Amount}, parent)
{
}

QString AddLoansModel::columnName(int column)
{
    static const char16_t* const names[] = {u"名字", u"订单号", u"类型", u"借款金额", u"收支账户", u"备注"};
    // The names array must stay in the order of the Column enum; an index outside 0 to
    // ColumnCount-1 gives an empty string.
    return column >= 0 && column < ColumnCount ? QString::fromUtf16(names[column]) : QString();
}

// ---- window

AddLoansWindow::AddLoansWindow(AppContext& ctx, QWidget* parent) : EntryGridWindow(ctx, parent)
{
    setObjectName(QStringLiteral("添加借款窗口"));
    setWindowTitle(QStringLiteral("添加新借款记录"));
    Form::centreOnScreen(this);

    placeDateRow();
    model_ = new AddLoansModel(this);
    placeFrame(
        {
            .link = WebAddresses::Maker + QStringLiteral("软件中心"),
            .gridAccessible = "借款记录",
            .columnWidths = {100, 120, 70, 100, 130},
            .listColumns = {{AddLoansModel::Account, OptionLists::List::Account},
                            {AddLoansModel::Note, OptionLists::List::Note}},
            .toolBar = {0, 407, 376, 60},
            .continuousName = "连续记录",
            .continuousText = "连续记录",
            .continuousAccessible = nullptr,
            .saveName = "确定添加",
            .saveText = "确定添加",
        },
        model_);
    // The type cells offer the two LoanBook type values as their choices.
    gridDelegate()->setChoices(AddLoansModel::Type, {LoanBook::Lent, LoanBook::Borrowed});

    startGrid();
}

void AddLoansWindow::placeDateRow()
{
    Form::place(this, {
                          {&ui_.dateCaption, "", Form::Kind::Label, {8, 8, 72, 24}, "借款日期："},
                          {&ui_.date, "借款日期", Form::Kind::DateEdit, {68, 8, 116, 24}, "", "借款日期"},
                          {&ui_.info, "信息标签", Form::Kind::Label, {196, 8, 304, 24}},
                      });
    ui_.dateCaption->setBuddy(ui_.date);
    // The date starts at the clock's current day.
    ui_.date->setDate(ctx_.clock.now().date());
    auto showCaption = [this](QDate date) { ui_.info->setText(LunarCaption::caption(date)); };
    connect(ui_.date, &QDateEdit::dateChanged, this, showCaption);
    // setDate ran before the connect, so the first caption is shown by this direct call.
    showCaption(ui_.date->date());
}

void AddLoansWindow::saveEntries()
{
    const QList<QStringList> texts = model_->texts();
    std::vector<LoanBook::LoanCells> cells;
    cells.reserve(size_t(texts.size()));
    for (const QStringList& t : texts)
        cells.push_back({t[0], t[1], t[2], t[3], t[4], t[5]});
    // LoanBook checks the raw texts first; a non-empty message stops the save before any batch is
    // built.
    const QString problem = LoanBook::checkNewLoanCells(cells);
    if (!problem.isEmpty()) {
        ctx_.prompter.warn(Titles::Warning, problem);
        return;
    }
    QList<GridBatch::Column> columns;
    for (int c = 0; c < AddLoansModel::ColumnCount; ++c)
        columns << GridBatch::Column{AddLoansModel::columnName(c), c == AddLoansModel::Amount, false, {}};
    const std::optional<GridBatch::Result> batch = checkedBatch(columns, QStringLiteral("请先输入借款的项目再保存！"));
    // When there is no batch, nothing is stored and the save ends.
    if (!batch)
        return;

    std::vector<LoanBook::LoanValues> rows;
    rows.reserve(size_t(batch->rows.size()));
    for (const GridBatch::Row& row : batch->rows) {
        LoanBook::LoanValues v;
        v.name = row.texts[AddLoansModel::Name];
        v.ddh = row.texts[AddLoansModel::Order];
        v.type = row.texts[AddLoansModel::Type];
        // fen holds the parsed amount for the Amount column only; the other fields come from the
        // texts.
        v.amountFen = row.fen[AddLoansModel::Amount];
        v.account = row.texts[AddLoansModel::Account];
        v.note = row.texts[AddLoansModel::Note];
        rows.push_back(v);
    }
    // The chosen day with the time of the save, so batches of one day keep their order.
    const QString jktime = Timestamp::text(QDateTime(ui_.date->date(), ctx_.clock.now().time()));
    // The worker lambda captures the database pointer, the book id, the timestamp and the moved
    // rows, so while it runs it uses none of the window's widgets or model.
    Database* db = &ctx_.accountDb;
    const qint64 bookId = ctx_.book.id;
    storeInBackground(
        [db, bookId, jktime, rows = std::move(rows)] { return LoanBook::addLoans(*db, bookId, jktime, rows); },
        [this](const LoanBook::AddLoansResult& added) { saved(added); });
}

void AddLoansWindow::saved(const LoanBook::AddLoansResult& added)
{
    // A failed result carries the error text to show; nothing is logged or emitted.
    if (!added) {
        ctx_.prompter.warn(Titles::Warning, added.error);
        return;
    }
    // The log and the signal come only after the batch is stored.
    ctx_.writeLog(LoanTexts::ItemAdded, LoanBook::addedLogContent(added));
    emit loansAdded();
    // The batch is stored: closing asks nothing about the rows the grid still shows.
    if (nextBatch(LoanTexts::continueQuestion(added.count)) == Next::Close)
        QDialog::reject();
}
