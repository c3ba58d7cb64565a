#include "drafts.h"

#include "history_store.h"

namespace mivo {

void Drafts::setHistory(HistoryStore *history)
{
    m_history = history;
    if (m_history)
        m_drafts = m_history->drafts();
}

void Drafts::setDraft(const QString &conversationId, const QString &text)
{
    const QString kept = text.trimmed().isEmpty() ? QString() : text;
    if (kept == m_drafts.value(conversationId))
        return;
    if (kept.isEmpty())
        m_drafts.remove(conversationId);
    else
        m_drafts.insert(conversationId, kept);
    if (m_history)
        m_history->saveDraft(conversationId, kept);
    Q_EMIT draftChanged(conversationId);
}

} // namespace mivo
