/*
 * Builds the JSON form of a conversation, writing an absent optional as null so that all eight
 * keys are present in every object.
 */
#include "conversation_record.h"

using namespace Qt::StringLiterals;

namespace {
QJsonValue orNull(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}
} // namespace

QJsonObject toJson(const ConversationRecord &conversation)
{
    // Times go out as doubles, which hold whole numbers exactly up to 2^53, so 1700000000000
    // arrives unchanged.
    return {
        {u"id"_s, conversation.id},
        {u"type"_s, conversation.type},
        {u"name"_s, orNull(conversation.name)},
        {u"avatar_url"_s, orNull(conversation.avatarUrl)},
        {u"last_message"_s, orNull(conversation.lastMessage)},
        {u"last_message_at"_s, conversation.lastMessageAt
                                   ? QJsonValue(double(*conversation.lastMessageAt))
                                   : QJsonValue(QJsonValue::Null)},
        {u"member_count"_s, conversation.memberCount},
        {u"created_at"_s, double(conversation.createdAt)},
    };
}
