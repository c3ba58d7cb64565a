/*
 * Turns the hub's opened and closed signals into presence events for a user's contacts. It keeps
 * no state of its own and asks the hub who is online each time. This relies on the hub updating
 * its tables before it emits either signal.
 */
#include "realtime/presence_notifier.h"

#include "realtime/realtime_hub.h"
#include "storage/conversation_repository.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

PresenceNotifier::PresenceNotifier(RealtimeHub &hub, ConversationRepository &conversations,
                                   QObject *parent)
    : QObject(parent), m_hub(hub), m_conversations(conversations)
{
    connect(&m_hub, &RealtimeHub::connectionOpened, this, &PresenceNotifier::onOpened);
    connect(&m_hub, &RealtimeHub::connectionClosed, this,
            [this](const QString &userId) { onClosed(userId); });
}

QJsonObject PresenceNotifier::event(const QString &userId, bool online)
{
    return {{u"type"_s, u"presence"_s},
            {u"userId"_s, userId},
            {u"status"_s, online ? u"online"_s : u"offline"_s}};
}

void PresenceNotifier::onOpened(const QString &userId, const QString &connectionId)
{
    const QStringList contacts = m_conversations.contactsOf(userId);
    // The new connection is already counted, so 1 means the user was offline before. Read once
    // before the loop, because sending can drop connections.
    const bool first = m_hub.connectionsOf(userId).size() == 1;
    for (const QString &contact : contacts) {
        if (!m_hub.isOnline(contact))
            continue;
        if (first)
            m_hub.sendToUser(contact, event(userId, true));
        // Goes to the new connection alone; the user's older ones were told earlier.
        m_hub.send(connectionId, event(contact, true));
    }
}

void PresenceNotifier::onClosed(const QString &userId)
{
    if (m_hub.isOnline(userId))
        return; // another connection of theirs is still open
    const QJsonObject offline = event(userId, false);
    for (const QString &contact : m_conversations.contactsOf(userId))
        m_hub.sendToUser(contact, offline);
}

void PresenceNotifier::introduce(const QStringList &userIds)
{
    // With A and B online and C offline, A is announced to B and C, B to A and C, and C to nobody.
    for (const QString &userId : userIds) {
        if (!m_hub.isOnline(userId))
            continue;
        const QJsonObject online = event(userId, true);
        for (const QString &other : userIds) {
            if (other != userId)
                m_hub.sendToUser(other, online);
        }
    }
}
