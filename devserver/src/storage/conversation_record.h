#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// A conversation as one member's list shows it, with the preview of its newest message.
struct ConversationRecord
{
    QString id;
    QString type; // "direct" or "group"
    std::optional<QString> name;
    std::optional<QString> avatarUrl;
    std::optional<QString> lastMessage;
    std::optional<qint64> lastMessageAt; // ms since the epoch
    int memberCount = 0;
    qint64 createdAt = 0;
};

// {"id","type","name","avatar_url","last_message","last_message_at","member_count",
//  "created_at"}; absent values are null.
QJsonObject toJson(const ConversationRecord &conversation);
