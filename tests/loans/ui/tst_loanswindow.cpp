/*
 * Drives the loans window and the windows it opens (add, edit, repayment) through Qt Test, and
 * checks list contents, filters, status-bar texts, header sorting, paged loading, export, and the
 * database and log rows each action leaves. Each test builds a Fixture. The Fixture writes the
 * account option list, stores loans in two books, logs into one, opens the loans window and waits
 * for its first load. Tests then press buttons by object name and answer prompts through the
 * environment's prompter queues. They read results back from the window's model and by SQL on the
 * account and log databases. main writes an offscreen screen layout and puts it in the environment
 * before QApplication is built, because the platform plugin reads it at start-up.
 */
#include "common/Money.h"
#include "common/OptionLists.h"
#include "common/TextCodec.h"
#include "common/ui/CountAfterRows.h"
#include "common/ui/EntryGrid.h"
#include "common/ui/StatusPanels.h"
#include "loans/LoanBook.h"
#include "loans/LoanTexts.h"
#include "loans/ui/AddLoansWindow.h"
#include "loans/ui/EditLoanDialog.h"
#include "loans/ui/LoanRows.h"
#include "loans/ui/LoansEntry.h"
#include "loans/ui/LoansWindow.h"
#include "loans/ui/RepaymentDialog.h"
#include "support/TestSupport.h"
#include "support/WorkbookReaders.h"
#include "support/ui/UiSupport.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace LoanBook;

namespace {

// Builds a loan with its second field left empty; amounts are in fen, so 100000 shows as 1000 元 in
// the list and totals.
LoanValues loan(const QString& name, const QString& type, qint64 fen, const QString& account = u"现金"_qs,
                const QString& note = {})
{
    return LoanValues{name, {}, type, fen, account, note};
}

// Two books with loans, the first logged in, the log on, the loans window open.
struct Fixture {
    // The other book's loan is stored first and is the largest amount, so a list of just 李四 and 张三
    // shows the window keeps to the logged-in book. Login comes after the inserts, so the first
    // load sees them.
    Fixture()
    {
        // Logging is switched on so that logRows has entries for the tests to compare.
        env.ctx->log.setEnabled(true);
        book = env.addBook(u"家庭"_qs);
        other = env.addBook(u"店铺"_qs);
        QVERIFY(OptionLists::writeText(env.ctx->dataDir, OptionLists::List::Account, u"现金\n银行卡\n"_qs));
        QVERIFY(addLoans(env.ctx->accountDb, other, u"2026-12-02 09:00:00"_qs, {loan(u"外人"_qs, Lent, 700000)}));
        // The note 买车 is what the keyword search finds later.
        QVERIFY(addLoans(env.ctx->accountDb, book, u"2026-12-01 08:00:00"_qs,
                         {loan(u"张三"_qs, Lent, 100000, u"现金"_qs, u"买车"_qs)}));
        // Stored with a later time than 张三, so it comes first in the default newest-first list.
        QVERIFY(addLoans(env.ctx->accountDb, book, u"2026-12-05 08:00:00"_qs, {loan(u"李四"_qs, Borrowed, 50000)}));
        env.login(book, u"家庭"_qs);
        owner.show();
        // The window is parented under owner, which is why findChild can find it and why it dies
        // with owner.
        openLoans(*env.ctx, &owner);
        window = owner.findChild<LoansWindow*>();
        QVERIFY(window);
        // Every test starts from a finished load, so names, panels and totals are already final.
        waitLoaded();
    }

    // QTRY_VERIFY keeps running the event loop until the background load reports done, or its
    // timeout fails the test.
    void waitLoaded() { QTRY_VERIFY(!window->isLoading()); }
    // Buttons are found by object name, so a renamed button breaks these tests, not a changed
    // caption.
    void press(const QString& name) { QTest::mouseClick(child<QPushButton>(*window, name), Qt::LeftButton); }
    // Dereferences loan(row) for each model row, so every row must already be loaded; it suits the
    // small fixture lists, not paged ones.
    QStringList names() const
    {
        QStringList out;
        for (int row = 0; row < window->model()->rowCount(); ++row)
            out << window->loan(row)->name;
        return out;
    }
    // Selects each row whose name matches; tests only use names that occur once in the list.
    void select(const QString& name)
    {
        for (int row = 0; row < window->model()->rowCount(); ++row) {
            if (window->loan(row)->name == name)
                window->list()->selectRow(row);
        }
    }
    // The whole text of a status-bar panel, which may show it cut short.
    QString panel(int n) const { return child<StatusPanel>(*window, u"状态栏%1"_qs.arg(n))->fullText(); }
    // Uses fullText because the label itself may elide the totals when space is short, as the
    // wide-font check shows.
    QString totals() const { return child<TotalsPanel>(*window, u"状态栏合计"_qs)->fullText(); }
    // Returns -1 when no loan has the name, for example after a delete. qqqq2 is stored in 元 as a
    // real, so 600.0 becomes 60000 through qRound64 of value*100. Returning false from the
    // callback stops after the first row.
    qint64 owedFen(const QString& name)
    {
        qint64 fen = -1;
        env.ctx->accountDb.query(u"SELECT qqqq2 FROM jk_main WHERE name = ?"_qs, {name}, [&](const Row& r) {
            fen = qRound64(r.real("qqqq2") * 100);
            return false;
        });
        return fen;
    }
    // Ordered by id, so last() is the newest entry; the callback returns true to read every row.
    QStringList logRows()
    {
        QStringList out;
        env.ctx->logDb.query(u"SELECT name, nl FROM log_sorali ORDER BY id"_qs, {}, [&](const Row& r) {
            out << r.text("name") + u'|' + r.text("nl");
            return true;
        });
        return out;
    }
    // The QTRY_VERIFY sits in a lambda because on failure it returns from its enclosing function,
    // which must return void. A timeout therefore leaves w as nullptr and the test has already
    // failed.
    template <typename T>
    T* openedChild()
    {
        T* w = nullptr;
        [&] { QTRY_VERIFY((w = window->findChild<T*>()) != nullptr); }();
        return w;
    }

    // Declared before owner, so owner, and with it the loans window, is destroyed while the
    // environment and its databases still exist.
    TestEnv env;
    qint64 book = 0;
    qint64 other = 0;
    QWidget owner;
    // Not owned here; it belongs to owner.
    LoansWindow* window = nullptr;
};

// How far a window's frame is from the centre of its screen's free area, within a pixel for odd sizes.
QPoint offCentre(const QWidget* w)
{
    // Compares the frame's centre, title bar included, with the centre of the screen's area
    // outside panels. It returns a null point when both axes are within one pixel, otherwise the
    // offset, so a failed QCOMPARE shows how far off the window is.
    const QPoint d = w->frameGeometry().center() - w->screen()->availableGeometry().center();
    return std::abs(d.x()) <= 1 && std::abs(d.y()) <= 1 ? QPoint() : d;
}

// Width of the list the shown columns leave over.
int spareWidth(const QTableView* list)
{
    // Hidden columns add nothing; a negative result means the shown columns overflow the viewport.
    int used = 0;
    for (int c = 0; c < list->model()->columnCount(); ++c)
        used += list->isColumnHidden(c) ? 0 : list->columnWidth(c);
    return list->viewport()->width() - used;
}

// A label shows its text whole and lies inside the window.
bool wholeAndInside(const QLabel* label, const QString& text)
{
    // All five must hold: visible, the exact text, the same text as tool tip, a text advance no
    // wider than the contents rect, and the label's rectangle in window coordinates lying wholly
    // inside the window.
    const QWidget* window = label->window();
    const QRect inWindow(label->mapTo(window, QPoint()), label->size());
    return label->isVisible() && label->text() == text && label->toolTip() == text &&
           label->fontMetrics().horizontalAdvance(text) <= label->contentsRect().width() &&
           window->rect().contains(inWindow);
}

// Thirty loans over ten days, three to a time, with names, amounts and accounts repeating; every fourth repaid.
void addManyLoans(Database& db, qint64 book)
{
    // Loan n takes each field from n modulo a small number. For n = 7: 丁 (7%4=3), D0 (7%5≠0,
    // 7%7=0), lent (odd), 2000 fen (7%6+1=2), 现金 (7%3≠0), no note (7%4≠0). For n = 0: 甲, empty
    // second field, borrowed, 1000 fen, 银行卡, note 备注.
    const QStringList names{u"甲"_qs, u"乙"_qs, u"丙"_qs, u"丁"_qs};
    for (int day = 0; day < 10; ++day) {
        std::vector<LoanValues> batch;
        for (int i = 0; i < 3; ++i) {
            const int n = day * 3 + i;
            batch.push_back(LoanValues{names[n % 4], n % 5 ? u"D%1"_qs.arg(n % 7) : QString(), n % 2 ? Lent : Borrowed,
                                       qint64(1000 * (n % 6 + 1)), n % 3 ? u"现金"_qs : u"银行卡"_qs,
                                       n % 4 ? QString() : u"备注"_qs});
        }
        // Each day's three loans share one timestamp, so any order among them comes from the
        // statement's tie-break.
        QVERIFY(addLoans(db, book, u"2026-11-%1 09:00:00"_qs.arg(10 + day), batch));
    }
    // Marks as repaid every loan of this book whose id is a multiple of four, the fixture's own
    // loans included if their ids qualify, so the 已还清 and 未还清 filters both select a mix.
    QVERIFY(db.execute(u"UPDATE jk_main SET qqqq2 = 0 WHERE id % 4 = 0 AND userid = ?"_qs, {book}));
}

// The loans of a full load in the order a header sort gives: equal cells keep the statement's order.
void sortLoans(std::vector<Loan>& rows, int visible, Qt::SortOrder order)
{
    // visible is a list column without the id column, so model column c maps to c - 1. Columns 5
    // (amount) and 6 (outstanding) compare as numbers; any other column compares its display text
    // with QString::compare. The stable sort keeps the full load's order for ties, which the
    // window must match. Row number 0 is passed because the running number is not a sort key here.
    std::stable_sort(rows.begin(), rows.end(), [&](const Loan& a, const Loan& b) {
        const int c = visible == 5 ? (a.amountFen > b.amountFen) - (a.amountFen < b.amountFen)
                      : visible == 6
                          ? (a.owedFen > b.owedFen) - (a.owedFen < b.owedFen)
                          : QString::compare(LoanTexts::loanCell(a, 0, visible), LoanTexts::loanCell(b, 0, visible));
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
}

void saveShot(QWidget* w, const QString& name)
{
    // Screenshots are written only when SONGGUO_SHOTS names a directory; otherwise nothing is
    // saved.
    const QString dir = qEnvironmentVariable("SONGGUO_SHOTS");
    if (!dir.isEmpty())
        w->grab().save(dir + u'/' + name + u".png"_qs);
}

}  // namespace

// Each slot builds its own Fixture, so no state carries over between tests or data rows.
class LoansWindowTest : public QObject {
    Q_OBJECT
private slots:
    void listsOwnBookWithFiltersAndTotals()
    {
        Fixture f;
        // Newest first: 李四 is stored after 张三.
        QCOMPARE(f.names(), (QStringList{u"李四"_qs, u"张三"_qs}));
        QCOMPARE(f.panel(1), u"查看所有记录，加载完成"_qs);
        // 张三 is a 1000 元 loan out and 李四 a 500 元 loan in, neither repaid, so each pair of totals
        // is equal.
        QCOMPARE(f.totals(), u"当前记录总借出：1000 元，总未还入：1000 元，总借入：500 元，总未还出：500 元"_qs);
        // The id column stays in the model for lookups but is given zero width.
        QCOMPARE(f.window->list()->columnWidth(LoanRows::IdColumn), 0);
        // Model column 6 is the amount; row 1 is 张三's 100000 fen, shown as 1000.
        QCOMPARE(f.window->model()->data(f.window->model()->index(1, 6), Qt::DisplayRole).toString(), u"1000"_qs);
        saveShot(f.window, u"loans"_qs);

        // The type checkboxes are named after the type texts; unchecking the lent one leaves only
        // borrowed loans.
        child<QCheckBox>(*f.window, Lent)->setChecked(false);
        f.press(u"未还清"_qs);
        f.waitLoaded();
        QCOMPARE(f.names(), QStringList{u"李四"_qs});
        QCOMPARE(f.panel(1), u"查看所有未还清的借入，加载完成"_qs);
        // Only the borrowed loan counts now, so the lent totals drop to 0.
        QCOMPARE(f.totals(), u"当前记录总借出：0 元，总未还入：0 元，总借入：500 元，总未还出：500 元"_qs);

        // The keyword search ignores the date boxes, the date search the keyword.
        child<QCheckBox>(*f.window, Lent)->setChecked(true);
        // The date range set next matches nothing, so finding 张三 proves the keyword search ignores
        // it.
        child<QLineEdit>(*f.window, u"关键字"_qs)->setText(u"买车"_qs);
        child<QRadioButton>(*f.window, u"关键字单选框"_qs)->setChecked(true);
        child<QDateEdit>(*f.window, u"起始日期"_qs)->setDate(QDate(2020, 1, 1));
        child<QDateEdit>(*f.window, u"结束日期"_qs)->setDate(QDate(2020, 1, 2));
        f.press(u"搜索"_qs);
        f.waitLoaded();
        QCOMPARE(f.names(), QStringList{u"张三"_qs});
        QCOMPARE(f.panel(1), u"根据关键字搜索： 买车，加载完成"_qs);
        child<QRadioButton>(*f.window, u"日期单选框"_qs)->setChecked(true);
        // A range of one day holds only 李四's loan, and the keyword 买车 is still in the box and
        // ignored.
        child<QDateEdit>(*f.window, u"起始日期"_qs)->setDate(QDate(2026, 12, 5));
        child<QDateEdit>(*f.window, u"结束日期"_qs)->setDate(QDate(2026, 12, 5));
        f.press(u"搜索"_qs);
        f.waitLoaded();
        QCOMPARE(f.names(), QStringList{u"李四"_qs});

        // A header click reorders the rows; 序号 stays a running number.
        f.press(u"所有"_qs);
        f.waitLoaded();
        // Model column 6 is the amount, so descending gives 1000 元 before 500 元.
        f.window->sortBy(6, Qt::DescendingOrder);
        QCOMPARE(f.names(), (QStringList{u"张三"_qs, u"李四"_qs}));
        // The first row's running number is 1 after sorting, not the number it had before.
        QCOMPARE(f.window->model()->data(f.window->model()->index(0, 1), Qt::DisplayRole).toString(), u"1"_qs);

        // The window grows its list when maximised.
        f.window->resize(1400, 900);
        // The list follows the window's full width when the window is resized.
        QCOMPARE(f.window->list()->width(), 1400);
        QVERIFY(f.window->list()->height() > 700);
    }

    // The caption always shows whole; the totals and the reminder that loans stay out of the ledger give way to
    // it, only as far as they must, and say themselves whole in their tool tips.
    void statusBarShowsTheWholeCaption()
    {
        Fixture f;
        // The caption, the totals and the reminder are found by object name.
        auto* caption = child<StatusPanel>(*f.window, u"状态栏1"_qs);
        auto* totals = child<TotalsPanel>(*f.window, u"状态栏合计"_qs);
        auto* reminder = child<StatusPanel>(*f.window, u"状态栏2"_qs);
        QTRY_VERIFY(wholeAndInside(totals, f.totals()));
        QVERIFY(wholeAndInside(reminder, LoanTexts::LedgerApartStatus));
        QVERIFY(wholeAndInside(caption, u"查看所有记录，加载完成"_qs));

        // Six loans at the largest amount Money allows, three of each type, so the totals are far
        // longer than usual.
        std::vector<LoanValues> large;
        for (int i = 0; i < 3; ++i) {
            large.push_back(loan(u"大户"_qs, Lent, Money::MaxFen));
            large.push_back(loan(u"大户"_qs, Borrowed, Money::MaxFen));
        }
        QVERIFY(addLoans(f.env.ctx->accountDb, f.book, u"2026-12-06 08:00:00"_qs, large));
        f.press(u"所有"_qs);
        f.waitLoaded();
        const QString text = f.totals();
        // Three MaxFen loans plus 李四's 500 元; the text is printed on failure to show what was
        // produced instead.
        QVERIFY2(text.contains(u"总未还出：30000000499.97 元"_qs), qPrintable(text));
        // The window keeps its default size; the long totals must fit by layout, not by growing
        // the window.
        QCOMPARE(f.window->size(), QSize(1005, 650));
        QTRY_VERIFY(wholeAndInside(totals, text));
        QVERIFY(wholeAndInside(caption, u"查看所有记录，加载完成"_qs));
        // The reminder may be squeezed but still shows and stays inside the window.
        QVERIFY(reminder->isVisible() && reminder->width() > 0);
        QVERIFY(f.window->rect().contains(QRect(reminder->mapTo(f.window, QPoint()), reminder->size())));
        QCOMPARE(reminder->toolTip(), LoanTexts::LedgerApartStatus);

        // With a wider font (the user's desktop may have one) the totals are cut, never the caption.
        QFont wide = f.window->font();
        // A font 1.6 times larger leaves too little room for the whole totals at the same window
        // size.
        wide.setPointSizeF(wide.pointSizeF() * 1.6);
        f.window->setFont(wide);
        // The visible text ends in an ellipsis, while the tool tip and the accessible name keep
        // the whole text.
        QTRY_VERIFY(totals->text().endsWith(u'…'));
        QVERIFY(wholeAndInside(caption, u"查看所有记录，加载完成"_qs));
        QCOMPARE(totals->toolTip(), text);
        QCOMPARE(QAccessible::queryAccessibleInterface(totals)->text(QAccessible::Name), text);
        saveShot(f.window, u"loans-large"_qs);
    }

    // Dates show whole in the loans list and the repayment list; a maximised window's list gives its spare
    // width to the last column.
    void columnsFitTheirDatesAndTheLastTakesTheRest()
    {
        Fixture f;
        QTableView* list = f.window->list();
        constexpr int LoanDate = 3;
        // sizeHintForColumn is called through QAbstractItemView because QTableView declares its
        // override protected.
        const int dateWidth = list->columnWidth(LoanDate);
        QVERIFY2(dateWidth >= static_cast<QAbstractItemView*>(list)->sizeHintForColumn(LoanDate),
                 qPrintable(QString::number(dateWidth)));
        f.window->showMaximized();
        // Waiting for a width over the default 1005 shows the maximise has taken effect on the
        // configured screen.
        QTRY_VERIFY(f.window->width() > 1005);
        QTRY_COMPARE(spareWidth(list), 0);
        // The date column keeps its width; only the last column takes the spare space.
        QCOMPARE(list->columnWidth(LoanDate), dateWidth);
        f.window->showNormal();

        f.select(u"张三"_qs);
        // Row 1 is 张三. A 100 元 repayment stored straight in the database gives the repayment
        // dialog one row to size its columns to.
        QVERIFY(registerRepayment(f.env.ctx->accountDb, f.book, f.window->loan(1)->id, u"2026-12-10 10:00:00"_qs, 10000,
                                  u"现金"_qs, {}));
        f.press(u"还款信息登记"_qs);
        auto* dialog = f.openedChild<RepaymentDialog>();
        QTRY_VERIFY(!dialog->isLoading());
        QTableView* repayments = dialog->list();
        constexpr int RepaymentDate = 2;
        QCOMPARE(repayments->model()->rowCount(), 1);
        QVERIFY(repayments->columnWidth(RepaymentDate) >=
                static_cast<QAbstractItemView*>(repayments)->sizeHintForColumn(RepaymentDate));
        QCOMPARE(spareWidth(repayments), 0);
    }

    // The loans window and the windows it opens open centred on the screen, wherever their owner is.
    void windowsOpenCentredOnTheScreen()
    {
        Fixture f;
        QCOMPARE(offCentre(f.window), QPoint());
        // Moved aside by the user, the loans window no longer marks the centre.
        f.window->move(f.window->screen()->availableGeometry().topLeft());
        f.press(u"添加新借款"_qs);
        QCOMPARE(offCentre(f.openedChild<AddLoansWindow>()), QPoint());
        f.select(u"张三"_qs);
        f.press(u"修改借款信息"_qs);
        auto* edit = f.openedChild<EditLoanDialog>();
        QCOMPARE(offCentre(edit), QPoint());
        // The edit dialog is closed before the repayment button is pressed.
        edit->close();
        f.press(u"还款信息登记"_qs);
        QCOMPARE(offCentre(f.openedChild<RepaymentDialog>()), QPoint());
    }

    void commandsNeedASelection()
    {
        Fixture f;
        // With nothing selected, both commands show a prompt and open nothing; the prompter
        // records the texts in order.
        f.window->list()->clearSelection();
        f.press(u"修改借款信息"_qs);
        f.press(u"还款信息登记"_qs);
        QCOMPARE(f.env.prompter.texts(), (QStringList{LoanTexts::SelectToEdit, LoanTexts::SelectToRepay}));
        QVERIFY(!f.window->findChild<EditLoanDialog*>());
        QVERIFY(!f.window->findChild<RepaymentDialog*>());
    }

    void deletingAsksAndRefusesALoanWithRepayments()
    {
        Fixture f;
        // 张三 gets a 100 元 repayment, so deleting the loan must be refused.
        QVERIFY(registerRepayment(f.env.ctx->accountDb, f.book, f.window->loan(1)->id, u"2026-12-10 10:00:00"_qs, 10000,
                                  u"现金"_qs, {}));
        f.select(u"张三"_qs);
        // A yes is queued, yet the loan stays: 100000 - 10000 = 90000 fen still owed.
        f.env.prompter.answers = {true};
        f.window->deleteLoan();
        QCOMPARE(f.env.prompter.lastText(), LoanTexts::HasRepayments);
        QCOMPARE(f.owedFen(u"张三"_qs), 90000);

        f.select(u"李四"_qs);
        // Answering no to the question keeps 李四's loan; the question names the person, the type
        // and the amount.
        f.env.prompter.answers = {false};
        f.window->deleteLoan();
        QCOMPARE(f.env.prompter.lastText(), u"是否要删除[李四]借入500元的这笔借款记录？删除后无法恢复哦。"_qs);
        QCOMPARE(f.owedFen(u"李四"_qs), 50000);
        f.env.prompter.answers = {true};
        // The same question answered yes deletes the row, reloads the list and logs the deletion.
        f.window->deleteLoan();
        f.waitLoaded();
        QCOMPARE(f.owedFen(u"李四"_qs), -1);
        QCOMPARE(f.names(), QStringList{u"张三"_qs});
        QCOMPARE(f.logRows().last(), u"删除借款|从 李四 那借入的 500元"_qs);
    }

    void exportsTheListAndLogs()
    {
        Fixture f;
        const QString path = f.env.root() + u"/借款.xls"_qs;
        // The prompter hands out this path as the chosen file name, so no file dialog shows.
        f.env.prompter.fileNames = {path};
        // The export action is found by object name in the row menu.
        f.window->rowMenu()->findChild<QAction*>(u"导出表格"_qs)->trigger();
        // The export runs in the background, so the test waits for the success message.
        QTRY_VERIFY(!f.env.prompter.messages.empty() && f.env.prompter.lastText() == u"导出表格成功！"_qs);
        const ReadWorkbook book = readXls(readFileBytes(path));
        QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
        // The sheet starts with the running number and leaves out the id; empty order numbers and
        // notes come back as null cells.
        QList<ReadSheet> expected{{u"Sheet1"_qs,
                                   {{u"序号"_qs, u"名字"_qs, u"借款日期"_qs, u"订单号"_qs, u"类型"_qs, u"借款金额"_qs,
                                     u"未还金额"_qs, u"收支账户"_qs, u"备注"_qs},
                                    {1.0, u"李四"_qs, u"2026-12-05 08:00:00"_qs, QVariant(), u"借入"_qs, 500.0, 500.0,
                                     u"现金"_qs, QVariant()},
                                    {2.0, u"张三"_qs, u"2026-12-01 08:00:00"_qs, QVariant(), u"借出"_qs, 1000.0, 1000.0,
                                     u"现金"_qs, u"买车"_qs}}}};
        QCOMPARE(firstDifference(expected, book.sheets), QString());
        QCOMPARE(f.logRows().last(), u"导出表格|导出借款表格："_qs + path);
    }

    // The list read a few rows at a time shows what the whole list did: the rows, their order, 序号, the
    // caption and the totals, sorted by a header or not.
    void pagedListMatchesTheFullLoad_data()
    {
        // column -1 means no header sort. Other values are model columns, so 7 is the outstanding
        // amount, 2 the name and 4 the visible column 3.
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("column");
        QTest::addColumn<Qt::SortOrder>("order");
        QTest::newRow("所有") << u"所有"_qs << -1 << Qt::AscendingOrder;
        QTest::newRow("未还清") << u"未还清"_qs << -1 << Qt::AscendingOrder;
        QTest::newRow("所有 by 未还金额") << u"所有"_qs << 7 << Qt::DescendingOrder;
        QTest::newRow("已还清 by 名字") << u"已还清"_qs << 2 << Qt::AscendingOrder;
        QTest::newRow("未还清 by 订单号") << u"未还清"_qs << 4 << Qt::DescendingOrder;
    }
    void pagedListMatchesTheFullLoad()
    {
        QFETCH(QString, button);
        QFETCH(int, column);
        QFETCH(Qt::SortOrder, order);
        Fixture f;
        // Thirty more loans give lists longer than several pages of three rows.
        addManyLoans(f.env.ctx->accountDb, f.book);
        // A screen of rows fits the pages held.
        f.window->setPaging({3, 12, 4});
        f.press(button);
        f.waitLoaded();
        if (column > 0) {
            f.window->sortBy(column, order);
            f.waitLoaded();
        }
        // A single full load with the window's current filter is the reference for rows, caption
        // and totals.
        const LoanListResult full = loadLoans(f.env.ctx->accountDb, f.book, f.window->filter());
        QVERIFY(full);
        std::vector<Loan> expected = full.list->rows;
        if (column > 0)
            sortLoans(expected, column - 1, order);
        // More than six rows means the window had to read at least three pages.
        QVERIFY(expected.size() > 6);
        ListModel* m = f.window->model();
        QCOMPARE(m->rowCount(), int(expected.size()));
        QCOMPARE(f.panel(1), f.window->filter().caption + u"，加载完成"_qs);
        QCOMPARE(f.totals(), LoanTexts::totalsText(full.list->totals));
        for (int row = 0; row < m->rowCount(); ++row) {
            // Rows arrive page by page in the background; values(row) is empty until that row's
            // page is held.
            QTRY_VERIFY(f.window->rows().values(row));
            const Loan& loan = expected[size_t(row)];
            QCOMPARE(m->index(row, LoanRows::IdColumn).data().toLongLong(), loan.id);
            for (int c = 1; c < m->columnCount(); ++c)
                QCOMPARE(m->index(row, c).data().toString(), LoanTexts::loanCell(loan, row + 1, c - 1));
        }
        // The export reads the same rows, in the order shown.
        const QString path = f.env.root() + u"/借款.csv"_qs;
        f.env.prompter.fileNames = {path};
        f.window->exportLoans();
        QTRY_VERIFY(!f.env.prompter.messages.empty() && f.env.prompter.lastText() == u"导出表格成功！"_qs);
        // The CSV is GB18030 text; empty lines such as a trailing one are dropped before counting.
        QStringList lines = TextCodec::splitLines(TextCodec::fromGb18030(readFileBytes(path)));
        lines.removeAll(QString());
        // One header line plus one line per loan.
        QCOMPARE(lines.size(), int(expected.size()) + 1);
        // Every seventh line is checked to start with its running number, a comma and the expected
        // name, so the export follows the shown order.
        for (int row = 0; row < int(expected.size()); row += 7)
            QVERIFY2(lines[row + 1].startsWith(QString::number(row + 1) + u',' + expected[size_t(row)].name),
                     qPrintable(lines[row + 1]));
    }

    // A long count (a book of a million loans) lets the first rows show at once; the count and the totals follow,
    // the list then reaching to its last row with the chosen loan still chosen. The export waits for the count.
    void longCountFollowsTheFirstRows()
    {
        Fixture f;
        addManyLoans(f.env.ctx->accountDb, f.book);
        // The window is given a different paging setting than in the paged test.
        f.window->setPaging({5, 12, 4});
        std::atomic<bool> release{false};
        // The gate holds the count back for up to 1000 × 10 ms unless release is set; the atomic
        // flag lets the test's thread end the wait.
        f.window->setCountGate([&] {
            for (int i = 0; i < 1000 && !release; ++i)
                QThread::msleep(10);
        });
        QSignalSpy loaded(f.window, &LoansWindow::loaded);
        f.press(u"所有"_qs);
        // The caption and totals say counting while the count is held, and loaded has not been
        // emitted.
        QTRY_COMPARE(f.panel(1), u"查看所有记录，"_qs + LoanTexts::Counting);
        QCOMPARE(f.totals(), LoanTexts::TotalsCounting);
        QVERIFY(f.window->isLoading());
        QCOMPARE(loaded.count(), 0);
        const LoanListResult full = loadLoans(f.env.ctx->accountDb, f.book, f.window->filter());
        QVERIFY(full);
        const std::vector<Loan>& expected = full.list->rows;
        // The 30 added loans plus the fixture's 2.
        QCOMPARE(expected.size(), size_t(32));
        ListModel* m = f.window->model();
        // Only the first five rows are in the model before the count finishes.
        QCOMPARE(m->rowCount(), 5);
        for (int row = 0; row < 5; ++row)
            QCOMPARE(m->index(row, LoanRows::IdColumn).data().toLongLong(), expected[size_t(row)].id);
        f.window->list()->selectRow(3);
        f.env.prompter.clear();
        f.window->exportLoans();
        // While counting, the export is refused with the still-counting prompt and writes nothing.
        QCOMPARE(f.env.prompter.texts(), QStringList{CountAfterRows::StillCounting});

        // Releasing the gate lets the count finish, which emits loaded once and grows the model to
        // every row.
        release = true;
        QTRY_COMPARE(loaded.count(), 1);
        QVERIFY(!f.window->isLoading());
        QCOMPARE(m->rowCount(), 32);
        QCOMPARE(f.panel(1), u"查看所有记录，加载完成"_qs);
        QCOMPARE(f.totals(), LoanTexts::totalsText(full.list->totals));
        const QModelIndexList selected = f.window->list()->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        // The row chosen before the count finished is still the one chosen.
        QCOMPARE(selected.first().row(), 3);
        f.window->list()->scrollToBottom();
        QTRY_VERIFY(f.window->rows().values(31));
        QCOMPARE(f.window->loan(31)->id, expected.back().id);
        // The last row has running number 32.
        QCOMPARE(m->index(31, 1).data().toString(), u"32"_qs);

        // Counted, the export writes every row.
        const QString path = f.env.root() + u"/借款.csv"_qs;
        f.env.prompter.fileNames = {path};
        f.window->exportLoans();
        QTRY_VERIFY(!f.env.prompter.messages.empty() && f.env.prompter.lastText() == u"导出表格成功！"_qs);
        QStringList lines = TextCodec::splitLines(TextCodec::fromGb18030(readFileBytes(path)));
        lines.removeAll(QString());
        // The header plus all 32 rows.
        QCOMPARE(lines.size(), 33);
    }

    // A header click while a load is under way holds for the rows that load brings.
    void headerSortDuringALoadHolds()
    {
        Fixture f;
        f.press(u"所有"_qs);
        // The load is still under way when sortBy is called, so the sort must apply to the rows
        // that arrive.
        QVERIFY(f.window->isLoading());
        // Model column 7 is the outstanding amount, so 张三's 1000 元 comes before 李四's 500 元.
        f.window->sortBy(7, Qt::DescendingOrder);
        f.waitLoaded();
        QCOMPARE(f.names(), (QStringList{u"张三"_qs, u"李四"_qs}));
        QCOMPARE(f.panel(1), u"查看所有记录，加载完成"_qs);
    }

    // What the user chose is what an action acts on, though a second program changed the loans since the list
    // was read and the chosen row's page has been dropped.
    void actionsActOnTheChosenLoanAfterAChangeUnderneath()
    {
        Fixture f;
        addManyLoans(f.env.ctx->accountDb, f.book);
        // A paging setting under which, as the next comment says, one held page cannot cover a
        // screen.
        f.window->setPaging({3, 1, 4});
        // Only the test asks for rows: a page held at a time cannot hold a screen.
        f.window->list()->hide();
        f.press(u"所有"_qs);
        f.waitLoaded();
        constexpr int Chosen = 7;
        // Waits until row 7's page is loaded before choosing it and copying its loan.
        QTRY_VERIFY(f.window->rows().values(Chosen));
        f.window->list()->selectRow(Chosen);
        const Loan chosen = *f.window->loan(Chosen);
        // Another program deletes the first loans of the list and adds a newer one.
        Database other;
        QVERIFY(other.open(f.env.ctx->accountDb.path()));
        // Another connection deletes the book's four newest loans by the same time-then-id order
        // the list uses.
        QVERIFY(
            other.execute(u"DELETE FROM jk_main WHERE id IN (SELECT id FROM jk_main WHERE userid = ? ORDER BY "
                          "jktime DESC, id DESC LIMIT 4)"_qs,
                          {f.book}));
        // The new loan has a later time than every other, so after a reload it heads the list.
        QVERIFY(addLoans(other, f.book, u"2026-12-31 09:00:00"_qs, {loan(u"新来的"_qs, Lent, 100)}));
        // Pages further down push the chosen row's page out.
        QTRY_VERIFY(f.window->rows().values(20));
        QTRY_VERIFY(f.window->rows().values(26));
        QVERIFY(!f.window->rows().cachedRow(Chosen));

        // The edit dialog shows the chosen loan's name and amount, not whatever now lies at row 7.
        f.press(u"修改借款信息"_qs);
        auto* edit = f.openedChild<EditLoanDialog>();
        QCOMPARE(child<QLineEdit>(*edit, u"名字"_qs)->text(), chosen.name);
        QCOMPARE(child<QLineEdit>(*edit, u"借款金额"_qs)->text(), Money::formatFen(chosen.amountFen));
        edit->close();
        f.env.prompter.answers = {true};
        f.window->deleteLoan();
        // The delete question names the chosen loan, and yes removes exactly its id.
        QCOMPARE(f.env.prompter.lastText(), LoanTexts::deleteQuestion(chosen));
        int left = -1;
        f.env.ctx->accountDb.query(u"SELECT count(*) FROM jk_main WHERE id = ?"_qs, {chosen.id}, [&](const Row& r) {
            left = int(r.integer(0));
            return false;
        });
        QCOMPARE(left, 0);
        f.waitLoaded();
        // 2 fixture loans + 30 added − 4 deleted elsewhere + 1 added elsewhere − 1 deleted here =
        // 28 rows.
        QCOMPARE(f.window->model()->rowCount(), 2 + 30 - 4 + 1 - 1);
        QCOMPARE(f.window->loan(0)->name, u"新来的"_qs);
    }

    void repaymentWindow()
    {
        Fixture f;
        f.select(u"张三"_qs);
        f.press(u"还款信息登记"_qs);
        auto* dialog = f.openedChild<RepaymentDialog>();
        QTRY_VERIFY(!dialog->isLoading());
        auto* amount = child<QLineEdit>(*dialog, u"还款金额"_qs);
        auto* remaining = child<QLabel>(*dialog, u"剩余标签"_qs);
        auto* save = child<QPushButton>(*dialog, u"确定还款"_qs);
        auto* account = child<QComboBox>(*dialog, u"收支账户"_qs);
        QCOMPARE(child<QGroupBox>(*dialog, u"还款登记"_qs)->title(), u"还款登记"_qs);
        QCOMPARE(child<QGroupBox>(*dialog, u"还款记录"_qs)->title(), u"还款记录"_qs);
        // 张三 owes the whole 1000 元 before anything is typed.
        QCOMPARE(remaining->text(), u"元，还款后还剩余 1000 元未还。"_qs);
        QCOMPARE(account->currentText(), u"现金"_qs);
        QCOMPARE(child<QLabel>(*dialog, u"备注值"_qs)->text(), u"买车"_qs);

        // Typing updates the remaining amount as each key lands: 1000 − 400 = 600.
        typeText(amount, u"400"_qs);
        QCOMPARE(remaining->text(), u"元，还款后还剩余 600 元未还。"_qs);
        amount->setText(u"1000"_qs);
        // Paying exactly the outstanding amount switches the label to its paid-off wording.
        QCOMPARE(remaining->text(), u"元，还款后就全部清了。"_qs);

        // Bad amounts and missing fields: the first failing check speaks, nothing is stored.
        f.env.prompter.clear();
        const QString notAnAmount = u"“还款金额”不是有效的金额，请改正后再保存。"_qs;
        // Letters, a thousands separator and a third decimal place are all rejected with the same
        // message.
        for (const QString& bad : {u"abc"_qs, u"1,000"_qs, u"1.005"_qs}) {
            amount->setText(bad);
            QTest::mouseClick(save, Qt::LeftButton);
            QCOMPARE(f.env.prompter.lastText(), notAnAmount);
        }
        amount->clear();
        // With both fields empty, the missing amount is reported first; with an amount, the
        // missing account is reported.
        account->setCurrentIndex(-1);
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(f.env.prompter.lastText(), LoanTexts::AmountMissing);
        amount->setText(u"400"_qs);
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(f.env.prompter.lastText(), LoanTexts::AccountMissing);
        // None of the failed saves stored anything: still 100000 fen owed.
        QCOMPARE(f.owedFen(u"张三"_qs), 100000);

        // Index 1 is 银行卡, the second entry of the account list the fixture wrote.
        account->setCurrentIndex(1);
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_VERIFY(!dialog->isLoading());
        // 100000 − 40000 = 60000 fen; the repayment list and the group title now show the 400 元.
        QCOMPARE(f.owedFen(u"张三"_qs), 60000);
        QCOMPARE(dialog->list()->model()->rowCount(), 1);
        QCOMPARE(child<QGroupBox>(*dialog, u"还款记录"_qs)->title(), u"还款记录 （已还款：400 元）"_qs);
        QCOMPARE(remaining->text(), u"元，还款后还剩余 600 元未还。"_qs);
        QCOMPARE(f.logRows().last(), u"还款登记|张三 于2026-12-13还款400元。"_qs);
        // The loans list reloads with the new outstanding amount.
        QTRY_COMPARE(f.window->model()->data(f.window->model()->index(1, 7), Qt::DisplayRole).toString(), u"600"_qs);

        // Over the outstanding amount: no stores nothing, yes stores it.
        amount->setText(u"800"_qs);
        f.env.prompter.answers = {false};
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(f.env.prompter.lastText(), LoanTexts::OverAmountQuestion);
        QCOMPARE(f.owedFen(u"张三"_qs), 60000);
        f.env.prompter.answers = {true};
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_VERIFY(!dialog->isLoading());
        // Answered yes, the overpayment is stored in full: 60000 − 80000 = −20000 fen.
        QCOMPARE(f.owedFen(u"张三"_qs), -20000);
        QCOMPARE(child<QGroupBox>(*dialog, u"还款登记"_qs)->title(), u"还款登记（已全部还清，无须再还款）"_qs);
        QCOMPARE(remaining->text(), u"元，已全部还清。"_qs);
        // The newest repayment is in row 0, with its amount in column 3.
        QCOMPARE(dialog->list()->model()->data(dialog->list()->model()->index(0, 3)).toString(), u"800"_qs);
        saveShot(dialog, u"repayment"_qs);

        // Cancelling the newest: no keeps it, yes takes it back.
        dialog->list()->selectRow(0);
        f.env.prompter.answers = {false};
        // The cancel action is found by object name in the dialog's row menu; answered no, the
        // amount stays −20000.
        dialog->rowMenu()->findChild<QAction*>(u"取消还款"_qs)->trigger();
        QCOMPARE(f.env.prompter.lastText(), u"确定要将2026-12-13还款到银行卡的800元取消掉吗？"_qs);
        QCOMPARE(f.owedFen(u"张三"_qs), -20000);
        f.env.prompter.answers = {true};
        dialog->rowMenu()->findChild<QAction*>(u"取消还款"_qs)->trigger();
        QTRY_VERIFY(!dialog->isLoading());
        // Cancelling the 800 元 repayment gives −20000 + 80000 = 60000 fen, and the 还款登记 title
        // loses its paid-off note.
        QCOMPARE(f.owedFen(u"张三"_qs), 60000);
        QCOMPARE(child<QGroupBox>(*dialog, u"还款登记"_qs)->title(), u"还款登记"_qs);
        QCOMPARE(f.logRows().last().section(u'|', 0, 0), LoanTexts::ItemCancelled);
    }

    void addLoansWindow_data()
    {
        // cells fills the grid's second row column by column: name, the field the export heads
        // 订单号, type, amount, account.
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("message");
        // A type other than the two loan types is refused.
        QTest::newRow("type") << QStringList{u"王五"_qs, {}, u"借钱"_qs, u"5"_qs, u"现金"_qs} << LoanTexts::TypeOnly;
        QTest::newRow("no account") << QStringList{u"王五"_qs, {}, Lent, u"5"_qs, {}} << LoanTexts::NewLoanRequired;
        QTest::newRow("abc") << QStringList{u"王五"_qs, {}, Lent, u"abc"_qs, u"现金"_qs}
                             << u"第2行的“借款金额”不是有效的金额，请改正后再保存。"_qs;
        QTest::newRow("comma") << QStringList{u"王五"_qs, {}, Lent, u"1,000"_qs, u"现金"_qs}
                               << u"第2行的“借款金额”不是有效的金额，请改正后再保存。"_qs;
        QTest::newRow("three decimals") << QStringList{u"王五"_qs, {}, Lent, u"1.005"_qs, u"现金"_qs}
                                        << u"第2行的“借款金额”不是有效的金额，请改正后再保存。"_qs;
        // The only valid row; 0.3 元 is 30 fen, and the question asks whether to go on after adding
        // 2 loans.
        QTest::newRow("good") << QStringList{u"王五"_qs, u"A1"_qs, Borrowed, u"0.3"_qs, u"现金"_qs}
                              << LoanTexts::continueQuestion(2);
    }
    void addLoansWindow()
    {
        QFETCH(QStringList, cells);
        QFETCH(QString, message);
        Fixture f;
        f.press(u"添加新借款"_qs);
        auto* window = f.openedChild<AddLoansWindow>();
        QVERIFY(!window->isModal());
        // The window is activated so the test's key presses reach it.
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        const QStringList first{u"赵六"_qs, {}, Lent, u"500"_qs, u"现金"_qs, u"借给表弟"_qs};
        // Row 0 is always a valid 500 元 loan; it is stored only when row 1 is valid too.
        for (int c = 0; c < first.size(); ++c)
            window->gridModel()->setCell(0, c, first[c]);
        for (int c = 0; c < cells.size(); ++c)
            window->gridModel()->setCell(1, c, cells[c]);
        // A yes is queued for the question asked after a successful save.
        f.env.prompter.answers = {true};
        QTest::mouseClick(child<QPushButton>(*window, u"确定添加"_qs), Qt::LeftButton);
        QTRY_VERIFY(!window->isSaving());
        QCOMPARE(f.env.prompter.lastText(), message);
        const bool good = message == LoanTexts::continueQuestion(2);
        // A failure in row 2 stores nothing from the batch, not even the valid first row.
        QCOMPARE(f.owedFen(u"赵六"_qs), good ? 50000 : -1);
        if (!good) {
            QCOMPARE(window->gridModel()->cell(1, 0), u"王五"_qs);
            // After a bad amount, the keys mend the named cell, though the save button was clicked.
            if (message.startsWith(u"第2行的“借款金额”"_qs)) {
                // After a bad amount, the current cell is the failing amount cell, so typed keys
                // and Return edit it.
                QCOMPARE(window->grid()->currentIndex(), window->gridModel()->index(1, AddLoansModel::Amount));
                typeKeys(u"12"_qs);
                pressKey(Qt::Key_Return);
                QCOMPARE(window->gridModel()->cell(1, AddLoansModel::Amount), u"12"_qs);
            }
            return;
        }
        // 0.3 元 is stored as 30 fen.
        QCOMPARE(f.owedFen(u"王五"_qs), 30);
        QCOMPARE(f.logRows().last(), u"添加借款|共 2 笔，借出500元，借入0.3元"_qs);
        // Yes to go on: an empty grid, still open; the loans list shows the batch.
        QVERIFY(window->isVisible());
        // After yes, the grid is emptied but the window stays open.
        QVERIFY(!window->gridModel()->hasEntries());
        f.waitLoaded();
        // The fixture's 2 loans plus the 2 just added.
        QTRY_COMPARE(f.window->model()->rowCount(), 4);
        saveShot(window, u"addloans"_qs);

        // Esc with typed rows asks first.
        window->gridModel()->setCell(0, 0, u"钱七"_qs);
        f.env.prompter.answers = {false};
        // reject asks before throwing away typed rows; no keeps the window open, yes closes it.
        window->reject();
        QVERIFY(window->isVisible());
        f.env.prompter.answers = {true};
        window->reject();
        QVERIFY(!window->isVisible());
    }

    // Esc with the focus in the grid closes the window; typed rows are only thrown away after the question.
    void addLoansEscape_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<bool>("yes");
        QTest::newRow("empty grid") << false << false;
        QTest::newRow("typed, no") << true << false;
        QTest::newRow("typed, yes") << true << true;
    }
    void addLoansEscape()
    {
        QFETCH(bool, typed);
        QFETCH(bool, yes);
        Fixture f;
        f.press(u"添加新借款"_qs);
        auto* window = f.openedChild<AddLoansWindow>();
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        // The grid has the focus as soon as the window is active.
        QCOMPARE(QApplication::focusWidget(), window->grid());
        if (typed) {
            typeKeys(u"王五"_qs);
            pressKey(Qt::Key_Return);
            // Return after the name moves the editor on to the next column of the same row.
            QVERIFY(editsCell(window->grid(), 0, AddLoansModel::Order));
            // The first Esc leaves the editor only.
            pressKey(Qt::Key_Escape);
            QVERIFY(window->isVisible());
            QCOMPARE(QApplication::focusWidget(), window->grid());
        }
        f.env.prompter.answers = {yes};
        pressKey(Qt::Key_Escape);
        // Only a grid with typed rows asks the clear question; an empty one closes at once.
        QCOMPARE(f.env.prompter.texts(), typed ? QStringList{EntryGridView::ClearQuestion} : QStringList());
        const bool closes = !typed || yes;
        QCOMPARE(window->isVisible(), !closes);
        if (!closes)
            QCOMPARE(window->gridModel()->cell(0, AddLoansModel::Name), u"王五"_qs);
    }

    // Tab, Shift+Tab, Return and F4 do what they do without the completion pop-up whenever it shows, and a batch
    // typed from the keyboard alone lands whole in its cells.
    void addLoansKeyboardFlow()
    {
        Fixture f;
        // The account and note lists are rewritten so the grid offers known completion candidates
        // for the typed prefixes.
        QVERIFY(OptionLists::writeText(f.env.ctx->dataDir, OptionLists::List::Account, u"现金\n支付宝\n"_qs));
        QVERIFY(OptionLists::writeText(f.env.ctx->dataDir, OptionLists::List::Note, u"生活费\n还款\n"_qs));
        f.press(u"添加新借款"_qs);
        auto* window = f.openedChild<AddLoansWindow>();
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        EntryGridView* grid = window->grid();
        AddLoansModel* model = window->gridModel();
        // A completion or combo-box list shows as the application's active pop-up.
        auto popUp = [] { return QApplication::activePopupWidget(); };

        const int rows = 3;
        QStringList expected;
        for (int row = 0; row < rows; ++row) {
            const QString name = u"客户%1"_qs.arg(row);
            typeKeys(name);
            pressKey(Qt::Key_Tab);
            QVERIFY(editsCell(grid, row, AddLoansModel::Order));
            pressKey(Qt::Key_Tab);
            QVERIFY(editsCell(grid, row, AddLoansModel::Type));
            // Even rows: F4, Home, Down and Return pick 借入 into the cell; odd rows highlight 借出 in the completion
            // pop-up and Tab takes it on.
            const QString type = row % 2 ? Lent : Borrowed;
            if (row % 2 == 0) {
                auto* box = qobject_cast<QComboBox*>(grid->indexWidget(model->index(row, AddLoansModel::Type)));
                QVERIFY(box);
                // F4 opens the type box's list; after Return the pop-up is gone and the same cell
                // is still being edited.
                pressKey(Qt::Key_F4);
                QTRY_VERIFY(box->view()->isVisible());
                pressKey(Qt::Key_Home);
                pressKey(Qt::Key_Down);
                pressKey(Qt::Key_Return);
                QVERIFY(!popUp());
                QVERIFY(editsCell(grid, row, AddLoansModel::Type));
                QCOMPARE(box->currentText(), type);
            } else {
                // The typed 借 brings up completion; Down highlights the expected type and the Tab
                // below takes it.
                typeKeys(u"借"_qs);
                QVERIFY(popUp());
                pressKey(Qt::Key_Down);
            }
            pressKey(Qt::Key_Tab);
            QVERIFY(editsCell(grid, row, AddLoansModel::Amount));
            QCOMPARE(model->cell(row, AddLoansModel::Type), type);
            typeKeys(u"%1"_qs.arg(100 * (row + 1)));
            // Return after the amount moves to the account cell of the same row, not to the next
            // row.
            pressKey(Qt::Key_Return);
            QVERIFY(editsCell(grid, row, AddLoansModel::Account));
            typeKeys(u"支付宝"_qs);
            QVERIFY(popUp());
            // Tab with the pop-up open goes on to the note cell and keeps the typed account.
            pressKey(Qt::Key_Tab);
            QVERIFY(editsCell(grid, row, AddLoansModel::Note));
            // Shift+Tab goes back a cell keeping what was typed; Return goes on to the next row.
            typeKeys(u"生"_qs);
            QVERIFY(popUp());
            pressKey(Qt::Key_Backtab, Qt::ShiftModifier);
            QVERIFY(editsCell(grid, row, AddLoansModel::Account));
            // Shift+Tab keeps the typed 生 rather than a completion from the note list.
            QCOMPARE(model->cell(row, AddLoansModel::Note), u"生"_qs);
            pressKey(Qt::Key_Tab);
            QVERIFY(editsCell(grid, row, AddLoansModel::Note));
            typeKeys(u"还"_qs);
            QVERIFY(popUp());
            // Return with the pop-up open keeps the typed 还 and starts the next row's name; the
            // expected note is 还, not a longer entry from the list.
            pressKey(Qt::Key_Return);
            QVERIFY(editsCell(grid, row + 1, AddLoansModel::Name));
            expected << QStringList{name, type, QString::number(100 * (row + 1)), u"支付宝"_qs, u"还"_qs}.join(u'|');
        }

        // A no is queued for the go-on question after the save.
        f.env.prompter.answers = {false};
        // Answered 否, the window closes and deletes itself.
        const QPointer<AddLoansWindow> held(window);
        QTest::mouseClick(child<QPushButton>(*window, u"确定添加"_qs), Qt::LeftButton);
        QTRY_VERIFY(!held || !held->isSaving());
        QCOMPARE(f.env.prompter.lastText(), LoanTexts::continueQuestion(rows));
        QStringList stored;
        // Reads back the stored fields in insert order; QString::number prints a whole qqqq1 such
        // as 100.0 as 100, matching the typed amounts.
        f.env.ctx->accountDb.query(u"SELECT name, lc, qqqq1, fl, bs FROM jk_main WHERE name LIKE ? ORDER BY id"_qs,
                                   {u"客户%"_qs}, [&](const Row& r) {
                                       stored
                                           << QStringList{r.text("name"), r.text("lc"),
                                                          QString::number(r.real("qqqq1")), r.text("fl"), r.text("bs")}
                                                  .join(u'|');
                                       return true;
                                   });
        QCOMPARE(stored, expected);
    }

    void editLoanWindow()
    {
        Fixture f;
        // A 300 元 repayment on 张三 makes the outstanding amount differ from the loan amount.
        QVERIFY(registerRepayment(f.env.ctx->accountDb, f.book, f.window->loan(1)->id, u"2026-12-10 10:00:00"_qs, 30000,
                                  u"现金"_qs, {}));
        // Reloading makes the list show the repayment before the dialog opens.
        f.press(u"所有"_qs);
        f.waitLoaded();
        f.select(u"张三"_qs);
        f.press(u"修改借款信息"_qs);
        auto* dialog = f.openedChild<EditLoanDialog>();
        QCOMPARE(child<QLineEdit>(*dialog, u"借款金额"_qs)->text(), u"1000"_qs);
        QVERIFY(child<QRadioButton>(*dialog, Lent)->isChecked());
        QCOMPARE(child<QLabel>(*dialog, u"农历标签"_qs)->text(), lunarMonthDay(QDate(2026, 12, 1)));
        // A non-empty label makes sure the comparison above is not between two empty texts.
        QVERIFY(!child<QLabel>(*dialog, u"农历标签"_qs)->text().isEmpty());
        saveShot(dialog, u"editloan"_qs);

        child<QLineEdit>(*dialog, u"借款金额"_qs)->setText(u"abc"_qs);
        QTest::mouseClick(child<QPushButton>(*dialog, u"保存修改"_qs), Qt::LeftButton);
        QCOMPARE(f.env.prompter.lastText(), u"“借款金额”不是有效的金额，请改正后再保存。"_qs);
        child<QLineEdit>(*dialog, u"名字"_qs)->clear();
        // With the amount still invalid, clearing the name gives the required-fields message, so
        // required fields are checked before the amount's format.
        QTest::mouseClick(child<QPushButton>(*dialog, u"保存修改"_qs), Qt::LeftButton);
        QCOMPARE(f.env.prompter.lastText(), LoanTexts::EditRequired);

        child<QLineEdit>(*dialog, u"名字"_qs)->setText(u"张三丰"_qs);
        child<QLineEdit>(*dialog, u"借款金额"_qs)->setText(u"1500"_qs);
        child<QRadioButton>(*dialog, Borrowed)->setChecked(true);
        QTest::mouseClick(child<QPushButton>(*dialog, u"保存修改"_qs), Qt::LeftButton);
        // Raising the amount from 1000 to 1500 元 raises the outstanding amount by the same 500:
        // 700 + 500 = 1200 元, or 120000 fen.
        QCOMPARE(f.owedFen(u"张三丰"_qs), 120000);
        QCOMPARE(f.logRows().last(), u"修改借款|原1000元，改成1500元；原未还：700元，改成未还：1200元"_qs);
        QString jktime;
        f.env.ctx->accountDb.query(u"SELECT jktime FROM jk_main WHERE name = ?"_qs, {u"张三丰"_qs}, [&](const Row& r) {
            jktime = r.text("jktime");
            return false;
        });
        // The edit leaves the loan's stored time unchanged.
        QCOMPARE(jktime, u"2026-12-01 08:00:00"_qs);
        // The type moved the loan into the borrowed totals.
        f.waitLoaded();
        // Now both loans are borrowed: 500 + 1500 = 2000 元 borrowed and 500 + 1200 = 1700 元 still
        // owed.
        QTRY_COMPARE(f.totals(), u"当前记录总借出：0 元，总未还入：0 元，总借入：2000 元，总未还出：1700 元"_qs);
    }
};

// A screen larger than the loans window and away from the origin, so that where a window opens tells a
// centred one from one placed anywhere else.
int main(int argc, char** argv)
{
    // The directory, with the screen file in it, lives until main returns.
    QTemporaryDir dir;
    // The layout is used only on the offscreen platform; elsewhere the real screens are used.
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == u"offscreen"_qs) {
        const QString config = dir.filePath(u"screen.json"_qs);
        QFile file(config);
        // A 1600 × 1000 screen at (100, 50) is larger than the loans window's default 1005 × 650
        // and lies away from the origin.
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(R"({"screens": [{"name": "wide", "x": 100, "y": 50, "width": 1600, "height": 1000}]})") < 0)
            qFatal("no screen configuration");
        file.close();
        // The platform string is read when QApplication starts, so it must be set before the
        // application is built.
        qputenv("QT_QPA_PLATFORM", (u"offscreen:configfile="_qs + config).toLocal8Bit());
    }
    QApplication app(argc, argv);
    // Asks Qt to use 96 DPI.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    LoansWindowTest test;
    // Lets Qt Test resolve test data paths relative to this source file.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_loanswindow.moc"
