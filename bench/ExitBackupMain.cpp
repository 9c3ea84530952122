// Exits during a delete: a book of 200,000 records is listed in the main window, all of them are deleted, and
// the main window is closed (关闭方式 exit, 是否备份 on) a random 50 to 600 ms after the delete was confirmed.
// Each backup is then opened by SQLite and checked: integrity_check, the same rows as zb.tuvo, and the delete's
// log entry before "关闭账本". Prints how many of the runs were sound.
//
//   songguo_exitbackup [runs]   (20 when not given)
#include "BenchServices.h"
#include "accounts/AccountBooks.h"
#include "app/AppContext.h"
#include "app/ui/LedgerRows.h"
#include "app/ui/MainWindow.h"
#include "app/ui/Shell.h"
#include "common/Clock.h"
#include "common/Desktop.h"
#include "common/Prompter.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <cstdio>

namespace {

// Answers yes to every question, so the delete's confirmation passes without a user. It also keeps
// the text of every warning and notice, so the run can check afterwards that the delete reported
// its completion.
class YesPrompter : public Prompter {
public:
    void warn(const QString&, const QString& text) override { messages << text; }
    void inform(const QString&, const QString& text) override { messages << text; }
    bool ask(const QString&, const QString&) override { return true; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QStringList openFileNames(const QString&, const QString&) override { return {}; }
    QString chooseFont(const QString&) override { return {}; }
    // Filled in arrival order; run() joins the texts with newlines and searches the whole, so the
    // order does not affect the check.
    QStringList messages;
};

// The size of the template book; run() compares both the loaded list's row count and the delete's
// log entry against it.
constexpr int Rows = 200'000;

// Opens the file read-only through the SQLite C API, steps the statement and returns column 0 of
// each row as text. If the open or the prepare fails, the result is an empty list.
QStringList query(const QString& path, const char* sql)
{
    QStringList out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
            // Only column 0 is read, so callers join several values with || to make each row a
            // single comparable string.
            while (sqlite3_step(st) == SQLITE_ROW)
                out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        }
        sqlite3_finalize(st);
    }
    // Called even when the open failed, because sqlite3_open_v2 may still hand back a handle that
    // has to be released.
    sqlite3_close(db);
    return out;
}

// A data folder with one book of Rows records, made once and copied for every run.
bool makeTemplate(const QString& root, qint64* book)
{
    YesPrompter prompter;
    NoDesktop desktop;
    SystemClock clock;
    NoDialogs dialogs;
    AppContext ctx(root, prompter, desktop, dialogs, clock);
    if (ctx.startUp() != AppContext::StartResult::Ok)
        return false;
    const AccountBooks::CreateResult created =
        AccountBooks(ctx.accountDb)
            .create({QStringLiteral("家庭"), QStringLiteral("pw1234"), QStringLiteral("pw1234"), QStringLiteral("问题"),
                     QStringLiteral("答案")});
    if (!created.ok())
        return false;
    *book = created.id;
    // Makes closing the main window exit the program and take a backup, and makes login list every
    // record, so selectAll later covers all Rows records.
    AccountSettings settings;
    settings.closeChoice = CloseChoice::Exit;
    settings.backupOnClose = true;
    settings.loadOnLogin = LoadChoice::All;
    if (!AccountSettings::write(ctx.accountDb, *book, settings))
        return false;
    // All inserts run in one transaction, and a false from the lambda on any failed insert makes
    // the result's ok false. Record i is stamped i minutes after the start: for example, i = 90
    // lands an hour and a half later.
    return ctx.accountDb
        .transaction([&] {
            for (int i = 0; i < Rows; ++i) {
                if (!ctx.accountDb.execute(
                        QStringLiteral("INSERT INTO main_tuvo (addtime, lb, q1, q2, fl, bs, userid, ljr) "
                                       "VALUES (?, '餐饮', 0, 12.5, '现金', ?, ?, '本人')"),
                        {QDateTime(QDate(2026, 1, 1), QTime(8, 0)).addSecs(i * 60).toString("yyyy-MM-dd HH:mm:ss"),
                         QStringLiteral("第%1笔").arg(i), *book}))
                    return false;
            }
            return true;
        })
        .ok;
}

// One exit during a delete; empty when the backup is sound, else what is wrong with it.
QString run(const QString& templateRoot, qint64 book, int delayMs)
{
    // Each run works in its own temporary copy, which is deleted when dir leaves scope, so one
    // run's deletions and backup never reach the template or the next run.
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/data");
    // Only the account file and the log are copied; set.ini is written fresh for every run just
    // below.
    for (const char* name : {"zb.tuvo", "log"})
        QFile::copy(templateRoot + "/data/" + name, dir.path() + "/data/" + name);
    QFile set(dir.path() + "/data/set.ini");
    set.open(QIODevice::WriteOnly);
    set.write("[\xcb\xc9\xb9\xfb\xbc\xc7\xd5\xcb\xb1\xbe]\r\nm6=\xca\xc7\r\n");  // the operation log on
    set.close();

    YesPrompter prompter;
    NoDesktop desktop;
    SystemClock clock;
    NoDialogs dialogs;
    AppContext ctx(dir.path(), prompter, desktop, dialogs, clock);
    if (ctx.startUp() != AppContext::StartResult::Ok)
        return QStringLiteral("start-up failed");
    Shell shell(ctx);
    ctx.setCurrentBook(book, QStringLiteral("家庭"));
    auto* window = new MainWindow(ctx);
    shell.attach(window);
    bool loaded = false, ended = false;
    QObject::connect(window, &MainWindow::ledgerLoaded, [&] { loaded = true; });
    QObject::connect(&shell, &Shell::ended, [&] { ended = true; });
    // The shell ends each run with QCoreApplication::exit, which would stop every later QEventLoop at once.
    const auto waitFor = [](const bool& flag) {
        // Waits for events for at most 50 ms at a time and then rechecks the flag, so a flag set
        // by any handler is noticed within one slice.
        while (!flag)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    };
    window->show();
    waitFor(loaded);
    // Every record has to be in the list before the delete; otherwise selectAll would remove fewer
    // than Rows records and the log check could not match.
    if (window->ledgerModel()->rowCount() != Rows)
        return QStringLiteral("list not loaded: %1 rows").arg(window->ledgerModel()->rowCount());
    window->ledgerView()->selectAll();
    window->findChild<QAction*>(QStringLiteral("删除记录"))->trigger();
    bool deleting = false;
    // The timer is parented to the window, so Qt drops the call if the window is already gone.
    // Inside the call it records whether the delete was still running at that moment and then
    // closes the window. The run then waits for the shell to end.
    QTimer::singleShot(delayMs, window, [window, &deleting] {
        deleting = window->isBusy();
        window->close();
    });
    waitFor(ended);
    // Runs the pending deleteLater calls now, before the files are inspected and before ctx and
    // the shell are destroyed at the end of the function.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const QString data = dir.path() + "/data/zb.tuvo";
    const QStringList backups = QDir(ctx.backupDir).entryList({QStringLiteral("*.tuvo")}, QDir::Files);
    // Exactly one backup must exist: none means the close took no backup, and more than one means
    // extra files were left behind.
    if (backups.size() != 1)
        return QStringLiteral("%1 backups").arg(backups.size());
    const QString backup = ctx.backupDir + "/" + backups[0];
    const QStringList integrity = query(backup, "PRAGMA integrity_check");
    if (integrity != QStringList{"ok"})
        return QStringLiteral("integrity_check: ") + integrity.join(' ').left(80);
    // Compares the count and the sum of ids as one string, so equal counts with different rows
    // still differ. For example, ids 1 to 3 give "3 6.0". The backup must match the live file as
    // it stands after the close.
    const char* rows = "SELECT COUNT(*) || ' ' || total(id) FROM main_tuvo";
    if (query(backup, rows) != query(data, rows))
        return QStringLiteral("rows differ: ") + query(backup, rows).join(' ') + " / " + query(data, rows).join(' ');
    const QStringList log = query(dir.path() + "/data/log", "SELECT name || ' ' || nl FROM log_sorali ORDER BY id");
    // The second-to-last entry must be the delete of all Rows records and the last must be the
    // close. The close entry has no text in nl, so only the joining space follows its name.
    if (log.size() < 2 || log.value(log.size() - 2) != QStringLiteral("删除记录 共删除了%1个记录").arg(Rows) ||
        log.last() != QStringLiteral("关闭账本 "))
        return QStringLiteral("log: ") + log.join(", ");
    if (!prompter.messages.join('\n').contains(QStringLiteral("个记录已删除完毕")))
        return QStringLiteral("no delete message");
    // A run whose delete had already finished by the close also counts as unsound, because it
    // never tested an exit during a delete.
    if (!deleting)
        return QStringLiteral("sound, but the delete had ended before the close");
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets windows be created without a display, unless the caller has
    // chosen another platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Closing a run's main window must not quit the application, because later runs still need it;
    // each run ends through the shell instead.
    QApplication::setQuitOnLastWindowClosed(false);
    // A count below 1, or an argument that atoi reads as 0, still gives one run.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    QTemporaryDir templateDir;
    qint64 book = 0;
    if (!makeTemplate(templateDir.path(), &book)) {
        std::fprintf(stderr, "cannot make the test ledger\n");
        return 1;
    }
    int sound = 0;
    for (int i = 0; i < runs; ++i) {
        // bounded(551) yields 0 to 550, so the delay falls between 50 and 600 ms inclusive.
        const int delay = 50 + int(QRandomGenerator::global()->bounded(551));
        QElapsedTimer t;
        t.start();
        const QString fault = run(templateDir.path(), book, delay);
        std::printf("run %2d: close %3d ms after the delete: %s (%.1f s)\n", i + 1, delay,
                    fault.isEmpty() ? "sound" : qPrintable(fault), double(t.elapsed()) / 1000);
        std::fflush(stdout);
        sound += fault.isEmpty();
    }
    std::printf("%d of %d backups sound\n", sound, runs);
    // The exit status is 0 only when every run was sound, 2 when any run was not, and 1 when the
    // template could not be made.
    return sound == runs ? 0 : 2;
}
