/*
 * Decides whether a webhook URL may be used, working from its text without resolving names.
 * problemWith() returns a message for the first rule broken, or nullopt if none is. It applies
 * isForbidden() when the host is a literal address and isForbiddenName() to the host as written.
 */
#include "webhook_address_rules.h"

#include <QList>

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

} // namespace

bool isForbidden(const QHostAddress &address)
{
    // "::ffff:169.254.169.254" reaches the same place as "169.254.169.254".
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    const QHostAddress plain = isV4 ? QHostAddress(v4) : address;
    for (const auto &[network, prefix] : forbiddenRanges()) {
        if (plain.isInSubnet(network, prefix))
            return true;
    }
    return false;
}

bool isForbiddenName(const QString &host)
{
    // Case and one trailing dot do not change which host a name means, so "Metadata." is compared
    // as "metadata".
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
    // A host that is not an IP literal gives a null address, which skips the range check and
    // leaves the name check to decide.
    const QHostAddress literal(url.host());
    if ((!literal.isNull() && isForbidden(literal)) || isForbiddenName(url.host()))
        return u"webhookUrl must not point at a link-local or cloud metadata address"_s;
    return std::nullopt;
}

} // namespace WebhookAddressRules
