#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <optional>

// The server binary: $MIVO_DEVSERVER when set (so a benchmark can run against any build),
// otherwise the one built with the tests.
QString devServerPath();
// This process's environment, with PBKDF2 at a low iteration count so tests stay fast.
QProcessEnvironment devServerEnvironment();

// Has a process about to be started end with this one, however this one ends (returning,
// crashing, SIGKILL): the kernel sends it SIGKILL when this process goes. Nothing a test or a
// tool starts is then left running after it, whatever cut it short.
void endWithThisProcess(QProcess &process);

// Runs mivo-devserver on a free loopback port with a data folder of its own, which a fresh
// server fills with the demo accounts (demo_accounts.h).
class ServerProcess
{
public:
    // Works in a temporary folder that goes with this object.
    ServerProcess();
    // Works in this folder, which the caller keeps; it is created when missing.
    explicit ServerProcess(QString dataDir);
    // Stops the server the way stop() does if it still runs. A process that ends without
    // running this (a crash, SIGKILL) takes its server with it all the same.
    ~ServerProcess();

    // Extra environment for the server; takes effect at the next start().
    void setEnvironmentValue(const QString &name, const QString &value);
    // Options added after --listen and --data, e.g. {"--latency", "300"}; take effect at the
    // next start().
    void setExtraArguments(const QStringList &arguments) { m_extraArguments = arguments; }
    // Starts the server and waits (with a deadline) for its first stdout line. On failure
    // *error, when given, says why.
    bool start(QString *error = nullptr);
    // SIGTERM, then waits; true when the server exited normally with code 0 (so a
    // sanitizer report at exit counts as a failure). Later calls return the same answer until
    // the next restart().
    bool stop();
    // SIGKILL, as a crash or a power cut would end it, and waits until it is gone. The data
    // folder keeps whatever the server had written.
    void kill();
    // Starts again after stop() or kill() on the same data folder and, unlike start(), on the
    // same port, so clients configured with the old address reconnect to it.
    bool restart(QString *error = nullptr);

    QString dataDir() const { return m_dataDir; }
    QString firstLine() const { return m_firstLine; }
    quint16 port() const { return m_port; }
    qint64 processId() const { return m_process.processId(); }
    QUrl url(const QString &pathAndQuery) const;
    QUrl wsUrl(const QString &token) const;
    // What the client is configured with: the REST base and the realtime base, to which it
    // adds "/ws?token=...".
    QString apiUrl() const;
    QString wsBaseUrl() const;

    // Adds a person through the server's command line ("user add"); returns their id, or an
    // empty string when the command refused.
    QString addUser(const QString &countryCode, const QString &phone, const QString &password,
                    const QString &name) const;

private:
    bool launch(quint16 port, QString *error);

    std::unique_ptr<QTemporaryDir> m_ownDataDir;
    QString m_dataDir;
    QProcessEnvironment m_environment = devServerEnvironment();
    QStringList m_extraArguments;
    QProcess m_process;
    QString m_firstLine;
    quint16 m_port = 0;
    std::optional<bool> m_cleanExit;
};

struct CommandResult
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the server binary with these arguments to completion (e.g. "user add ..."), with `input`
// on its standard input.
CommandResult runDevServer(const QStringList &arguments, const QByteArray &input = {});
