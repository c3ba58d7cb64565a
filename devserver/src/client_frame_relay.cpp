/*
 * Takes the events clients send through the hub, checks that the sender belongs to the
 * conversation they name, and sends a newly built event to its other members. A read mark is
 * stored before it is passed on. Events of other types are ignored.
 */
#include "client_frame_relay.h"

#include "conversation_repository.h"
#include "message_repository.h"
#include "realtime_hub.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {
// A missing key or a value that is not a string, such as the number 5, gives an empty string,
// which the caller treats as absent.
QString nonEmptyText(const QJsonObject &event, const QString &key)
{
    const QJsonValue value = event.value(key);
    return value.isString() ? value.toString() : QString();
}
} // namespace

ClientFrameRelay::ClientFrameRelay(RealtimeHub &hub, ConversationRepository &conversations,
                                   MessageRepository &messages, QObject *parent)
    : QObject(parent), m_hub(hub), m_conversations(conversations), m_messages(messages)
{
    connect(&m_hub, &RealtimeHub::clientEvent, this,
            [this](const QString &userId, const QString &, const QJsonObject &event) {
                onClientEvent(userId, event);
            });
}

void ClientFrameRelay::onClientEvent(const QString &userId, const QJsonObject &event)
{
    const QString type = event.value(u"type"_s).toString();
    const QString conversationId = nonEmptyText(event, u"conversationId"_s);
    // Checked before the type is looked at, so both branches below may rely on membership.
    if (conversationId.isEmpty() || !m_conversations.isMember(conversationId, userId))
        return;

    // The event is rebuilt with the userId the hub supplied; a userId or extra field in the
    // client's own event is not passed on.
    if (type == u"typing"_s) {
        relayToOthers(conversationId, userId,
                      {{u"type"_s, u"typing"_s},
                       {u"conversationId"_s, conversationId},
                       {u"userId"_s, userId}});
    } else if (type == u"read"_s) {
        const QString messageId = nonEmptyText(event, u"messageId"_s);
        const auto position = m_messages.position(messageId);
        // Membership was checked for conversationId only, so a member of A who names a message of
        // B must stop here, before anything is stored.
        if (messageId.isEmpty() || !position || position->conversationId != conversationId)
            return;
        m_conversations.setLastRead(conversationId, userId, messageId);
        relayToOthers(conversationId, userId,
                      {{u"type"_s, u"read"_s},
                       {u"conversationId"_s, conversationId},
                       {u"userId"_s, userId},
                       {u"messageId"_s, messageId}});
    }
}

void ClientFrameRelay::relayToOthers(const QString &conversationId, const QString &senderId,
                                     const QJsonObject &event)
{
    QStringList others = m_conversations.memberIds(conversationId);
    // Removed by user id, so the sender's other connections are left out too.
    others.removeAll(senderId);
    m_hub.sendToUsers(others, event);
}
