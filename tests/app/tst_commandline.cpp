/*
 * Table-driven test of parseCommandLine: each row gives the arguments after the program's name and
 * the expected action, home folder, exit code and texts the output must hold. parses() puts a
 * fixed program path in front and passes "9.9" as the version and "/u/data" as the data folder,
 * which the help and version rows then look for in the output.
 */
#include "app/CommandLine.h"

#include <QTest>

// QTest needs the Action enum registered as a metatype to use it as a column type with addColumn
// and QFETCH.
Q_DECLARE_METATYPE(CommandLine::Action)

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void parses_data();
    void parses();
};

void CommandLineTest::parses_data()
{
    using A = CommandLine::Action;
    QTest::addColumn<QStringList>("arguments");  // after the program's name
    QTest::addColumn<CommandLine::Action>("action");
    QTest::addColumn<QString>("home");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("saying");  // texts the output holds

    QTest::newRow("nothing: run") << QStringList{} << A::Run << "" << 0 << QStringList{};
    QTest::newRow("--home DIR") << QStringList{"--home", "/x/y"} << A::Run << "/x/y" << 0 << QStringList{};
    QTest::newRow("--home=DIR") << QStringList{"--home=/x/y"} << A::Run << "/x/y" << 0 << QStringList{};
    // Qt's own options such as -platform and -style=fusion are not refused; only --home is taken,
    // so home becomes "d".
    QTest::newRow("Qt's own options are left to Qt")
        << QStringList{"-platform", "offscreen", "-style=fusion", "-reverse", "--home", "d"} << A::Run << "d" << 0
        << QStringList{};
    QTest::newRow("--help") << QStringList{"--help"} << A::Help << "" << 0
                            << QStringList{"用法：songguo", "--home", "SONGGUO_HOME", "--version", "/u/data"};
    QTest::newRow("-h") << QStringList{"-h"} << A::Help << "" << 0 << QStringList{"用法：songguo"};
    QTest::newRow("--version") << QStringList{"--version"} << A::Version << "" << 0 << QStringList{"松果记账本 9.9\n"};
    QTest::newRow("-v") << QStringList{"-v"} << A::Version << "" << 0 << QStringList{"9.9"};
    QTest::newRow("unknown option") << QStringList{"--frob"} << A::Refuse << "" << 2
                                    << QStringList{"未知的选项 --frob", "songguo --help"};
    QTest::newRow("unknown short option") << QStringList{"-x"} << A::Refuse << "" << 2 << QStringList{"-x"};
    // An unknown option is refused even though --help comes first, so the result is Refuse with
    // exit code 2, not Help.
    QTest::newRow("unknown beats --help")
        << QStringList{"--help", "--frob"} << A::Refuse << "" << 2 << QStringList{"--frob"};
    QTest::newRow("a stray argument") << QStringList{"books"} << A::Refuse << "" << 2 << QStringList{"books"};
    QTest::newRow("--home without a folder")
        << QStringList{"--home"} << A::Refuse << "" << 2 << QStringList{"--home 缺少文件夹"};
    // "--home=" with nothing after the sign counts as a missing folder, giving the same message as
    // a bare --home.
    QTest::newRow("--home with an empty folder")
        << QStringList{"--home="} << A::Refuse << "" << 2 << QStringList{"--home 缺少文件夹"};
}

void CommandLineTest::parses()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Action, action);
    QFETCH(QString, home);
    QFETCH(int, exitCode);
    QFETCH(QStringList, saying);
    const CommandLine c = parseCommandLine(QStringList{"/usr/bin/songguo"} + arguments, "9.9", "/u/data");
    QCOMPARE(c.action, action);
    QCOMPARE(c.home, home);
    QCOMPARE(c.exitCode, exitCode);
    // Output is empty only for Run; help, version and refusal rows all print something.
    QCOMPARE(c.output.isEmpty(), action == CommandLine::Action::Run);
    for (const QString& text : saying)
        QVERIFY2(c.output.contains(text), qPrintable(c.output));
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
