#include "http/request_policy.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QByteArrayView reasonPhrase(int status)
{
    switch (status) {
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 421:
        return "Misdirected Request";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Bad Request";
    }
}

// Whether a comma-separated header (Connection) names `token`, compared without regard to case.
bool listsToken(const QList<QByteArray> &values, QByteArrayView token)
{
    for (const QByteArray &value : values) {
        for (const QByteArray &item : value.split(',')) {
            if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

// Qt hands a connection to its WebSocket server only when its HTTP parser saw an upgrade, and
// the guard stops reading HTTP at that point; both must agree on what an upgrade is, so
// anything short of a complete WebSocket handshake, or anything that asks to switch to some
// other protocol, is refused rather than half-followed.
std::optional<Refusal> upgradeProblem(const RequestHead &head, qint64 bodyLength)
{
    const QList<QByteArray> upgrades = head.values("upgrade");
    const QList<QByteArray> keys = head.values("sec-websocket-key");
    const bool wellFormed =
        head.method == "GET" && head.path() == RequestPolicy::WebSocketPath &&
        upgrades.size() == 1 && upgrades.first().compare("websocket", Qt::CaseInsensitive) == 0 &&
        listsToken(head.values("connection"), "upgrade") && keys.size() == 1 &&
        QByteArray::fromBase64(keys.first(), QByteArray::AbortOnBase64DecodingErrors).size() ==
            16 &&
        head.values("sec-websocket-version") == QList<QByteArray>{"13"} && bodyLength == 0;
    if (wellFormed)
        return std::nullopt;
    return Refusal{400, u"A WebSocket upgrade is a GET /ws with Connection: Upgrade, "
                        "Upgrade: websocket, a Sec-WebSocket-Key and Sec-WebSocket-Version: 13"_s};
}

bool isDigits(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

QByteArray Refusal::toHttp() const
{
    const QByteArray body =
        QJsonDocument(QJsonObject{{u"error"_s, message}}).toJson(QJsonDocument::Compact);
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status).toByteArray() +
           "\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

RequestPolicy::Verdict RequestPolicy::judge(const RequestHead &head) const
{
    const QList<QByteArray> hosts = head.values("host");
    if (hosts.size() != 1)
        return {Refusal{400, u"The request needs exactly one Host header"_s}};
    if (!m_hosts.allows(hosts.first()))
        return {Refusal{421, u"Unknown host \"%1\": this server answers to localhost and its "
                             "listen address (add other names with --allow-host)"_s.arg(
                                 QString::fromLatin1(hosts.first()))}};

    // Qt would buffer a chunked body of any size; our clients always send a length.
    if (!head.values("transfer-encoding").isEmpty())
        return {Refusal{411, u"Send the body with a Content-Length, not chunked"_s}};
    const QList<QByteArray> lengths = head.values("content-length");
    qint64 length = 0;
    if (!lengths.isEmpty()) {
        for (const QByteArray &value : lengths) {
            if (!isDigits(value) || value != lengths.first())
                return {Refusal{400, u"Invalid Content-Length"_s}};
        }
        length = lengths.first().toLongLong();
    }
    // Refused from the announced length, before a byte of the body is read.
    if (head.method == "POST" && head.path() == UploadPath) {
        if (length > m_limits.upload)
            return {Refusal{413, u"File too large (limit %1)"_s.arg(m_limits.uploadText)}};
    } else if (length > m_limits.json) {
        return {Refusal{413, u"Request body too large (limit %1 KiB)"_s.arg(m_limits.json / 1024)}};
    }

    Verdict verdict;
    verdict.bodyLength = length;
    verdict.webSocketUpgrade =
        !head.values("upgrade").isEmpty() || listsToken(head.values("connection"), "upgrade");
    if (verdict.webSocketUpgrade)
        verdict.refusal = upgradeProblem(head, length);
    return verdict;
}
