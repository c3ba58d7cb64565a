#include "contacts_view_model.h"

#include "api_client.h"
#include "app_localizations.h"
#include "mivo_app.h"

#include <QPointer>

namespace mivo {

namespace {

QString text(const QJsonObject &user, QStringView key)
{
    const QJsonValue value = user.value(key);
    return value.isString() ? value.toString() : QString();
}

} // namespace

int ContactListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_users.size());
}

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QJsonObject &user = m_users[index.row()];
    switch (role) {
    case IdRole:
        return text(user, u"id");
    case Qt::DisplayRole:
    case NameRole: {
        const QJsonValue name = user.value(u"display_name");
        return name.isString() ? name.toString() : text(user, u"phone");
    }
    case SubtitleRole:
        return QString(text(user, u"country_code") + u' ' + text(user, u"phone"));
    case AvatarUrlRole:
        return text(user, u"avatar_url");
    case IsBotRole:
        return user.value(u"role").toString() == u"bot";
    case OnlineRole:
        return m_isOnline && m_isOnline(text(user, u"id"));
    }
    return {};
}

QHash<int, QByteArray> ContactListModel::roleNames() const
{
    return {{IdRole, "userId"},         {NameRole, "name"},   {SubtitleRole, "subtitle"},
            {AvatarUrlRole, "avatarUrl"}, {IsBotRole, "isBot"}, {OnlineRole, "online"}};
}

void ContactListModel::setUsers(QList<QJsonObject> users)
{
    beginResetModel();
    m_users = std::move(users);
    endResetModel();
}

void ContactListModel::refreshPresence(const QString &userId)
{
    for (int row = 0; row < m_users.size(); ++row) {
        if (text(m_users[row], u"id") == userId)
            Q_EMIT dataChanged(index(row), index(row), {OnlineRole});
    }
}

ContactsViewModel::ContactsViewModel(QObject *parent)
    : QObject(parent), m_app(*MivoApp::instance())
{
    PresenceState *presence = &m_app.presence();
    m_filtered.setOnlineCheck([presence](const QString &id) { return presence->isOnline(id); });
    connect(presence, &PresenceState::statusChanged, &m_filtered,
            &ContactListModel::refreshPresence);
    loadUsers();
}

QList<QJsonObject> ContactsViewModel::listed(const QList<QJsonObject> &users, const QString &ownId)
{
    QList<QJsonObject> kept;
    for (const QJsonObject &user : users) {
        const QJsonValue disabled = user.value(u"disabled");
        if (text(user, u"id") == ownId || (disabled.isDouble() && disabled.toDouble() == 1.0))
            continue;
        kept.append(user);
    }
    return kept;
}

QList<QJsonObject> ContactsViewModel::matching(const QList<QJsonObject> &users, const QString &query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return users;
    QList<QJsonObject> found;
    for (const QJsonObject &user : users) {
        if (text(user, u"display_name").toLower().contains(needle)
            || text(user, u"phone").toLower().contains(needle))
            found.append(user);
    }
    return found;
}

QString ContactsViewModel::chatTitle(const QJsonObject &user)
{
    for (const QStringView key : {QStringView(u"display_name"), QStringView(u"phone")}) {
        const QJsonValue value = user.value(key);
        if (value.isString())
            return value.toString();
    }
    return QStringLiteral("Chat");
}

void ContactsViewModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
    filterUsers();
}

void ContactsViewModel::filterUsers()
{
    m_filtered.setUsers(matching(m_users, m_searchText));
}

QCoro::Task<> ContactsViewModel::loadUsers()
{
    QPointer self(this);
    m_loading = true;
    Q_EMIT loadingChanged();
    const QString ownId = m_app.auth().userId();
    try {
        QList<QJsonObject> users = co_await m_app.api().getUsers();
        if (!self)
            co_return;
        m_users = listed(users, ownId);
        filterUsers();
    } catch (const std::exception &) {
        // Silent: the previous contents stay; pull-to-refresh is the retry.
    }
    if (!self)
        co_return;
    m_loading = false;
    Q_EMIT loadingChanged();
}

void ContactsViewModel::startChat(int row)
{
    if (row >= 0 && row < m_filtered.users().size())
        openChatWith(m_filtered.users().at(row));
}

QCoro::Task<> ContactsViewModel::openChatWith(QJsonObject user)
{
    QPointer self(this);
    MivoApp &app = m_app;
    try {
        QStringList members{user.value(u"id").toString()};
        const QJsonObject answer = co_await app.api().createConversation(std::move(members));
        auto conversation = std::make_shared<Conversation>(
            Conversation::fromJson(answer.value(u"conversation").toObject()));
        conversation->displayName = chatTitle(user);
        if (!self)
            co_return;
        app.openChat(std::move(conversation));
    } catch (const std::exception &) {
        if (self)
            app.showNotice(AppLocalizations(app.language()).tr(QStringLiteral("failedCreateConversation")));
    }
}

} // namespace mivo
