#pragma once

#include "common/BookRef.h"
#include "storage/AccountSettings.h"
#include "storage/Database.h"
#include "storage/OperationLog.h"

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
    // Prepares the data folder and both databases, reads the log switch, opens and upgrades.
    StartResult startUp();
    void shutDown();

    // WriteLogEntry for the current book.
    void writeLog(const QString& item, const QString& content = {});

    void setCurrentBook(qint64 id, const QString& name);

    const QString root;
    const QString dataDir;
    const QString backupDir;
    const QString xlsDir;
    Database accountDb;
    Database logDb;
    OperationLog log{logDb};
    BookRef book;  // the logged-in book; closed before login
    AccountSettings settings;
    Prompter& prompter;
    Desktop& desktop;
    Dialogs& dialogs;
    Clock& clock;
    QString startError;  // why startUp failed, for diagnostics
};

namespace Messages {
inline const QString OpenFailed = QStringLiteral("数据库打开失败！请检查是否已被杀毒软件误杀了？");
}
