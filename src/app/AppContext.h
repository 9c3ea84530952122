#pragma once

#include "app/BackgroundWork.h"
#include "app/RunningCopies.h"
#include "common/BookRef.h"
#include "storage/AccountSettings.h"
#include "storage/Database.h"
#include "storage/OperationLog.h"

#include <QDir>
#include <QString>

class Prompter;
class Desktop;
class Dialogs;
class Clock;

// The shell's state, created once by main (or by a test on a temporary folder) and passed by reference.
class AppContext {
public:
    AppContext(const QString& root, Prompter& prompter, Desktop& desktop, Dialogs& dialogs, Clock& clock);
    ~AppContext();

    enum class StartResult { Ok, OpenFailed };
    // Prepares the data folder and both databases, reads the log switch, opens and upgrades. A file that is
    // no account database is an open failure and stays as it was. A log file that cannot be used leaves the
    // operation log off for the run and is named in unusableLogFile; it stays as it was.
    StartResult startUp();
    // Waits for running background workers, then empties the write-ahead logs into the files and closes them.
    void shutDown();
    // Copies the write-ahead log of db into its file and empties it (before a backup, at exit).
    static void checkpoint(Database& db);

    // WriteLogEntry for the current book, at the clock's time.
    void writeLog(const QString& item, const QString& content = {});

    // Sets the logged-in book; its settings stay unknown until loadSettings.
    void setCurrentBook(qint64 id, const QString& name);
    // Reads the book's settings. On failure they stay unknown (every guard on, never written) and false is
    // returned, for the caller to report.
    bool loadSettings();

    const QString root;
    const QString dataDir;
    const QString backupDir;
    const QString xlsDir;
    Database accountDb;
    // A second connection to the account database for background reads of whole lists, so that the window
    // thread never waits for a long read to give up accountDb's lock.
    Database readDb;
    Database logDb;
    OperationLog log{logDb};
    BookRef book;  // the logged-in book; closed before login
    AccountSettings settings;
    Prompter& prompter;
    Desktop& desktop;
    Dialogs& dialogs;
    Clock& clock;
    BackgroundWork background;
    QString startError;       // why startUp failed, for diagnostics
    QString unusableLogFile;  // the log file startUp could not use; empty when the log works

private:
    void openLog();
    // Before any database is opened: what copies of the program that ended mid-run left behind.
    void removeLeftoversOfEndedCopies();
    static bool useWriteAheadLog(Database& db);
    RunningCopies running_;
};

namespace Messages {
inline const QString OpenFailed = QStringLiteral("数据库打开失败！请检查是否已被杀毒软件误杀了？");
inline const QString SettingsLoadFailed = QStringLiteral("账本设置加载失败！请检查数据库是否可以读取。");
inline const QString Finishing = QStringLiteral("正在完成未完成的操作，请稍候……");
inline QString closeChoiceNotStored(const QString& why)
{
    return QStringLiteral(
               "“不再提醒”的关闭方式没有保存成功，本次运行不再询问，下次打开账本后关闭时仍会询问。\n\n原因：") +
           why;
}
inline QString logUnusable(const QString& path)
{
    return QStringLiteral("操作日志文件无法使用：\n") + QDir::toNativeSeparators(path) +
           QStringLiteral(
               "\n\n本次运行的操作不会记录到操作日志中。可以关闭软件后把这个文件改名或移走，"
               "下次启动时会新建日志文件。");
}
}  // namespace Messages
