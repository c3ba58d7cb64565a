/*
 * Turns a client's JSON text into a ClientFrame or nothing. decode() checks from the outside in:
 * the document, its type, then the members that type needs, so a returned typing or read frame has
 * non-empty ids.
 */
#include "realtime/client_frame.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {
// A string member with at least one character; empty when missing, mistyped or empty.
QString nonEmptyText(const QJsonObject &frame, QLatin1StringView key)
{
    const QJsonValue value = frame.value(key);
    return value.isString() ? value.toString() : QString();
}
} // namespace

std::optional<ClientFrame> ClientFrame::decode(QByteArrayView utf8)
{
    const QJsonDocument document = QJsonDocument::fromJson(utf8.toByteArray());
    // Text that does not parse gives a null document, which is not an object either, so this one
    // check covers both.
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue type = object.value("type"_L1);
    if (!type.isString())
        return std::nullopt;

    ClientFrame frame;
    // A new ClientFrame is already a ping, so that kind returns it untouched and needs no
    // conversation.
    const QString kind = type.toString();
    if (kind == "ping"_L1)
        return frame;
    frame.conversationId = nonEmptyText(object, "conversationId"_L1);
    if (frame.conversationId.isEmpty())
        return std::nullopt;
    if (kind == "typing"_L1) {
        frame.kind = Kind::Typing;
        return frame;
    }
    if (kind == "read"_L1) {
        frame.kind = Kind::Read;
        frame.messageId = nonEmptyText(object, "messageId"_L1);
        if (frame.messageId.isEmpty())
            return std::nullopt;
        return frame;
    }
    return std::nullopt;
}
