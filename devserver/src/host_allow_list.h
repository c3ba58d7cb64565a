#pragma once

#include <QByteArrayView>
#include <QHostAddress>
#include <QString>
#include <QStringList>

// The names this server answers to in a request's Host header. A web page whose DNS name was
// rebound to the loopback address still sends its own name, so only names we know are let
// through: loopback, the listen address and whatever the operator adds with --allow-host.
class HostAllowList
{
public:
    HostAllowList() = default;
    HostAllowList(const QHostAddress &listenAddress, quint16 port, const QStringList &extraNames);

    // `host` is the header's value: a name or IP literal ("[v6]"), optionally ":PORT", where
    // PORT must be the one this server listens on.
    bool allows(QByteArrayView host) const;

    // A name --allow-host accepts: a DNS name, IPv4 address or "[IPv6]", without a port.
    // Returns it in the form allows() compares with (lower case), or an empty string.
    static QString normalizedName(const QString &name);

private:
    QStringList m_names; // lower case, IPv6 in brackets
    quint16 m_port = 0;
};
