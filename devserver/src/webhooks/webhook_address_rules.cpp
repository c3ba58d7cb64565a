#include "webhooks/webhook_address_rules.h"

#include <QList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace WebhookAddressRules {

namespace {

// Ranges (link-local) and single addresses of metadata and host-agent services that some
// clouds put outside them.
const QList<std::pair<QHostAddress, int>> &forbiddenRanges()
{
    static const QList<std::pair<QHostAddress, int>> ranges{
        {QHostAddress(u"169.254.0.0"_s), 16},     {QHostAddress(u"fe80::"_s), 10},
        {QHostAddress(u"100.100.100.200"_s), 32}, {QHostAddress(u"168.63.129.16"_s), 32},
        {QHostAddress(u"fd00:ec2::254"_s), 128},
    };
    return ranges;
}

// IPv4 space that is not a public host: a translated form pointing here can only be a way
// around the rules, since a bot on this machine or the local network has its plain address.
const QList<std::pair<QHostAddress, int>> &nonPublicV4Ranges()
{
    static const QList<std::pair<QHostAddress, int>> ranges{
        {QHostAddress(u"0.0.0.0"_s), 8},      {QHostAddress(u"10.0.0.0"_s), 8},
        {QHostAddress(u"100.64.0.0"_s), 10},  {QHostAddress(u"127.0.0.0"_s), 8},
        {QHostAddress(u"169.254.0.0"_s), 16}, {QHostAddress(u"172.16.0.0"_s), 12},
        {QHostAddress(u"192.0.0.0"_s), 24},   {QHostAddress(u"192.168.0.0"_s), 16},
        {QHostAddress(u"198.18.0.0"_s), 15},  {QHostAddress(u"224.0.0.0"_s), 3},
    };
    return ranges;
}

bool isInAny(const QHostAddress &address, const QList<std::pair<QHostAddress, int>> &ranges)
{
    return std::any_of(ranges.begin(), ranges.end(), [&](const auto &range) {
        return address.isInSubnet(range.first, range.second);
    });
}

// The IPv4 address an IPv6 address carries for a translator or tunnel to reach: NAT64
// (64:ff9b::/96) and IPv4-compatible (::a.b.c.d) in the low 32 bits, 6to4 (2002::/16) in bits
// 16..47. "::" and "::1" are IPv6's own unspecified and loopback addresses, not IPv4 ones.
std::optional<QHostAddress> embeddedV4(const QHostAddress &address)
{
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return std::nullopt;
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    const auto v4At = [&](int first) {
        return QHostAddress(quint32(bytes[first]) << 24 | quint32(bytes[first + 1]) << 16 |
                            quint32(bytes[first + 2]) << 8 | quint32(bytes[first + 3]));
    };
    if (address.isInSubnet(QHostAddress(u"2002::"_s), 16))
        return v4At(2);
    if (address.isInSubnet(QHostAddress(u"64:ff9b::"_s), 96))
        return v4At(12);
    if (address.isInSubnet(QHostAddress(u"::"_s), 96) && v4At(12).toIPv4Address() > 1)
        return v4At(12);
    return std::nullopt;
}

} // namespace

bool isForbidden(const QHostAddress &address)
{
    // "::ffff:169.254.169.254" reaches the same place as "169.254.169.254".
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    const QHostAddress plain = isV4 ? QHostAddress(v4) : address;
    if (isInAny(plain, forbiddenRanges()))
        return true;
    // The local-use NAT64 prefix puts the IPv4 address where its own length says, which the
    // address alone does not tell.
    if (plain.isInSubnet(QHostAddress(u"64:ff9b:1::"_s), 48))
        return true;
    const auto carried = embeddedV4(plain);
    return carried &&
           (isInAny(*carried, forbiddenRanges()) || isInAny(*carried, nonPublicV4Ranges()));
}

bool isForbiddenName(const QString &host)
{
    QString name = host.toLower();
    if (name.endsWith(u'.'))
        name.chop(1);
    return name == u"metadata"_s || name == u"metadata.google.internal"_s ||
           name == u"instance-data"_s || name.endsWith(u".metadata.google.internal"_s);
}

std::optional<QString> problemWith(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != u"http"_s && url.scheme() != u"https"_s))
        return u"webhookUrl must be an http or https address"_s;
    const QHostAddress literal(url.host());
    if ((!literal.isNull() && isForbidden(literal)) || isForbiddenName(url.host()))
        return u"webhookUrl must not point at a link-local or cloud metadata address, nor at a "
               "non-public IPv4 address wrapped in IPv6"_s;
    return std::nullopt;
}

} // namespace WebhookAddressRules
