#include "storage.h"

#include "decode_error.h"
#include "server_address.h"

#include <QJsonDocument>
#include <QStringDecoder>

namespace mivo {

namespace {

// Base64 of UTF-8 bytes, as earlier releases wrote it; none when either step fails.
std::optional<QString> decodeLegacyPassword(const QString &stored)
{
    const auto bytes =
        QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString password = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return password;
}

} // namespace

Storage::Storage(PreferenceStore &preferences, SecureStore &secureStore, const QString &server)
    : m_preferences(preferences), m_secureStore(secureStore), m_server(serverOrigin(server))
{
}

void Storage::setServer(const QString &server)
{
    m_server = serverOrigin(server);
}

bool Storage::belongsHere() const
{
    const std::optional<QString> savedFor = m_preferences.text(serverKey);
    return m_server.isEmpty() || !savedFor || *savedFor == m_server;
}

void Storage::bindHere()
{
    if (m_server.isEmpty())
        return;
    if (!belongsHere()) {
        // Another server's login: its token, user and remembered number go. Its password in the
        // secure store is replaced or removed by the login options saved right after a login.
        for (const QString &key : {tokenKey, userKey, countryCodeKey, phoneKey, legacyPasswordKey,
                                   rememberPasswordKey, autoLoginKey})
            m_preferences.remove(key);
    }
    m_preferences.setText(serverKey, m_server);
}

void Storage::saveToken(const QString &token)
{
    bindHere();
    m_preferences.setText(tokenKey, token);
}

std::optional<QString> Storage::getToken() const
{
    if (!belongsHere())
        return std::nullopt;
    return m_preferences.text(tokenKey);
}

void Storage::saveUser(const User &user)
{
    bindHere();
    m_preferences.setText(userKey, QString::fromUtf8(user.toJson()));
}

std::optional<User> Storage::savedUser() const
{
    if (!belongsHere())
        return std::nullopt;
    const std::optional<QString> json = m_preferences.text(userKey);
    if (!json)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(json->toUtf8());
    if (!document.isObject())
        return std::nullopt;
    try {
        return User::fromJson(document.object());
    } catch (const DecodeError &) {
        return std::nullopt;
    }
}

void Storage::clear()
{
    m_preferences.remove(tokenKey);
    m_preferences.remove(userKey);
}

void Storage::forgetToken()
{
    m_preferences.remove(tokenKey);
}

QCoro::Task<> Storage::saveLoginPrefs(bool autoLogin, std::optional<QString> countryCode,
                                      std::optional<QString> password, std::optional<QString> phone,
                                      bool rememberPassword)
{
    bindHere();
    m_preferences.setBoolean(rememberPasswordKey, rememberPassword);
    m_preferences.setBoolean(autoLoginKey, autoLogin);
    if (rememberPassword && countryCode && phone && password) {
        m_preferences.setText(countryCodeKey, *countryCode);
        m_preferences.setText(phoneKey, *phone);
        m_preferences.remove(legacyPasswordKey);
        co_await m_secureStore.writePassword(*password);
    } else {
        m_preferences.remove(countryCodeKey);
        m_preferences.remove(phoneKey);
        co_await forgetRememberedPassword();
    }
}

bool Storage::getRememberPassword() const
{
    return belongsHere() && m_preferences.boolean(rememberPasswordKey).value_or(false);
}

bool Storage::getAutoLogin() const
{
    return belongsHere() && m_preferences.boolean(autoLoginKey).value_or(false);
}

QCoro::Task<std::optional<Storage::Credentials>> Storage::getSavedCredentials()
{
    if (!belongsHere())
        co_return std::nullopt;
    const std::optional<QString> countryCode = m_preferences.text(countryCodeKey);
    const std::optional<QString> phone = m_preferences.text(phoneKey);
    const std::optional<QString> password = co_await rememberedPassword();
    if (!countryCode || !phone || !password)
        co_return std::nullopt;
    co_return Credentials{*countryCode, *password, *phone};
}

QCoro::Task<std::optional<QString>> Storage::rememberedPassword()
{
    const std::optional<QString> legacy = m_preferences.text(legacyPasswordKey);
    if (!legacy)
        co_return co_await m_secureStore.readPassword();

    // Move a password that an earlier release kept in the clear into the secure store. The
    // clear copy goes whatever happens; when no secure store answers, it is used this once.
    m_preferences.remove(legacyPasswordKey);
    std::optional<QString> password = decodeLegacyPassword(*legacy);
    if (password)
        co_await m_secureStore.writePassword(*password);
    co_return password;
}

QCoro::Task<> Storage::clearCredentials()
{
    // Every preference key goes before the first wait, so that a login screen opened right
    // after a logout already finds them gone.
    m_preferences.remove(countryCodeKey);
    m_preferences.remove(phoneKey);
    m_preferences.remove(legacyPasswordKey);
    m_preferences.remove(rememberPasswordKey);
    m_preferences.remove(autoLoginKey);
    co_await m_secureStore.removePassword();
}

QCoro::Task<> Storage::forgetRememberedPassword()
{
    m_preferences.remove(legacyPasswordKey);
    co_await m_secureStore.removePassword();
}

} // namespace mivo
