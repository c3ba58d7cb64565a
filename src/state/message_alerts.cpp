#include "message_alerts.h"

#include "notification_rule.h"
#include "session.h"

#include <algorithm>

namespace mivo {

namespace {
// Enough to recognise a repeated delivery, which comes at once.
constexpr qsizetype announcedKept = 256;
} // namespace

MessageAlerts::MessageAlerts(Session &session, DesktopNotifier &notifier, QObject *parent)
    : QObject(parent), m_session(session), m_notifier(&notifier)
{
    connect(&notifier, &DesktopNotifier::activated, this, &MessageAlerts::activate);
}

MessageAlerts::~MessageAlerts()
{
    withdrawAll();
}

void MessageAlerts::handleLiveMessage(const Message &message)
{
    if (!m_notifier || m_session.hasEnded())
        return;
    const NotificationRule::Situation situation{
        m_session.userId(), m_session.chat().currentConversationId(), m_session.windowFocused()};
    if (!NotificationRule::deservesNotice(message, situation) || m_announced.contains(message.id))
        return;
    if (m_announced.size() >= announcedKept)
        m_announced.clear();
    m_announced.insert(message.id);

    const auto &conversations = m_session.conversations().conversations();
    const auto found =
        std::find_if(conversations.begin(), conversations.end(),
                     [&](const ConversationPtr &c) { return c->id == message.conversationId; });
    const Conversation *conversation = found == conversations.end() ? nullptr : found->get();
    m_notifier->show(message.conversationId, NotificationRule::noticeFor(message, conversation));
    m_shown.insert(message.conversationId);
}

void MessageAlerts::handleViewChanged()
{
    const std::optional<QString> &open = m_session.chat().currentConversationId();
    if (!open || !m_session.windowFocused() || !m_shown.contains(*open))
        return;
    m_shown.remove(*open);
    if (m_notifier)
        m_notifier->withdraw(*open);
}

void MessageAlerts::withdrawAll()
{
    const QSet<QString> shown = std::exchange(m_shown, {});
    if (!m_notifier)
        return;
    for (const QString &conversationId : shown)
        m_notifier->withdraw(conversationId);
}

void MessageAlerts::activate(const QString &conversationId)
{
    // Another session's notice, or one already taken down.
    if (!m_shown.remove(conversationId) || m_session.hasEnded())
        return;
    // Most desktops close a clicked notice themselves; some keep it until told.
    if (m_notifier)
        m_notifier->withdraw(conversationId);
    Q_EMIT windowRequested();
    m_session.openChat(conversationId);
}

} // namespace mivo
