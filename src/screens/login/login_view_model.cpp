#include "login_view_model.h"

#include "auth_state.h"
#include "mivo_app.h"
#include "storage.h"

#include <QPointer>

namespace mivo {

LoginViewModel::LoginViewModel(QObject *parent)
    : QObject(parent), m_auth(MivoApp::instance()->auth())
{
    connect(&m_auth, &AuthState::changed, this, &LoginViewModel::authChanged);
    loadSavedPrefs();
}

QCoro::Task<> LoginViewModel::loadSavedPrefs()
{
    QPointer self(this);
    Storage &storage = MivoApp::instance()->storage();
    const bool remember = storage.getRememberPassword();
    const bool autoLogin = storage.getAutoLogin();
    if (remember) {
        const auto credentials = co_await storage.getSavedCredentials();
        if (!self)
            co_return;
        if (credentials) {
            m_countryCode = credentials->countryCode;
            m_phone = credentials->phone;
            m_password = credentials->password;
            Q_EMIT fieldsChanged();
        }
    }
    m_rememberPassword = remember;
    m_autoLogin = autoLogin;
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
    return m_auth.isLoading();
}

QString LoginViewModel::error() const
{
    return m_auth.errorText();
}

bool LoginViewModel::hasError() const
{
    return m_auth.hasError();
}

void LoginViewModel::doLogin()
{
    login();
}

QCoro::Task<> LoginViewModel::login()
{
    QPointer self(this);
    const QString countryCode = m_countryCode.trimmed();
    const QString phone = m_phone.trimmed();
    const QString password = m_password;
    if (!co_await m_auth.login(countryCode, phone, password) || !self)
        co_return;

    const bool remember = m_rememberPassword;
    auto remembered = [remember](const QString &value) {
        return remember ? std::optional<QString>(value) : std::nullopt;
    };
    co_await MivoApp::instance()->storage().saveLoginPrefs(
        m_autoLogin, remembered(countryCode), remembered(password), remembered(phone), remember);
    if (!self)
        co_return;
    Q_EMIT loggedIn();
    MivoApp::instance()->showHome();
}

} // namespace mivo
