#pragma once

#include "preference_store.h"
#include "secure_store.h"
#include "user.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace mivo {

// What is kept between runs for signing in: the token, a cached copy of the user, the two login
// options and the remembered credentials. The remembered password lives in the secure store,
// never in the preference file.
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

    struct Credentials
    {
        QString countryCode;
        QString password;
        QString phone;
    };

    Storage(PreferenceStore &preferences, SecureStore &secureStore)
        : m_preferences(preferences), m_secureStore(secureStore)
    {
    }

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
    QCoro::Task<> forgetRememberedPassword();
    QCoro::Task<std::optional<QString>> rememberedPassword();

    PreferenceStore &m_preferences;
    SecureStore &m_secureStore;
};

} // namespace mivo
