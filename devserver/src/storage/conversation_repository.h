#pragma once

#include "storage/conversation_record.h"

#include <QSqlDatabase>
#include <QStringList>

#include <optional>

struct NewConversation
{
    QString id;   // empty: a random identifier is chosen
    QString type; // "direct" or "group"
    std::optional<QString> name;
    QString createdBy;
    QStringList memberIds; // the creator is listed here too; the first gets the "owner" role
    qint64 createdAt = 0;  // 0: now
};

// The conversations and conversation_members tables.
class ConversationRepository
{
public:
    explicit ConversationRepository(QSqlDatabase db);

    // Returns the new conversation's id, or nullopt (also when the pair already has a direct
    // conversation).
    std::optional<QString> create(const NewConversation &conversation);
    std::optional<QString> findDirect(const QString &userA, const QString &userB) const;

    std::optional<ConversationRecord> find(const QString &id) const;
    // The user's conversations, newest activity first (last message, else creation).
    QList<ConversationRecord> listFor(const QString &userId) const;

    bool isMember(const QString &conversationId, const QString &userId) const;
    QStringList memberIds(const QString &conversationId) const;
    // Everyone who shares at least one conversation with the user, the user excluded.
    QStringList contactsOf(const QString &userId) const;

    bool addMember(const QString &conversationId, const QString &userId);
    bool removeMember(const QString &conversationId, const QString &userId);
    bool remove(const QString &conversationId);
    bool setLastRead(const QString &conversationId, const QString &userId,
                     const QString &messageId);

    // Identifies the direct conversation of two users, whichever order they come in.
    static QString directKey(const QString &userA, const QString &userB);

private:
    QList<ConversationRecord> select(const QString &where, const QString &bindName,
                                     const QString &bindValue) const;
    QStringList userIds(const QString &sql, const QString &userOrConversation) const;

    QSqlDatabase m_db;
};
