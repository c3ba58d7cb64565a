/*
 * Sends JSON calls to one base address and turns each answer into an object or an exception. The
 * public calls all go through send(), which builds the request, waits for the reply and hands
 * status, content type and body to parseResponse(). A call without an HTTP status ends in
 * TransportError; an unreadable answer or a status of 400 and above ends in ApiException, or in
 * DecodeError when the "error" field is not text. The token is read when the request is built, so
 * a later change does not touch calls already sent.
 */
#include "api_client.h"

#include "api_errors.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QUrl>

#include <memory>

namespace mivo {

namespace {

enum class Charset
{
    Utf8,
    Latin1,
    Ascii
};

// UTF-8 and US-ASCII by their registered names; every other charset, ISO-8859-1 among them,
// is read as ISO-8859-1.
Charset charsetByName(const QByteArray &name)
{
    static const QList<QByteArray> ascii = {
        "us-ascii",       "ascii",          "us",        "iso-ir-6",
        "ansi_x3.4-1968", "ansi_x3.4-1986", "iso646-us", "iso_646.irv:1991",
        "ibm367",         "cp367",          "csascii"};
    if (name == "utf-8" || name == "utf8")
        return Charset::Utf8;
    if (ascii.contains(name))
        return Charset::Ascii;
    return Charset::Latin1;
}

struct MediaType
{
    QByteArray mimeType;
    std::optional<QByteArray> charset;
};

// Splits the header into a lower-case type and an optional charset: `Text/HTML; Charset="UTF-8"`
// gives text/html and utf-8. If charset is given twice the last one counts, and an empty header
// gives an empty type and no charset.
MediaType parseContentType(const QByteArray &header)
{
    MediaType result;
    const QList<QByteArray> parts = header.split(';');
    result.mimeType = parts.value(0).trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype eq = parameter.indexOf('=');
        if (eq < 0 || parameter.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(eq + 1).trimmed();
        // The size test keeps a single quote mark from counting as both the opening and the
        // closing one.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        result.charset = value.toLower();
    }
    return result;
}

} // namespace

ApiClient::ApiClient(QString baseUrl, QObject *parent)
    : QObject(parent), m_baseUrl(std::move(baseUrl))
{
    // Each call stands alone: a 3xx answer is read like any other answer, not followed.
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    setTransferTimeout(DefaultTransferTimeout);
}

void ApiClient::setTransferTimeout(std::chrono::milliseconds timeout)
{
    m_network.setTransferTimeout(int(timeout.count()));
}

ApiClient::~ApiClient()
{
    // Replies are children of the manager that made them, so this finds those it still owns. They
    // are aborted in the destructor's body, while the members still exist for code that runs when
    // a reply finishes.
    const auto pending = m_network.findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
    for (QNetworkReply *reply : pending)
        reply->abort();
}

// Encodes an id so that it stays one part of a path: "a/b" becomes "a%2Fb" and adds no level.
QString ApiClient::pathSegment(const QString &id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

std::optional<QString> ApiClient::decodeBody(const QByteArray &contentType, const QByteArray &body)
{
    const MediaType type = parseContentType(contentType);
    // A named charset wins over the type; without one, JSON is read as UTF-8 and anything else as
    // ISO-8859-1, which accepts every byte.
    Charset charset = Charset::Latin1;
    if (type.charset)
        charset = charsetByName(*type.charset);
    else if (type.mimeType == "application/json")
        charset = Charset::Utf8;

    switch (charset) {
    case Charset::Utf8: {
        // The body is decoded in one go, so a character cut off at its end is an error and is not
        // kept for a next piece.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString text = decoder.decode(body);
        if (decoder.hasError())
            return std::nullopt;
        return text;
    }
    case Charset::Ascii:
        for (const char c : body) {
            if (static_cast<unsigned char>(c) > 0x7f)
                return std::nullopt;
        }
        return QString::fromLatin1(body);
    case Charset::Latin1:
        break;
    }
    return QString::fromLatin1(body);
}

QJsonObject ApiClient::parseResponse(int status, const QByteArray &contentType,
                                     const QByteArray &body)
{
    static const QString invalid = QStringLiteral("Invalid server response");
    const std::optional<QString> text = decodeBody(contentType, body);
    if (!text)
        throw ApiException(invalid, status);
    QJsonParseError parseError;
    // fromJson() reads UTF-8, while the body may have come in another charset, hence the way
    // through text.
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &parseError);
    // Tested before the status, so a 500 with an HTML page reports an invalid response and still
    // carries the 500.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw ApiException(invalid, status);
    QJsonObject object = document.object();
    // As redirects are not followed, a 302 whose body is a JSON object is returned like a 200.
    if (status < 400)
        return object;

    const QJsonValue error = object.value(u"error");
    // A missing field and an explicit null get the general text. With 404, {"error":"gone"} throws
    // "gone" with 404, while {"error":5} is a DecodeError.
    if (error.isUndefined() || error.isNull())
        throw ApiException(QStringLiteral("Request failed"), status);
    if (!error.isString())
        throw DecodeError(QStringLiteral("\"error\" is not text"));
    throw ApiException(error.toString(), status);
}

QNetworkRequest ApiClient::buildRequest(const QString &path, bool auth) const
{
    // The two parts are joined as they are, so the slash between them has to come from one of
    // them.
    QNetworkRequest request(QUrl(m_baseUrl + path));
    request.setRawHeader("Content-Type", "application/json");
    if (auth)
        authorize(request);
    return oneShot(std::move(request));
}

void ApiClient::authorize(QNetworkRequest &request) const
{
    // Without a token the call still goes out, just without the header.
    if (m_token)
        request.setRawHeader("Authorization", "Bearer " + m_token->toUtf8());
}

QNetworkRequest ApiClient::oneShot(QNetworkRequest request)
{
    // One connection per call, closed once the answer has been read.
    request.setRawHeader("Connection", "close");
    // The Connection header belongs to HTTP/1.1 and has no place in HTTP/2, so HTTP/2 is turned
    // off with it.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return request;
}

// The parameters are values because the coroutine goes on after its caller has returned;
// references could dangle during the wait.
QCoro::Task<QJsonObject> ApiClient::send(QByteArray method, QString path,
                                         std::optional<QByteArray> body, bool auth)
{
    const QNetworkRequest request = buildRequest(path, auth);
    PendingReply reply(body ? m_network.sendCustomRequest(request, method, *body)
                            : m_network.sendCustomRequest(request, method));
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt reports a 404 as a network error too, so the test is for a status and not for an error:
    // with one, the server did answer and its body is read.
    if (!status.isValid())
        throw TransportError(reply->errorString());
    co_return parseResponse(status.toInt(), reply->rawHeader("Content-Type"), reply->readAll());
}

QCoro::Task<QJsonObject> ApiClient::get(QString path)
{
    return send("GET", std::move(path), std::nullopt, true);
}

// Here the caller decides whether the token goes along; the other calls ask for it every time.
QCoro::Task<QJsonObject> ApiClient::post(QString path, OrderedJsonObject body, bool auth)
{
    return send("POST", std::move(path), body.toJson(), auth);
}

QCoro::Task<QJsonObject> ApiClient::put(QString path, OrderedJsonObject body)
{
    return send("PUT", std::move(path), body.toJson(), true);
}

QCoro::Task<QJsonObject> ApiClient::deleteResource(QString path)
{
    return send("DELETE", std::move(path), std::nullopt, true);
}

} // namespace mivo
