/*
 * Tests the log viewer window end to end against a test environment. Each case fills a log
 * database, opens the viewer on the logged-in book, drives its date boxes, item combo, keyword box
 * and buttons, and only then reads the model. Listings finish off the GUI thread, so every check
 * after a command first goes through waitListed, a signal spy or a QTRY macro. The cases cover
 * ordering and 序号 numbering, the filter rules (including % and _ acting as wildcards), dropping a
 * superseded listing, paged reading of long listings, and a count held back by a gate.
 */
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include "admin/ui/AdministrationEntry.h"
#include "admin/ui/AdvancedSettingsDialog.h"
#include "admin/ui/LogViewer.h"
#include "admin/ui/SuperManagementDialog.h"
#include "common/ui/PagedRows.h"
#include "support/TestSupport.h"
#include "support/ui/UiSupport.h"

#include <atomic>
#include <memory>

namespace {

// Two books' logs with fixed times, inserted as the log would write them.
struct Logs {
    // Times sit on both sides of month and day boundaries (the last second before midnight and the
    // first second after), so the range tests can show which ends are inclusive. Two entries share
    // one second to test their order. The other book's entry holds text that the searches look
    // for, so a search that leaked across books would list it.
    Logs()
    {
        id = env.addBook(QStringLiteral("家庭账本"));
        other = env.addBook(QStringLiteral("小店"));
        env.login(id, QStringLiteral("家庭账本"));
        add(id, "2026-11-30 23:59:59", "登录账本", "");
        add(id, "2026-12-01 00:00:00", "添加收支", "共 3 笔，+30元，-5元");
        add(id, "2026-12-05 12:00:00", "修改设置", "修改账本信息");
        add(id, "2026-12-05 12:00:00", "导出表格", "100%完成 it's \"ok\"");
        add(id, "2026-12-13 23:59:59", "删除记录", "共删除了123个记录");
        add(id, "2026-12-14 00:00:00", "还款登记", "张三 于2026-12-14还款1x3元。");
        add(other, "2026-12-05 12:00:00", "添加收支", "小店 共 1 笔 100%完成 it's \"ok\" 123");
    }
    // Writes a row straight into log_sorali: name holds the item, nl the content, userid the book
    // id and addtime the time text.
    void add(qint64 book, const char* time, const char* item, const char* content)
    {
        const Outcome done = env.ctx->logDb.execute(
            QStringLiteral("INSERT INTO log_sorali (name, nl, userid, addtime) VALUES (?, ?, ?, ?)"),
            {QString::fromUtf8(item), QString::fromUtf8(content), book, QString::fromUtf8(time)});
        // QVERIFY cannot be used in a constructor, so a failed insert stops the whole run instead.
        if (!done)
            qFatal("log entry not inserted: %s", qPrintable(done.error));
    }
    TestEnv env;
    qint64 id = 0;
    qint64 other = 0;
};

// Three hundred entries of October, many sharing a second.
void addOctober(Logs& logs)
{
    // The recursive CTE counts i from 1 to 300. The item cycles with i % 3, the day is i % 28 + 1
    // and the hour is i % 5, so i = 30 gives day 3, hour 0. Because 28 and 5 share no factor, the
    // times repeat every 140 values, so i and i + 140 share a second.
    QVERIFY(logs.env.ctx->logDb.execute(
        QStringLiteral("INSERT INTO log_sorali (name, nl, userid, addtime) WITH RECURSIVE n(i) AS (SELECT 1 UNION "
                       "ALL SELECT i + 1 FROM n WHERE i < 300) SELECT CASE i % 3 WHEN 0 THEN '添加收支' WHEN 1 THEN "
                       "'修改设置' ELSE '导出表格' END, '第' || i || '条', ?, printf('2026-10-%02d %02d:00:00', "
                       "i % 28 + 1, i % 5) FROM n"),
        {logs.id}));
}

// Waits for the listing the last command started.
void waitListed(LogViewer& w)
{
    // When nothing is loading, the listing has already ended, and a spy made now would wait out
    // the full ten seconds.
    if (!w.isLoading())
        return;
    QSignalSpy listed(&w, &LogViewer::listed);
    QVERIFY(listed.wait(10000));
}

// Reads each row through the model's data, so a paged model supplies every row as it is asked for.
QStringList column(const ListModel& m, int col)
{
    QStringList out;
    for (int row = 0; row < m.rowCount(); ++row)
        out << m.index(row, col).data().toString();
    return out;
}

// Reads the text of the status-bar label with that object name.
QString status(const LogViewer& w, const char* panel)
{
    return child<QLabel>(w, QString::fromUtf8(panel))->text();
}

}  // namespace

// Each case builds its own Logs except the search rows, which only read and so reuse one.
class LogViewerTest : public QObject {
    Q_OBJECT
    // Read-only cases share one log.
    std::unique_ptr<Logs> shared_;
private slots:
    void opensListingTheBooksLogNewestFirst();
    void search_data();
    void search();
    void allEntriesIgnoresTheFilter();
    void onlyTheNewestListingFillsTheList();
    void pagedListingMatchesTheFullLoad_data();
    void pagedListingMatchesTheFullLoad();
    void longCountFollowsTheFirstEntries();
    void searchWithinTheFirstPageWaitsForNoCount();
    void opensFromTheSuperManagement();
};

void LogViewerTest::opensListingTheBooksLogNewestFirst()
{
    Logs logs;
    LogViewer w(*logs.env.ctx);
    w.show();
    // The listing starts as soon as the window is shown and runs asynchronously, so the reading
    // message is visible before waiting.
    QCOMPARE(status(w, "状态条1_1"), QStringLiteral("正在读取日志中……"));
    waitListed(w);
    QCOMPARE(w.windowTitle(), QStringLiteral("日志管理"));
    QCOMPARE(w.size(), QSize(950, 620));
    const ListModel& m = w.model();
    // Rows are sorted newest first by time, across the whole book.
    QCOMPARE(column(m, LogViewer::TimeColumn),
             QStringList({"2026-12-14 00:00:00", "2026-12-13 23:59:59", "2026-12-05 12:00:00", "2026-12-05 12:00:00",
                          "2026-12-01 00:00:00", "2026-11-30 23:59:59"}));
    // Entries of one second: the later written first.
    QCOMPARE(column(m, LogViewer::ItemColumn).mid(2, 2), QStringList({"导出表格", "修改设置"}));
    // 序号 counts display rows from 1; it is not the entry id.
    QCOMPARE(column(m, LogViewer::NumberColumn), QStringList({"1", "2", "3", "4", "5", "6"}));
    // The other book's entry never appears, although it shares a second with this book's entries.
    QVERIFY(!column(m, LogViewer::ContentColumn).join('|').contains(QStringLiteral("小店")));
    QCOMPARE(status(w, "状态条1_1"), QStringLiteral("日志读取完成！"));
    QCOMPARE(status(w, "状态条1_2"), QStringLiteral("所有日志"));

    QStringList headers;
    for (int c = 0; c < m.columnCount(); ++c)
        headers << m.headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, QStringList({"id", "序号", "操作时间", "操作项目", "操作内容"}));
    auto* view = child<QTableView>(w, QStringLiteral("超级列表框1"));
    // The id column exists in the model but is hidden in the view.
    QVERIFY(view->isColumnHidden(LogViewer::IdColumn));
    QCOMPARE(view->columnWidth(LogViewer::TimeColumn), 155);
    QCOMPARE(view->columnWidth(LogViewer::ContentColumn), 600);
    QCOMPARE(m.index(0, LogViewer::NumberColumn).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHCenter,
             int(Qt::AlignHCenter));
    QCOMPARE(m.index(0, LogViewer::ContentColumn).data(Qt::TextAlignmentRole).toInt() & Qt::AlignLeft,
             int(Qt::AlignLeft));

    // The days start on the clock's month and end on its day.
    QCOMPARE(child<QDateEdit>(w, QStringLiteral("日期框1"))->date(), QDate(2026, 12, 1));
    // The end date is the clock's day, even though this book has an entry after it.
    QCOMPARE(child<QDateEdit>(w, QStringLiteral("日期框2"))->date(), QDate(2026, 12, 13));
    auto* items = child<QComboBox>(w, QStringLiteral("组合框1"));
    // The items every release offered, then those of the import, the budgets and the recurring entries.
    QCOMPARE(items->count(), 27);
    // The import item sits right after the items every release offered.
    QCOMPARE(items->itemText(17), QStringLiteral("导入账单"));
    QCOMPARE(items->currentText(), QStringLiteral("所有"));
    QVERIFY(!items->isEditable());
    // An optional screenshot is saved when the environment variable names a directory.
    if (qEnvironmentVariableIsSet("SONGGUO_SCREENSHOTS"))
        w.grab().save(qEnvironmentVariable("SONGGUO_SCREENSHOTS") + QStringLiteral("/logviewer.png"));
}

void LogViewerTest::search_data()
{
    // Each row gives the filter inputs and the times of the expected entries, in listing order.
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("times");  // of the listed entries, in order

    const QDate dec1(2026, 12, 1), dec13(2026, 12, 13);
    // The end day is whole up to its last second, and an entry at the first second of the next day
    // is excluded.
    QTest::newRow("every item of the days, both ends whole")
        << dec1 << dec13 << "所有"
        << ""
        << QStringList{"2026-12-13 23:59:59", "2026-12-05 12:00:00", "2026-12-05 12:00:00", "2026-12-01 00:00:00"};
    QTest::newRow("one day") << QDate(2026, 11, 30) << QDate(2026, 11, 30) << "所有"
                             << "" << QStringList{"2026-11-30 23:59:59"};
    // An end date before the start date matches nothing rather than swapping the dates.
    QTest::newRow("end before start") << dec13 << dec1 << "所有"
                                      << "" << QStringList{};
    QTest::newRow("one item") << dec1 << dec13 << "修改设置"
                              << "" << QStringList{"2026-12-05 12:00:00"};
    QTest::newRow("item with no entries") << dec1 << dec13 << "删除借款"
                                          << "" << QStringList{};
    // An empty keyword matches entries whose content is empty.
    QTest::newRow("empty content with an empty keyword") << QDate(2026, 11, 1) << dec1 << "登录账本"
                                                         << "" << QStringList{"2026-11-30 23:59:59"};
    // Any keyword excludes entries with empty content.
    QTest::newRow("empty content with a keyword") << QDate(2026, 11, 1) << dec1 << "登录账本"
                                                  << "共" << QStringList{};
    QTest::newRow("keyword") << dec1 << QDate(2026, 12, 31) << "所有"
                             << "共" << QStringList{"2026-12-13 23:59:59", "2026-12-01 00:00:00"};
    // A bare % is not escaped, so it matches every content, empty content included.
    QTest::newRow("% is a wildcard") << QDate(2026, 11, 1) << QDate(2026, 12, 31) << "所有"
                                     << "%" << QStringList{"2026-12-14 00:00:00", "2026-12-13 23:59:59",
                                                           "2026-12-05 12:00:00", "2026-12-05 12:00:00",
                                                           "2026-12-01 00:00:00", "2026-11-30 23:59:59"};
    // Only content holding 共, then anything, then 个 matches.
    QTest::newRow("% inside") << dec1 << QDate(2026, 12, 31) << "所有"
                              << "共%个" << QStringList{"2026-12-13 23:59:59"};
    // _ stands for exactly one character, so 1_3 matches both "1x3" and "123".
    QTest::newRow("_ is one character") << dec1 << QDate(2026, 12, 31) << "所有"
                                        << "1_3" << QStringList{"2026-12-14 00:00:00", "2026-12-13 23:59:59"};
    // A single quote in the keyword matches as text and does not break the query.
    QTest::newRow("quote") << dec1 << dec13 << "所有"
                           << "it's" << QStringList{"2026-12-05 12:00:00"};
    QTest::newRow("double quote") << dec1 << dec13 << "所有"
                                  << "\"ok\"" << QStringList{"2026-12-05 12:00:00"};
    // Searches stay within the logged-in book even when the keyword appears only in another book's
    // entry.
    QTest::newRow("another book's text") << dec1 << dec13 << "所有"
                                         << "小店" << QStringList{};
}

void LogViewerTest::search()
{
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(QString, item);
    QFETCH(QString, keyword);
    QFETCH(QStringList, times);
    // The first row creates the shared log, and later rows reuse it.
    if (!shared_)
        shared_ = std::make_unique<Logs>();
    LogViewer w(*shared_->env.ctx);
    waitListed(w);
    child<QDateEdit>(w, QStringLiteral("日期框1"))->setDate(first);
    child<QDateEdit>(w, QStringLiteral("日期框2"))->setDate(last);
    auto* items = child<QComboBox>(w, QStringLiteral("组合框1"));
    // findText gives -1 for an item the combo lacks, which the next check catches.
    items->setCurrentIndex(items->findText(item));
    QVERIFY(items->currentIndex() >= 0);
    typeText(child<QLineEdit>(w, QStringLiteral("编辑框1")), keyword);
    QTest::mouseClick(child<QPushButton>(w, QStringLiteral("超级按钮2")), Qt::LeftButton);
    // Clicking search clears the list at once and starts loading.
    QVERIFY(w.isLoading());
    QCOMPARE(w.model().rowCount(), 0);
    waitListed(w);

    QCOMPARE(column(w.model(), LogViewer::TimeColumn), times);
    QStringList numbers;
    // Expected 序号 values are 1 to n whatever the filter, because they are numbered after
    // filtering.
    for (int i = 1; i <= times.size(); ++i)
        numbers << QString::number(i);
    QCOMPARE(column(w.model(), LogViewer::NumberColumn), numbers);
    QCOMPARE(status(w, "状态条1_1"), QStringLiteral("日志读取完成！"));
    const QString description = status(w, "状态条1_2");
    QVERIFY2(description.startsWith(QStringLiteral("筛选：")), qPrintable(description));
    // The description echoes the chosen item and keyword after the dates.
    QVERIFY2(description.endsWith(QStringLiteral(" 项目：") + item + QStringLiteral(" 内容：") + keyword),
             qPrintable(description));
}

void LogViewerTest::allEntriesIgnoresTheFilter()
{
    Logs logs;
    LogViewer w(*logs.env.ctx);
    waitListed(w);
    // An end date well before any entry, plus an unmatched keyword, makes the search list nothing.
    child<QDateEdit>(w, QStringLiteral("日期框2"))->setDate(QDate(2026, 1, 1));
    typeText(child<QLineEdit>(w, QStringLiteral("编辑框1")), QStringLiteral("nothing"));
    QTest::mouseClick(child<QPushButton>(w, QStringLiteral("超级按钮2")), Qt::LeftButton);
    waitListed(w);
    QCOMPARE(w.model().rowCount(), 0);
    QCOMPARE(status(w, "状态条1_1"), QStringLiteral("日志读取完成！"));
    // 所有日志 lists all six entries even though the date and keyword widgets still hold the failing
    // filter.
    QTest::mouseClick(child<QPushButton>(w, QStringLiteral("超级按钮1")), Qt::LeftButton);
    waitListed(w);
    QCOMPARE(w.model().rowCount(), 6);
    QCOMPARE(status(w, "状态条1_2"), QStringLiteral("所有日志"));
}

void LogViewerTest::onlyTheNewestListingFillsTheList()
{
    Logs logs;
    LogViewer w(*logs.env.ctx);
    waitListed(w);
    QSignalSpy listed(&w, &LogViewer::listed);
    typeText(child<QLineEdit>(w, QStringLiteral("编辑框1")), QStringLiteral("nothing"));
    // The search and listAll calls are back to back, so the search's result is superseded before
    // it can arrive.
    w.search();
    w.listAll();
    QVERIFY(listed.wait(10000));
    // The earlier listing's result, whenever it arrives, is dropped.
    QThreadPool::globalInstance()->waitForDone();
    // After the pool has finished, this delivers any queued result, which must leave the count of
    // listed signals at one.
    QCoreApplication::processEvents();
    QCOMPARE(listed.count(), 1);
    QCOMPARE(w.model().rowCount(), 6);
    QCOMPARE(status(w, "状态条1_2"), QStringLiteral("所有日志"));
}

void LogViewerTest::pagedListingMatchesTheFullLoad_data()
{
    // Each row pages either the 所有日志 listing or a search.
    QTest::addColumn<bool>("all");
    QTest::newRow("所有日志") << true;
    QTest::newRow("search") << false;
}

// The listing read a few entries at a time shows what the whole listing did, in its order and with its 序号; a
// drag to the end shows the last entries without reading those in between.
void LogViewerTest::pagedListingMatchesTheFullLoad()
{
    QFETCH(bool, all);
    Logs logs;
    addOctober(logs);
    LogViewer w(*logs.env.ctx);
    w.show();
    waitListed(w);
    // Small paging values make the 300 extra entries span many reads.
    w.setPaging({4, 12, 5});
    // This filter mirrors the widgets set below, so a full synchronous load gives the listing to
    // compare against.
    const LogQueries::LogFilter filter =
        all ? LogQueries::allEntries()
            : LogQueries::search(QDate(2026, 10, 1), QDate(2026, 10, 31), QStringLiteral("添加收支"), "1");
    child<QDateEdit>(w, QStringLiteral("日期框1"))->setDate(QDate(2026, 10, 1));
    child<QDateEdit>(w, QStringLiteral("日期框2"))->setDate(QDate(2026, 10, 31));
    auto* items = child<QComboBox>(w, QStringLiteral("组合框1"));
    items->setCurrentIndex(items->findText(QStringLiteral("添加收支")));
    typeText(child<QLineEdit>(w, QStringLiteral("编辑框1")), "1");
    QTest::mouseClick(child<QPushButton>(w, all ? QStringLiteral("超级按钮1") : QStringLiteral("超级按钮2")),
                      Qt::LeftButton);
    waitListed(w);
    const LogQueries::Loaded full = LogQueries::load(logs.env.ctx->logDb, logs.id, filter);
    QVERIFY(full.ok);
    const LogQueries::LogTable& expected = *full.table;
    // More than 30 rows ensures the comparison crosses many pages.
    QVERIFY(expected.size() > 30);
    const ListModel& m = w.model();
    QCOMPARE(m.rowCount(), expected.size());
    QCOMPARE(status(w, "状态条1_1"), QStringLiteral("日志读取完成！"));
    QCOMPARE(status(w, "状态条1_2"), LogQueries::description(filter));
    // Long listings must be backed by PagedRows, whose read counters are checked below.
    const auto* rows = dynamic_cast<const PagedRows*>(m.rows().get());
    QVERIFY(rows);

    auto* view = child<QTableView>(w, QStringLiteral("超级列表框1"));
    view->scrollToBottom();
    const int last = expected.size() - 1;
    // The last row appears only once the pages at the bottom have been read, so this retries until
    // they are.
    QTRY_COMPARE(m.index(last, LogViewer::TimeColumn).data().toString(), expected.time(last));
    // A long listing: the pages of one screen are read, not those in between.
    if (all)
        QVERIFY2(rows->readsStarted() < expected.size() / 4 / 3, qPrintable(QString::number(rows->readsStarted())));

    for (int row = 0; row < expected.size(); ++row) {
        // Every row outside the first four must reach the cache before its values are compared.
        QTRY_VERIFY(rows->cachedRow(row) || row < 4);
        QCOMPARE(m.index(row, LogViewer::IdColumn).data(ListModel::RawRole).toLongLong(), expected.id(row));
        QCOMPARE(m.index(row, LogViewer::NumberColumn).data().toString(), QString::number(row + 1));
        QCOMPARE(m.index(row, LogViewer::TimeColumn).data().toString(), expected.time(row));
        QCOMPARE(m.index(row, LogViewer::ItemColumn).data().toString(), expected.item(row));
        QCOMPARE(m.index(row, LogViewer::ContentColumn).data().toString(), expected.content(row));
    }
}

// A long count (a log of ten million entries) lets the first entries show at once; the count follows, the list
// then reaching to the last entry with the selection where it was.
void LogViewerTest::longCountFollowsTheFirstEntries()
{
    Logs logs;
    addOctober(logs);
    LogViewer w(*logs.env.ctx);
    w.show();
    waitListed(w);
    w.setPaging({4, 12, 5});
    std::atomic<bool> release{false};
    // The gate blocks whoever calls it for up to 1000 × 10 ms, ten seconds, or until release is
    // set.
    w.setCountGate([&] {
        for (int i = 0; i < 1000 && !release; ++i)
            QThread::msleep(10);
    });
    QSignalSpy listed(&w, &LogViewer::listed);
    w.listAll();
    // While the count is held, the status shows counting, loading continues and listed has not
    // fired.
    QTRY_COMPARE(status(w, "状态条1_1"), LogQueries::Counting);
    QCOMPARE(status(w, "状态条1_2"), QStringLiteral("所有日志"));
    QVERIFY(w.isLoading());
    QCOMPARE(listed.count(), 0);
    const LogQueries::Loaded full = LogQueries::load(logs.env.ctx->logDb, logs.id, LogQueries::allEntries());
    QVERIFY(full.ok);
    const LogQueries::LogTable& expected = *full.table;
    // The six December entries plus the 300 October ones.
    QCOMPARE(expected.size(), 306);
    const ListModel& m = w.model();
    // Before the count arrives, only the first page is in the model.
    QCOMPARE(m.rowCount(), 4);
    for (int row = 0; row < 4; ++row)
        QCOMPARE(m.index(row, LogViewer::IdColumn).data(ListModel::RawRole).toLongLong(), expected.id(row));
    auto* view = child<QTableView>(w, QStringLiteral("超级列表框1"));
    // A selection made before the model grows must survive it.
    view->selectRow(2);

    // Releasing the gate lets the count finish, which fills the list and emits listed.
    release = true;
    QTRY_COMPARE(listed.count(), 1);
    QVERIFY(!w.isLoading());
    QCOMPARE(m.rowCount(), expected.size());
    QCOMPARE(status(w, "状态条1_1"), LogQueries::Finished);
    const QModelIndexList selected = view->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().row(), 2);
    view->scrollToBottom();
    const int last = expected.size() - 1;
    QTRY_COMPARE(m.index(last, LogViewer::TimeColumn).data().toString(), expected.time(last));
    QCOMPARE(m.index(last, LogViewer::IdColumn).data(ListModel::RawRole).toLongLong(), expected.id(last));
    QCOMPARE(m.index(last, LogViewer::NumberColumn).data().toString(), QString::number(expected.size()));
}

// A search whose entries all fit the first page is complete with it, however long a count would take.
void LogViewerTest::searchWithinTheFirstPageWaitsForNoCount()
{
    Logs logs;
    LogViewer w(*logs.env.ctx);
    waitListed(w);
    // The flag is shared with the gate, so it stays valid even if the gate runs after this
    // function returns.
    auto release = std::make_shared<std::atomic<bool>>(false);
    w.setCountGate([release] {
        for (int i = 0; i < 1000 && !*release; ++i)
            QThread::msleep(10);
    });
    QSignalSpy listed(&w, &LogViewer::listed);
    child<QDateEdit>(w, QStringLiteral("日期框1"))->setDate(QDate(2026, 12, 1));
    child<QDateEdit>(w, QStringLiteral("日期框2"))->setDate(QDate(2026, 12, 31));
    typeText(child<QLineEdit>(w, QStringLiteral("编辑框1")), QStringLiteral("共"));
    QTest::mouseClick(child<QPushButton>(w, QStringLiteral("超级按钮2")), Qt::LeftButton);
    // Both matches fit in the first page, so listed fires well within the gate's ten seconds.
    QTRY_COMPARE_WITH_TIMEOUT(listed.count(), 1, 3000);
    *release = true;
    QVERIFY(!w.isLoading());
    QCOMPARE(status(w, "状态条1_1"), LogQueries::Finished);
    QCOMPARE(column(w.model(), LogViewer::TimeColumn), QStringList({"2026-12-13 23:59:59", "2026-12-01 00:00:00"}));
}

void LogViewerTest::opensFromTheSuperManagement()
{
    Logs logs;
    QWidget main;
    main.show();
    // The advanced settings dialog is parented to main, so findChild can reach it.
    openAdvancedSettings(*logs.env.ctx, &main);
    auto* advanced = main.findChild<AdvancedSettingsDialog*>();
    QVERIFY(advanced);
    // This button opens the super management dialog under the advanced dialog.
    QTest::mouseClick(child<QPushButton>(*advanced, QStringLiteral("超级按钮3")), Qt::LeftButton);
    auto* super = advanced->findChild<SuperManagementDialog*>();
    QVERIFY(super);
    // This button opens the log viewer under the super management dialog.
    QTest::mouseClick(child<QPushButton>(*super, QStringLiteral("超级按钮1")), Qt::LeftButton);
    auto* viewer = super->findChild<LogViewer*>();
    QVERIFY(viewer);
    QVERIFY(viewer->isVisible());
    QCOMPARE(viewer->windowModality(), Qt::WindowModal);
    waitListed(*viewer);
    QCOMPARE(viewer->model().rowCount(), 6);
    // Deleting the advanced dialog also deletes the dialogs and viewer parented under it, before
    // logs goes out of scope.
    delete advanced;
}

// QTEST_MAIN creates the application and runs every private slot. The moc include supplies the
// meta-object code for the Q_OBJECT class declared in this file.
QTEST_MAIN(LogViewerTest)
#include "tst_logviewer.moc"
