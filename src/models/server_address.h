#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace mivo {

// The origin of a base URL ("https://chat.example.com:8443"), lower-case, without path or
// trailing "/"; empty when the URL is not an absolute http(s) or ws(s) address.
inline QString serverOrigin(const QString &baseUrl)
{
    const QUrl url(baseUrl.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != u"http" && scheme != u"https" && scheme != u"ws" && scheme != u"wss"))
        return {};
    QUrl origin = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                               QUrl::RemoveUserInfo);
    const bool secure = scheme == u"https" || scheme == u"wss";
    if (origin.port() == (secure ? 443 : 80))
        origin.setPort(-1);
    return origin.toString(QUrl::FullyEncoded).toLower();
}

// An http(s) address on another host than the server's: shown only when the user asks, so
// that a stranger cannot learn who reads their message, and from where.
inline bool isForeignWebAddress(const QString &address, const QString &baseUrl)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https") &&
           serverOrigin(address) != serverOrigin(baseUrl);
}

// An address the server handed out (media, avatars) made absolute, when it is the signed-in
// server's own: a server path ("/uploads/...") is joined to the REST base URL, an absolute
// address is kept only on the same origin. Anything else (another host, "file:", a
// protocol-relative "//host/...") gives none, so nothing is loaded from it automatically.
inline std::optional<QString> absoluteServerAddress(const std::optional<QString> &address,
                                                    const QString &baseUrl)
{
    if (!address || address->isEmpty())
        return std::nullopt;
    if (address->startsWith(u'/')) {
        if (address->startsWith(u"//") || address->startsWith(u"/\\"))
            return std::nullopt;
        QString base = baseUrl;
        while (base.endsWith(u'/'))
            base.chop(1);
        const QString joined = base + *address;
        if (serverOrigin(joined).isEmpty() || serverOrigin(joined) != serverOrigin(baseUrl))
            return std::nullopt;
        return joined;
    }
    const QString origin = serverOrigin(*address);
    const QString scheme = QUrl(*address).scheme().toLower();
    if (origin.isEmpty() || (scheme != u"http" && scheme != u"https") ||
        origin != serverOrigin(baseUrl))
        return std::nullopt;
    return *address;
}

// The realtime base URL that goes with a REST one: the same address with http made ws and
// https made wss.
inline QString realtimeUrlFor(const QString &apiUrl)
{
    QUrl url(apiUrl);
    const QString scheme = url.scheme().toLower();
    url.setScheme(scheme == u"https" ? QStringLiteral("wss") : QStringLiteral("ws"));
    return url.toString(QUrl::FullyEncoded);
}

// A server address as a person types it ("https://chat.example.com", "ws://10.0.0.2:8080/"),
// as the REST base URL: http or https, without a trailing "/"; a realtime address (ws, wss)
// stands for its http(s) twin. None for anything else: another scheme, no host, a user name
// or password, a query or fragment, or no scheme at all.
inline std::optional<QString> serverBaseFromTyped(const QString &typed)
{
    const QUrl url(typed.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() ||
        url.hasFragment() ||
        (scheme != u"http" && scheme != u"https" && scheme != u"ws" && scheme != u"wss"))
        return std::nullopt;
    QUrl base = url;
    base.setScheme(scheme == u"https" || scheme == u"wss" ? QStringLiteral("https")
                                                          : QStringLiteral("http"));
    QString text = base.toString(QUrl::FullyEncoded);
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

} // namespace mivo
