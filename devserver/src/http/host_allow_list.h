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
    HostAllowList(const QHostAddress &listenAddress, const QStringList &extraNames);

    // `host` is the header's value: a name or IP literal ("[v6]"), optionally ":PORT". Only the
    // name counts: a relay or port forwarding in front of the server makes clients name
    // another port, and a rebound page is told apart by its name anyway.
    bool allows(QByteArrayView host) const;

    // A name --allow-host accepts: a DNS name, IPv4 address or "[IPv6]", without a port.
    // Returns it in the form allows() compares with (lower case), or an empty string.
    static QString normalizedName(const QString &name);

private:
    QStringList m_names; // lower case, IPv6 in brackets
};
