#include "app/ProgramRoot.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Folders of one case, under a fresh temporary folder: exe/ and file exist, the others do not yet.
struct Places {
    QTemporaryDir tmp;
    QString exe = tmp.filePath(QStringLiteral("exe"));
    QString user = tmp.filePath(QStringLiteral("home/.local/share/songguo"));
    QString home = tmp.filePath(QStringLiteral("chosen/by/option"));
    QString variable = tmp.filePath(QStringLiteral("chosen-by-variable"));
    QString file = tmp.filePath(QStringLiteral("file"));

    Places()
    {
        QDir().mkpath(exe);
        QFile f(file);
        f.open(QIODevice::WriteOnly);
    }
    // A name of the table: "exe", "user", "home", "variable", "file", or a path as it is.
    QString operator[](const QString& name) const
    {
        if (name == QLatin1String("exe"))
            return exe;
        if (name == QLatin1String("user"))
            return user;
        if (name == QLatin1String("home"))
            return home;
        if (name == QLatin1String("variable"))
            return variable;
        if (name == QLatin1String("file"))
            return file;
        return name;
    }
};

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

}  // namespace

class ProgramRootTest : public QObject {
    Q_OBJECT
private slots:
    void choosesTheRoot_data();
    void choosesTheRoot();
    void refusesFoldersThatCannotHoldData_data();
    void refusesFoldersThatCannotHoldData();
    void writingIsTriedNotGuessed();
};

// Writability is the injected check here (tests may run as root, whom permission bits do not stop); the
// folders themselves are real, so a missing one is really created.
void ProgramRootTest::choosesTheRoot_data()
{
    QTest::addColumn<QString>("homeOption");
    QTest::addColumn<QString>("homeVariable");
    QTest::addColumn<bool>("exeWritable");
    QTest::addColumn<bool>("exeIsInstalledDir");
    QTest::addColumn<QString>("expected");

    QTest::newRow("writable executable folder: a build or portable copy") << ""
                                                                          << "" << true << false << "exe";
    QTest::newRow("unwritable executable folder: the user's, created") << ""
                                                                       << "" << false << false << "user";
    QTest::newRow("installed folder root may write: still the user's") << ""
                                                                       << "" << true << true << "user";
    QTest::newRow("--home, created") << "home"
                                     << "" << true << false << "home";
    QTest::newRow("--home before SONGGUO_HOME") << "home"
                                                << "variable" << false << true << "home";
    QTest::newRow("SONGGUO_HOME, created") << ""
                                           << "variable" << true << false << "variable";
    QTest::newRow("SONGGUO_HOME over an installed program") << ""
                                                            << "variable" << false << true << "variable";
}

void ProgramRootTest::choosesTheRoot()
{
    QFETCH(QString, homeOption);
    QFETCH(QString, homeVariable);
    QFETCH(bool, exeWritable);
    QFETCH(bool, exeIsInstalledDir);
    QFETCH(QString, expected);
    Places p;
    const RootPlaces places{
        homeOption.isEmpty() ? QString() : p[homeOption], homeVariable.isEmpty() ? QString() : p[homeVariable], p.exe,
        exeIsInstalledDir ? p.exe + QStringLiteral("/.") : p.tmp.filePath(QStringLiteral("bin")), p.user};
    QStringList asked;
    const RootChoice choice = chooseProgramRoot(places, [&](const QString& dir) {
        asked << dir;
        return dir != p.exe || exeWritable;
    });
    QCOMPARE(choice.error, QString());
    QCOMPARE(choice.root, p[expected]);
    QVERIFY(QFileInfo(choice.root).isDir());
    // The chosen folder was checked, and no folder but the chosen one was made.
    QVERIFY(asked.contains(choice.root));
    for (const QString& other : {p.user, p.home, p.variable})
        QCOMPARE(QFileInfo::exists(other), other == choice.root);
#ifdef Q_OS_UNIX
    // The user's folder, in a home other users may read, is its owner's alone.
    if (choice.root == p.user) {
        const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                            QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFile::permissions(p.user) & others, QFile::Permissions());
    }
#endif
}

void ProgramRootTest::refusesFoldersThatCannotHoldData_data()
{
    QTest::addColumn<QString>("homeOption");
    QTest::addColumn<QString>("homeVariable");
    QTest::addColumn<QString>("userDataDir");
    QTest::addColumn<QString>("unwritable");  // the folder the injected check refuses
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("named");

    QTest::newRow("--home names a file") << "file"
                                         << ""
                                         << "user"
                                         << "" << Messages::RootIsAFile << "file";
    QTest::newRow("SONGGUO_HOME names a file") << ""
                                               << "file"
                                               << "user"
                                               << "" << Messages::RootIsAFile << "file";
    QTest::newRow("--home without write permission") << "exe"
                                                     << ""
                                                     << "user"
                                                     << "exe" << Messages::RootNotWritable << "exe";
    QTest::newRow("neither the executable's nor the user's folder writable")
        << ""
        << ""
        << "user"
        << "user" << Messages::RootNotWritable << "user";
    QTest::newRow("no user's data folder") << ""
                                           << ""
                                           << ""
                                           << "" << Messages::NoUserDataDir << "";
#ifdef Q_OS_LINUX
    // /proc takes no new folder, whoever asks: the real mkpath fails there.
    const QString noFolder = QStringLiteral("/proc/songguo-test/data");
    QTest::newRow("--home cannot be created") << noFolder << ""
                                              << "user"
                                              << "" << Messages::RootNotCreated << noFolder;
    QTest::newRow("the user's folder cannot be created")
        << ""
        << "" << noFolder << "" << Messages::RootNotCreated << noFolder;
#endif
}

void ProgramRootTest::refusesFoldersThatCannotHoldData()
{
    QFETCH(QString, homeOption);
    QFETCH(QString, homeVariable);
    QFETCH(QString, userDataDir);
    QFETCH(QString, unwritable);
    QFETCH(QString, message);
    QFETCH(QString, named);
    Places p;
    const QString refused = p[unwritable];
    // Unless a case says otherwise the executable's folder is not writable, so the user's folder is tried.
    const RootChoice choice = chooseProgramRoot({p[homeOption], p[homeVariable], p.exe, QString(), p[userDataDir]},
                                                [&](const QString& dir) { return dir != refused && dir != p.exe; });
    QCOMPARE(choice.root, QString());
    QCOMPARE(choice.error, named.isEmpty() ? message : message.arg(shown(p[named])));
    QVERIFY(QFileInfo(p.file).isFile());
}

// The real check creates a file: it answers for root, read-only mounts and access lists alike, and leaves
// nothing behind.
void ProgramRootTest::writingIsTriedNotGuessed()
{
    Places p;
    QVERIFY(canWriteInto(p.exe));
    QCOMPARE(QDir(p.exe).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(!canWriteInto(p.tmp.filePath(QStringLiteral("missing"))));
    QVERIFY(!canWriteInto(p.file));
    QCOMPARE(chooseProgramRoot({{}, {}, p.exe, {}, p.user}).root, p.exe);
#ifdef Q_OS_LINUX
    // Permission bits stop every user but root; /proc stops root too.
    QVERIFY(QFile::setPermissions(p.exe, QFile::ReadOwner | QFile::ExeOwner));
    QCOMPARE(canWriteInto(p.exe), ::geteuid() == 0);
    QFile::setPermissions(p.exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!canWriteInto(QStringLiteral("/proc")));

    // The whole choice with the real check: an executable folder in /proc falls to the user's folder.
    QCOMPARE(chooseProgramRoot({{}, {}, QStringLiteral("/proc"), {}, p.user}).root, p.user);
#endif
}

QTEST_GUILESS_MAIN(ProgramRootTest)
#include "tst_programroot.moc"
