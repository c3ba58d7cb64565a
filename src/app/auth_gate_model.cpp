/*
 * Runs the start-up login and reports either a signed-in user or the end of the check. start()
 * passes the auth store to setAuth() only when nothing could be resumed from the device; setAuth()
 * accepts one store and starts checkAuth() at once. A saved token left unchecked arms the
 * single-shot timer, and retrySavedLogin() arms it again while that stays so.
 */
#include "auth_gate_model.h"

#include "auth_state.h"

namespace mivo {

AuthGateModel::AuthGateModel(QObject *parent) : QObject(parent)
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(firstRetry);
    connect(&m_retry, &QTimer::timeout, this, &AuthGateModel::retrySavedLogin);
}

void AuthGateModel::setApp(MivoApp *app)
{
    if (m_app == app)
        return;
    m_app = app;
    Q_EMIT appChanged();
}

void AuthGateModel::start()
{
    if (m_app && !m_app->resumeFromDevice())
        setAuth(&m_app->auth());
}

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
    // The model can be destroyed while the login is awaited, so its members are touched afterwards
    // only if this guard still holds.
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
    if (m_auth && m_auth->hasUncheckedToken())
        m_retry.start();
}

QCoro::Task<> AuthGateModel::retrySavedLogin()
{
    QPointer self(this);
    if (!m_auth || m_auth->signedIn())
        co_return;
    const bool signedIn = co_await m_auth->retrySavedToken();
    if (!self || !m_auth)
        co_return;
    if (signedIn) {
        Q_EMIT this->signedIn();
        co_return;
    }
    if (m_auth->hasUncheckedToken() && !m_auth->signedIn()) {
        // The waits run 2, 4, 8, 16, 32 and then 60 seconds, since 64 is capped.
        m_retry.setInterval(std::min(m_retry.intervalAsDuration() * 2, longestRetry));
        m_retry.start();
    }
}

} // namespace mivo
