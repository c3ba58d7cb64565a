#include "message_search_model.h"

namespace mivo {

MessageSearchModel::MessageSearchModel(TitleOf titleOf, QObject *parent)
    : QAbstractListModel(parent), m_titleOf(std::move(titleOf))
{
}

int MessageSearchModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_results.size());
}

QVariant MessageSearchModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Message &message = m_results.at(index.row());
    switch (role) {
    case MessageIdRole:
        return message.id;
    case ConversationIdRole:
        return message.conversationId;
    case ChatTitleRole:
        return m_titleOf(message.conversationId);
    case Qt::DisplayRole:
    case ContentRole:
        return message.content;
    case CreatedAtRole:
        return message.createdAt;
    }
    return {};
}

QHash<int, QByteArray> MessageSearchModel::roleNames() const
{
    return {{MessageIdRole, "messageId"},
            {ConversationIdRole, "conversationId"},
            {ChatTitleRole, "chatTitle"},
            {ContentRole, "content"},
            {CreatedAtRole, "createdAt"}};
}

void MessageSearchModel::setResults(QList<Message> results)
{
    beginResetModel();
    m_results = std::move(results);
    endResetModel();
}

} // namespace mivo
