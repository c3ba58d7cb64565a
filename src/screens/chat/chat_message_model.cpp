/*
 * Presents the chat's oldest-first message list in reverse without copying it: source row r of n
 * appears as row n-1-r, and data reads straight from the source. Each change signal of the source
 * is turned into the matching begin, end or dataChanged call here. The read mark is held as a
 * source row and shifted along with insertions and removals, so that updateReadRows can compare it
 * with the chat's current mark and announce just the user's own messages in between.
 */
#include "chat_message_model.h"

#include "chat_state.h"
#include "message_list_model.h"
#include "server_address.h"

namespace mivo {

// The chat and its list are held by reference and must outlive any use of this model. The user's
// id is asked for through myId each time, not stored.
ChatMessageModel::ChatMessageModel(ChatState &chat, std::function<QString()> myId, QObject *parent)
    : QAbstractListModel(parent), m_chat(chat), m_source(chat.model()), m_myId(std::move(myId))
{
    // Source rows [first, last] of n rows are rows [n-1-last, n-1-first] here; for an insertion
    // n is the count after it, so the range is worked out from the count before it.
    connect(&m_source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex &, int first, int last) {
                // With 5 rows held, appending source rows 5 to 6 inserts rows 0 to 1 here, while
                // prepending source rows 0 to 1 inserts rows 5 to 6.
                const int before = rowCount();
                beginInsertRows({}, before - first, before - first + (last - first));
            });
    connect(&m_source, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) {
                endInsertRows();
                // Rows inserted at or before the mark push it along: a mark at 4 becomes 6 when
                // two rows arrive at 0, but stays 4 when they arrive at 5.
                if (m_readThrough >= first)
                    m_readThrough += last - first + 1;
                updateReadRows();
            });
    connect(&m_source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) {
                // The source still counts the doomed rows at this point, which mirrored relies on:
                // removing source rows 0 to 1 of 5 removes rows 3 to 4 here.
                beginRemoveRows({}, mirrored(last), mirrored(first));
            });
    connect(&m_source, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) {
                // A mark at 4 falls to 2 when source rows 0 to 1 go; a mark at 1 lay inside them
                // and becomes -1, meaning no row.
                endRemoveRows();
                // The rows before the removed ones keep what they showed.
                if (m_readThrough > last)
                    m_readThrough -= last - first + 1;
                else if (m_readThrough >= first)
                    m_readThrough = first - 1;
                updateReadRows();
            });
    connect(&m_source, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { beginResetModel(); });
    connect(&m_source, &QAbstractItemModel::modelReset, this, [this] {
        endResetModel();
        // A reset makes views read every row again, so the current mark is adopted without
        // announcing changes.
        m_readThrough = m_chat.readThroughRow();
    });
    // Mirroring reverses the order, so the source's bottom row becomes the top of the announced
    // range.
    connect(&m_source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                // An edit replaces the whole message, so every role may have changed.
                Q_EMIT dataChanged(index(mirrored(bottomRight.row())),
                                   index(mirrored(topLeft.row())));
            });
    // The store's list never moves rows or changes its layout; anything else resets.
    connect(&m_source, &QAbstractItemModel::layoutAboutToBeChanged, this,
            [this] { beginResetModel(); });
    connect(&m_source, &QAbstractItemModel::layoutChanged, this, [this] {
        endResetModel();
        m_readThrough = m_chat.readThroughRow();
    });
    connect(&chat, &ChatState::readMarksChanged, this, &ChatMessageModel::updateReadRows);
    m_readThrough = m_chat.readThroughRow();
}

int ChatMessageModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_source.rowCount();
}

QVariant ChatMessageModel::data(const QModelIndex &index, int role) const
{
    // Rejects stale or out-of-range indexes before the row is used to reach into the source.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Message &message = m_source.at(mirrored(index.row()));
    const bool isText = message.contentType == u"text";
    // A message without a sender is not the user's own, even while the user's id is empty too.
    // Being a lambda, it asks for the id only in the roles that need it.
    const auto isMe = [&] { return !message.senderId.isEmpty() && message.senderId == m_myId(); };
    switch (role) {
    case MessageIdRole:
        return message.id;
    case SenderIdRole:
        return message.senderId;
    case SenderNameRole:
        return message.senderName.value_or(QString());
    case Qt::DisplayRole:
    case ContentRole:
        return message.content;
    case ContentTypeRole:
        return message.contentType;
    case MediaNameRole:
        return message.mediaName.value_or(QString());
    case MediaUrlRole:
        return message.fullMediaUrl(m_chat.serverBaseUrl()).value_or(QString());
    case ExternalMediaUrlRole:
    case ExternalMediaHostRole: {
        const QString address = message.mediaUrl.value_or(QString());
        if (message.contentType != u"image" ||
            !isForeignWebAddress(address, m_chat.serverBaseUrl()))
            return QString();
        return role == ExternalMediaUrlRole ? address : QUrl(address).host();
    }
    case MediaMimeRole:
        return message.mediaMime.value_or(QString());
    case CreatedAtRole:
        return message.createdAt;
    case IsEditedRole:
        return message.editedAt.has_value();
    case IsMeRole:
        return isMe();
    case IsReadRole:
        return isMe() && m_chat.isMessageRead(message.id);
    case CanCopyRole:
        return isText;
    case CanEditRole:
        return isText && isMe();
    }
    return {};
}

QHash<int, QByteArray> ChatMessageModel::roleNames() const
{
    // This replaces the base class's names, so Qt::DisplayRole is answered by data but has no name
    // in QML.
    return {{MessageIdRole, "messageId"},
            {SenderIdRole, "senderId"},
            {SenderNameRole, "senderName"},
            {ContentRole, "content"},
            {ContentTypeRole, "contentType"},
            {MediaNameRole, "mediaName"},
            {MediaUrlRole, "mediaUrl"},
            {ExternalMediaUrlRole, "externalMediaUrl"},
            {ExternalMediaHostRole, "externalMediaHost"},
            {MediaMimeRole, "mediaMime"},
            {CreatedAtRole, "createdAt"},
            {IsEditedRole, "isEdited"},
            {IsMeRole, "isMe"},
            {IsReadRole, "isRead"},
            {CanCopyRole, "canCopy"},
            {CanEditRole, "canEdit"}};
}

void ChatMessageModel::updateReadRows()
{
    const qsizetype now = m_chat.readThroughRow();
    if (now == m_readThrough)
        return;
    // Only the user's own messages between the old and the new mark change their read mark;
    // each run of them is one change.
    const qsizetype first = std::min(now, m_readThrough) + 1;
    // A mark moving from 2 to 6, or back from 6 to 2, covers rows 3 to 6 either way. The upper end
    // is capped at the last row held.
    const qsizetype last = std::min(std::max(now, m_readThrough), m_source.size() - 1);
    // Stored before the return below and before any signal, so the mark stays in step without a
    // user id, and a nested call sees no difference.
    m_readThrough = now;
    const QString me = m_myId();
    if (me.isEmpty())
        return;
    qsizetype runEnd = -1;
    // The loop goes one row past the range to close a run that reaches its lower end. That extra
    // row, which may be -1, is never read because own tests the range first.
    for (qsizetype row = last; row >= first - 1; --row) {
        const bool own = row >= first && m_source.at(row).senderId == me;
        if (own && runEnd < 0)
            runEnd = row;
        if (!own && runEnd >= 0) {
            // With 8 rows, a range of 3 to 6 and own messages at 3, 5 and 6, this announces rows 1
            // to 2 and then row 4.
            Q_EMIT dataChanged(index(mirrored(int(runEnd))), index(mirrored(int(row + 1))),
                               {IsReadRole});
            runEnd = -1;
        }
    }
}

} // namespace mivo
