/*
 * Decodes messages from JSON and derives edited copies and media addresses from them. Only the id
 * is mandatory.
 */
#include "message.h"

#include "json_read.h"
#include "server_address.h"

namespace mivo {

Message Message::fromJson(const QJsonObject &json)
{
    using namespace json;
    Message message;
    message.id = requiredText(json, u"id");
    message.conversationId = textOr(json, u"conversation_id", u"conversationId", {});
    message.senderId = textOr(json, u"sender_id", u"senderId", {});
    message.senderName = optionalText(json, u"sender_name", u"senderName");
    message.content = textOr(json, u"content", {}, {});
    message.contentType = textOr(json, u"content_type", u"contentType", QStringLiteral("text"));
    message.mediaUrl = optionalText(json, u"media_url", u"mediaUrl");
    message.mediaName = optionalText(json, u"media_name", u"mediaName");
    message.mediaMime = optionalText(json, u"media_mime", u"mediaMime");
    // Unlike the text members, both times have no camel-case fallback; an absent or null
    // created_at becomes 0.
    message.createdAt = optionalInteger(json, u"created_at").value_or(0);
    message.editedAt = optionalInteger(json, u"edited_at");
    return message;
}

std::optional<QString> Message::fullMediaUrl(const QString &baseUrl) const
{
    return absoluteServerAddress(mediaUrl, baseUrl);
}

// The original stays untouched. Passing no time clears editedAt in the copy instead of keeping the
// old one.
Message Message::copyWith(QString newContent, std::optional<qint64> newEditedAt) const
{
    Message copy = *this;
    copy.content = std::move(newContent);
    copy.editedAt = newEditedAt;
    return copy;
}

} // namespace mivo
