#include "auth_state.h"

#include "api_client.h"
#include "api_errors.h"
#include "client_log.h"
#include "failure_text.h"
#include "storage.h"

#include <QPointer>

namespace mivo {

namespace {

// The server's word on the token the REST client carries: whose it is, or that it is refused
// (401). A server that cannot be reached or answers nonsense gives neither.
struct TokenCheck
{
    std::optional<User> me;
    bool rejected = false;
};

// The REST client outlives every store, so the check needs nothing of the caller after its wait.
QCoro::Task<TokenCheck> checkToken(ApiClient &api, const char *failureLine)
{
    TokenCheck check;
    try {
        check.me = co_await api.getMe();
    } catch (const ApiException &failure) {
        check.rejected = failure.status() == 401;
        qCWarning(lcClient) << failureLine << failure.what();
    } catch (const std::exception &failure) {
        qCWarning(lcClient) << failureLine << failure.what();
    }
    co_return check;
}

} // namespace

AuthState::AuthState(ApiClient &api, Storage &storage, QObject *parent)
    : QObject(parent), m_api(api), m_storage(storage)
{
}

QCoro::Task<bool> AuthState::tryAutoLogin()
{
    QPointer self(this);
    if (!m_storage.getAutoLogin())
        co_return false;

    if (const std::optional<QString> saved = m_storage.getToken()) {
        m_api.setToken(*saved);
        TokenCheck check = co_await checkToken(m_api, "start-up check failed:");
        std::optional<User> me = std::move(check.me);
        const bool rejected = check.rejected;
        if (!self)
            co_return false;
        // Only a server that refuses the token ends the saved login. One that cannot be reached
        // (a laptop started on a train) or answers nonsense leaves it, and the user works from
        // what this device kept until the server is back.
        if (!me && !rejected)
            me = m_storage.savedUser();
        if (me) {
            m_token = *saved;
            m_user = std::move(me);
            m_storage.saveUser(*m_user);
            m_tokenUnchecked = false;
            Q_EMIT changed();
            co_return true;
        }
        m_api.setToken(std::nullopt);
        // Only a refusal ends the token. The cached user stays either way: it says whose
        // history this device holds until someone else signs in.
        if (rejected)
            m_storage.forgetToken();
        else
            m_tokenUnchecked = true;
    }

    const std::optional<Storage::Credentials> credentials =
        co_await m_storage.getSavedCredentials();
    if (!self)
        co_return false;
    if (credentials)
        co_return co_await login(credentials->countryCode, credentials->phone,
                                 credentials->password);
    co_return false;
}

QCoro::Task<bool> AuthState::login(QString countryCode, QString phone, QString password)
{
    QPointer self(this);
    m_isLoading = true;
    m_error.reset();
    Q_EMIT changed();

    std::optional<LoginResult> result;
    std::optional<QString> failure;
    try {
        result = co_await m_api.login(countryCode, phone, password);
    } catch (const ApiException &e) {
        failure = e.error();
    } catch (const std::exception &error) {
        // No connection, or an answer that does not decode: the internals are not for the user.
        qCWarning(lcClient) << "login failed:" << error.what();
        failure = translatedText(QStringLiteral("connectionFailed"));
    }
    if (!self)
        co_return false;

    if (result) {
        const std::optional<User> before = m_storage.savedUser();
        m_token = result->token;
        m_user = result->user;
        m_tokenUnchecked = false;
        m_api.setToken(result->token);
        m_storage.saveToken(result->token);
        m_storage.saveUser(result->user);
        if (before && before->id != result->user.id)
            Q_EMIT accountReplaced(before->id);
    }
    m_error = failure;
    m_isLoading = false;
    Q_EMIT changed();
    co_return result.has_value();
}

void AuthState::resume(const QString &token, const User &user)
{
    m_token = token;
    m_user = user;
    m_api.setToken(token);
    m_error.reset();
    Q_EMIT changed();
}

QCoro::Task<bool> AuthState::checkSavedLogin()
{
    QPointer self(this);
    try {
        User me = co_await m_api.getMe();
        if (self && m_user) {
            m_user = std::move(me);
            m_storage.saveUser(*m_user);
            Q_EMIT changed();
        }
    } catch (const ApiException &failure) {
        qCWarning(lcClient) << "saved login check failed:" << failure.what();
        co_return failure.status() == 401;
    } catch (const std::exception &failure) {
        qCWarning(lcClient) << "saved login check failed:" << failure.what();
    }
    co_return false;
}

QCoro::Task<bool> AuthState::retrySavedToken()
{
    const std::optional<QString> saved = m_storage.getToken();
    if (!m_tokenUnchecked || signedIn() || m_isLoading || !saved)
        co_return false;
    QPointer self(this);
    m_api.setToken(*saved);
    TokenCheck check = co_await checkToken(m_api, "saved login retry failed:");
    std::optional<User> me = std::move(check.me);
    const bool rejected = check.rejected;
    // Someone signed in by hand meanwhile, or is doing so: theirs is the login now.
    if (!self || signedIn() || m_isLoading || m_storage.getToken() != saved)
        co_return false;
    if (!me) {
        m_api.setToken(std::nullopt);
        if (rejected) {
            m_tokenUnchecked = false;
            m_storage.forgetToken();
        }
        co_return false;
    }
    m_tokenUnchecked = false;
    m_token = *saved;
    m_user = std::move(me);
    m_error.reset();
    m_storage.saveUser(*m_user);
    Q_EMIT changed();
    co_return true;
}

void AuthState::endRefusedLogin()
{
    m_user.reset();
    m_token.reset();
    m_tokenUnchecked = false;
    m_api.setToken(std::nullopt);
    m_storage.forgetToken();
    Q_EMIT changed();
}

QCoro::Task<bool> AuthState::renewWithSavedCredentials()
{
    QPointer self(this);
    const std::optional<Storage::Credentials> credentials =
        co_await m_storage.getSavedCredentials();
    if (!self || !credentials)
        co_return false;
    co_return co_await login(credentials->countryCode, credentials->phone, credentials->password);
}

void AuthState::logout()
{
    m_user.reset();
    m_token.reset();
    m_tokenUnchecked = false;
    m_api.setToken(std::nullopt);
    m_storage.clear();
    // The secure entry is removed in the background; every preference key is gone already.
    m_storage.clearCredentials();
    Q_EMIT changed();
}

QCoro::Task<std::optional<QString>> AuthState::changePassword(QString oldPassword,
                                                              QString newPassword)
{
    try {
        co_await m_api.changePassword(oldPassword, newPassword);
    } catch (const ApiException &e) {
        co_return e.error();
    } catch (const std::exception &) {
        co_return QStringLiteral("Failed to change password");
    }
    co_return std::nullopt;
}

QCoro::Task<bool> AuthState::updateProfile(std::optional<QString> avatarUrl,
                                           std::optional<QString> displayName)
{
    if (!m_user)
        co_return false;
    QPointer self(this);
    std::optional<User> fresh;
    try {
        co_await m_api.updateProfile(m_user->id, avatarUrl, displayName);
        fresh = co_await m_api.getMe();
    } catch (const std::exception &) {
        co_return false;
    }
    if (!self)
        co_return false;
    m_user = std::move(fresh);
    m_storage.saveUser(*m_user);
    Q_EMIT changed();
    co_return true;
}

QCoro::Task<AuthState::SavedLogin> AuthState::savedLogin()
{
    SavedLogin saved;
    saved.rememberPassword = m_storage.getRememberPassword();
    saved.autoLogin = m_storage.getAutoLogin();
    if (saved.rememberPassword)
        saved.credentials = co_await m_storage.getSavedCredentials();
    co_return saved;
}

QCoro::Task<> AuthState::rememberLogin(bool autoLogin, bool rememberPassword, QString countryCode,
                                       QString phone, QString password)
{
    auto remembered = [rememberPassword](QString value) {
        return rememberPassword ? std::optional<QString>(std::move(value)) : std::nullopt;
    };
    co_await m_storage.saveLoginPrefs(autoLogin, remembered(countryCode), remembered(password),
                                      remembered(phone), rememberPassword);
}

} // namespace mivo
