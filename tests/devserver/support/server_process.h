#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

QProcessEnvironment devServerEnvironment();
QString devServerPath();

// Runs mivo-devserver on a free loopback port with the given data folder. PBKDF2 runs with a
// low iteration count so tests stay fast.
class ServerProcess
{
public:
    explicit ServerProcess(QString dataDir);
    ~ServerProcess();

    // Extra environment for the server; takes effect at the next start().
    void setEnvironmentValue(const QString &name, const QString &value);
    // Starts the server and waits (with a deadline) for its first stdout line.
    bool start(QString *error);
    // SIGTERM, then waits; true when the server exited normally with code 0 (so a
    // sanitizer report at exit counts as a failure). Later calls return the same answer.
    bool stop();

    QString firstLine() const { return m_firstLine; }
    quint16 port() const { return m_port; }
    QUrl url(const QString &pathAndQuery) const;
    QUrl wsUrl(const QString &token) const;

private:
    QString m_dataDir;
    QProcessEnvironment m_environment = devServerEnvironment();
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

// Runs the server binary with these arguments to completion (e.g. "user add ...").
CommandResult runDevServer(const QStringList &arguments);

