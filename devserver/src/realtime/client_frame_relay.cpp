/*
 * Forwards typing and read frames from the hub to a conversation's other members. Each frame first
 * passes its connection's budget, then the membership check, and for a read mark the message
 * check, before anything is stored or sent. The sender's user id comes from the hub's record of
 * the connection, not from the frame.
 */
#include "realtime/client_frame_relay.h"

#include "realtime/realtime_hub.h"
#include "storage/conversation_repository.h"
#include "storage/message_repository.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

ClientFrameRelay::ClientFrameRelay(RealtimeHub &hub, ConversationRepository &conversations,
                                   MessageRepository &messages, QObject *parent)
    : QObject(parent), m_hub(hub), m_conversations(conversations), m_messages(messages)
{
    connect(&m_hub, &RealtimeHub::clientFrame, this,
            [this](const QString &userId, const QString &connectionId, const ClientFrame &frame) {
                // Before anything is looked up, so a flood costs no queries either.
                if (withinBudget(connectionId, frame))
                    onClientFrame(userId, frame);
            });
    // Budgets are created on demand, so they must be removed here or the table would grow with
    // every connection that ever sent a frame.
    connect(
        &m_hub, &RealtimeHub::connectionClosed, this,
        [this](const QString &, const QString &connectionId) { m_budgets.remove(connectionId); });
}

bool ClientFrameRelay::withinBudget(const QString &connectionId, const ClientFrame &frame)
{
    // The first frame of a connection creates its budget. Typing and read draw on separate
    // buckets, so heavy typing cannot use up the read marks.
    Budget &budget = m_budgets[connectionId];
    const auto now = TokenBucket::Clock::now();
    if (frame.kind == ClientFrame::Kind::Typing)
        return budget.typing.take(now);
    if (frame.kind == ClientFrame::Kind::Read)
        return budget.read.take(now);
    return true;
}

void ClientFrameRelay::onClientFrame(const QString &userId, const ClientFrame &frame)
{
    const QString &conversationId = frame.conversationId;
    // The conversation id is the client's own claim, so membership is checked for each frame.
    if (!m_conversations.isMember(conversationId, userId))
        return;

    if (frame.kind == ClientFrame::Kind::Typing) {
        relayToOthers(conversationId, userId,
                      {{u"type"_s, u"typing"_s},
                       {u"conversationId"_s, conversationId},
                       {u"userId"_s, userId}});
    } else if (frame.kind == ClientFrame::Kind::Read) {
        // The message id is a claim too: a member of one conversation could otherwise mark a
        // message of another as read.
        const auto position = m_messages.position(frame.messageId);
        if (!position || position->conversationId != conversationId)
            return;
        m_conversations.setLastRead(conversationId, userId, frame.messageId);
        relayToOthers(conversationId, userId,
                      {{u"type"_s, u"read"_s},
                       {u"conversationId"_s, conversationId},
                       {u"userId"_s, userId},
                       {u"messageId"_s, frame.messageId}});
    }
}

void ClientFrameRelay::relayToOthers(const QString &conversationId, const QString &senderId,
                                     const QJsonObject &event)
{
    QStringList others = m_conversations.memberIds(conversationId);
    // Removes the user, not the connection, so the sender's other devices do not get the event
    // either.
    others.removeAll(senderId);
    m_hub.sendToUsers(others, event);
}
