/*
 * Tests the program shell through Qt Test: start-up and its failures, login, the close request and
 * its remembered choice, exit from the menu, the search index, exit backups and the close prompt
 * dialog. Most tests build a Session, which starts a Shell over a TestEnv, logs in to a fresh book
 * and waits for indexing to end. They then drive the main window's close and check the spied
 * signals, the operation log, the settings row and the database contents read back through dump.
 * ConnectionHold pins the account database's mutex from another thread, so a delete is still
 * running when the exit is asked for. The last tests work on a ClosePrompt alone, without a shell.
 */
#include "accounts/ui/StartWindow.h"
#include "app/Backup.h"
#include "app/ui/ClosePrompt.h"
#include "app/ui/Shell.h"
#include "common/TextCodec.h"
#include "common/WebAddresses.h"
#include "ledger/KeywordIndex.h"
#include "ledger/LedgerQueries.h"
#include "storage/ProgramSettings.h"
#include "support/TestSupport.h"

#include "app/ui/LedgerRows.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolBar>

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <thread>

// Registers both enums with the meta-type system so that addColumn and QFETCH can carry them
// through the data tables.
Q_DECLARE_METATYPE(CloseChoice)
Q_DECLARE_METATYPE(CloseAnswer)

namespace {

// One name serves both env.addBook and env.login, so that the login matches the book just made.
const QString BookName = QStringLiteral("家庭");

// Windows are only destroyed when their deferred-delete events run; tests call this before
// checking that a QPointer to one has gone null.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A started program with the operation log on; its close prompt answers from env.dialogs.
struct Session {
    TestEnv env{false};
    Shell shell{*env.ctx};
    // Both spies count from the shell's construction on, so counts include anything emitted during
    // start and login.
    QSignalSpy ended{&shell, &Shell::ended};
    QSignalSpy loggedIn{&shell, &Shell::loggedIn};
    // Zero until logIn adds the book; settingsRows filters on it.
    qint64 bookId = 0;

    // Each time the close prompt is shown, the scripted dialogs record an askClose call, so this
    // is the number of times the user was asked.
    int asked() const { return int(env.dialogs.calls.count(QStringLiteral("askClose"))); }

    // Logs in to a new book through the start window's signal; stored settings are written first, as a
    // book that had saved them would have. beforeWindow runs after the login, before the main window opens.
    MainWindow* logIn(const AccountSettings* stored = nullptr, const std::function<void()>& beforeWindow = {})
    {
        // QVERIFY cannot be used in a function that returns a value, so a failed start aborts the
        // whole run and prints the start-up error.
        if (!shell.start())
            qFatal("start-up failed: %s", qPrintable(env.ctx->startError));
        // Turned on before login, so that closing the book writes its log entry.
        env.ctx->log.setEnabled(true);
        bookId = env.addBook(BookName);
        // With no stored settings the book keeps no settings row, which the tests treat as the
        // default choice to ask.
        if (stored)
            AccountSettings::write(env.ctx->accountDb, bookId, *stored);
        env.login(bookId, BookName);
        if (beforeWindow)
            beforeWindow();
        // Emitted straight on the start window, as a finished login would; the shell answers by
        // opening the main window.
        emit qobject_cast<StartWindow*>(shell.startWindow())->loggedIn();
        // The search index's build writes the book's change log: it ends first, so that the tests see only what
        // they do themselves.
        if (!QTest::qWaitFor([&] { return !shell.isIndexing(); }, 20000))
            qFatal("the search index was not built");
        return shell.mainWindow();
    }

    int logCount(const QString& item)
    {
        // For example, one 关闭账本 entry is written each time a book is closed.
        return env.count(env.ctx->logDb, QStringLiteral("SELECT COUNT(*) AS n FROM log_sorali WHERE name = ?"), {item});
    }
    int settingsRows()
    {
        // Zero means nothing has been stored for this book.
        return env.count(env.ctx->accountDb, QStringLiteral("SELECT COUNT(*) AS n FROM sorali_set WHERE userid = ?"),
                         {bookId});
    }
    QString path(const QString& relative) const { return env.root() + QLatin1Char('/') + relative; }
};

// Either state passes, so the check holds whether the window minimises or hides into the tray.
bool minimisedOrInTray(QWidget* w)
{
    return w->isMinimized() || w->isHidden();
}

// What a database file holds, read by SQLite itself: integrity_check's answer, then every table's schema and
// rows. Two files with the same dump hold the same data.
QStringList dump(const QString& path)
{
    QStringList out;
    sqlite3* db = nullptr;
    // Opened read-only, so that taking a dump never changes the file being compared.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // A handle from a failed open must still be closed; the single "cannot open" line matches
        // no real dump.
        sqlite3_close(db);
        return {QStringLiteral("cannot open")};
    }
    // Runs one statement and joins each row's columns with '|'; a statement that fails to prepare
    // leaves st null and yields no rows, and finalizing a null statement does nothing.
    auto run = [&](const QString& sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr);
        QStringList rows;
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            QStringList cells;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                cells << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
            rows << cells.join(QLatin1Char('|'));
        }
        sqlite3_finalize(st);
        return rows;
    };
    // A sound file answers a single "ok", which tests check as the dump's first entry.
    out << run(QStringLiteral("PRAGMA integrity_check"));
    // Table names are fetched separately so that each table's rows can be dumped in turn.
    const QStringList tables = run(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    // Lists every schema object, indexes and triggers included, not only tables.
    out << run(QStringLiteral("SELECT type || ' ' || name || ' ' || sql FROM sqlite_master ORDER BY name"));
    for (const QString& table : tables)
        out << table + QLatin1Char(':') << run(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table));
    sqlite3_close(db);
    return out;
}

// Holds a connection's lock from another thread until released, so that work on it is certainly still
// running; released on destruction whatever way the test ends, and after half a minute at the latest, so that
// a window thread that wrongly waits for the connection fails the test instead of hanging it.
class ConnectionHold {
public:
    explicit ConnectionHold(Database& db)
        : thread_([this, &db] {
              std::unique_lock lock(state_);
              std::lock_guard held(db.mutex());
              holding_ = true;
              changed_.notify_all();
              changed_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
          })
    {
        std::unique_lock lock(state_);
        // Returns only once holding_ is true, so by the time the constructor ends the database
        // mutex is certainly held.
        changed_.wait(lock, [this] { return holding_; });
    }
    ~ConnectionHold() { release(); }
    // Safe to call twice: the second call finds the thread already joined and skips the join.
    void release()
    {
        {
            std::lock_guard lock(state_);
            // The flag is set under state_ so that the waiting thread cannot miss it between its
            // check and its wait.
            released_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::mutex state_;
    std::condition_variable changed_;
    bool holding_ = false;
    bool released_ = false;
    // Declared last: members are built in declaration order, so the mutex, condition and flags
    // exist before the thread starts using them.
    std::thread thread_;
};

}  // namespace

// Each slot ending in _data fills the data table for the slot of the same name without the suffix.
class ShellTest : public QObject {
    Q_OBJECT
private slots:
    void startUpPreparesTheDataFolderAndShowsTheStartWindow();
    void openFailureWarnsAndStops();
    void unusableLogWarnsOnceAndTheBooksOpen();
    void closingTheStartWindowEndsWithoutLogOrBackup();
    void loginPutsTheStartWindowAway();
    void closeRequest_data();
    void closeRequest();
    void closeChoiceNotStoredIsReported();
    void exitFromTheMenuClosesWithoutAsking();
    void searchIndexKeptBesideTheBook();
    void exitBackup_data();
    void exitBackup();
    void exitsNeverOverwriteABackup_data();
    void exitsNeverOverwriteABackup();
    void exitWaitsForARunningDelete();
    void unreadableSettingsAreNeverStoredBack_data();
    void unreadableSettingsAreNeverStoredBack();
    void restoreNoteIsGbkWithCrlfBetweenTwelveLines();
    void closePromptOpensWithExitSelected();
    void closePromptAnswers_data();
    void closePromptAnswers();
};

// A fresh start creates the account database and the log file in the data folder, shows the start
// window, opens no main window and shows no message.
void ShellTest::startUpPreparesTheDataFolderAndShowsTheStartWindow()
{
    TestEnv env(false);
    Shell shell(*env.ctx);
    QVERIFY(shell.start());
    QVERIFY(QFileInfo(env.root() + QStringLiteral("/data/zb.tuvo")).isFile());
    QVERIFY(QFileInfo(env.root() + QStringLiteral("/data/log")).isFile());
    QVERIFY(shell.startWindow());
    QVERIFY(shell.startWindow()->isVisible());
    QVERIFY(!shell.mainWindow());
    QVERIFY(env.prompter.messages.empty());
}

void ShellTest::openFailureWarnsAndStops()
{
    TestEnv env(false);
    // A folder where the account database belongs cannot be opened as one.
    QVERIFY(QDir().mkpath(env.root() + QStringLiteral("/data/zb.tuvo")));
    Shell shell(*env.ctx);
    // Start fails after exactly one warning, and no start window is made.
    QVERIFY(!shell.start());
    QCOMPARE(env.prompter.messages.size(), size_t(1));
    QCOMPARE(env.prompter.messages[0].kind, QStringLiteral("warn"));
    QCOMPARE(env.prompter.messages[0].title, QStringLiteral("松果提醒您"));
    QCOMPARE(env.prompter.messages[0].text, QStringLiteral("数据库打开失败！请检查是否已被杀毒软件误杀了？"));
    QVERIFY(!shell.startWindow());
    // The directory is left as it was, not removed or replaced.
    QVERIFY(QFileInfo(env.root() + QStringLiteral("/data/zb.tuvo")).isDir());
}

void ShellTest::unusableLogWarnsOnceAndTheBooksOpen()
{
    Session s;
    const QString log = s.path(QStringLiteral("data/log"));
    // The data folder is made before logIn starts the shell, so the damaged log is already in
    // place when it is opened.
    QVERIFY(QDir().mkpath(s.path(QStringLiteral("data"))));
    {
        QFile f(log);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A damaged database: the header of one, then junk.
        f.write(QByteArrayLiteral("SQLite format 3\0 not really"));
    }
    QVERIFY(ProgramSettings::writeLogSwitch(s.path(QStringLiteral("data")), true));
    // The log's bytes are kept so that it can be shown later that nothing was written into them.
    const QByteArray before = readFileBytes(log);

    QPointer<MainWindow> w = s.logIn();
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QCOMPARE(s.env.prompter.messages.size(), size_t(1));
    const ScriptedPrompter::Message& m = s.env.prompter.messages[0];
    QCOMPARE(m.kind, QStringLiteral("warn"));
    QCOMPARE(m.title, QStringLiteral("松果提醒您："));
    // The warning names the log file in the platform's native path form.
    QVERIFY2(m.text.contains(QDir::toNativeSeparators(log)), qPrintable(m.text));
    QVERIFY2(m.text.contains(QStringLiteral("无法使用")) && m.text.contains(QStringLiteral("不会记录")),
             qPrintable(m.text));
    s.shell.exitProgram();
    QCOMPARE(s.ended.count(), 1);
    // Exiting adds no second warning, and the damaged file keeps its exact bytes.
    QCOMPARE(s.env.prompter.messages.size(), size_t(1));
    QCOMPARE(readFileBytes(log), before);
}

// Closing the start window before any login ends the shell without writing a log entry or making a
// backup folder.
void ShellTest::closingTheStartWindowEndsWithoutLogOrBackup()
{
    Session s;
    QVERIFY(s.shell.start());
    s.env.ctx->log.setEnabled(true);
    QVERIFY(s.shell.startWindow()->close());
    QCOMPARE(s.ended.count(), 1);
    QCOMPARE(s.loggedIn.count(), 0);
    QVERIFY(!s.shell.mainWindow());
    QCOMPARE(s.env.count(s.env.ctx->logDb, QStringLiteral("SELECT COUNT(*) AS n FROM log_sorali")), 0);
    QVERIFY(!QFileInfo::exists(s.env.ctx->backupDir));
}

void ShellTest::loginPutsTheStartWindowAway()
{
    Session s;
    QPointer<MainWindow> w = s.logIn();
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QCOMPARE(s.loggedIn.count(), 1);
    // Right after login the start window is either already gone or hidden; after the deferred
    // deletes it is gone for good.
    QVERIFY(!s.shell.startWindow() || !s.shell.startWindow()->isVisible());
    flushDeletes();
    QVERIFY(!s.shell.startWindow());
    QCOMPARE(s.shell.mainWindow(), w.data());
    QCOMPARE(s.ended.count(), 0);
}

// For example, "ask, minimise, remember" asks once, stores the minimise choice, minimises the
// window and does not ask at the next close; a ticked cancel stores nothing.
void ShellTest::closeRequest_data()
{
    QTest::addColumn<CloseChoice>("stored");
    QTest::addColumn<CloseAnswer>("answer");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<CloseChoice>("storedAfter");
    QTest::addColumn<QString>("outcome");  // open, minimised, ended
    QTest::addColumn<bool>("asksNextTime");

    using A = CloseAnswer;
    const auto Ask = CloseChoice::Ask, Min = CloseChoice::MinimiseToTray, Exit = CloseChoice::Exit;
    QTest::newRow("ask, cancel") << Ask << A::Cancel << false << true << Ask << "open" << true;
    QTest::newRow("ask, cancel with remember") << Ask << A::Cancel << true << true << Ask << "open" << true;
    QTest::newRow("ask, minimise") << Ask << A::Minimise << false << true << Ask << "minimised" << true;
    QTest::newRow("ask, minimise, remember") << Ask << A::Minimise << true << true << Min << "minimised" << false;
    QTest::newRow("ask, exit") << Ask << A::Exit << false << true << Ask << "ended" << false;
    QTest::newRow("ask, exit, remember") << Ask << A::Exit << true << true << Exit << "ended" << false;
    QTest::newRow("stored minimise") << Min << A::Cancel << false << false << Min << "minimised" << false;
    QTest::newRow("stored exit") << Exit << A::Cancel << false << false << Exit << "ended" << false;
}

void ShellTest::closeRequest()
{
    QFETCH(CloseChoice, stored);
    QFETCH(CloseAnswer, answer);
    QFETCH(bool, remember);
    QFETCH(bool, asks);
    QFETCH(CloseChoice, storedAfter);
    QFETCH(QString, outcome);
    QFETCH(bool, asksNextTime);

    Session s;
    AccountSettings initial;
    initial.closeChoice = stored;
    initial.gridRows = 70;  // must survive the close choice being stored
    // A new book has no settings row: that is the default "ask".
    QPointer<MainWindow> w = s.logIn(stored == CloseChoice::Ask ? nullptr : &initial);
    QVERIFY(w);
    // What the book holds, its write-ahead log included: the file's bytes change as the log is copied into it.
    const QStringList database = dump(s.path(QStringLiteral("data/zb.tuvo")));
    // Used only if the prompt is shown; in the stored rows it is never consumed.
    s.env.dialogs.closeAnswers.push_back({answer, remember});

    // close() returns true only when the window really closed, that is when the program ended.
    const bool closed = w->close();
    QCOMPARE(closed, outcome == QLatin1String("ended"));
    QCOMPARE(s.asked(), asks ? 1 : 0);
    QCOMPARE(s.ended.count(), outcome == QLatin1String("ended") ? 1 : 0);
    QCOMPARE(s.logCount(QStringLiteral("关闭账本")), outcome == QLatin1String("ended") ? 1 : 0);
    // Neither the default settings nor initial ask for a backup on close, so no backup folder may
    // appear.
    QVERIFY(!QFileInfo::exists(s.env.ctx->backupDir));

    // Stored, in memory and in the database, only when remembered; nothing else in the row changes.
    QCOMPARE(s.env.ctx->settings.closeChoice, storedAfter);
    // Defaults when no row was written before the close, otherwise initial with its gridRows of
    // 70; in both cases only closeChoice may differ.
    AccountSettings expected = stored == CloseChoice::Ask ? AccountSettings{} : initial;
    expected.closeChoice = storedAfter;
    QCOMPARE(*AccountSettings::read(s.env.ctx->accountDb, s.bookId), expected);
    // A row exists if one was written at login or a choice was remembered; with neither, the
    // book's contents must not change at all.
    const bool rowWritten = stored != CloseChoice::Ask || storedAfter != CloseChoice::Ask;
    QCOMPARE(s.settingsRows(), rowWritten ? 1 : 0);
    if (!rowWritten)
        QCOMPARE(dump(s.path(QStringLiteral("data/zb.tuvo"))), database);

    if (outcome == QLatin1String("ended")) {
        flushDeletes();
        QVERIFY(!w);
        return;
    }
    QVERIFY(w);
    if (outcome == QLatin1String("open"))
        QVERIFY(w->isVisible() && !w->isMinimized());
    else
        QVERIFY(minimisedOrInTray(w));

    // A second close, cancelled: it asks again only when nothing was remembered, so "ask,
    // minimise" ends with two askClose calls.
    s.env.dialogs.closeAnswers.push_back({CloseAnswer::Cancel, false});
    QVERIFY(!w->close());
    QCOMPARE(s.asked(), (asks ? 1 : 0) + (asksNextTime ? 1 : 0));
    QCOMPARE(s.ended.count(), 0);
    QCOMPARE(s.logCount(QStringLiteral("关闭账本")), 0);
}

// 不再提醒 ticked, and the book refuses the row: the window does what was asked and says the choice will not
// hold next time, rather than forget it without a word.
void ShellTest::closeChoiceNotStoredIsReported()
{
    Session s;
    QPointer<MainWindow> w = s.logIn(nullptr);
    QVERIFY(w);
    // The trigger aborts every insert into the settings table with the message "refused", so
    // storing the remembered choice fails.
    QVERIFY(s.env.ctx->accountDb.execute(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON sorali_set BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    // Cleared so that only messages from the close itself are counted.
    s.env.prompter.clear();
    s.env.dialogs.closeAnswers.push_back({CloseAnswer::Minimise, true});
    QVERIFY(!w->close());
    QVERIFY(minimisedOrInTray(w));
    QCOMPARE(s.env.prompter.messages.size(), size_t(1));
    QCOMPARE(s.env.prompter.lastText(), Messages::closeChoiceNotStored(QStringLiteral("refused")));
    // The refused row leaves the stored choice at its default.
    QCOMPARE(AccountSettings::read(s.env.ctx->accountDb, s.bookId)->closeChoice, CloseChoice::Ask);
}

void ShellTest::exitFromTheMenuClosesWithoutAsking()
{
    Session s;
    QPointer<MainWindow> w = s.logIn();
    s.shell.exitProgram();
    // The second call does nothing: the shell ends once and writes one close entry.
    s.shell.exitProgram();
    QCOMPARE(s.asked(), 0);
    QCOMPARE(s.ended.count(), 1);
    QCOMPARE(s.logCount(QStringLiteral("关闭账本")), 1);
    flushDeletes();
    QVERIFY(!w);
}

// Built after login, and built again after a reload when it went missing or fell too far behind (a big import
// or delete, here or by another copy of the program); until then searches go by LIKE.
void ShellTest::searchIndexKeptBesideTheBook()
{
    Session s;
    QPointer<MainWindow> w = s.logIn();
    // The index file's path is derived from the book's database path.
    const QString index = KeywordIndex::pathFor(s.env.ctx->accountDb.path());
    QVERIFY(QFileInfo::exists(index));
    // Checks through a separate connection, as another copy of the program would see the book.
    auto ready = [&] {
        Database reader;
        return reader.open(s.env.ctx->accountDb.path()) &&
               KeywordIndex::prepare(reader) == KeywordIndex::Readiness::Ready;
    };
    QVERIFY(ready());

    QVERIFY(QFile::remove(index));
    // With the index file gone, a reload starts a rebuild.
    w->reloadLedger();
    QTRY_VERIFY(QFileInfo::exists(index) && !s.shell.isIndexing());
    QVERIFY(ready());

    // One change more than the index may fall behind by, so that prepare no longer reports it
    // ready.
    QVector<NewRecord> many(int(KeywordIndex::MaxPendingChanges) + 1,
                            NewRecord{QStringLiteral("餐饮"), 0, 1, {}, {}, {}});
    QVERIFY(LedgerQueries::addRecords(s.env.ctx->accountDb, s.bookId, QStringLiteral("2026-12-01 08:00:00"), many));
    QVERIFY(!ready());
    w->reloadLedger();
    QTRY_VERIFY(!s.shell.isIndexing() && ready());
    s.shell.exitProgram();
}

void ShellTest::exitBackup_data()
{
    QTest::addColumn<bool>("backupOn");
    QTest::addColumn<bool>("dataBakIsFile");
    QTest::newRow("backup on") << true << false;
    QTest::newRow("backup off") << false << false;
    // A file where the backup folder belongs keeps the folder from being made.
    QTest::newRow("backup cannot be made") << true << true;
}

void ShellTest::exitBackup()
{
    QFETCH(bool, backupOn);
    QFETCH(bool, dataBakIsFile);

    Session s;
    AccountSettings stored;
    stored.closeChoice = CloseChoice::Exit;
    stored.backupOnClose = backupOn;
    QPointer<MainWindow> w = s.logIn(&stored);
    QVERIFY(w);
    const QString bak = s.env.ctx->backupDir;
    if (dataBakIsFile) {
        QFile blocker(bak);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("x");
    }
    // What the book holds, its write-ahead log included: the file's bytes change as the log is copied into it.
    const QStringList database = dump(s.path(QStringLiteral("data/zb.tuvo")));

    QVERIFY(w->close());
    QCOMPARE(s.ended.count(), 1);
    QCOMPARE(s.logCount(QStringLiteral("关闭账本")), 1);
    // Closing and backing up leave the book's data as it was.
    QCOMPARE(dump(s.path(QStringLiteral("data/zb.tuvo"))), database);
    flushDeletes();
    QVERIFY(!w);

    if (dataBakIsFile) {
        QVERIFY(QFileInfo(bak).isFile());
    } else if (backupOn) {
        // Exactly two files: the copy, named after the clock, and the restore note.
        QCOMPARE(QDir(bak).entryList(QDir::Files, QDir::Name),
                 QStringList({QStringLiteral("zb_20261213_103000.tuvo"), QStringLiteral("还原数据说明.txt")}));
        QCOMPARE(readFileBytes(bak + QStringLiteral("/还原数据说明.txt")), *Backup::restoreNote());
        // The same data, read back by SQLite: the online backup writes its own header counters.
        const QStringList copy = dump(bak + QStringLiteral("/zb_20261213_103000.tuvo"));
        QCOMPARE(copy.value(0), QStringLiteral("ok"));
        // Compared as SQLite reads them, not by bytes.
        QCOMPARE(copy, dump(s.path(QStringLiteral("data/zb.tuvo"))));
        QVERIFY(copy.contains(QStringLiteral("admin_tuvo:")));
    } else {
        // With backup on close off, no folder is created at all.
        QVERIFY(!QFileInfo::exists(bak));
    }
}

// Two exits in the same second give the second backup a _2 suffix; a second apart, the timestamps
// differ and no suffix is needed.
void ShellTest::exitsNeverOverwriteABackup_data()
{
    QTest::addColumn<int>("secondsBetween");
    QTest::addColumn<QStringList>("backups");
    QTest::newRow("same second") << 0
                                 << QStringList{QStringLiteral("zb_20261213_103000.tuvo"),
                                                QStringLiteral("zb_20261213_103000_2.tuvo")};
    QTest::newRow("a second later") << 1
                                    << QStringList{QStringLiteral("zb_20261213_103000.tuvo"),
                                                   QStringLiteral("zb_20261213_103001.tuvo")};
}

void ShellTest::exitsNeverOverwriteABackup()
{
    QFETCH(int, secondsBetween);
    QFETCH(QStringList, backups);

    Session s;
    AccountSettings stored;
    stored.closeChoice = CloseChoice::Exit;
    stored.backupOnClose = true;
    QVERIFY(s.logIn(&stored)->close());

    // The next run: a main window made straight on a fresh shell over the same data.
    s.env.clock.advance(secondsBetween);
    // The main window is attached straight to a new shell, with no start window and no start()
    // call.
    Shell next(*s.env.ctx);
    QSignalSpy nextEnded(&next, &Shell::ended);
    s.env.login(s.bookId, BookName);
    QPointer<MainWindow> w = new MainWindow(*s.env.ctx);
    next.attach(w);
    w->show();
    QVERIFY(w->close());
    QCOMPARE(nextEnded.count(), 1);
    flushDeletes();
    QVERIFY(!w);

    // Only .tuvo files are listed, so the restore note is left out.
    QCOMPARE(QDir(s.env.ctx->backupDir).entryList({QStringLiteral("*.tuvo")}, QDir::Files, QDir::Name), backups);
    QCOMPARE(s.logCount(QStringLiteral("关闭账本")), 2);
}

// The exit comes while a delete still runs: it waits for the delete and its completion handler, so the
// backup holds exactly the committed rows and the delete's message and log entry are not lost.
void ShellTest::exitWaitsForARunningDelete()
{
    Session s;
    AccountSettings stored;
    stored.closeChoice = CloseChoice::Exit;
    stored.backupOnClose = true;
    // Nothing is loaded at login, so the ledger stays empty until loadPeriod runs after the rows
    // are inserted.
    stored.loadOnLogin = LoadChoice::Nothing;
    QPointer<MainWindow> w = s.logIn(&stored);
    QVERIFY(w);
    Database& db = s.env.ctx->accountDb;
    for (int i = 0; i < 50; ++i)
        insertLedgerRow(db, s.bookId, {QStringLiteral("2026-12-13 08:00:%1").arg(i, 2, 10, QLatin1Char('0'))});
    w->loadPeriod(Period::All);
    QTRY_COMPARE(w->ledgerModel()->rowCount(), 50);
    QTableView* view = w->ledgerView();
    // The first twenty rows in the view are selected.
    for (int row = 0; row < 20; ++row)
        view->selectionModel()->select(view->model()->index(row, 1),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);

    {
        // While the hold lives, the delete cannot reach the database, so it is certainly still
        // running when the close comes.
        ConnectionHold hold(db);
        // The prompter's true answer confirms the delete.
        s.env.prompter.answers = {true};
        w->findChild<QAction*>(QStringLiteral("删除记录"))->trigger();
        QVERIFY(w->isBusy());
        // The close is refused while the delete runs: no ending, a waiting status, the toolbar
        // disabled, no backup and no close entry yet.
        QVERIFY(!w->close());
        QCOMPARE(s.ended.count(), 0);
        QCOMPARE(w->statusText(), QStringLiteral("正在完成未完成的操作，请稍候……"));
        QVERIFY(!w->findChild<QToolBar*>(QStringLiteral("工具条1"))->isEnabled());
        QVERIFY(!QFileInfo::exists(s.env.ctx->backupDir));
        QCOMPARE(s.logCount(QStringLiteral("关闭账本")), 0);
    }
    // The hold ends with its scope; the delete then finishes and the postponed exit goes ahead and
    // ends the shell.
    QTRY_COMPARE(s.ended.count(), 1);
    flushDeletes();
    QVERIFY(!w);

    QCOMPARE(s.env.prompter.lastTitle(), QStringLiteral("删除成功！"));
    QVERIFY(s.env.prompter.lastText().startsWith(QStringLiteral("20 个记录已删除完毕！")));
    // The delete's log entry must come before the close entry, checked by id order.
    QCOMPARE(s.env.count(s.env.ctx->logDb,
                         QStringLiteral("SELECT COUNT(*) FROM log_sorali WHERE name = '删除记录' AND nl = ? AND id < "
                                        "(SELECT id FROM log_sorali WHERE name = '关闭账本')"),
                         {QStringLiteral("共删除了20个记录")}),
             1);
    const QStringList backups = QDir(s.env.ctx->backupDir).entryList({QStringLiteral("*.tuvo")}, QDir::Files);
    QCOMPARE(backups.size(), 1);
    const QStringList copy = dump(s.env.ctx->backupDir + QLatin1Char('/') + backups[0]);
    QCOMPARE(copy.value(0), QStringLiteral("ok"));
    QCOMPARE(copy, dump(s.path(QStringLiteral("data/zb.tuvo"))));
    // 50 rows less the 20 deleted leaves 30.
    QCOMPARE(s.env.count(db, QStringLiteral("SELECT COUNT(*) FROM main_tuvo")), 30);
    // The newest twenty were listed first and are the ones gone.
    QCOMPARE(s.env.count(db, QStringLiteral("SELECT COUNT(*) FROM main_tuvo WHERE addtime >= '2026-12-13 08:00:30'")),
             0);
}

void ShellTest::unreadableSettingsAreNeverStoredBack_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("settings table renamed") << "renamed";
    // Not unreadable any more: the book's write-ahead log lets readers in while another program writes.
    QTest::newRow("database locked by another program") << "locked";
}

// A book whose settings cannot be read at login is told so, works with every guard on, and the close prompt's
// 不再提醒 does not store defaults over its settings. Another program writing the book meanwhile is no cause.
void ShellTest::unreadableSettingsAreNeverStoredBack()
{
    QFETCH(QString, how);
    Session s;
    AccountSettings stored;
    stored.guardDelete = true;
    stored.backupOnClose = true;
    stored.gridRows = 70;
    Database& db = s.env.ctx->accountDb;
    sqlite3* other = nullptr;
    // Another program's lock, given up however the test ends.
    const auto unlock = [&] {
        if (other) {
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(other);
            other = nullptr;
        }
    };
    // The pointer is never null, so the deleter always runs and calls unlock when the test
    // returns, early failures included.
    const std::unique_ptr<void, std::function<void(void*)>> unlockAtEnd(&other, [&](void*) { unlock(); });
    // Runs after env.login and before the main window opens; a failed QVERIFY inside only returns
    // from this lambda.
    QPointer<MainWindow> w = s.logIn(&stored, [&] {
        if (how == QLatin1String("renamed")) {
            QVERIFY(db.execute(QStringLiteral("ALTER TABLE sorali_set RENAME TO kept_set")));
            return;
        }
        QCOMPARE(sqlite3_open((s.path(QStringLiteral("data/zb.tuvo"))).toUtf8().constData(), &other), SQLITE_OK);
        // The other connection takes an exclusive write lock on the book.
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        // A short busy timeout on the program's connection keeps any wait for the lock brief.
        sqlite3_busy_timeout(db.handle(), 50);
    });
    QVERIFY(w);
    // other is only set in the "locked" case.
    if (other) {
        // Another program's write transaction no longer keeps a reader out: the settings are read as stored.
        QVERIFY(s.env.prompter.messages.empty());
        QCOMPARE(s.env.ctx->settings, stored);
        // Unlocked before the close, so that remembering Exit can be written to the row.
        unlock();
        QTRY_VERIFY(!w->isBusy());
        s.env.dialogs.closeAnswers.push_back({CloseAnswer::Exit, true});
        QVERIFY(w->close());
        stored.closeChoice = CloseChoice::Exit;
        QCOMPARE(*AccountSettings::read(db, s.bookId), stored);
        return;
    }
    QCOMPARE(s.env.prompter.messages.size(), size_t(1));
    QCOMPARE(s.env.prompter.lastTitle(), QStringLiteral("松果提醒您："));
    QCOMPARE(s.env.prompter.lastText(), QStringLiteral("账本设置加载失败！请检查数据库是否可以读取。"));
    const AccountSettings& inUse = s.env.ctx->settings;
    // Settings that could not be read put every guard on.
    QVERIFY(inUse.guardEdit && inUse.guardDelete && inUse.guardCompareChart && inUse.guardItemChart &&
            inUse.guardExport && inUse.guardPrint);
    // Renamed back so that the settings table exists again when the close could write to it.
    QVERIFY(db.execute(QStringLiteral("ALTER TABLE kept_set RENAME TO sorali_set")));
    QTRY_VERIFY(!w->isBusy());

    s.env.dialogs.closeAnswers.push_back({CloseAnswer::Exit, true});
    QVERIFY(w->close());
    QCOMPARE(s.asked(), 1);
    QCOMPARE(s.ended.count(), 1);
    QCOMPARE(s.settingsRows(), 1);
    // The row from login is unchanged: the ticked Exit was not stored.
    QCOMPARE(*AccountSettings::read(db, s.bookId), stored);
}

void ShellTest::restoreNoteIsGbkWithCrlfBetweenTwelveLines()
{
    const QByteArray note = *Backup::restoreNote();
    // The first line is compared as raw bytes, its CRLF included.
    const QByteArray firstLine = QByteArray::fromHex(
        "c8e7b9fbb5b1c7b0bcc7c2bcb5c4cafdbeddb6aacaa7bbf2cbf0bbb5c1cba3acbfc9d2d4d3c3c8e7cfc2b7bdb7a8bbb9d4adcafdbeddbf"
        "e2a3ba"
        "0d0a");
    QVERIFY(note.startsWith(firstLine));
    // Equal counts of CRLF and of LF mean every line feed comes after a carriage return; eleven
    // separators give twelve lines.
    QCOMPARE(note.count("\r\n"), 11);
    QCOMPARE(note.count('\n'), 11);
    QVERIFY(!note.endsWith('\n'));

    // Decoded as GB18030 and split on CRLF, which gives twelve lines.
    const QStringList lines = TextCodec::fromGb18030(note).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 12);
    for (int empty : {5, 7, 9, 10})
        QVERIFY2(lines[empty].isEmpty(), qPrintable(QString::number(empty + 1)));
    QCOMPARE(lines[1], QStringLiteral("1、关闭松果记账本软件。"));
    QVERIFY(lines[6].contains(QStringLiteral("data_bak文件夹中")));
    QCOMPARE(lines[11], QStringLiteral("如有疑问，可以联系我们在线客服处理，我们的官网是：") + WebAddresses::Home +
                            QStringLiteral("（远航网络）"));
}

void ShellTest::closePromptOpensWithExitSelected()
{
    // Checks the dialog as first shown: exit selected, remember unticked, a fixed size, a 128 by
    // 128 picture and every direct child inside the dialog.
    ClosePrompt p;
    p.show();
    QCOMPARE(p.windowTitle(), QStringLiteral("关闭提示："));
    QCOMPARE(p.palette().color(QPalette::Window), QColor(236, 236, 236));
    QVERIFY(p.findChild<QRadioButton*>(QStringLiteral("exitRadio"))->isChecked());
    QVERIFY(!p.findChild<QRadioButton*>(QStringLiteral("minimiseRadio"))->isChecked());
    QVERIFY(!p.findChild<QCheckBox*>(QStringLiteral("rememberCheck"))->isChecked());
    QCOMPARE(p.minimumSize(), p.maximumSize());
    QCOMPARE(p.findChild<QLabel*>(QStringLiteral("pictureLabel"))->pixmap().size(), QSize(128, 128));
    for (QWidget* child : p.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        QVERIFY2(p.rect().contains(child->geometry()), qPrintable(child->objectName()));
    // Before any choice is made, the answer is Cancel.
    QCOMPARE(p.answer().answer, CloseAnswer::Cancel);
}

void ShellTest::closePromptAnswers_data()
{
    QTest::addColumn<bool>("pickMinimise");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<QString>("how");  // a button's objectName, "escape" or "titlebar"
    QTest::addColumn<CloseAnswer>("answer");
    QTest::addColumn<bool>("remember");

    using A = CloseAnswer;
    QTest::newRow("ok: exit") << false << false << "okButton" << A::Exit << false;
    QTest::newRow("ok: exit, remember") << false << true << "okButton" << A::Exit << true;
    QTest::newRow("ok: minimise") << true << false << "okButton" << A::Minimise << false;
    QTest::newRow("ok: minimise, remember") << true << true << "okButton" << A::Minimise << true;
    // Minimise is picked and the box ticked in these rows to show that a cancel ignores both.
    QTest::newRow("cancel") << true << true << "cancelButton" << A::Cancel << false;
    QTest::newRow("escape") << true << true << "escape" << A::Cancel << false;
    QTest::newRow("title bar close") << true << true << "titlebar" << A::Cancel << false;
}

void ShellTest::closePromptAnswers()
{
    QFETCH(bool, pickMinimise);
    QFETCH(bool, tick);
    QFETCH(QString, how);
    QFETCH(CloseAnswer, answer);
    QFETCH(bool, remember);

    ClosePrompt p;
    p.show();
    // On the indicator: a click on the blank end of a wide box does not toggle it.
    const auto clickIndicator = [&](const char* name) {
        auto* box = p.findChild<QAbstractButton*>(QLatin1String(name));
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    };
    if (pickMinimise)
        clickIndicator("minimiseRadio");
    if (tick)
        clickIndicator("rememberCheck");
    if (how == QLatin1String("escape"))
        QTest::keyClick(&p, Qt::Key_Escape);
    else if (how == QLatin1String("titlebar"))
        p.close();
    else
        QTest::mouseClick(p.findChild<QPushButton*>(how), Qt::LeftButton);

    // Every way out hides the dialog; Exit and Minimise accept it, Cancel rejects it.
    QVERIFY(!p.isVisible());
    QCOMPARE(p.answer().answer, answer);
    QCOMPARE(p.answer().remember, remember);
    QCOMPARE(p.result(), answer == CloseAnswer::Cancel ? int(QDialog::Rejected) : int(QDialog::Accepted));
}

// The class is declared in this .cpp file, so its moc output is included here.
QTEST_MAIN(ShellTest)
#include "tst_shell.moc"
