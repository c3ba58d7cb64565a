#pragma once

#include "login_credentials.h"
#include "user.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <optional>

namespace mivo {

class ApiClient;
class Storage;

// The signed-in account: login, start-up login, logout, password and profile changes. It is the
// only place that sets or clears the shared client's token.
class AuthState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the application root")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(QString userId READ userId NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)

public:
    AuthState(ApiClient &api, Storage &storage, QObject *parent = nullptr);

    ApiClient &api() const { return m_api; }
    Storage &storage() const { return m_storage; }

    const std::optional<User> &user() const { return m_user; }
    const std::optional<QString> &token() const { return m_token; }
    const std::optional<QString> &error() const { return m_error; }
    bool isLoading() const { return m_isLoading; }

    QString errorText() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    bool signedIn() const { return m_user.has_value(); }
    QString userId() const { return m_user ? m_user->id : QString(); }
    QString displayName() const { return m_user ? m_user->displayName : QString(); }

    // True when signed in at the end: with the saved token, else with remembered credentials.
    QCoro::Task<bool> tryAutoLogin();
    QCoro::Task<bool> login(QString countryCode, QString phone, QString password);
    // Signs in with a token and user saved earlier, without asking the server; the caller
    // checks the login with checkSavedLogin() while the user already works.
    void resume(const QString &token, const User &user);
    // Asks the server who the token belongs to: true when it refused the token (401). Any
    // other failure leaves the login as it is; an answer refreshes the user.
    QCoro::Task<bool> checkSavedLogin();
    // After the server refused the saved token: signs in again with the remembered
    // credentials, if there are any. True when that worked (the token is new).
    QCoro::Task<bool> renewWithSavedCredentials();
    // The start-up check could not reach the server and nothing cached let the user in: the
    // saved token is still to be tried.
    bool hasUncheckedToken() const { return m_tokenUnchecked; }
    // Tries that token again; true when it signed the user in. A refusal ends it.
    QCoro::Task<bool> retrySavedToken();
    // The server refused a resumed login and nothing signed in again: signed out, the token
    // gone, and everything the user chose to remember (credentials, options) left as it is.
    void endRefusedLogin();
    void logout();

    // The login options and credentials the login screen starts from.
    struct SavedLogin
    {
        bool rememberPassword = false;
        bool autoLogin = false;
        std::optional<LoginCredentials> credentials;
    };
    QCoro::Task<SavedLogin> savedLogin();
    // After a successful login: keeps the options, and the credentials only when remembered.
    QCoro::Task<> rememberLogin(bool autoLogin, bool rememberPassword, QString countryCode,
                                QString phone, QString password);
    // None on success, else the text to show.
    QCoro::Task<std::optional<QString>> changePassword(QString oldPassword, QString newPassword);
    QCoro::Task<bool> updateProfile(std::optional<QString> avatarUrl,
                                    std::optional<QString> displayName);

Q_SIGNALS:
    // Something the screens show has changed.
    void changed();
    // A login as someone else than the account this device last kept: that account's local
    // data is no longer wanted.
    void accountReplaced(const QString &previousUserId);

private:
    ApiClient &m_api;
    Storage &m_storage;
    std::optional<User> m_user;
    std::optional<QString> m_token;
    std::optional<QString> m_error;
    bool m_isLoading = false;
    bool m_tokenUnchecked = false;
};

} // namespace mivo
