// Account endpoints: login, the current user, password, profile and logged-in devices.
#include "api_client.h"

#include "api_errors.h"
#include "json_read.h"

namespace mivo {

// Sends the account requests through the shared get, post, put and deleteResource helpers and
// decodes the answers that carry data into typed results. Login goes out without a bearer token,
// and the token it receives is only returned: later calls use it once the caller has passed it to
// setToken. A failed request or a bad member leaves each method as an exception, so no half-filled
// result is returned.
QCoro::Task<LoginResult> ApiClient::login(QString countryCode, QString phone, QString password)
{
    // Braced member lists inside a co_await expression trip g++ 12, hence the named bodies.
    OrderedJsonObject body;
    body.add(QStringLiteral("countryCode"), countryCode)
        .add(QStringLiteral("phone"), phone)
        .add(QStringLiteral("password"), password);
    const QJsonObject answer =
        co_await post(QStringLiteral("/api/auth/login"), std::move(body), false);
    LoginResult result;
    result.user = User::fromJson(json::requiredObject(answer, u"user"));
    // An absent member, a null and a number all fail this check; toString() would turn each into
    // empty text and let the login pass.
    const QJsonValue token = answer.value(u"token");
    if (!token.isString())
        throw DecodeError(QStringLiteral("\"token\" is not text"));
    result.token = token.toString();
    co_return result;
}

QCoro::Task<User> ApiClient::getMe()
{
    const QJsonObject answer = co_await get(QStringLiteral("/api/auth/me"));
    co_return User::fromJson(json::requiredObject(answer, u"user"));
}

QCoro::Task<> ApiClient::changePassword(QString oldPassword, QString newPassword)
{
    OrderedJsonObject body;
    body.add(QStringLiteral("oldPassword"), oldPassword)
        .add(QStringLiteral("newPassword"), newPassword);
    co_await put(QStringLiteral("/api/auth/password"), std::move(body));
}

QCoro::Task<> ApiClient::updateProfile(QString userId, std::optional<QString> avatarUrl,
                                       std::optional<QString> displayName)
{
    // An absent value leaves its member out, while an empty one is sent as empty text.
    OrderedJsonObject body;
    if (displayName)
        body.add(QStringLiteral("displayName"), *displayName);
    if (avatarUrl)
        body.add(QStringLiteral("avatarUrl"), *avatarUrl);
    co_await put(u"/api/users/" + pathSegment(userId), std::move(body));
}

QCoro::Task<QList<Device>> ApiClient::getDevices()
{
    const QJsonObject answer = co_await get(QStringLiteral("/api/auth/devices"));
    QList<Device> devices;
    // A DecodeError here is not caught, so one malformed device fails the whole list.
    for (const QJsonObject &object : json::objectList(answer, u"devices"))
        devices.append(Device::fromJson(object));
    co_return devices;
}

QCoro::Task<> ApiClient::kickDevice(QString deviceId)
{
    co_await deleteResource(u"/api/auth/devices/" + pathSegment(deviceId));
}

} // namespace mivo
