#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>

struct ListenAddress
{
    QHostAddress host;
    quint16 port = 0;
};

struct CliOptions
{
    enum class Command
    {
        Serve,
        UserAdd,
        UserDisable,
        UserEnable,
        Help,
        Version
    };

    Command command = Command::Serve;
    ListenAddress listen;
    QString dataDir;
    // How long every REST answer is held back, to try the client against a slow server.
    int latencyMs = 0;
    // How often the server checks live connections for sessions that ended elsewhere; unset:
    // the server's default.
    std::optional<int> sessionSweepMs;
    // Host header names accepted besides loopback and the listen address (lower case).
    QStringList allowedHosts;
    // How long a realtime connection may stay silent (no frame, no pong); unset: the default.
    std::optional<int> idleTimeoutMs;
    // New messages each in a transaction of their own instead of in groups: slower, kept to
    // measure the groups against.
    bool commitEachMessage = false;
    // How long a group of new messages waits for more after its first; 0: until the event loop
    // has handled what had already arrived.
    int commitWindowMs = 0;
    // "user add", "user disable", "user enable"
    QString countryCode;
    QString phone;
    QString displayName;
    // "user add": where the password is read from (see PasswordInput); exactly one is set.
    bool passwordFromStdin = false;
    QString passwordFile;
};

struct CliParseResult
{
    std::optional<CliOptions> options; // empty: error holds what was wrong
    QString error;
    QString helpText;
};

namespace Cli {

inline constexpr quint16 DefaultPort = 8080;
// A minute is far past any timeout of the client; more would only hide a typo.
inline constexpr int MaxLatencyMs = 60000;

// "HOST:PORT" with an IPv4 address, "[IPv6]" or "localhost"; the port may be 0.
std::optional<ListenAddress> parseListenAddress(const QString &text);

inline constexpr int MinSessionSweepMs = 10;
inline constexpr int MaxSessionSweepMs = 600000;

// "--latency": whole milliseconds, 0..MaxLatencyMs.
std::optional<int> parseLatency(const QString &text);

// "--session-sweep": whole milliseconds, MinSessionSweepMs..MaxSessionSweepMs.
std::optional<int> parseSessionSweep(const QString &text);

inline constexpr int MinIdleTimeoutMs = 100;
inline constexpr int MaxIdleTimeoutMs = 3600000;

// "--idle-timeout": whole milliseconds, MinIdleTimeoutMs..MaxIdleTimeoutMs.
std::optional<int> parseIdleTimeout(const QString &text);

// Every message of a group waits this long at most for its answer; more would only hide a typo.
inline constexpr int MaxCommitWindowMs = 1000;

// "--commit-window": whole milliseconds, 0..MaxCommitWindowMs.
std::optional<int> parseCommitWindow(const QString &text);

// How the server names an address in its "listening on" line: 127.0.0.1:8080, [::1]:8080.
QString formatListenAddress(const ListenAddress &address);

QString defaultDataDir();

// arguments[0] is the program name, as in QCoreApplication::arguments().
CliParseResult parse(const QStringList &arguments);

} // namespace Cli
