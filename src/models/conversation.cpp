#include "conversation.h"

#include "json_read.h"

namespace mivo {

Conversation Conversation::fromJson(const QJsonObject &json)
{
    using namespace json;
    Conversation conversation;
    conversation.id = requiredText(json, u"id");
    conversation.type = textOr(json, u"type", {}, QStringLiteral("direct"));
    conversation.name = optionalText(json, u"name");
    conversation.avatarUrl = optionalText(json, u"avatar_url", u"avatarUrl");
    conversation.lastMessage = optionalText(json, u"last_message");
    conversation.lastMessageAt = optionalInteger(json, u"last_message_at");
    // Not kept, but a member count of the wrong type means the record is not what we think.
    optionalInteger(json, u"member_count");
    return conversation;
}

QString Conversation::title() const
{
    if (displayName)
        return *displayName;
    if (name)
        return *name;
    return QStringLiteral("Chat");
}

} // namespace mivo
