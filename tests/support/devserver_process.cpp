/*
 * Runs the development server as a child process and finds out where it listens. The constructor
 * blocks until the server prints a line, exits or 20 seconds pass, then stores the port that the
 * header's URLs are built from; a port of 0 means the start failed. addUser() runs the same
 * program again on the same data directory, with the same environment.
 */
#include "devserver_process.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>

namespace mivo::test {

DevServerProcess::DevServerProcess()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Fast hashes keep the tests quick; the hashing itself is the same.
    environment.insert(QStringLiteral("MIVO_DEVSERVER_PBKDF2_ITERATIONS"), QStringLiteral("1000"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program(),
                    {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                     QStringLiteral("--data"), m_data.path()});
    QDeadlineTimer deadline(20000);
    while (!m_process.canReadLine() && !deadline.hasExpired()
           && m_process.state() != QProcess::NotRunning)
        m_process.waitForReadyRead(100);
    const QByteArray line = m_process.readLine().trimmed();
    const qsizetype colon = line.lastIndexOf(':');
    if (line.startsWith("listening on ") && colon > 0)
        m_port = line.mid(colon + 1).toUShort();
}

QString DevServerProcess::program() const
{
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("MIVO_DEVSERVER"),
                                                          QStringLiteral(MIVO_DEVSERVER_PATH));
}

bool DevServerProcess::addUser(const QString &countryCode, const QString &phone,
                               const QString &password, const QString &name)
{
    QProcess command;
    command.setProcessEnvironment(m_process.processEnvironment());
    command.start(program(), {QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("--data"),
                              m_data.path(), QStringLiteral("--country-code"), countryCode,
                              QStringLiteral("--phone"), phone, QStringLiteral("--password"),
                              password, QStringLiteral("--name"), name});
    return command.waitForFinished(20000) && command.exitStatus() == QProcess::NormalExit
           && command.exitCode() == 0;
}

DevServerProcess::~DevServerProcess()
{
    // Asks first and kills after 5 seconds; the process should be gone before m_data removes its
    // directory.
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(2000);
}

} // namespace mivo::test
