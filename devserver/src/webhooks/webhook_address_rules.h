#pragma once

#include <QHostAddress>
#include <QString>
#include <QUrl>

#include <optional>

// Where a webhook may point. Bots usually run on this machine or the local network, so loopback
// and private addresses are fine; link-local addresses and cloud metadata services never are:
// a webhook there would let a bot owner read the host's cloud credentials through the server.
// IPv6 forms that carry an IPv4 address for a translator or tunnel (NAT64, 6to4,
// IPv4-compatible) must carry a public one.
namespace WebhookAddressRules {

bool isForbidden(const QHostAddress &address);
// Names of metadata services that resolve to them only inside a cloud.
bool isForbiddenName(const QString &host);
// Why the address may not be used as a webhook (scheme, host, literal address or known name),
// or nothing. A name that resolves to a forbidden address is caught when delivering.
std::optional<QString> problemWith(const QUrl &url);

} // namespace WebhookAddressRules
