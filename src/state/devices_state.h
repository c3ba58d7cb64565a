#pragma once

#include "device.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <optional>

namespace mivo {

class ApiClient;
class Session;

// The account's devices that are online now, and signing them out. A device that finds
// itself signed out by them ends its own login, the same as being kicked.
class DevicesState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the session")

public:
    // For the login `session`, which owns this and ends when this device is signed out.
    DevicesState(ApiClient &api, Session &session, QObject *parent = nullptr);

    // The id the server gave this window's realtime connection; empty before it has one.
    QString ownConnectionId() const;

    // In the server's order. None when the server no longer takes this device's login: the
    // session has then ended. A list that could not be had for another reason is empty.
    QCoro::Task<std::optional<QList<Device>>> list();

    enum class KickOutcome
    {
        // The server did not do it; the device stays.
        Failed,
        Kicked,
        // It was this window's own connection, or the session went meanwhile: it has ended.
        SignedOut,
    };
    QCoro::Task<KickOutcome> kick(QString deviceId);

private:
    ApiClient &m_api;
    Session &m_session;
};

} // namespace mivo
