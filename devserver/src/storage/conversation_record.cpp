/*
 * Builds the JSON form of a conversation list entry, passing optional fields through orNull() so
 * that their keys stay present.
 */
#include "storage/conversation_record.h"

#include "storage/json_fields.h"

using namespace Qt::StringLiterals;
using JsonFields::orNull;

QJsonObject toJson(const ConversationRecord &conversation)
{
    // Times go out as doubles, which hold whole milliseconds exactly up to 2^53.
    return {
        {u"id"_s, conversation.id},
        {u"type"_s, conversation.type},
        {u"name"_s, orNull(conversation.name)},
        {u"avatar_url"_s, orNull(conversation.avatarUrl)},
        {u"last_message"_s, orNull(conversation.lastMessage)},
        {u"last_message_at"_s, orNull(conversation.lastMessageAt)},
        {u"member_count"_s, conversation.memberCount},
        {u"created_at"_s, double(conversation.createdAt)},
    };
}
