/*
 * Turns the program's arguments into one action and the text to print for it. A single option
 * table feeds both the parser and the help text, so an option added there is accepted and
 * documented together. The checks run in a fixed order: a parse error, a stray argument, help,
 * then version; when none applies, the result is a normal run.
 */
#include "command_line.h"

#include "application_id.h"

#include <QCommandLineParser>

namespace mivo {

namespace {

// Every option and the variable that stands in for it; an option given wins over its variable.
struct OptionHelp
{
    const char *name;
    const char *valueName;
    const char *variable;
    const char *description;
};

constexpr OptionHelp settingOptions[] = {
    {"api-url", "URL", "MIVO_API_URL",
     "The server's REST address (http:// or https://). Without it, the server chosen on the "
     "login screen, else http://127.0.0.1:8080."},
    {"ws-url", "URL", "MIVO_WS_URL",
     "The server's realtime address (ws:// or wss://). Without it, derived from the REST "
     "address: http becomes ws, https becomes wss."},
    {"data-dir", "DIR", "MIVO_DATA_DIR",
     "Where each account's local history is kept. Without it, $XDG_DATA_HOME/mivo."},
};

// "  left      right", the right column wrapped to fit a terminal 80 columns wide.
QString helpLine(const QString &left, const QString &right)
{
    constexpr qsizetype indent = 24;
    constexpr qsizetype width = 79;
    // A negative field width makes arg() align to the left: the left part is padded to 22
    // characters, so after the two leading spaces the right column starts at 24.
    QString text = QStringLiteral("  %1").arg(left, -(indent - 2));
    // arg() pads but never cuts, so a left part over 22 characters overruns its column and the
    // description moves to the next line.
    if (text.size() > indent)
        text += u'\n' + QString(indent, u' ');
    qsizetype column = indent;
    bool first = true;
    for (const QString &word : right.split(u' ', Qt::SkipEmptyParts)) {
        // The 1 counts the space before the word: at column 70 an 8-letter word ends at 79 and
        // stays, while a 9-letter one wraps. The first word of a line is exempt, so a word wider
        // than the whole column is printed as it is instead of leaving an empty line.
        if (!first && column + 1 + word.size() > width) {
            text += u'\n' + QString(indent, u' ');
            column = indent;
            first = true;
        }
        if (!first) {
            text += u' ';
            ++column;
        }
        text += word;
        column += word.size();
        first = false;
    }
    return text + u'\n';
}

QString helpText()
{
    QString text = QStringLiteral("Usage: mivo [options]\n\nMivo IM, a desktop messenger.\n\n"
                                  "Options:\n");
    const auto line = [&text](const QString &left, const QString &right) {
        text += helpLine(left, right);
    };
    for (const OptionHelp &option : settingOptions)
        line(QStringLiteral("--%1 %2").arg(QLatin1StringView(option.name),
                                           QLatin1StringView(option.valueName)),
             QString::fromLatin1(option.description));
    line(QStringLiteral("-h, --help"), QStringLiteral("Show this text and exit."));
    line(QStringLiteral("-v, --version"), QStringLiteral("Show the version and exit."));
    text += QStringLiteral("\nEnvironment:\n");
    // The same table again, so the variables listed here keep in step with the options they stand
    // in for.
    for (const OptionHelp &option : settingOptions)
        line(QString::fromLatin1(option.variable),
             QStringLiteral("As --%1.").arg(QLatin1StringView(option.name)));
    line(QStringLiteral("XDG_CONFIG_HOME"),
         QStringLiteral("Preferences live in $XDG_CONFIG_HOME/mivo/mivo.conf."));
    line(QStringLiteral("QT_QPA_PLATFORM"),
         QStringLiteral("The window system Qt draws with (wayland, xcb, offscreen)."));
    text += QStringLiteral("\nA second start hands over to the running window and exits.\n");
    return text;
}

} // namespace

CommandLine CommandLine::check(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    for (const OptionHelp &option : settingOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(option.name),
                                            QString::fromLatin1(option.description),
                                            QString::fromLatin1(option.valueName)));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, {});
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, {});
    parser.addOption(help);
    parser.addOption(version);

    // parse() only records an error, where process() would print it and exit; the caller keeps
    // control of the output and the exit code.
    if (!parser.parse(arguments))
        return {Action::Fail, QStringLiteral("mivo: %1\nTry 'mivo --help' for the options.\n")
                                  .arg(parser.errorText())};
    // Checked before help and version, so "mivo x --help" reports x and shows no help.
    if (!parser.positionalArguments().isEmpty())
        return {Action::Fail,
                QStringLiteral("mivo: unexpected argument '%1'\nTry 'mivo --help' for the "
                               "options.\n")
                    .arg(parser.positionalArguments().constFirst())};
    if (parser.isSet(help))
        return {Action::ShowHelp, helpText()};
    if (parser.isSet(version))
        return {Action::ShowVersion, QStringLiteral("mivo %1\n").arg(applicationVersion())};
    return {};
}

} // namespace mivo
