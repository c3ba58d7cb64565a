#pragma once

#include "session_repository.h"

#include <QHash>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonObject>
#include <QStringList>

#include <functional>
#include <optional>

struct ApiRequest
{
    const QHttpServerRequest &http;
    QHash<QString, QString> params; // placeholders of the route, percent-decoded
    QJsonObject body;               // only for POST and PUT
    Session session;                // only for signed-in routes

    QString param(const QString &name) const { return params.value(name); }
};

struct ApiResponse
{
    using Status = QHttpServerResponder::StatusCode;

    Status status = Status::Ok;
    QJsonObject body;

    static ApiResponse ok(QJsonObject body) { return {Status::Ok, std::move(body)}; }
    static ApiResponse error(Status status, const QString &message);
};

// The REST dispatch table: method plus a path pattern such as "/api/users/:id". It answers
// 404 for unknown routes (a known path with another method included), 401 for signed-in
// routes without a valid bearer token and 400 for a POST or PUT body that is not an object.
class ApiRouter
{
public:
    enum class Access
    {
        Public,
        SignedIn
    };
    using Handler = std::function<ApiResponse(const ApiRequest &)>;
    using Authenticator = std::function<std::optional<Session>(const QString &token)>;

    explicit ApiRouter(Authenticator authenticator);

    void add(QHttpServerRequest::Method method, const QString &pattern, Access access,
             Handler handler);
    ApiResponse dispatch(const QHttpServerRequest &request) const;

    // Path segments after the leading "/", each percent-decoded on its own so an encoded "/"
    // stays inside its segment. A trailing "/" yields a final empty segment.
    static QStringList pathSegments(const QUrl &url);
    static QString bearerToken(const QHttpServerRequest &request);

private:
    struct Route
    {
        QHttpServerRequest::Method method;
        QStringList pattern;
        Access access;
        Handler handler;
    };

    static bool matches(const Route &route, const QStringList &segments,
                        QHash<QString, QString> *params);

    Authenticator m_authenticator;
    QList<Route> m_routes;
};
