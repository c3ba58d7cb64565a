#pragma once

#include <QString>
#include <QStringList>

namespace mivo {

// What the command line asks for before any window: a run, the help text, the version, or
// nothing at all because it holds something unknown. The values of the options themselves are
// read by AppSettings::resolve.
struct CommandLine
{
    enum class Action
    {
        Run,
        ShowHelp,
        ShowVersion,
        Fail
    };

    Action action = Action::Run;
    // What to print: the help text or version on standard output, the error on standard error.
    QString text;

    // `arguments` as the program received them, the program's name first.
    static CommandLine check(const QStringList &arguments);
    // The exit code for an action that ends the program at once: 0, or 2 for a bad command line.
    int exitCode() const { return action == Action::Fail ? 2 : 0; }
};

} // namespace mivo
