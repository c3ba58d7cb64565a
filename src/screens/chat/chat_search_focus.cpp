#include "chat_search_focus.h"

#include "chat_state.h"

namespace mivo {

namespace {
// How long a message shown on request is held in view while the rows around it settle.
constexpr qint64 focusHoldMs = 2000;
} // namespace

ChatSearchFocus::ChatSearchFocus(const ChatScreenScope &scope, std::function<QString()> title,
                                 QObject *parent)
    : QObject(parent), m_scope(scope),
      m_results([title = std::move(title)](const QString &) { return title(); })
{
}

void ChatSearchFocus::setFocusMessageId(const QString &messageId)
{
    if (messageId == m_focusMessageId || m_scope.opened)
        return;
    m_focusMessageId = messageId;
    Q_EMIT focusMessageIdChanged();
}

void ChatSearchFocus::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_results.setResults(m_scope.session && !text.trimmed().isEmpty()
                             ? m_scope.session->searchMessages(text, m_scope.conversationId)
                             : QList<Message>());
    Q_EMIT textChanged();
}

void ChatSearchFocus::focusResult(int row)
{
    if (!m_scope.isOpen() || row < 0 || row >= m_results.results().size())
        return;
    m_pending = m_results.results().at(row).id;
    m_heldWhenPursued = -1;
    pursue();
}

void ChatSearchFocus::start()
{
    if (!m_focusMessageId.isEmpty())
        m_pending = m_focusMessageId;
    pursue();
}

void ChatSearchFocus::pursue()
{
    if (!m_scope.holdsOpening())
        return;
    ChatState &chat = m_scope.session->chat();
    // The list draws the newest message in row 0.
    const auto listRow = [&chat](qsizetype row) { return int(chat.messages().size() - 1 - row); };
    if (!m_pending) {
        if (m_focused && m_sinceFocused.isValid() && m_sinceFocused.elapsed() < focusHoldMs) {
            const qsizetype row = chat.messages().rowOf(*m_focused);
            if (row >= 0)
                Q_EMIT focusRequested(listRow(row));
        }
        return;
    }
    // Kept messages shown before the newest page came may still be dropped by it: wait.
    if (chat.isLoading())
        return;
    const qsizetype row = chat.messages().rowOf(*m_pending);
    if (row >= 0) {
        m_focused = std::exchange(m_pending, std::nullopt);
        m_sinceFocused.start();
        Q_EMIT focusRequested(listRow(row));
        return;
    }
    // Older pages until the message is held; a page that brought nothing ends the pursuit.
    if (!chat.hasMore() || chat.messages().size() == m_heldWhenPursued) {
        m_pending.reset();
        return;
    }
    m_heldWhenPursued = chat.messages().size();
    // The list is on its way to an older message: what is paged in must stay.
    chat.setFollowingNewest(false);
    chat.loadOlderMessages();
}

} // namespace mivo
