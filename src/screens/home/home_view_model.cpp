/*
 * Tracks the selected tab, the list width and the open chat of the main frame, and tells the
 * screen where to show that chat. openChat and closeChat record the chat in the preferences and
 * emit a request that depends on m_chatPlace. Crossing the two-pane width closes the chat in its
 * old place and opens it in the new one. After the session has started, the recorded chat is
 * opened again if it passes the checks.
 */
#include "home_view_model.h"

#include "conversations_view_model.h"
#include "platform.h"

#include <algorithm>
#include <utility>

namespace mivo {

void HomeViewModel::setSelectedTab(int tab)
{
    if (tab < 0 || tab >= tabCount || tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    Q_EMIT selectedTabChanged();
}

void HomeViewModel::setSession(Session *session)
{
    if (m_session == session)
        return;
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (m_session)
        connect(m_session, &Session::unreadTotalChanged, this, &HomeViewModel::unreadBadgeChanged);
    if (PreferenceStore *store = preferences()) {
        bool isNumber = false;
        // A missing or unreadable value falls back to 340, and a stored 600 is cut to 480.
        const int saved = store->text(listWidthKey).value_or(QString()).toInt(&isNumber);
        m_listWidth =
            std::clamp(isNumber ? saved : listDefaultWidth, listMinimumWidth(), listMaximumWidth());
    }
    Q_EMIT sessionChanged();
    Q_EMIT unreadBadgeChanged();
    Q_EMIT listWidthChanged();
}

PreferenceStore *HomeViewModel::preferences() const
{
    return m_session ? &m_session->platform().preferences() : nullptr;
}

void HomeViewModel::setAvailableWidth(qreal width)
{
    if (qFuzzyCompare(width, m_availableWidth))
        return;
    // Taken before the width changes, since twoPanes() is computed from it: going from 839 to 840
    // counts as a crossing, 840 to 900 does not.
    const bool wasTwoPanes = twoPanes();
    m_availableWidth = width;
    Q_EMIT availableWidthChanged();
    if (twoPanes() != wasTwoPanes) {
        Q_EMIT twoPanesChanged();
        moveOpenChat();
    }
}

void HomeViewModel::setListWidth(int width)
{
    // Clamping comes before the comparison, so dragging on past the limit neither writes the
    // preference nor emits again.
    width = std::clamp(width, listMinimumWidth(), listMaximumWidth());
    if (width == m_listWidth)
        return;
    m_listWidth = width;
    if (PreferenceStore *store = preferences())
        store->setText(listWidthKey, QString::number(width));
    Q_EMIT listWidthChanged();
}

QString HomeViewModel::unreadBadge() const
{
    return ConversationsViewModel::badgeText(m_session ? m_session->unreadTotal() : 0);
}

void HomeViewModel::start()
{
    startTask();
}

QCoro::Task<> HomeViewModel::startTask()
{
    if (!m_session)
        co_return;
    QPointer self(this);
    // Restoring has to wait for this, because it looks the saved chat up in the conversation list.
    co_await m_session->start();
    if (self)
        restoreOpenChat();
}

void HomeViewModel::restoreOpenChat()
{
    PreferenceStore *store = preferences();
    if (!store || m_session->hasEnded())
        return;
    const QString saved = store->text(openChatKey).value_or(QString());
    const qsizetype split = saved.indexOf(u'\n');
    // The entry is the user id, a line break and the conversation id. With "u1\nc7" the split is
    // 2, leaving "u1" and "c7". A missing entry gives -1, and one saved by another user is
    // ignored.
    if (split <= 0 || saved.left(split) != m_session->userId())
        return;
    const QString conversationId = saved.mid(split + 1);
    const auto &list = m_session->conversations().conversations();
    const bool stillThere = std::any_of(list.begin(), list.end(), [&](const ConversationPtr &c) {
        return c->id == conversationId;
    });
    // Something the user opened meanwhile wins.
    if (stillThere && !m_session->chat().currentConversationId())
        m_session->openChat(conversationId);
}

void HomeViewModel::noteChatOpened(const QString &conversationId)
{
    if (m_openConversationId != conversationId) {
        m_openConversationId = conversationId;
        Q_EMIT openConversationIdChanged();
    }
    if (PreferenceStore *store = preferences(); store && !conversationId.isEmpty())
        store->setText(openChatKey, m_session->userId() + u'\n' + conversationId);
}

void HomeViewModel::noteChatClosed()
{
    if (!m_openConversationId.isEmpty()) {
        m_openConversationId.clear();
        Q_EMIT openConversationIdChanged();
    }
    // The entry therefore outlasts a run only when a chat is still open at the end.
    if (PreferenceStore *store = preferences())
        store->remove(openChatKey);
}

void HomeViewModel::openChat(const QString &conversationId, const QString &focusMessageId)
{
    noteChatOpened(conversationId);
    if (twoPanes()) {
        m_chatPlace = ChatPlace::Pane;
        Q_EMIT chatPaneRequested(conversationId, focusMessageId);
        return;
    }
    // Read before m_chatPlace is overwritten; otherwise every page would claim to replace one.
    const bool replacingChat = m_chatPlace == ChatPlace::Page;
    m_chatPlace = ChatPlace::Page;
    Q_EMIT chatPageRequested(conversationId, focusMessageId, replacingChat);
}

void HomeViewModel::closeChat()
{
    noteChatClosed();
    // The place is reset before the signal, so a closeChat() called in response requests nothing
    // more.
    const ChatPlace place = std::exchange(m_chatPlace, ChatPlace::None);
    if (place == ChatPlace::Pane)
        Q_EMIT chatPaneClearRequested();
    else if (place == ChatPlace::Page)
        Q_EMIT chatPageCloseRequested(false);
}

// The window crossed the width where the layout changes: the open chat follows, at its latest
// message.
void HomeViewModel::moveOpenChat()
{
    // Copied because a handler of the close signals may call closeChat(), which clears the member.
    const QString open = m_openConversationId;
    const ChatPlace place = std::exchange(m_chatPlace, ChatPlace::None);
    if (twoPanes() && place == ChatPlace::Page)
        Q_EMIT chatPageCloseRequested(true);
    else if (!twoPanes() && place == ChatPlace::Pane)
        Q_EMIT chatPaneClearRequested();
    else {
        // Nothing is open, or it is already in the right place, so the exchange is undone.
        m_chatPlace = place;
        return;
    }
    // m_chatPlace is None here, so a chat moving from pane to page is pushed rather than replacing
    // a page.
    if (!open.isEmpty())
        openChat(open, QString());
}

void HomeViewModel::logout()
{
    // Comes first, while the session still gives access to the preferences, so the next start
    // doesn't reopen this chat.
    noteChatClosed();
    if (m_session)
        m_session->logout();
}

} // namespace mivo
