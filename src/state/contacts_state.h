#pragma once

#include "contact.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>

#include <functional>

namespace mivo {

class ApiClient;
class HistoryStore;
class PresenceState;

// A list of contacts as a view draws it; presence is asked for at drawing time.
class ContactListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the contacts view")

public:
    enum Role
    {
        IdRole = Qt::UserRole + 1,
        NameRole,
        SubtitleRole,
        AvatarUrlRole,
        IsBotRole,
        OnlineRole,
        // The one mark on the avatar: "bot" for a bot whatever its presence, else "online"
        // when online, else empty.
        BadgeRole,
    };

    explicit ContactListModel(PresenceState &presence, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setContacts(QList<Contact> contacts);
    const QList<Contact> &contacts() const { return m_contacts; }

private:
    void refreshPresence(const QString &userId);

    PresenceState &m_presence;
    QList<Contact> m_contacts;
};

// The other users of the server whom the signed-in user can start a chat with.
class ContactsState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the session")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)

public:
    // For the signed-in user `userId`, who is never listed among their own contacts.
    ContactsState(ApiClient &api, QString userId, QObject *parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    const QList<Contact> &contacts() const { return m_contacts; }

    // Where the users are kept between runs (none: nowhere); one handed in shows its users
    // at once.
    void setHistory(HistoryStore *history);
    // Never fails: a failed load keeps what was held.
    QCoro::Task<> loadUsers();

    // Who is listed: not the signed-in user, and no disabled account.
    static QList<Contact> listed(const QList<Contact> &users, const QString &ownId);
    // The contacts whose display name or phone contains the trimmed query, ignoring case.
    static QList<Contact> matching(const QList<Contact> &contacts, const QString &query);

Q_SIGNALS:
    void changed();

private:
    ApiClient &m_api;
    QString m_userId;
    void takeUsers(const QList<Contact> &users);

    QList<Contact> m_contacts;
    HistoryStore *m_history = nullptr;
    bool m_isLoading = false;
};

} // namespace mivo
