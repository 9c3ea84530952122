#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for. Decided before any window system is touched, so that --help and --version
// answer on a machine without a display.
struct CommandLine {
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Run;
    QString home;      // --home DIR; empty when not given
    QString output;    // the help text, the version line or the refusal, ending in a line break
    int exitCode = 0;  // the program's exit code for every action but Run: 2 for a refusal
};

// arguments: as the program got them, its own name first. userDataDir: where an installed program keeps its
// data, for the help text.
CommandLine parseCommandLine(const QStringList& arguments, const QString& version, const QString& userDataDir);
