/*
 * Carries what is typed on the login screen between the auth store, which gives the saved login
 * and signs in, and the server store, which holds the address in use. doLogin() applies the typed
 * server first and signs in only when applyServer() returns true, so a switch that empties or
 * refills the fields ends that attempt. The coroutines test a QPointer to this object after each
 * wait, since the screen can be gone by then.
 */
#include "login_view_model.h"

#include "auth_state.h"

#include <QPointer>

namespace mivo {

LoginViewModel::LoginViewModel(QObject *parent) : QObject(parent) {}

void LoginViewModel::setAuth(AuthState *auth)
{
    // The first store stays as long as it lives and later calls are ignored, so the connection is
    // made once and the saved login does not overwrite typed fields again from here.
    if (m_auth || !auth)
        return;
    m_auth = auth;
    connect(auth, &AuthState::changed, this, &LoginViewModel::authChanged);
    Q_EMIT authChanged();
    loadSavedPrefs();
}

QCoro::Task<> LoginViewModel::loadSavedPrefs()
{
    QPointer self(this);
    const AuthState::SavedLogin saved = co_await m_auth->savedLogin();
    if (!self)
        co_return;
    if (saved.credentials) {
        m_countryCode = saved.credentials->countryCode;
        m_phone = saved.credentials->phone;
        m_password = saved.credentials->password;
        // Typing over the fields does not clear this: an edited saved login still counts as saved
        // in applyServer().
        m_filledFromSaved = true;
        Q_EMIT fieldsChanged();
    }
    m_rememberPassword = saved.rememberPassword;
    m_autoLogin = saved.autoLogin;
    Q_EMIT optionsChanged();
}

void LoginViewModel::setCountryCode(const QString &value)
{
    if (value != m_countryCode) {
        m_countryCode = value;
        Q_EMIT fieldsChanged();
    }
}

void LoginViewModel::setPhone(const QString &value)
{
    if (value != m_phone) {
        m_phone = value;
        Q_EMIT fieldsChanged();
    }
}

void LoginViewModel::setPassword(const QString &value)
{
    if (value != m_password) {
        m_password = value;
        Q_EMIT fieldsChanged();
    }
}

void LoginViewModel::setRememberPassword(bool value)
{
    m_rememberPassword = value;
    if (!value)
        m_autoLogin = false;
    Q_EMIT optionsChanged();
}

void LoginViewModel::setAutoLogin(bool value)
{
    m_autoLogin = value;
    if (value)
        m_rememberPassword = true;
    Q_EMIT optionsChanged();
}

bool LoginViewModel::isLoading() const
{
    return m_auth && m_auth->isLoading();
}

QString LoginViewModel::error() const
{
    return m_auth ? m_auth->errorText() : QString();
}

bool LoginViewModel::hasError() const
{
    return m_auth && m_auth->hasError();
}

void LoginViewModel::setServer(ServerChoice *server)
{
    if (m_server || !server)
        return;
    m_server = server;
    m_serverAddress = server->apiUrl();
    Q_EMIT serverChanged();
}

void LoginViewModel::setServerAddress(const QString &value)
{
    if (value == m_serverAddress)
        return;
    m_serverAddress = value;
    m_serverError.clear();
    Q_EMIT serverChanged();
}

bool LoginViewModel::applyServer()
{
    if (!m_server)
        return true;
    // Compared with apiUrl() after choose(), not with the typed text, so only a change of the
    // address in use counts as a switch.
    const QString before = m_server->apiUrl();
    m_serverError = m_server->choose(m_serverAddress);
    if (!m_serverError.isEmpty()) {
        Q_EMIT serverChanged();
        return false;
    }
    m_serverAddress = m_server->apiUrl();
    Q_EMIT serverChanged();
    if (m_server->apiUrl() == before)
        return true;
    // What the person typed is theirs to send anywhere; what a saved login filled in is not.
    if (!m_filledFromSaved && !(m_phone.isEmpty() && m_password.isEmpty()))
        return true;
    if (m_filledFromSaved) {
        m_countryCode = defaultCountryCode;
        m_phone.clear();
        m_password.clear();
        m_filledFromSaved = false;
        Q_EMIT fieldsChanged();
    }
    if (m_auth)
        loadSavedPrefs();
    // The server has changed, yet the login stops here: the fields are empty or still waiting for
    // the new server's saved login.
    return false;
}

void LoginViewModel::doLogin()
{
    if (applyServer())
        login();
}

QCoro::Task<> LoginViewModel::login()
{
    QPointer self(this);
    // Copied before the first wait, so what is remembered is what was sent, even if the fields are
    // edited meanwhile.
    const QString countryCode = m_countryCode.trimmed();
    const QString phone = m_phone.trimmed();
    const QString password = m_password;
    if (!m_auth)
        co_return;
    QPointer auth(m_auth);
    if (!co_await auth->login(countryCode, phone, password) || !self || !auth)
        co_return;
    co_await auth->rememberLogin(m_autoLogin, m_rememberPassword, countryCode, phone, password);
    if (!self)
        co_return;
    Q_EMIT loggedIn();
}

} // namespace mivo
