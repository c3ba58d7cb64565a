#pragma once

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QQmlEngine>

namespace mivo {

class MivoApp;

// The other users of the server as the contacts tab lists them, after the search.
class ContactListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the contacts tab")

public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, SubtitleRole, AvatarUrlRole, IsBotRole, OnlineRole };

    using QAbstractListModel::QAbstractListModel;
    void setOnlineCheck(std::function<bool(const QString &)> isOnline) { m_isOnline = std::move(isOnline); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setUsers(QList<QJsonObject> users);
    const QList<QJsonObject> &users() const { return m_users; }
    void refreshPresence(const QString &userId);

private:
    QList<QJsonObject> m_users;
    std::function<bool(const QString &)> m_isOnline;
};

// The contacts tab: loads the users once and on pull-to-refresh, filters them by the search
// text, and starts a direct chat with the one tapped.
class ContactsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mivo::ContactListModel *model READ model CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)

public:
    explicit ContactsViewModel(QObject *parent = nullptr);

    ContactListModel *model() { return &m_filtered; }
    bool loading() const { return m_loading; }
    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);

    Q_INVOKABLE void refresh() { loadUsers(); }
    Q_INVOKABLE void startChat(int row);

    // Who is listed: not the signed-in user, and not an account whose "disabled" is the number 1.
    static QList<QJsonObject> listed(const QList<QJsonObject> &users, const QString &ownId);
    // Users whose lower-cased display name or phone contains the trimmed, lower-cased query.
    static QList<QJsonObject> matching(const QList<QJsonObject> &users, const QString &query);
    // The chat title for a user: display name, else phone, else "Chat".
    static QString chatTitle(const QJsonObject &user);

Q_SIGNALS:
    void loadingChanged();
    void searchTextChanged();

private:
    QCoro::Task<> loadUsers();
    QCoro::Task<> openChatWith(QJsonObject user);
    void filterUsers();

    MivoApp &m_app;
    QList<QJsonObject> m_users;
    ContactListModel m_filtered;
    bool m_loading = true;
    QString m_searchText;
};

} // namespace mivo
