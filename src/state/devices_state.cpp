#include "devices_state.h"

#include "api_client.h"
#include "api_errors.h"
#include "client_log.h"
#include "session.h"

#include <QPointer>

namespace mivo {

DevicesState::DevicesState(ApiClient &api, Session &session, QObject *parent)
    : QObject(parent), m_api(api), m_session(session)
{
}

QString DevicesState::ownConnectionId() const
{
    return m_session.connectionId().value_or(QString());
}

QCoro::Task<std::optional<QList<Device>>> DevicesState::list()
{
    QPointer self(this);
    QList<Device> devices;
    bool signedOut = false;
    try {
        devices = co_await m_api.getDevices();
    } catch (const ApiException &failure) {
        signedOut = failure.status() == 401;
        qCWarning(lcClient) << "device list failed:" << failure.what();
    } catch (const std::exception &failure) {
        // A list that could not be had looks like an empty one.
        qCWarning(lcClient) << "device list failed:" << failure.what();
    }
    if (!signedOut)
        co_return devices;
    // This device was among those signed out: the same as being kicked.
    if (self)
        m_session.logout();
    co_return std::nullopt;
}

QCoro::Task<DevicesState::KickOutcome> DevicesState::kick(QString deviceId)
{
    QPointer self(this);
    try {
        co_await m_api.kickDevice(deviceId);
    } catch (const std::exception &failure) {
        qCWarning(lcClient) << "signing a device out failed:" << failure.what();
        co_return KickOutcome::Failed;
    }
    // The session went while the server answered: nothing of it is left to update.
    if (!self)
        co_return KickOutcome::SignedOut;
    if (m_session.connectionId() == deviceId) {
        m_session.logout();
        co_return KickOutcome::SignedOut;
    }
    co_return KickOutcome::Kicked;
}

} // namespace mivo
