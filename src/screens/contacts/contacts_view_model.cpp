/*
 * Keeps a filtered copy of the session's contacts in a list model and starts direct chats from its
 * rows. A change in the contacts or in the search text runs the filter again over the full list,
 * so shortening the text brings contacts back.
 */
#include "contacts_view_model.h"

#include "direct_chat_start.h"
#include "failure_text.h"

namespace mivo {

void ContactsViewModel::setSession(Session *session)
{
    if (session == m_session)
        return;
    if (m_session)
        QObject::disconnect(&m_session->contacts(), nullptr, this, nullptr);
    m_session = session;
    m_filtered.reset(session ? new ContactListModel(session->presence()) : nullptr);
    if (session) {
        connect(&session->contacts(), &ContactsState::changed, this, [this] {
            filterContacts();
            Q_EMIT loadingChanged();
        });
        // Fills the new model with the contacts already held, before sessionChanged makes the view
        // read it.
        filterContacts();
    }
    Q_EMIT sessionChanged();
    Q_EMIT loadingChanged();
    refresh();
}

bool ContactsViewModel::loading() const
{
    return m_session && m_session->contacts().isLoading();
}

void ContactsViewModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
    filterContacts();
}

void ContactsViewModel::filterContacts()
{
    if (m_session && m_filtered)
        m_filtered->setContacts(
            ContactsState::matching(m_session->contacts().contacts(), m_searchText));
}

void ContactsViewModel::refresh()
{
    if (m_session)
        m_session->contacts().loadUsers();
}

void ContactsViewModel::startChat(int row)
{
    // The row counts within the filtered model, not the session's full list.
    if (m_filtered && row >= 0 && row < m_filtered->contacts().size())
        startChatWith(m_filtered->contacts().at(row));
}

// The contact is taken by value, because the filtered list can change while the chat is being
// opened.
QCoro::Task<> ContactsViewModel::startChatWith(Contact contact)
{
    QPointer self(this);
    const bool opened = co_await openDirectChat(m_session, std::move(contact));
    if (self && !opened)
        Q_EMIT noticeRequested(translatedText(QStringLiteral("failedCreateConversation")));
}

} // namespace mivo
