#include "auth_gate_model.h"

#include "auth_state.h"

namespace mivo {

AuthGateModel::AuthGateModel(QObject *parent) : QObject(parent) {}

void AuthGateModel::setAuth(AuthState *auth)
{
    if (m_auth || !auth)
        return;
    m_auth = auth;
    Q_EMIT authChanged();
    checkAuth();
}

QCoro::Task<> AuthGateModel::checkAuth()
{
    QPointer self(this);
    const bool signedIn = co_await m_auth->tryAutoLogin();
    if (!self)
        co_return;
    if (signedIn) {
        // `checking` stays set: the loading view shows until the home screen replaces the gate.
        Q_EMIT this->signedIn();
        co_return;
    }
    m_checking = false;
    Q_EMIT checkingChanged();
}

} // namespace mivo
