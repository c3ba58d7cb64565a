#pragma once

#include <QObject>
#include <QStringList>

class ConversationRepository;
class RealtimeHub;

// Presence over the realtime hub. A user is online while they have at least one live
// connection. Their first connection tells everyone who shares a conversation with them
// {"type":"presence","userId","status":"online"}, their last one closing says "offline", and
// every new connection hears which of its user's contacts are online right now.
class PresenceNotifier : public QObject
{
    Q_OBJECT

public:
    PresenceNotifier(RealtimeHub &hub, ConversationRepository &conversations,
                     QObject *parent = nullptr);

    // Users who have just started sharing a conversation: each online one is announced to
    // the others.
    void introduce(const QStringList &userIds);

    static QJsonObject event(const QString &userId, bool online);

private:
    void onOpened(const QString &userId, const QString &connectionId);
    void onClosed(const QString &userId);

    RealtimeHub &m_hub;
    ConversationRepository &m_conversations;
};
