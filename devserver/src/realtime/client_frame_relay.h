#pragma once

#include "realtime/token_bucket.h"

#include <QHash>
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
// conversation, are dropped without an answer, and so are frames past a connection's budget.
class ClientFrameRelay : public QObject
{
    Q_OBJECT

public:
    // Every frame is pushed to the other members' devices and a read mark is written to the
    // database, so one connection could otherwise keep everyone busy. A client sends "typing"
    // at most every three seconds while someone types, and "read" once per newer message in
    // the open chat: these leave room for both.
    static constexpr TokenBucket::Policy TypingBudget{.burst = 5, .perSecond = 1};
    static constexpr TokenBucket::Policy ReadBudget{.burst = 20, .perSecond = 5};

    ClientFrameRelay(RealtimeHub &hub, ConversationRepository &conversations,
                     MessageRepository &messages, QObject *parent = nullptr);

private:
    struct Budget
    {
        TokenBucket typing{TypingBudget};
        TokenBucket read{ReadBudget};
    };

    // Whether the connection may send this frame now (counted if so).
    bool withinBudget(const QString &connectionId, const ClientFrame &frame);
    void onClientFrame(const QString &userId, const ClientFrame &frame);
    void relayToOthers(const QString &conversationId, const QString &senderId,
                       const QJsonObject &event);

    RealtimeHub &m_hub;
    ConversationRepository &m_conversations;
    MessageRepository &m_messages;
    QHash<QString, Budget> m_budgets; // by connection id, while it is open
};
