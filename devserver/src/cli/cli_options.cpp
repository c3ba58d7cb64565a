/*
 * Turns the command line into a CliOptions or a message saying what was wrong; it opens, serves
 * and prints nothing itself. parse declares the options, lets QCommandLineParser split the
 * arguments, then checks in a fixed order: the refused --password, help and version, the command
 * word, the option values, and last what the command requires. The first problem ends the parse
 * with error set and options empty. The small value parsers report bad input as an empty optional,
 * and parse words the message.
 */
#include "cli/cli_options.h"

#include "http/host_allow_list.h"
#include "realtime/idle_sweep.h"
#include "realtime/session_sweep.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace Cli {

// Splits at the last colon, so the colons of an IPv6 address stay in the host: "[::1]:8080" gives
// "[::1]" and "8080". Text without a colon (index -1) or without a host, such as ":8080" (index
// 0), is refused.
std::optional<ListenAddress> parseListenAddress(const QString &text)
{
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    const QString portText = text.mid(colon + 1);

    bool ok = false;
    const uint port = portText.toUInt(&ok);
    // The upper bound has to be checked before the cast to quint16 below, which would silently
    // turn 70000 into 4464. toUInt accepts a leading plus sign, so that is refused separately.
    if (!ok || port > 65535 || portText.startsWith(u'+'))
        return std::nullopt;

    ListenAddress result;
    result.port = quint16(port);
    // The one name accepted. It stands for the IPv4 loopback address without any lookup; other
    // host names fail in setAddress below.
    if (host == u"localhost"_s) {
        result.host = QHostAddress(QHostAddress::LocalHost);
        return result;
    }
    const bool bracketed = host.startsWith(u'[') && host.endsWith(u']');
    // setAddress expects the bare address, so the brackets come off first; bracketed remembers
    // them for the check further down.
    if (bracketed)
        host = host.mid(1, host.size() - 2);
    if (!result.host.setAddress(host) || result.host.isNull())
        return std::nullopt;
    // IPv6 needs brackets, IPv4 must not have them.
    const bool isIpv6 = result.host.protocol() == QAbstractSocket::IPv6Protocol;
    if (isIpv6 != bracketed)
        return std::nullopt;
    return result;
}

namespace {

// Both bounds are inclusive. Malformed text and a number out of range give the same empty result,
// so callers name the accepted range in their message.
std::optional<int> parseMilliseconds(const QString &text, int minimum, int maximum)
{
    // Digits only: toInt would also take a sign and surrounding spaces.
    static const QRegularExpression digits(u"^[0-9]{1,9}$"_s);
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    // Cannot overflow: the pattern lets through nine digits at most, and 999999999 fits in an int.
    const int value = text.toInt();
    return value >= minimum && value <= maximum ? std::optional(value) : std::nullopt;
}

} // namespace

std::optional<int> parseLatency(const QString &text)
{
    return parseMilliseconds(text, 0, MaxLatencyMs);
}

std::optional<int> parseSessionSweep(const QString &text)
{
    return parseMilliseconds(text, MinSessionSweepMs, MaxSessionSweepMs);
}

std::optional<int> parseIdleTimeout(const QString &text)
{
    return parseMilliseconds(text, MinIdleTimeoutMs, MaxIdleTimeoutMs);
}

std::optional<int> parseCommitWindow(const QString &text)
{
    return parseMilliseconds(text, 0, MaxCommitWindowMs);
}

// Puts back the brackets that parseListenAddress takes off, so the result can be given to --listen
// again. An address entered as "localhost" comes out as 127.0.0.1.
QString formatListenAddress(const ListenAddress &address)
{
    const QString host = address.host.toString();
    const bool isIpv6 = address.host.protocol() == QAbstractSocket::IPv6Protocol;
    return (isIpv6 ? u'[' + host + u']' : host) + u':' + QString::number(address.port);
}

// Qt builds this path from the organization and application names, so both must be set on
// QCoreApplication before parse is called. The result may be empty when no location is known,
// which parse checks for.
QString defaultDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

// Fills in helpText in every result, and options only when all checks have passed. A caller
// therefore tests options first and reads error only when it is empty.
CliParseResult parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Mivo IM development server: REST and WebSocket on one port, data in SQLite.\n"
        "\n"
        "Commands:\n"
        "  (none)        Serve. Prints \"listening on HOST:PORT\" once ready.\n"
        "  user add      Add an account and exit (needs --country-code, --phone,\n"
        "                --name, and --password-stdin or --password-file).\n"
        "  user disable  Disable an account (needs --country-code and --phone): its\n"
        "                sessions end, and a running server closes its connections.\n"
        "  user enable   Enable it again; it then signs in anew.\n"
        "\n"
        "A new data folder starts with the demo accounts +86 13800000001..3,\n"
        "password demo1234, their chats and a demo bot."_s);
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption listenOption(
        u"listen"_s,
        u"Address to serve on (port 0 picks a free port). Default 127.0.0.1:%1."_s.arg(DefaultPort),
        u"host:port"_s);
    const QCommandLineOption dataOption(
        u"data"_s,
        u"Folder for the database, created if missing. Default: %1"_s.arg(defaultDataDir()),
        u"dir"_s);
    const QCommandLineOption countryCodeOption(
        u"country-code"_s, u"user add/disable/enable: country code, e.g. +86."_s, u"code"_s);
    const QCommandLineOption phoneOption(u"phone"_s, u"user add/disable/enable: phone number."_s,
                                         u"phone"_s);
    const QCommandLineOption passwordStdinOption(
        u"password-stdin"_s,
        u"user add: read the password from the first line of standard input (at a terminal, "
        "typed without echo)."_s);
    const QCommandLineOption passwordFileOption(
        u"password-file"_s, u"user add: read the password from the first line of this file."_s,
        u"path"_s);
    // Only to answer it with where the password goes now.
    QCommandLineOption passwordOption(u"password"_s, QString(), u"password"_s);
    // Declared although it is refused: undeclared, it would only be reported as an unknown option.
    // It takes a value so that the word after it is not read as part of the command.
    passwordOption.setFlags(QCommandLineOption::HiddenFromHelp);
    const QCommandLineOption nameOption(u"name"_s, u"user add: display name."_s, u"name"_s);
    const QCommandLineOption latencyOption(
        u"latency"_s,
        u"Send every REST answer this many milliseconds late (0..%1; WebSocket frames are "
        "not delayed). Default 0."_s.arg(MaxLatencyMs),
        u"ms"_s);
    const QCommandLineOption sessionSweepOption(
        u"session-sweep"_s,
        u"How often live connections are checked for sessions that ended outside this server "
        "(account disabled, session expired or revoked), in milliseconds (%1..%2). "
        "Default %3."_s.arg(QString::number(MinSessionSweepMs), QString::number(MaxSessionSweepMs),
                            QString::number(SessionSweep::DefaultInterval.count())),
        u"ms"_s);
    const QCommandLineOption allowHostOption(
        u"allow-host"_s,
        u"Also answer requests whose Host header names this (a DNS name or IP address, IPv6 "
        "in brackets, no port). Loopback names and the listen address always work. "
        "Repeatable."_s,
        u"name"_s);
    const QCommandLineOption idleTimeoutOption(
        u"idle-timeout"_s,
        u"Close realtime connections that send nothing, not even an answer to the server's "
        "pings, for this many milliseconds (%1..%2). Default %3."_s.arg(
            QString::number(MinIdleTimeoutMs), QString::number(MaxIdleTimeoutMs),
            QString::number(IdleSweep::DefaultTimeout.count())),
        u"ms"_s);
    const QCommandLineOption commitEachOption(
        u"commit-each-message"_s,
        u"Write every new message in a transaction of its own (one disk flush each) instead of "
        "committing the messages that arrive together as one group. Slower; for comparison."_s);
    const QCommandLineOption commitWindowOption(
        u"commit-window"_s,
        u"How long a group of new messages waits for more after its first one, in milliseconds "
        "(0..%1). Default 0: until the server has handled what had already arrived."_s.arg(
            MaxCommitWindowMs),
        u"ms"_s);
    // Every option must be added before helpText and parse are called below. The help lists them
    // in this order.
    parser.addOptions({listenOption, dataOption, latencyOption, sessionSweepOption, allowHostOption,
                       idleTimeoutOption, commitEachOption, commitWindowOption, countryCodeOption,
                       phoneOption, passwordStdinOption, passwordFileOption, passwordOption,
                       nameOption});
    parser.addPositionalArgument(u"command"_s,
                                 u"Optional: \"user add\", \"user disable\" or \"user enable\"."_s,
                                 u"[user add|disable|enable]"_s);

    CliParseResult result;
    // Taken before parsing, so that a failed parse can still show the help beside its error.
    result.helpText = parser.helpText();
    // parse, unlike process, neither prints nor exits on an error, --help or --version; all three
    // are left to the caller through the result.
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }

    // Comes before help and version, so "--password x --help" is answered with this error as well.
    if (parser.isSet(passwordOption)) {
        result.error = u"--password is not accepted: a password on the command line is visible to "
                       "every local user (ps) and stays in the shell history. Use "
                       "--password-stdin or --password-file PATH"_s;
        return result;
    }

    CliOptions options;
    // Help and version return before any value is checked: "--help --listen junk" still shows the
    // help. The other fields keep their defaults.
    if (parser.isSet(helpOption)) {
        options.command = CliOptions::Command::Help;
        result.options = options;
        return result;
    }
    if (parser.isSet(versionOption)) {
        options.command = CliOptions::Command::Version;
        result.options = options;
        return result;
    }

    const QStringList positional = parser.positionalArguments();
    // The whole list is compared, so a surplus word as in "user add bob" ends up as an unknown
    // command. With no words at all the command stays at its default, Serve.
    if (positional == QStringList{u"user"_s, u"add"_s}) {
        options.command = CliOptions::Command::UserAdd;
    } else if (positional == QStringList{u"user"_s, u"disable"_s}) {
        options.command = CliOptions::Command::UserDisable;
    } else if (positional == QStringList{u"user"_s, u"enable"_s}) {
        options.command = CliOptions::Command::UserEnable;
    } else if (!positional.isEmpty()) {
        result.error = u"unknown command: %1"_s.arg(positional.join(u' '));
        return result;
    }

    // The default goes through the same parser as a given address, so there is only one way to
    // fill options.listen.
    const QString listenText = parser.isSet(listenOption)
                                   ? parser.value(listenOption)
                                   : u"127.0.0.1:"_s + QString::number(DefaultPort);
    const auto listen = parseListenAddress(listenText);
    if (!listen) {
        result.error = u"invalid --listen address: %1 (expected host:port)"_s.arg(listenText);
        return result;
    }
    options.listen = *listen;
    options.dataDir = parser.isSet(dataOption) ? parser.value(dataOption) : defaultDataDir();
    // Covers both an explicit empty --data and a system that offers no default location.
    if (options.dataDir.isEmpty()) {
        result.error = u"no data folder: pass --data"_s;
        return result;
    }
    if (parser.isSet(latencyOption)) {
        const auto latency = parseLatency(parser.value(latencyOption));
        if (!latency) {
            // Both values go in with one arg call. Chained calls would search the result again and
            // also replace a "%2" that the user had typed as the value.
            result.error = u"invalid --latency: %1 (expected milliseconds, 0..%2)"_s.arg(
                parser.value(latencyOption), QString::number(MaxLatencyMs));
            return result;
        }
        options.latencyMs = *latency;
    }
    if (parser.isSet(sessionSweepOption)) {
        const auto interval = parseSessionSweep(parser.value(sessionSweepOption));
        if (!interval) {
            result.error = u"invalid --session-sweep: %1 (expected milliseconds, %2..%3)"_s.arg(
                parser.value(sessionSweepOption), QString::number(MinSessionSweepMs),
                QString::number(MaxSessionSweepMs));
            return result;
        }
        // Set only when the option was given; otherwise it stays empty and serve leaves the
        // server's own interval alone.
        options.sessionSweepMs = *interval;
    }
    // values returns one entry for each time the option was given. The names are stored in
    // normalized form, and a single bad one rejects the whole command line.
    for (const QString &name : parser.values(allowHostOption)) {
        const QString normalized = HostAllowList::normalizedName(name);
        if (normalized.isEmpty()) {
            result.error = u"invalid --allow-host: %1 (expected a host name or address, without "
                           "a port)"_s.arg(name);
            return result;
        }
        options.allowedHosts.append(normalized);
    }
    if (parser.isSet(idleTimeoutOption)) {
        options.idleTimeoutMs = parseIdleTimeout(parser.value(idleTimeoutOption));
        // Inside this branch the option was given, so an empty optional can only mean a bad value,
        // not a missing option.
        if (!options.idleTimeoutMs) {
            result.error = u"invalid --idle-timeout: %1 (expected milliseconds, %2..%3)"_s.arg(
                parser.value(idleTimeoutOption), QString::number(MinIdleTimeoutMs),
                QString::number(MaxIdleTimeoutMs));
            return result;
        }
    }

    options.commitEachMessage = parser.isSet(commitEachOption);
    if (parser.isSet(commitWindowOption)) {
        const auto window = parseCommitWindow(parser.value(commitWindowOption));
        if (!window) {
            result.error = u"invalid --commit-window: %1 (expected milliseconds, 0..%2)"_s.arg(
                parser.value(commitWindowOption), QString::number(MaxCommitWindowMs));
            return result;
        }
        options.commitWindowMs = *window;
    }

    // Pairs each mandatory option with the field it fills. The list stays empty for Serve, so a
    // --phone given there is ignored. The pointers refer to locals of this function and must not
    // leave it.
    QList<std::pair<const QCommandLineOption *, QString *>> required;
    if (options.command != CliOptions::Command::Serve) {
        required = {{&countryCodeOption, &options.countryCode}, {&phoneOption, &options.phone}};
    }
    if (options.command == CliOptions::Command::UserAdd) {
        required += {{&nameOption, &options.displayName}};
    }
    for (const auto &[option, target] : std::as_const(required)) {
        *target = parser.value(*option);
        // value returns an empty string for an option that was not given, so a missing option and
        // an empty one fail alike: "user add" alone reports "user add needs --country-code".
        if (target->isEmpty()) {
            result.error =
                u"%1 needs --%2"_s.arg(positional.join(u' '), option->names().constFirst());
            return result;
        }
    }
    if (options.command == CliOptions::Command::UserAdd) {
        options.passwordFromStdin = parser.isSet(passwordStdinOption);
        options.passwordFile = parser.value(passwordFileOption);
        // Equal means both or neither were given, and both cases are errors. Past this point
        // exactly one source is chosen, which addUser relies on.
        if (options.passwordFromStdin == parser.isSet(passwordFileOption)) {
            result.error = u"user add needs either --password-stdin or --password-file"_s;
            return result;
        }
        // An option given with an empty value still counts as set, so --password-file "" passes
        // the check above and has to be caught here.
        if (options.passwordFile.isEmpty() && !options.passwordFromStdin) {
            result.error = u"--password-file needs a path"_s;
            return result;
        }
    }
    // Reached only when every check passed; apart from help and version, this is the one place
    // that sets options.
    result.options = options;
    return result;
}

} // namespace Cli
