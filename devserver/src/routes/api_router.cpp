/*
 * Turns an HTTP request into a handler call and builds the shapes an answer can take. Patterns are
 * split into segments once, when a route is added, and the request path goes through the same
 * function, so the two compare piece by piece. Dispatch then runs in a fixed order: match,
 * authenticate, check for bots, parse the body, call the handler. The first step that fails
 * decides the answer, and the handler is not called.
 */
#include "routes/api_router.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrl>

using namespace Qt::StringLiterals;

ApiResponse ApiResponse::error(Status status, const QString &message)
{
    return {status, QJsonObject{{u"error"_s, message}}, {}, {}, {}, {}};
}

ApiResponse ApiResponse::bytes(QByteArray data, QByteArray mimeType, QList<Header> headers)
{
    return {Status::Ok, {}, std::move(data), std::move(mimeType), std::move(headers), {}};
}

ApiResponse ApiResponse::deferred(std::function<void(Reply)> start)
{
    // Status and body keep their defaults here; a set `later` is what marks the answer as still to
    // come.
    ApiResponse response;
    response.later = std::move(start);
    return response;
}

ApiRouter::ApiRouter(Authenticator authenticator) : m_authenticator(std::move(authenticator)) {}

void ApiRouter::add(QHttpServerRequest::Method method, const QString &pattern, Access access,
                    Handler handler, Body body)
{
    m_routes.append({method, pathSegments(QUrl(pattern)), access, body, std::move(handler)});
}

QStringList ApiRouter::pathSegments(const QUrl &url)
{
    // Split while still encoded, then decode: "/files/a%2Fb" gives "files" and "a%2Fb", which
    // becomes "a/b". Decoding first would give three segments.
    QStringList segments = url.path(QUrl::FullyEncoded).split(u'/');
    if (!segments.isEmpty() && segments.first().isEmpty())
        segments.removeFirst();
    for (QString &segment : segments)
        segment = QUrl::fromPercentEncoding(segment.toLatin1());
    return segments;
}

QString ApiRouter::bearerToken(const QHttpServerRequest &request)
{
    static constexpr QByteArrayView Prefix = "Bearer ";
    for (const auto &[name, value] : request.headers()) {
        if (name.compare("authorization", Qt::CaseInsensitive) != 0)
            continue;
        // The size must exceed the prefix, so "Bearer " with nothing after it yields an empty
        // token. The first Authorization header decides: if it uses another scheme, later ones are
        // not looked at.
        if (value.size() > Prefix.size() &&
            QByteArrayView(value).first(Prefix.size()).compare(Prefix, Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(value.mid(Prefix.size()));
        return {};
    }
    return {};
}

QByteArray ApiRouter::header(const QHttpServerRequest &request, QByteArrayView name)
{
    for (const auto &[key, value] : request.headers()) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool ApiRouter::matches(const Route &route, const QStringList &segments,
                        QHash<QString, QString> *params)
{
    if (route.pattern.size() != segments.size())
        return false;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString &expected = route.pattern[i];
        if (expected.startsWith(u':')) {
            // A placeholder needs a value: "/api/auth/devices/" ends in an empty segment and so
            // does not match "/api/auth/devices/:id".
            if (segments[i].isEmpty())
                return false;
            params->insert(expected.mid(1), segments[i]);
        } else if (expected != segments[i]) {
            return false;
        }
    }
    return true;
}

ApiResponse ApiRouter::dispatch(const QHttpServerRequest &request) const
{
    const QStringList segments = pathSegments(request.url());
    // Routes are tried in the order they were added and the first match wins, so a fixed path must
    // be added before a placeholder pattern that would also fit it.
    for (const Route &route : m_routes) {
        // Fresh for each route, since a failed match may already have stored some placeholders.
        QHash<QString, QString> params;
        if (route.method != request.method() || !matches(route, segments, &params))
            continue;

        ApiRequest apiRequest{request, std::move(params), {}, {}};
        if (route.access != Access::Public) {
            const auto session = m_authenticator(bearerToken(request));
            if (!session)
                return ApiResponse::error(ApiResponse::Status::Unauthorized, u"Unauthorized"_s);
            if (session->bot && route.access != Access::SignedInOrBot)
                return ApiResponse::error(ApiResponse::Status::Forbidden,
                                          u"Not available with a bot token"_s);
            apiRequest.session = *session;
        }
        if (route.body == Body::Json && (request.method() == QHttpServerRequest::Method::Post ||
                                         request.method() == QHttpServerRequest::Method::Put)) {
            QJsonParseError parseError;
            const auto document = QJsonDocument::fromJson(request.body(), &parseError);
            if (parseError.error != QJsonParseError::NoError || !document.isObject())
                return ApiResponse::error(ApiResponse::Status::BadRequest,
                                          u"Request body must be a JSON object"_s);
            apiRequest.body = document.object();
        }
        return route.handler(apiRequest);
    }
    return ApiResponse::error(ApiResponse::Status::NotFound, u"Not found"_s);
}
