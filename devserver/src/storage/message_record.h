#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

struct MessageRecord
{
    QString id;
    QString conversationId;
    std::optional<QString> senderId;   // none once the sender's account is gone
    std::optional<QString> senderName; // the sender's current display name
    QString content;
    QString contentType; // "text", "image", "audio" or "file"
    std::optional<QString> mediaUrl;
    std::optional<QString> mediaName;
    std::optional<QString> mediaMime;
    qint64 createdAt = 0; // ms since the epoch
    std::optional<qint64> editedAt;
};

namespace MessageRules {

bool isKnownContentType(const QString &contentType);

// What a conversation list shows for a message: the text itself, or a marker for media.
QString previewText(const QString &contentType, const QString &content,
                    const std::optional<QString> &mediaName);

} // namespace MessageRules

// {"id","conversation_id","sender_id","sender_name","content","content_type","media_url",
//  "media_name","media_mime","created_at","edited_at"}; absent values are null.
QJsonObject toJson(const MessageRecord &message);
