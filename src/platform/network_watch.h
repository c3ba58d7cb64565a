#pragma once

#include <QDBusConnection>
#include <QObject>

namespace mivo {

// Tells when the computer's connection to the internet comes back, as NetworkManager reports it
// on the system bus. Where NetworkManager does not run, nothing is ever reported.
class NetworkWatch final : public QObject
{
    Q_OBJECT

public:
    // NetworkManager's state for a connection that reaches the internet.
    static constexpr uint connectedGlobal = 70;

    explicit NetworkWatch(QDBusConnection bus, QObject *parent = nullptr);

Q_SIGNALS:
    // The internet is reachable again after it was not. Never for the state found at start.
    void regained();

private Q_SLOTS:
    void onStateChanged(uint state);

private:
    QDBusConnection m_bus;
    // Until told otherwise the connection counts as there, so that learning the state is not
    // taken for the network coming back.
    bool m_online = true;
};

} // namespace mivo
