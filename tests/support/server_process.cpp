/*
 * Starts a development server as a child process, learns where it listens, ends it, and runs its
 * one-off commands to completion. Both start() and restart() go through launch(), which takes the
 * port from the server's first output line; the address builders use that port, so they need a
 * successful start first. launch() clears the exit verdict in m_cleanExit, and stop() or kill()
 * sets it again. Each process is tied to the life of this one before it starts.
 */
#include "server_process.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {
constexpr int StartTimeoutMs = 20000;
}

QString devServerPath()
{
    return QProcessEnvironment::systemEnvironment().value(u"MIVO_DEVSERVER"_s,
                                                          QStringLiteral(MIVO_DEVSERVER_PATH));
}

QProcessEnvironment devServerEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"MIVO_DEVSERVER_PBKDF2_ITERATIONS"_s, u"1000"_s);
    return env;
}

// Call this before start(), because the modifier runs while the child is being created. Linux ties
// the signal to the thread that starts the process, so that thread must last as long as the child
// should.
void endWithThisProcess(QProcess &process)
{
#ifdef Q_OS_LINUX
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec: system calls only. The signal is kept across
    // exec; the check covers a parent that died before the request was made.
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // An orphan gets a new parent, so an id other than the one taken before the fork means the
        // signal would never come.
        if (::getppid() != parent)
            ::_exit(127);
    });
#else
    Q_UNUSED(process);
#endif
}

// The folder must exist before its path is read, which the order of the members in the class
// ensures. The path is empty when the folder could not be created, and launch() then refuses.
ServerProcess::ServerProcess()
    : m_ownDataDir(std::make_unique<QTemporaryDir>()), m_dataDir(m_ownDataDir->path())
{
    endWithThisProcess(m_process);
}

ServerProcess::ServerProcess(QString dataDir) : m_dataDir(std::move(dataDir))
{
    endWithThisProcess(m_process);
}

ServerProcess::~ServerProcess()
{
    if (m_process.state() != QProcess::NotRunning)
        stop();
}

void ServerProcess::setEnvironmentValue(const QString &name, const QString &value)
{
    m_environment.insert(name, value);
}

bool ServerProcess::start(QString *error)
{
    return launch(0, error);
}

bool ServerProcess::restart(QString *error)
{
    if (m_process.state() != QProcess::NotRunning) {
        if (error)
            *error = u"the server still runs"_s;
        return false;
    }
    if (m_port == 0) {
        if (error)
            *error = u"never started"_s;
        return false;
    }
    return launch(m_port, error);
}

void ServerProcess::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(10000);
    // A later stop() finds this verdict and answers false.
    m_cleanExit = false;
}

// Port 0 lets the system pick a free port; restart() passes the earlier one instead.
bool ServerProcess::launch(quint16 port, QString *error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    if (m_dataDir.isEmpty()) {
        *error = u"no data folder"_s;
        return false;
    }
    m_cleanExit.reset();
    m_process.setProcessEnvironment(m_environment);
    // Sanitizer reports and warnings go straight to the test's own output.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(devServerPath(), QStringList{u"--listen"_s, u"127.0.0.1:%1"_s.arg(port),
                                                 u"--data"_s, m_dataDir} +
                                         m_extraArguments);

    const QDeadlineTimer deadline(StartTimeoutMs);
    // Looking for the line before the state means that a server which prints it and exits at once
    // is still read. The short waits let the state and the deadline be checked again at least
    // about every 200 ms.
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
            *error = u"server did not print its address (state %1, exit code %2)"_s
                         .arg(int(m_process.state()))
                         .arg(m_process.exitCode());
            return false;
        }
        m_process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200)));
    }
    m_firstLine = QString::fromUtf8(m_process.readLine()).chopped(1);
    static const QRegularExpression pattern(u"^listening on 127\\.0\\.0\\.1:(\\d+)$"_s);
    const auto match = pattern.match(m_firstLine);
    m_port = match.hasMatch() ? match.captured(1).toUShort() : 0;
    if (m_port == 0) {
        *error = u"unexpected first line: "_s + m_firstLine;
        return false;
    }
    return true;
}

bool ServerProcess::stop()
{
    if (m_cleanExit)
        return *m_cleanExit;
    // A server that ended by itself has no stored verdict and counts as unclean.
    if (m_process.state() == QProcess::NotRunning)
        return false;
    m_process.terminate();
    if (!m_process.waitForFinished(15000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
        m_cleanExit = false;
    } else {
        m_cleanExit = m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    return *m_cleanExit;
}

QUrl ServerProcess::url(const QString &pathAndQuery) const
{
    // The path is filled in last, so an escape in it such as "%20" is not taken for a placeholder.
    return QUrl(u"http://127.0.0.1:%1%2"_s.arg(m_port).arg(pathAndQuery));
}

QUrl ServerProcess::wsUrl(const QString &token) const
{
    return QUrl(u"ws://127.0.0.1:%1/ws?token=%2"_s.arg(m_port).arg(token));
}

QString ServerProcess::apiUrl() const
{
    return u"http://127.0.0.1:%1"_s.arg(m_port);
}

QString ServerProcess::wsBaseUrl() const
{
    return u"ws://127.0.0.1:%1"_s.arg(m_port);
}

QString ServerProcess::addUser(const QString &countryCode, const QString &phone,
                               const QString &password, const QString &name) const
{
    // This is a separate process with the environment of devServerEnvironment(), so values given
    // to setEnvironmentValue() do not reach it. The password goes through standard input as one
    // line.
    const CommandResult added =
        runDevServer({u"user"_s, u"add"_s, u"--data"_s, m_dataDir, u"--country-code"_s, countryCode,
                      u"--phone"_s, phone, u"--name"_s, name, u"--password-stdin"_s},
                     password.toUtf8() + '\n');
    static const QRegularExpression idPattern(u"^added user (\\S+):"_s);
    const auto match = idPattern.match(added.out);
    return added.exitCode == 0 && match.hasMatch() ? match.captured(1) : QString();
}

CommandResult runDevServer(const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.setProcessEnvironment(devServerEnvironment());
    endWithThisProcess(process);
    process.start(devServerPath(), arguments);
    process.write(input);
    // Lets a command that reads its input to the end see that end.
    process.closeWriteChannel();
    CommandResult result;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    // The exit code means something only after a normal exit. A crash gives -1 but keeps its
    // output, while a timeout gives -1 with both texts empty.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}
