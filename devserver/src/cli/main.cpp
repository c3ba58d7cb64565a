/*
 * Sets up the application object, has the arguments parsed and hands them to one command, whose
 * result becomes the exit code. Help and version are answered right here without touching any data
 * folder. Arguments that do not parse put the error and the help text on stderr and exit with 2.
 */
#include "cli/cli_options.h"
#include "cli/commands.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // These names must be set before Cli::parse runs, because the default data folder is derived
    // from them.
    QCoreApplication::setOrganizationName(u"Mivo"_s);
    QCoreApplication::setApplicationName(u"mivo-devserver"_s);
    QCoreApplication::setApplicationVersion(u"0.1.0"_s);

    const CliParseResult parsed = Cli::parse(QCoreApplication::arguments());
    if (!parsed.options) {
        std::fprintf(stderr, "mivo-devserver: %s\n\n%s", qUtf8Printable(parsed.error),
                     qUtf8Printable(parsed.helpText));
        return 2;
    }
    switch (parsed.options->command) {
    case CliOptions::Command::Help:
        std::fputs(qUtf8Printable(parsed.helpText), stdout);
        return 0;
    case CliOptions::Command::Version:
        std::printf("mivo-devserver %s\n", qUtf8Printable(QCoreApplication::applicationVersion()));
        return 0;
    case CliOptions::Command::UserAdd:
        return Commands::addUser(*parsed.options);
    case CliOptions::Command::UserDisable:
        return Commands::setUserDisabled(*parsed.options, true);
    case CliOptions::Command::UserEnable:
        return Commands::setUserDisabled(*parsed.options, false);
    case CliOptions::Command::Serve:
        break;
    }
    return Commands::serve(*parsed.options);
}
