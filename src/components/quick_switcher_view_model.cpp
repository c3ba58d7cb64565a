/*
 * Builds the switcher's rows from the session's conversations and contacts and tracks the selected
 * one. A changed session, a changed query and a reset all end in rebuild, which filters anew and
 * selects the first row. The list of rows is a snapshot: chats added to the session later appear
 * only after the next rebuild.
 */
#include "quick_switcher_view_model.h"

#include "contacts_state.h"
#include "conversation_state.h"
#include "direct_chat_start.h"
#include "failure_text.h"

#include <QSet>

namespace mivo {

QString SwitcherTarget::title() const
{
    if (const auto *conversation = std::get_if<ConversationPtr>(&target))
        return (*conversation)->title();
    return std::get<Contact>(target).chatTitle();
}

QString SwitcherTarget::avatarUrl() const
{
    if (const auto *conversation = std::get_if<ConversationPtr>(&target))
        return (*conversation)->avatarUrl.value_or(QString());
    return std::get<Contact>(target).user.avatarUrl.value_or(QString());
}

QList<SwitcherTarget>
QuickSwitcherViewModel::matching(const std::vector<ConversationPtr> &conversations,
                                 const QList<Contact> &contacts, const QString &query)
{
    const QString needle = query.trimmed().toLower();
    QList<SwitcherTarget> found;
    // A person with a direct chat is reached through that chat.
    QSet<QString> directTitles;
    for (const ConversationPtr &conversation : conversations) {
        // Entered whether or not the chat matches the query, so the contact stays hidden either
        // way. The link is the title alone: chatTitle() must give the same string as the direct
        // chat's title.
        if (conversation->isDirect())
            directTitles.insert(conversation->title());
        // A blank needle is contained in every title, so the first 12 conversations are taken.
        if (found.size() < shownAtMost && conversation->title().toLower().contains(needle))
            found.append({conversation});
    }
    if (needle.isEmpty())
        return found;
    for (const Contact &contact : ContactsState::matching(contacts, needle)) {
        // Contacts only fill what is left: 10 matching conversations leave room for 2.
        if (found.size() >= shownAtMost)
            break;
        if (!contact.disabled && !directTitles.contains(contact.chatTitle()))
            found.append({contact});
    }
    return found;
}

QString SwitcherTarget::preview() const
{
    if (const auto *conversation = std::get_if<ConversationPtr>(&target))
        return ConversationState::shownPreview((*conversation)->lastMessage.value_or(QString()));
    return {};
}

void QuickSwitcherViewModel::setSession(Session *session)
{
    if (session == m_session)
        return;
    m_session = session;
    Q_EMIT sessionChanged();
    rebuild();
}

void QuickSwitcherViewModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    rebuild();
}

void QuickSwitcherViewModel::reset()
{
    // Unlike setQuery, this rebuilds even if the query was already blank, which picks up what
    // changed in the session since.
    m_query.clear();
    rebuild();
}

void QuickSwitcherViewModel::rebuild()
{
    beginResetModel();
    m_rows = m_session ? matching(m_session->conversations().conversations(),
                                  m_session->contacts().contacts(), m_query)
                       : QList<SwitcherTarget>();
    endResetModel();
    // Also the notify signal of count, so it must follow the swap of the rows.
    Q_EMIT queryChanged();
    // Comes last because the index is clamped against the new rows.
    setCurrentIndex(0);
}

void QuickSwitcherViewModel::setCurrentIndex(int index)
{
    // With 5 rows, 7 becomes 4 and -2 becomes 0. The empty list is handled apart, since std::clamp
    // needs an upper bound no lower than the lower one.
    index = m_rows.isEmpty() ? -1 : std::clamp(index, 0, int(m_rows.size()) - 1);
    if (index == m_currentIndex)
        return;
    m_currentIndex = index;
    Q_EMIT currentIndexChanged();
}

void QuickSwitcherViewModel::moveSelection(int step)
{
    setCurrentIndex(m_currentIndex + step);
}

bool QuickSwitcherViewModel::activate(int row)
{
    // In an empty list the selected index is -1 too, and the next check refuses it.
    if (row < 0)
        row = m_currentIndex;
    if (!m_session || row < 0 || row >= m_rows.size())
        return false;
    // A copy, so that a rebuild set off by opening the chat cannot pull the row away.
    const SwitcherTarget chosen = m_rows.at(row);
    if (const auto *conversation = std::get_if<ConversationPtr>(&chosen.target))
        m_session->openChat((*conversation)->id);
    else
        startChatWith(std::get<Contact>(chosen.target));
    Q_EMIT closeRequested();
    return true;
}

// The contact is taken by value: it lives in the coroutine and outlasts the row it came from.
QCoro::Task<> QuickSwitcherViewModel::startChatWith(Contact contact)
{
    // The view model may be destroyed while the chat is being opened; the pointer then turns null
    // and no member is touched afterwards.
    QPointer self(this);
    const bool opened = co_await openDirectChat(m_session, std::move(contact));
    if (self && !opened)
        Q_EMIT noticeRequested(translatedText(QStringLiteral("failedCreateConversation")));
}

int QuickSwitcherViewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant QuickSwitcherViewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const SwitcherTarget &row = m_rows.at(index.row());
    switch (role) {
    case TitleRole:
        return row.title();
    case AvatarUrlRole:
        return row.avatarUrl();
    case IsContactRole:
        return row.isContact();
    case PreviewRole:
        return row.preview();
    default:
        return {};
    }
}

QHash<int, QByteArray> QuickSwitcherViewModel::roleNames() const
{
    return {{TitleRole, "title"},
            {AvatarUrlRole, "avatarUrl"},
            {IsContactRole, "isContact"},
            {PreviewRole, "preview"}};
}

} // namespace mivo
