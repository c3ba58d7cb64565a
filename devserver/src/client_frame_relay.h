#pragma once

#include <QObject>

struct ClientFrame;
class ConversationRepository;
class MessageRepository;
class RealtimeHub;

// Passes what a client says about a conversation (ClientFrame) on to its other members:
// {"type":"typing","conversationId"} becomes {"type":"typing","conversationId","userId"} and
// {"type":"read","conversationId","messageId"} becomes
// {"type":"read","conversationId","userId","messageId"} (and is remembered as the member's
// last read message). Frames from non-members, and read marks for a message of another
// conversation, are dropped without an answer.
class ClientFrameRelay : public QObject
{
    Q_OBJECT

public:
    ClientFrameRelay(RealtimeHub &hub, ConversationRepository &conversations,
                     MessageRepository &messages, QObject *parent = nullptr);

private:
    void onClientFrame(const QString &userId, const ClientFrame &frame);
    void relayToOthers(const QString &conversationId, const QString &senderId,
                       const QJsonObject &event);

    RealtimeHub &m_hub;
    ConversationRepository &m_conversations;
    MessageRepository &m_messages;
};
