#include "message_list_model.h"

#include <algorithm>

namespace mivo {

namespace {

QVariant orNull(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

} // namespace

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Message &message = m_rows[size_t(index.row())].message;
    switch (role) {
    case IdRole:
        return message.id;
    case ConversationIdRole:
        return message.conversationId;
    case SenderIdRole:
        return message.senderId;
    case SenderNameRole:
        return orNull(message.senderName);
    case Qt::DisplayRole:
    case ContentRole:
        return message.content;
    case ContentTypeRole:
        return message.contentType;
    case MediaUrlRole:
        return orNull(message.mediaUrl);
    case MediaNameRole:
        return orNull(message.mediaName);
    case MediaMimeRole:
        return orNull(message.mediaMime);
    case CreatedAtRole:
        return message.createdAt;
    case EditedAtRole:
        return message.editedAt ? QVariant(*message.editedAt) : QVariant();
    }
    return {};
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    return {{IdRole, "messageId"},          {ConversationIdRole, "conversationId"},
            {SenderIdRole, "senderId"},      {SenderNameRole, "senderName"},
            {ContentRole, "content"},        {ContentTypeRole, "contentType"},
            {MediaUrlRole, "mediaUrl"},      {MediaNameRole, "mediaName"},
            {MediaMimeRole, "mediaMime"},    {CreatedAtRole, "createdAt"},
            {EditedAtRole, "editedAt"}};
}

std::optional<qint64> MessageListModel::orderKey(const QString &id) const
{
    const auto it = m_keyById.constFind(id);
    if (it == m_keyById.cend())
        return std::nullopt;
    return *it;
}

const Message *MessageListModel::find(const QString &id) const
{
    const std::optional<qint64> key = orderKey(id);
    return key ? &m_rows[size_t(rowOfKey(*key))].message : nullptr;
}

QList<Message> MessageListModel::messages() const
{
    QList<Message> all;
    all.reserve(size());
    for (const Row &row : m_rows)
        all.append(row.message);
    return all;
}

qsizetype MessageListModel::rowOfKey(qint64 key) const
{
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), key,
                                     [](const Row &row, qint64 k) { return row.key < k; });
    return (it != m_rows.end() && it->key == key) ? qsizetype(it - m_rows.begin()) : -1;
}

void MessageListModel::reset(const QList<Message> &messages)
{
    beginResetModel();
    m_rows.clear();
    m_keyById.clear();
    m_nextNewer = 0;
    m_nextOlder = -1;
    m_rows.reserve(size_t(messages.size()));
    for (const Message &message : messages) {
        if (!m_keyById.contains(message.id))
            m_keyById.insert(message.id, m_nextNewer);
        m_rows.push_back({message, m_nextNewer++});
    }
    endResetModel();
}

void MessageListModel::append(const QList<Message> &messages)
{
    if (messages.isEmpty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(messages.size()) - 1);
    for (const Message &message : messages) {
        if (!m_keyById.contains(message.id))
            m_keyById.insert(message.id, m_nextNewer);
        m_rows.push_back({message, m_nextNewer++});
    }
    endInsertRows();
}

void MessageListModel::prepend(const QList<Message> &messages)
{
    if (messages.isEmpty())
        return;
    beginInsertRows({}, 0, int(messages.size()) - 1);
    std::vector<Row> older;
    older.reserve(size_t(messages.size()));
    // Keys are handed out from the newest of the page down, so the page keeps its order; an id
    // held already now first appears in the older page.
    qint64 key = m_nextOlder - qint64(messages.size()) + 1;
    m_nextOlder -= qint64(messages.size());
    for (const Message &message : messages)
        older.push_back({message, key++});
    for (auto it = older.rbegin(); it != older.rend(); ++it)
        m_keyById.insert(it->message.id, it->key);
    m_rows.insert(m_rows.begin(), std::make_move_iterator(older.begin()),
                  std::make_move_iterator(older.end()));
    endInsertRows();
}

bool MessageListModel::replace(const QString &id, const Message &message)
{
    const std::optional<qint64> key = orderKey(id);
    if (!key)
        return false;
    const qsizetype row = rowOfKey(*key);
    m_rows[size_t(row)].message = message;
    Q_EMIT dataChanged(index(int(row)), index(int(row)));
    return true;
}

void MessageListModel::remove(const QString &id)
{
    if (!m_keyById.remove(id))
        return;
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        if (m_rows[size_t(row)].message.id != id)
            continue;
        beginRemoveRows({}, row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
    }
}

} // namespace mivo
