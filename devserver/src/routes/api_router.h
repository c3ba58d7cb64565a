#pragma once

#include "storage/session_repository.h"

#include <QHash>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

struct ApiRequest
{
    const QHttpServerRequest &http;
    QHash<QString, QString> params; // placeholders of the route, percent-decoded
    QJsonObject body;               // only for POST and PUT routes that take JSON
    Session session;                // only for signed-in routes

    QString param(const QString &name) const { return params.value(name); }
};

struct ApiResponse
{
    using Status = QHttpServerResponder::StatusCode;
    using Header = std::pair<QByteArray, QByteArray>;

    Status status = Status::Ok;
    QJsonObject body;
    // Answers that are not JSON (served files) carry their bytes, type and extra headers here.
    std::optional<QByteArray> rawBody;
    QByteArray mimeType;
    QList<Header> headers;
    // Set when the answer is worked out off the event loop: the server calls it once with a
    // function that sends the final answer, which must be called exactly once, on the server's
    // thread.
    using Reply = std::function<void(const ApiResponse &)>;
    std::function<void(Reply)> later;

    static ApiResponse ok(QJsonObject body)
    {
        return {Status::Ok, std::move(body), {}, {}, {}, {}};
    }
    static ApiResponse created(QJsonObject body)
    {
        return {Status::Created, std::move(body), {}, {}, {}, {}};
    }
    static ApiResponse error(Status status, const QString &message);
    static ApiResponse bytes(QByteArray data, QByteArray mimeType, QList<Header> headers);
    static ApiResponse deferred(std::function<void(Reply)> start);
};

// The REST dispatch table: method plus a path pattern such as "/api/users/:id". It answers
// 404 for unknown routes (a known path with another method included), 401 for signed-in
// routes without a valid bearer token, 403 for a bot token on a route for people, and 400 for
// a POST or PUT body that is not an object (unless the route takes the body as raw bytes).
class ApiRouter
{
public:
    enum class Access
    {
        Public,
        SignedIn,     // people only
        SignedInOrBot // people, or a bot with its own token
    };
    enum class Body
    {
        Json,
        Raw
    };
    using Handler = std::function<ApiResponse(const ApiRequest &)>;
    using Authenticator = std::function<std::optional<Session>(const QString &token)>;

    explicit ApiRouter(Authenticator authenticator);

    void add(QHttpServerRequest::Method method, const QString &pattern, Access access,
             Handler handler, Body body = Body::Json);
    // A route answered by a member function of `routes`, the object that registers it; that
    // object must outlive the router.
    template<typename Routes, typename Member>
    requires std::is_member_function_pointer_v<Member>
    void add(QHttpServerRequest::Method method, const QString &pattern, Access access,
             Routes *routes, Member member, Body body = Body::Json)
    {
        add(
            method, pattern, access,
            [routes, member](const ApiRequest &request) { return (routes->*member)(request); },
            body);
    }
    ApiResponse dispatch(const QHttpServerRequest &request) const;

    // Path segments after the leading "/", each percent-decoded on its own so an encoded "/"
    // stays inside its segment. A trailing "/" yields a final empty segment.
    static QStringList pathSegments(const QUrl &url);
    static QString bearerToken(const QHttpServerRequest &request);
    // The first header of that name (compared without regard to case), or a null array.
    static QByteArray header(const QHttpServerRequest &request, QByteArrayView name);

private:
    struct Route
    {
        QHttpServerRequest::Method method;
        QStringList pattern;
        Access access;
        Body body;
        Handler handler;
    };

    static bool matches(const Route &route, const QStringList &segments,
                        QHash<QString, QString> *params);

    Authenticator m_authenticator;
    QList<Route> m_routes;
};
