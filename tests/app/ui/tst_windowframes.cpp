/*
 * Builds every top-level window of the program from a table of factory functions, shows each one
 * in a logged-in test environment, and checks its title-bar buttons and whether it can be resized.
 * The data function gives one row per window: a `Make` factory and the booleans fixed, minimize
 * and maximize. The test function builds that window under a stack-allocated owner and compares
 * its window flags and size limits with the row. A factory is only called when its row runs, after
 * the data function has returned, so anything a factory needs is captured by value.
 */
#include "accounts/ui/AccountInfoDialog.h"
#include "accounts/ui/StartWindow.h"
#include "accounts/ui/VerifyDialog.h"
#include "admin/ui/AdvancedSettingsDialog.h"
#include "admin/ui/LogViewer.h"
#include "admin/ui/SuperManagementDialog.h"
#include "app/ui/ClosePrompt.h"
#include "app/ui/MainWindow.h"
#include "common/ui/FreePrintDialog.h"
#include "common/ui/ListEditorDialog.h"
#include "ledger/LedgerTable.h"
#include "ledger/ui/AddRecordsDialog.h"
#include "ledger/ui/EditRecordDialog.h"
#include "ledger/ui/ImportMappingDialog.h"
#include "ledger/ui/StatementImportWindow.h"
#include "loans/ui/AddLoansWindow.h"
#include "loans/ui/EditLoanDialog.h"
#include "loans/ui/LoansWindow.h"
#include "loans/ui/RepaymentDialog.h"
#include "planning/ui/BudgetWindow.h"
#include "planning/ui/DueEntriesWindow.h"
#include "planning/ui/RecurringWindow.h"
#include "reports/ui/CompareChartsWindow.h"
#include "reports/ui/ItemChartWindow.h"
#include "support/TestSupport.h"

#include <QTest>

#include <functional>
#include <memory>

namespace {

using Make = std::function<QWidget*(AppContext&, QWidget* owner)>;

}  // namespace

// Registers the factory type as a metatype so that `QTest::addColumn<Make>` and `QFETCH` can carry
// a `std::function` in a test column.
Q_DECLARE_METATYPE(Make)

// Every window of the program with the border and the title-bar buttons its description names: a fixed border
// cannot be resized (and has the thin dialog border on Windows), and besides the close button, which every
// window has, a window has a minimise or maximise button only where it is named.
class WindowFramesTest : public QObject {
    Q_OBJECT
private slots:
    void everyWindowHasItsFrame_data()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<bool>("minimize");
        QTest::addColumn<bool>("maximize");
        // The loan and the record are captured by copy into the factories below, since the rows
        // run after this function has returned and references to these locals would dangle.
        const LoanBook::Loan loan{1,          u"张三"_qs, u"2026-12-01 08:00:00"_qs, {}, u"借出"_qs, 100000, 100000,
                                  u"现金"_qs, {}};
        const LedgerRecord record{1, u"2026-12-01 08:00:00"_qs, u"餐饮"_qs, 0, 12.5, u"现金"_qs, {}, {}};
        // minimize and maximize default to false, so a fixed dialog's row gives only its name, its
        // factory and true; "account info", for example, expects a fixed border and neither
        // button.
        auto row = [](const char* name, Make make, bool fixed, bool minimize = false, bool maximize = false) {
            QTest::newRow(name) << make << fixed << minimize << maximize;
        };
        // The loans window has a fixed border with a maximise button; every window manager tried lets a
        // window be maximised only while it can be resized, so it can be, to any size above its design size.
        row(
            "start", [](AppContext& c, QWidget* o) { return new StartWindow(c, o); }, true, true);
        row(
            "account info", [](AppContext& c, QWidget* o) { return new AccountInfoDialog(c, o); }, true);
        row(
            "verify", [](AppContext& c, QWidget* o) { return new VerifyDialog(c, o); }, true);
        row(
            "close prompt", [](AppContext&, QWidget* o) { return new ClosePrompt(o); }, true);
        row(
            "main", [](AppContext& c, QWidget* o) { return new MainWindow(c, o); }, false, true, true);
        row(
            "add records", [](AppContext& c, QWidget* o) { return new AddRecordsDialog(c, o); }, true, true);
        row(
            "statement import", [](AppContext& c, QWidget* o) { return new StatementImportWindow(c, o); }, false, true,
            true);
        row(
            "import mapping",
            [](AppContext& c, QWidget* o) {
                // The mapping dialog is given a table with one row of two header cells, the
                // context's prompter and an empty third argument, not the whole context.
                StatementFile::Table table;
                table.rows.push_back({1, {u"日期"_qs, u"金额"_qs}});
                return new ImportMappingDialog(c.prompter, table, {}, o);
            },
            false);
        row(
            "edit record", [record](AppContext& c, QWidget* o) { return new EditRecordDialog(c, record, o); }, true);
        row(
            "list editor",
            [](AppContext& c, QWidget* o) { return new ListEditorDialog(c, OptionLists::List::Account, o); }, true);
        row(
            "free print",
            [](AppContext& c, QWidget* o) {
                // The print dialog needs a table to print, so it is given one column and one row
                // built with `ExportTable::fromRows`.
                return new FreePrintDialog(c, ExportTable::fromRows({u"序号"_qs}, {{u"1"_qs}}), o);
            },
            true);
        row(
            "loans", [](AppContext& c, QWidget* o) { return new LoansWindow(c, o); }, false, true, true);
        row(
            "add loans", [](AppContext& c, QWidget* o) { return new AddLoansWindow(c, o); }, true, true);
        row(
            "edit loan", [loan](AppContext& c, QWidget* o) { return new EditLoanDialog(c, loan, o); }, true);
        row(
            "repayment", [loan](AppContext& c, QWidget* o) { return new RepaymentDialog(c, loan, o); }, true);
        row(
            "comparison charts", [](AppContext& c, QWidget* o) { return new CompareChartsWindow(c, o); }, false);
        row(
            "item chart", [](AppContext& c, QWidget* o) { return new ItemChartWindow(c, o); }, true);
        row(
            "log viewer", [](AppContext& c, QWidget* o) { return new LogViewer(c, o); }, true);
        row(
            "advanced settings", [](AppContext& c, QWidget* o) { return new AdvancedSettingsDialog(c, o); }, true);
        row(
            "super management", [](AppContext& c, QWidget* o) { return new SuperManagementDialog(c, o); }, true);
        row(
            "budgets", [](AppContext& c, QWidget* o) { return new BudgetWindow(c, o); }, false, true, true);
        row(
            "recurring rules", [](AppContext& c, QWidget* o) { return new RecurringWindow(c, o); }, false, true, true);
        // The due-entries window is built from an empty `DueResult`, so no entries are needed to
        // check its frame.
        row(
            "due entries", [](AppContext& c, QWidget* o) { return new DueEntriesWindow(c, Recurring::DueResult{}, o); },
            false, true, true);
    }

    void everyWindowHasItsFrame()
    {
        QFETCH(Make, make);
        QFETCH(bool, fixed);
        QFETCH(bool, minimize);
        QFETCH(bool, maximize);
        // Each row gets its own environment with one book added and logged in, so windows that
        // read the logged-in book find one.
        TestEnv env;
        const qint64 book = env.addBook(u"家庭"_qs);
        env.login(book, u"家庭"_qs);
        // The owner is declared before the `unique_ptr`, so the window is deleted first; if a
        // constructor made the window the owner's child, it unlinks itself before the owner's
        // destructor could delete it a second time.
        QWidget owner;
        std::unique_ptr<QWidget> window(make(*env.ctx, &owner));
        window->show();
        // A widget with a parent is a window only if its flags make it one; this fails for any
        // constructor that leaves the widget embedded in its owner.
        QVERIFY(window->isWindow());

        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QCOMPARE(flags.testFlag(Qt::WindowMinimizeButtonHint), minimize);
        QCOMPARE(flags.testFlag(Qt::WindowMaximizeButtonHint), maximize);
        // "Fixed" is judged by the minimum size equalling the maximum, and the Windows fixed-size
        // hint must agree with it, so a window cannot have one without the other.
        QCOMPARE(window->minimumSize() == window->maximumSize(), fixed);
        QCOMPARE(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint), fixed);
        // No window may show a context-help button, whatever its other flags are.
        QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
    }
};

// `QTEST_MAIN` is used because this test creates widgets and so needs a full application object.
QTEST_MAIN(WindowFramesTest)
#include "tst_windowframes.moc"
