#include "app/Backup.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#endif

namespace {

const QStringList Leftovers{
    "zb_20261213_103000.tuvo.part",
    "zb_20261213_103000.tuvo.part-journal",
    "zb_20261213_103000_2.tuvo.part",
    "还原数据说明.txt.aB3dE9",
};
// Backups, the note and files of other names, which nothing removes.
const QStringList Others{
    "zb_20261213_103000.tuvo", "zb_20261213_103000_2.tuvo",        "还原数据说明.txt",     "zb_old.tuvo.part",
    "账本.tuvo.part",          "zb_20261213_103000.tuvo.part.bak", "还原数据说明.txt.bak",
};

void makeFiles(const QString& dir, const QStringList& names)
{
    QDir().mkpath(dir);
    for (const QString& name : names) {
        QFile f(dir + '/' + name);
        if (!f.open(QIODevice::WriteOnly) || f.write("x") != 1)
            qFatal("cannot write %s", qPrintable(name));
    }
}

QStringList files(const QString& dir)
{
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

}  // namespace

class BackupTest : public QObject {
    Q_OBJECT
private slots:
    void startUpRemovesWhatAKilledBackupLeft();
    void aBackupStillRunningKeepsItsCopy();
};

// The program was killed while it made its backup at exit: the unfinished copy, its journal, a half-written
// note and the lock of the dead process stay in data_bak until the next start removes them.
void BackupTest::startUpRemovesWhatAKilledBackupLeft()
{
    TestEnv env(false);
    const QString bak = env.ctx->backupDir;
    makeFiles(bak, Leftovers + Others);
#ifdef Q_OS_UNIX
    const pid_t child = fork();
    if (child == 0) {
        QLockFile lock(bak + '/' + Backup::RunningLock);
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            _exit(1);
        ::kill(::getpid(), SIGKILL);
        _exit(2);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    QVERIFY(QFile::exists(bak + '/' + Backup::RunningLock));
#endif
    QCOMPARE(env.ctx->startUp(), AppContext::StartResult::Ok);
    QCOMPARE(files(bak), sorted(Others));
}

// Another instance of the program is making its backup as this one starts: its copy is no leftover.
void BackupTest::aBackupStillRunningKeepsItsCopy()
{
    QTemporaryDir dir;
    const QString bak = dir.filePath("data_bak");
    makeFiles(bak, Leftovers + Others);
    {
        QLockFile running(bak + '/' + Backup::RunningLock);
        running.setStaleLockTime(0);
        QVERIFY(running.tryLock(0));
        Backup::removeLeftovers(bak);
        QCOMPARE(files(bak), sorted(Leftovers + Others + QStringList{Backup::RunningLock}));
    }
    Backup::removeLeftovers(bak);
    QCOMPARE(files(bak), sorted(Others));
    Backup::removeLeftovers(dir.filePath("无此文件夹"));
    QVERIFY(!QFileInfo::exists(dir.filePath("无此文件夹")));
}

QTEST_GUILESS_MAIN(BackupTest)
#include "tst_backup.moc"
