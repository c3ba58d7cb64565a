#include "outbox.h"

#include "history_store.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>

namespace mivo {

void Outbox::setHistory(HistoryStore *history)
{
    m_history = history;
    if (history)
        m_texts = history->unsent();
}

QList<UnsentMessage> Outbox::inConversation(const QString &conversationId) const
{
    QList<UnsentMessage> found;
    for (const UnsentMessage &text : m_texts) {
        if (text.conversationId == conversationId)
            found.append(text);
    }
    return found;
}

bool Outbox::hasWaitingIn(const QString &conversationId) const
{
    return std::any_of(m_texts.cbegin(), m_texts.cend(), [&](const UnsentMessage &text) {
        return !text.refused && text.conversationId == conversationId;
    });
}

std::optional<UnsentMessage> Outbox::nextWaiting() const
{
    const auto next = std::find_if(m_texts.cbegin(), m_texts.cend(),
                                   [](const UnsentMessage &text) { return !text.refused; });
    return next == m_texts.cend() ? std::nullopt : std::optional(*next);
}

UnsentMessage Outbox::add(const QString &conversationId, const QString &text, bool refused)
{
    const UnsentMessage unsent{QUuid::createUuid().toString(QUuid::WithoutBraces), conversationId,
                               text, QDateTime::currentMSecsSinceEpoch(), refused};
    m_texts.append(unsent);
    if (m_history)
        m_history->saveUnsent(unsent);
    return unsent;
}

std::optional<UnsentMessage> Outbox::take(const QString &localId)
{
    const auto held = std::find_if(m_texts.begin(), m_texts.end(), [&](const UnsentMessage &text) {
        return text.localId == localId;
    });
    if (held == m_texts.end())
        return std::nullopt;
    UnsentMessage taken = *held;
    m_texts.erase(held);
    if (m_history)
        m_history->removeUnsent(localId);
    return taken;
}

void Outbox::refuse(const QString &localId)
{
    for (UnsentMessage &text : m_texts) {
        if (text.localId == localId && !text.refused) {
            text.refused = true;
            if (m_history)
                m_history->saveUnsent(text);
        }
    }
}

} // namespace mivo
