/*
 * Presents the session's conversation store as a list with refresh, message search and row
 * formatting. The store's changed signal arrives at onStoreChanged, which ends a finished refresh
 * and passes the change on. Search results live in a model of their own, which asks back here for
 * conversation titles.
 */
#include "conversations_view_model.h"

#include "app_localizations.h"
#include "client_log.h"
#include "conversation_state.h"

#include <QLocale>
#include <QPointer>

namespace mivo {

ConversationsViewModel::ConversationsViewModel(QObject *parent)
    : QObject(parent), m_searchResults([this](const QString &id) { return titleOf(id); })
{
}

QString ConversationsViewModel::titleOf(const QString &conversationId) const
{
    const ConversationPtr held =
        m_session ? m_session->conversations().model().find(conversationId) : nullptr;
    // A conversation the store doesn't hold gets the title of an empty one, so a search result
    // still has a heading.
    return held ? held->title() : Conversation().title();
}

void ConversationsViewModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    // The results are replaced before the signal, so a view that switches on searching finds them
    // ready.
    runSearch();
    Q_EMIT searchChanged();
}

void ConversationsViewModel::runSearch()
{
    // Trimming only decides whether to search: a text of spaces clears the results, and any other
    // text is passed on as typed.
    m_searchResults.setResults(m_session && searching() ? m_session->searchMessages(m_searchText)
                                                        : QList<Message>());
}

void ConversationsViewModel::openResult(int row)
{
    if (!m_session || row < 0 || row >= m_searchResults.results().size())
        return;
    const Message &found = m_searchResults.results().at(row);
    m_session->openChat(found.conversationId, found.id);
}

void ConversationsViewModel::setSession(Session *session)
{
    if (m_session == session)
        return;
    if (m_session)
        disconnect(&m_session->conversations(), nullptr, this, nullptr);
    m_session = session;
    if (session) {
        connect(&session->conversations(), &ConversationState::changed, this,
                &ConversationsViewModel::onStoreChanged);
    }
    Q_EMIT sessionChanged();
    Q_EMIT changed();
}

void ConversationsViewModel::onStoreChanged()
{
    // The store also changes for other reasons, so a refresh ends only once no load is running.
    if (m_refreshing && !isLoading()) {
        m_refreshing = false;
        Q_EMIT refreshingChanged();
    }
    Q_EMIT changed();
}

ConversationListModel *ConversationsViewModel::model() const
{
    return m_session ? &m_session->conversations().model() : nullptr;
}

bool ConversationsViewModel::isLoading() const
{
    return m_session && m_session->conversations().isLoading();
}

bool ConversationsViewModel::isEmpty() const
{
    return !m_session || m_session->conversations().conversations().empty();
}

void ConversationsViewModel::refresh()
{
    if (m_refreshing || !m_session)
        return;
    // Set before the load starts, so that a change reported during the call already finds the
    // refresh running.
    m_refreshing = true;
    Q_EMIT refreshingChanged();
    // A load already running goes once more and ends the spinner when it is done.
    m_session->conversations().loadConversations();
    // Ends the refresh at once if the call left no load running; otherwise a later store change
    // does it.
    onStoreChanged();
}

void ConversationsViewModel::open(const QString &conversationId)
{
    if (m_session)
        m_session->openChat(conversationId);
}

void ConversationsViewModel::leave(const QString &conversationId)
{
    leaveQuietly(m_session, conversationId);
}

// Works on its own copies and touches no member, so it can finish after this object is gone.
QCoro::Task<> ConversationsViewModel::leaveQuietly(QPointer<Session> session,
                                                   QString conversationId)
{
    if (!session)
        co_return;
    try {
        co_await session->conversations().leaveConversation(conversationId);
    } catch (const std::exception &failure) {
        // The conversation stays in the store; the row comes back at the next redraw.
        qCWarning(lcClient) << "leaving a conversation failed:" << failure.what();
    }
}

QString ConversationsViewModel::badgeText(int unreadCount)
{
    // 0 gives no badge, 99 gives "99" and 100 gives "99+".
    if (unreadCount <= 0)
        return {};
    return unreadCount > 99 ? QStringLiteral("99+") : QString::number(unreadCount);
}

QString ConversationsViewModel::formatTime(const QVariant &millisecondsSinceEpoch,
                                           const QString &language) const
{
    if (!millisecondsSinceEpoch.isValid() || millisecondsSinceEpoch.isNull())
        return {};
    return formatTime(millisecondsSinceEpoch.toLongLong(), QDateTime::currentDateTime(),
                      AppLocalizations(language).tr(QStringLiteral("yesterday")));
}

QString ConversationsViewModel::formatTime(qint64 millisecondsSinceEpoch, const QDateTime &now,
                                           const QString &yesterday)
{
    // Zero stands for no time, not for the start of 1970.
    if (millisecondsSinceEpoch == 0)
        return {};
    const QDateTime then = QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch).toLocalTime();
    // Whole 24-hour periods, truncated toward zero: not calendar days.
    const qint64 days = (now.toMSecsSinceEpoch() - millisecondsSinceEpoch) / (24 * 3600 * 1000LL);
    // A fixed locale keeps the weekday names English whatever the system language is.
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    // A message from 23 hours ago shows its clock time even if it was sent on the previous
    // calendar day; so does one up to 24 hours in the future.
    if (days == 0)
        return english.toString(then, QStringLiteral("HH:mm"));
    // From 24 up to just under 48 hours ago, so 47 / 24 gives 1.
    if (days == 1)
        return yesterday;
    if (days >= 7)
        return english.toString(then, QStringLiteral("MM/dd"));
    // Left for 2 to 6 days, and for negative counts: 30 hours in the future gives -1 and shows a
    // weekday.
    return english.toString(then, QStringLiteral("ddd"));
}

} // namespace mivo
