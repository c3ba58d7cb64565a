/*
 * Follows NetworkManager's state over D-Bus and emits regained() when it turns to connectedGlobal
 * from another state. The constructor subscribes to changes, then asks for the current state
 * asynchronously; both results go into m_online, but only a change signal can emit.
 */
#include "network_watch.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace mivo {

namespace {
const QString service = QStringLiteral("org.freedesktop.NetworkManager");
const QString path = QStringLiteral("/org/freedesktop/NetworkManager");
const QString interface = QStringLiteral("org.freedesktop.NetworkManager");
constexpr int callTimeoutMs = 5000;
} // namespace

NetworkWatch::NetworkWatch(QDBusConnection bus, QObject *parent)
    : QObject(parent), m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    // Subscribed before the query, so that a change while the reply is under way is not missed.
    m_bus.connect(service, path, interface, QStringLiteral("StateChanged"), this,
                  SLOT(onStateChanged(uint)));
    // The state now, so that a network already down at start is known to come back.
    QDBusMessage ask = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    ask << interface << QStringLiteral("State");
    auto *call = new QDBusPendingCallWatcher(m_bus.asyncCall(ask, callTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        const QDBusPendingReply<QDBusVariant> reply = *call;
        call->deleteLater();
        // On an error or timeout m_online keeps its value.
        if (!reply.isError())
            m_online = reply.value().variant().toUInt() == connectedGlobal;
    });
}

void NetworkWatch::onStateChanged(uint state)
{
    const bool online = state == connectedGlobal;
    // States 20, 70, 70 emit once, at the first 70.
    if (online && !m_online)
        Q_EMIT regained();
    m_online = online;
}

} // namespace mivo
