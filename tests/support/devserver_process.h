#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace mivo::test {

// A development server of its own for one test: fresh data directory, free port on loopback,
// demo accounts loaded. Stopped when this object goes.
class DevServerProcess
{
public:
    DevServerProcess();
    ~DevServerProcess();

    bool isRunning() const { return m_port != 0; }
    QString apiUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QString wsUrl() const { return QStringLiteral("ws://127.0.0.1:%1").arg(m_port); }

    // Demo account that every fresh server holds.
    static QString demoCountryCode() { return QStringLiteral("+86"); }
    static QString demoPhone(int n = 1) { return QStringLiteral("1380000000%1").arg(n); }
    static QString demoPassword() { return QStringLiteral("demo1234"); }

    // Adds an account through the server's command line; true when it was added.
    bool addUser(const QString &countryCode, const QString &phone, const QString &password,
                 const QString &name);

private:
    QString program() const;

    QTemporaryDir m_data;
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace mivo::test
