#pragma once

#include "json_writer.h"
#include "user.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>

#include <optional>

namespace mivo {

// The program's one client for the server's REST interface.
//
// Every call sends "Content-Type: application/json" and, when a token is set and the call is
// authenticated, "Authorization: Bearer <token>", in that order. Answers are decoded by the
// charset of their Content-Type and must be JSON objects; the body is checked before the
// status. Calls fail with ApiException (server refused or answered nonsense), DecodeError (an
// expected member is missing or of the wrong type) or TransportError (no HTTP answer at all).
// Nothing is retried and no time limit is set.
class ApiClient : public QObject
{
    Q_OBJECT

public:
    explicit ApiClient(QString baseUrl, QObject *parent = nullptr);

    const QString &baseUrl() const { return m_baseUrl; }
    const std::optional<QString> &token() const { return m_token; }
    void setToken(std::optional<QString> token) { m_token = std::move(token); }

    // An identifier made safe to stand as exactly one path segment.
    static QString pathSegment(const QString &id);

    // Account endpoints.
    QCoro::Task<LoginResult> login(QString countryCode, QString phone, QString password);
    QCoro::Task<User> getMe();
    QCoro::Task<> changePassword(QString oldPassword, QString newPassword);
    QCoro::Task<QJsonObject> updateProfile(QString userId, std::optional<QString> avatarUrl,
                                           std::optional<QString> displayName);
    QCoro::Task<QList<QJsonObject>> getDevices();
    QCoro::Task<> kickDevice(QString deviceId);

    // Turns an answer into its JSON object, or throws as described above.
    static QJsonObject parseResponse(int status, const QByteArray &contentType,
                                     const QByteArray &body);
    // The answer body as text by the Content-Type's charset; none when the bytes are malformed.
    static std::optional<QString> decodeBody(const QByteArray &contentType, const QByteArray &body);

protected:
    QCoro::Task<QJsonObject> get(QString path);
    QCoro::Task<QJsonObject> post(QString path, OrderedJsonObject body, bool auth = true);
    QCoro::Task<QJsonObject> put(QString path, OrderedJsonObject body);
    QCoro::Task<QJsonObject> deleteResource(QString path);

    QNetworkRequest buildRequest(const QString &path, bool auth) const;

private:
    QCoro::Task<QJsonObject> send(QByteArray method, QString path,
                                  std::optional<QByteArray> body, bool auth);

    QString m_baseUrl;
    std::optional<QString> m_token;
    QNetworkAccessManager m_network;
};

} // namespace mivo
