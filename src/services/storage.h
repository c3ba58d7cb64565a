#pragma once

#include "login_credentials.h"
#include "preference_store.h"
#include "secure_store.h"
#include "user.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace mivo {

// What is kept between runs for signing in: the token, a cached copy of the user, the two login
// options and the remembered credentials. The remembered password lives in the secure store,
// never in the preference file. All of it belongs to the server it was saved for: started
// against another server, the client finds none of it, so a token or password is never
// offered to a server it was not made for.
class Storage
{
public:
    static inline const QString tokenKey = QStringLiteral("mivo_token");
    static inline const QString userKey = QStringLiteral("mivo_user");
    static inline const QString rememberPasswordKey = QStringLiteral("mivo_remember_pwd");
    static inline const QString autoLoginKey = QStringLiteral("mivo_auto_login");
    static inline const QString countryCodeKey = QStringLiteral("mivo_country_code");
    static inline const QString phoneKey = QStringLiteral("mivo_phone");
    // Where earlier releases kept the remembered password, Base64 in the clear.
    static inline const QString legacyPasswordKey = QStringLiteral("mivo_password");
    // The origin of the server the saved login belongs to.
    static inline const QString serverKey = QStringLiteral("mivo_server");

    using Credentials = LoginCredentials;

    // `server` is the REST base URL in use; without one, the saved login is not bound to any.
    Storage(PreferenceStore &preferences, SecureStore &secureStore, const QString &server = {});
    // Another server was chosen: from now on, only what was saved for it is found.
    void setServer(const QString &server);

    void saveToken(const QString &token);
    std::optional<QString> getToken() const;
    void saveUser(const User &user);
    // The user saved with the token; none when absent or unreadable.
    std::optional<User> savedUser() const;
    void clear();
    // Only the token; the cached user stays.
    void forgetToken();

    QCoro::Task<> saveLoginPrefs(bool autoLogin, std::optional<QString> countryCode,
                                 std::optional<QString> password, std::optional<QString> phone,
                                 bool rememberPassword);
    bool getRememberPassword() const;
    bool getAutoLogin() const;
    QCoro::Task<std::optional<Credentials>> getSavedCredentials();
    QCoro::Task<> clearCredentials();

private:
    // Whether what is saved was saved for this server. A login saved before logins were bound
    // to their server counts as this server's; the next save binds it.
    bool belongsHere() const;
    // Saving for this server: a login kept for another server is dropped first.
    void bindHere();
    QCoro::Task<> forgetRememberedPassword();
    QCoro::Task<std::optional<QString>> rememberedPassword();

    PreferenceStore &m_preferences;
    SecureStore &m_secureStore;
    QString m_server;
};

} // namespace mivo
