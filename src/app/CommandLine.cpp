/*
 * Turns the argument list into a single CommandLine decision. The parser knows the program's three
 * options and also every Qt window-system option, so Qt's options are accepted here and left for
 * Qt to act on. Unknown options, a --home at the end of the line, other parse errors and stray
 * positional words all become a Refuse with exit code 2 and a message that names the program. Help
 * is checked before version, and version before --home. Any other command line runs, with home set
 * only when --home had a non-empty value.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace {

// Options the Qt window system takes out of the command line itself once the program gets to it; they are
// accepted here and left to it.
constexpr const char* QtValueOptions[] = {"platform",        "platformpluginpath",
                                          "platformtheme",   "plugin",
                                          "qwindowgeometry", "qwindowtitle",
                                          "qwindowicon",     "geometry",
                                          "title",           "icon",
                                          "display",         "name",
                                          "session",         "style",
                                          "stylesheet",      "qmljsdebugger"};
constexpr const char* QtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// One letter gets one dash and a word gets two, so an unknown "x" is shown as -x and "foo" as
// --foo, even when it was typed -foo.
QString dashed(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// The program name fills both %1 places: the prefix of the message and the --help hint on the
// second line.
CommandLine refuse(const QString& program, const QString& why)
{
    CommandLine out;
    out.action = CommandLine::Action::Refuse;
    out.exitCode = 2;
    out.output = QStringLiteral("%1：%2\n用 %1 --help 查看可用的选项。\n").arg(program, why);
    return out;
}

QString helpText(const QString& program, const QString& userDataDir)
{
    return QStringLiteral(
               "用法：%1 [选项]\n"
               "松果记账本：个人、家庭和小店的记账程序。\n"
               "\n"
               "选项：\n"
               "  --home 文件夹   把数据保存在这个文件夹中，没有就创建它；\n"
               "                  也可以用环境变量 SONGGUO_HOME 指定\n"
               "  -h, --help      显示本说明后退出\n"
               "  -v, --version   显示版本后退出\n"
               "\n"
               "不指定文件夹时，程序所在的文件夹可以写入就把数据保存在那里（便携使用），\n"
               "否则（安装的程序）保存在用户自己的数据文件夹 %2 中。\n")
        .arg(program, QDir::toNativeSeparators(userDataDir));
}

}  // namespace

CommandLine parseCommandLine(const QStringList& arguments, const QString& version, const QString& userDataDir)
{
    // Only the file name of argument zero is shown; for example, /usr/bin/songguo gives songguo.
    // An empty list falls back to a fixed name.
    const QString program = arguments.isEmpty() ? QStringLiteral("songguo") : QFileInfo(arguments.first()).fileName();

    QCommandLineParser parser;
    // Qt's own options are words after a single dash (-platform xcb), never bundles of letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption versionOption(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    const QCommandLineOption home(QStringLiteral("home"), QString(), QStringLiteral("DIR"));
    parser.addOptions({help, versionOption, home});
    for (const char* name : QtValueOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
    for (const char* name : QtFlagOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));

    // The parser takes its first entry as the program name, so an empty list is given one and then
    // has nothing to parse.
    if (!parser.parse(arguments.isEmpty() ? QStringList{program} : arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return refuse(program, QStringLiteral("未知的选项 %1").arg(dashed(unknown.first())));
        // The other common slip: an option that takes a value ends the line.
        const QString last = arguments.last();
        // The single-dash spelling is accepted too, because single-dash words parse as long
        // options.
        if (last == QLatin1String("--home") || last == QLatin1String("-home"))
            return refuse(program, QStringLiteral("选项 --home 缺少文件夹"));
        return refuse(program, QStringLiteral("命令行有误（%1）").arg(parser.errorText()));
    }
    // Any word that does not start with a dash is refused; when there are several, only the first
    // is named.
    if (!parser.positionalArguments().isEmpty())
        return refuse(program, QStringLiteral("多余的参数 %1").arg(parser.positionalArguments().first()));

    CommandLine out;
    // Help returns before version and --home are looked at, so --help --version prints only the
    // help.
    if (parser.isSet(help)) {
        out.action = CommandLine::Action::Help;
        out.output = helpText(program, userDataDir);
        return out;
    }
    if (parser.isSet(versionOption)) {
        out.action = CommandLine::Action::Version;
        out.output = QStringLiteral("松果记账本 %1\n").arg(version);
        return out;
    }
    if (parser.isSet(home)) {
        out.home = parser.value(home);
        // "--home=" parses with an empty value and is refused in the same way as a missing folder.
        if (out.home.isEmpty())
            return refuse(program, QStringLiteral("选项 --home 缺少文件夹"));
    }
    return out;
}
