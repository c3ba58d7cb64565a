/*
 * Holds the rules for message content types and turns a stored message into the JSON object sent
 * to clients. The type strings are compared exactly, including case.
 */
#include "storage/message_record.h"

#include "storage/json_fields.h"

using namespace Qt::StringLiterals;
using JsonFields::orNull;

namespace MessageRules {

bool isKnownContentType(const QString &contentType)
{
    return contentType == u"text"_s || contentType == u"image"_s || contentType == u"audio"_s ||
           contentType == u"file"_s;
}

QString previewText(const QString &contentType, const QString &content,
                    const std::optional<QString> &mediaName)
{
    // The same markers the client writes for media, so a reloaded list matches a live one.
    if (contentType == u"image"_s)
        return u"[图片]"_s;
    if (contentType == u"audio"_s)
        return u"[语音]"_s;
    // A file named "report.pdf" gives "[文件] report.pdf"; without a name only the marker and its
    // space remain. Text, and any type not matched above, falls through to the content itself.
    if (contentType == u"file"_s)
        return u"[文件] "_s + mediaName.value_or(QString());
    return content;
}

} // namespace MessageRules

// Times become doubles, which hold whole numbers exactly up to 2^53, far beyond present-day
// millisecond timestamps.
QJsonObject toJson(const MessageRecord &message)
{
    return {
        {u"id"_s, message.id},
        {u"conversation_id"_s, message.conversationId},
        {u"sender_id"_s, orNull(message.senderId)},
        {u"sender_name"_s, orNull(message.senderName)},
        {u"content"_s, message.content},
        {u"content_type"_s, message.contentType},
        {u"media_url"_s, orNull(message.mediaUrl)},
        {u"media_name"_s, orNull(message.mediaName)},
        {u"media_mime"_s, orNull(message.mediaMime)},
        {u"created_at"_s, double(message.createdAt)},
        {u"edited_at"_s, orNull(message.editedAt)},
    };
}
