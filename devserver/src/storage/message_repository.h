#pragma once

#include "storage/message_record.h"

#include <QSqlDatabase>

#include <optional>

struct NewMessage
{
    QString id; // empty: a random identifier is chosen
    QString conversationId;
    QString senderId;
    QString content;
    QString contentType = QStringLiteral("text");
    std::optional<QString> mediaUrl;
    std::optional<QString> mediaName;
    std::optional<QString> mediaMime;
    qint64 createdAt = 0; // 0: now
    std::optional<qint64> editedAt;
};

// Where a message sits in its conversation's order: by creation time, then by insertion.
struct MessagePosition
{
    QString conversationId;
    qint64 createdAt = 0;
    qint64 seq = 0;
};

struct MessagePage
{
    int limit = 50;
    std::optional<MessagePosition> before; // only messages older than this one
    std::optional<MessagePosition> after;  // only messages newer than this one
};

// The messages table. Deleted messages keep their row (with deleted_at) so that an id a
// client still holds stays usable as a paging anchor; they are never returned.
class MessageRepository
{
public:
    explicit MessageRepository(QSqlDatabase db);

    std::optional<MessageRecord> insert(const NewMessage &message);
    std::optional<MessageRecord> find(const QString &id) const;
    // Also finds deleted messages.
    std::optional<MessagePosition> position(const QString &id) const;

    // Oldest first. Without `after`: the newest `limit` messages (older than `before` if
    // given). With `after`: the oldest `limit` messages newer than it (and older than
    // `before` if given).
    QList<MessageRecord> page(const QString &conversationId, const MessagePage &page) const;

    bool edit(const QString &id, const QString &content, qint64 editedAt);
    bool markDeleted(const QString &id, qint64 deletedAt);

private:
    QSqlDatabase m_db;
};
