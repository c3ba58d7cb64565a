/*
 * Keeps the users a chat can be started with and presents contact lists to views. Users come from
 * the history store or from a server load, pass through one filter and end in the held list, which
 * changed() announces. The model is separate: it is filled through setContacts and looks presence
 * up when a row is drawn, so a status change needs only a repaint notice.
 */
#include "contacts_state.h"

#include "api_client.h"
#include "client_log.h"
#include "history_store.h"
#include "presence_state.h"

#include <QPointer>

namespace mivo {

ContactListModel::ContactListModel(PresenceState &presence, QObject *parent)
    : QAbstractListModel(parent), m_presence(presence)
{
    connect(&presence, &PresenceState::statusChanged, this, &ContactListModel::refreshPresence);
}

int ContactListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_contacts.size());
}

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Contact &contact = m_contacts[index.row()];
    switch (role) {
    case IdRole:
        return contact.user.id;
    case Qt::DisplayRole:
    case NameRole:
        return contact.listName();
    case SubtitleRole:
        return QString(contact.user.countryCode + u' ' + contact.user.phone);
    case AvatarUrlRole:
        return contact.user.avatarUrl.value_or(QString());
    case IsBotRole:
        return contact.isBot();
    case OnlineRole:
        return m_presence.isOnline(contact.user.id);
    case BadgeRole:
        if (contact.isBot())
            return QStringLiteral("bot");
        return m_presence.isOnline(contact.user.id) ? QStringLiteral("online") : QString();
    }
    return {};
}

QHash<int, QByteArray> ContactListModel::roleNames() const
{
    return {{IdRole, "userId"},           {NameRole, "name"},   {SubtitleRole, "subtitle"},
            {AvatarUrlRole, "avatarUrl"}, {IsBotRole, "isBot"}, {OnlineRole, "online"},
            {BadgeRole, "badge"}};
}

void ContactListModel::setContacts(QList<Contact> contacts)
{
    beginResetModel();
    m_contacts = std::move(contacts);
    endResetModel();
}

void ContactListModel::refreshPresence(const QString &userId)
{
    // Goes on after a match, so a user listed twice has both rows refreshed. The status is not
    // held here; the signal makes views ask data() again for the two roles that depend on it.
    for (int row = 0; row < m_contacts.size(); ++row) {
        if (m_contacts[row].user.id == userId)
            Q_EMIT dataChanged(index(row), index(row), {OnlineRole, BadgeRole});
    }
}

ContactsState::ContactsState(ApiClient &api, QString userId, QObject *parent)
    : QObject(parent), m_api(api), m_userId(std::move(userId))
{
}

QList<Contact> ContactsState::listed(const QList<Contact> &users, const QString &ownId)
{
    QList<Contact> kept;
    for (const Contact &contact : users) {
        if (contact.user.id != ownId && !contact.disabled)
            kept.append(contact);
    }
    return kept;
}

QList<Contact> ContactsState::matching(const QList<Contact> &contacts, const QString &query)
{
    // Folded once for all contacts: "  Ann " is searched as "ann", and a query of blanks alone
    // becomes empty and returns the full list.
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return contacts;
    QList<Contact> found;
    for (const Contact &contact : contacts) {
        if (contact.matches(needle))
            found.append(contact);
    }
    return found;
}

void ContactsState::setHistory(HistoryStore *history)
{
    m_history = history;
    // Stored users only fill an empty list, so a store handed in late does not replace what a load
    // brought.
    if (!history || !m_contacts.isEmpty())
        return;
    takeUsers(history->users());
    if (!m_contacts.isEmpty())
        Q_EMIT changed();
}

void ContactsState::takeUsers(const QList<Contact> &users)
{
    m_contacts = listed(users, m_userId);
}

QCoro::Task<> ContactsState::loadUsers()
{
    // This object may be destroyed while the request is pending; self then reads null, so it is
    // checked after the await before any member is touched.
    QPointer self(this);
    m_isLoading = true;
    Q_EMIT changed();
    try {
        const QList<Contact> answer = co_await m_api.getUsers();
        if (!self)
            co_return;
        takeUsers(answer);
        // The unfiltered answer is handed over, own account and disabled ones included; setHistory
        // filters again when it reads users back.
        if (m_history)
            m_history->saveUsers(answer);
    } catch (const std::exception &failure) {
        // Silent for the user: the previous list stays; pull-to-refresh is the retry.
        qCWarning(lcClient) << "user list failed:" << failure.what();
    }
    // Reached after a failed request too, where the check inside the try was skipped.
    if (!self)
        co_return;
    m_isLoading = false;
    Q_EMIT changed();
}

} // namespace mivo
