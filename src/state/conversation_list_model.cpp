/*
 * Holds the conversation rows for attached views, ordered by time, and turns each change into the
 * matching Qt row or data signals. Three containers must agree: the rows, a parallel array of the
 * times they were placed by, and an index from id to conversation. Rows are sought by binary
 * search over those times, so a caller that changes a conversation's time must then call
 * reposition with the old one. Unread counts and drafts are read from their sources at drawing
 * time, and signals from those sources refresh just the role concerned.
 */
#include "conversation_list_model.h"

#include "variant_or_null.h"

#include <QSet>

#include <algorithm>

namespace mivo {

ConversationListModel::ConversationListModel(QObject *parent) : QAbstractListModel(parent)
{
    m_unreadTimer.setSingleShot(true);
    m_unreadTimer.setInterval(unreadGathering);
    // The set is emptied before its ids are announced, so a mark that changes during the loop
    // joins the next gathering instead of altering the set being walked.
    connect(&m_unreadTimer, &QTimer::timeout, this, [this] {
        for (const QString &id : std::exchange(m_unreadChanged, {}))
            refreshRole(id, UnreadCountRole);
    });
}

int ConversationListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ConversationListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Conversation &conversation = *m_rows[size_t(index.row())];
    switch (role) {
    case IdRole:
        return conversation.id;
    case Qt::DisplayRole:
    case TitleRole:
        return conversation.title();
    case TypeRole:
        return conversation.type;
    case NameRole:
        return variantOrNull(conversation.name);
    case AvatarUrlRole:
        return variantOrNull(conversation.avatarUrl);
    case LastMessageRole:
        return variantOrNull(conversation.lastMessage);
    case LastMessageAtRole:
        return conversation.lastMessageAt ? QVariant(*conversation.lastMessageAt) : QVariant();
    case UnreadCountRole:
        return m_marks ? m_marks->unread(conversation.id) : 0;
    case DraftRole:
        return m_drafts ? m_drafts->draft(conversation.id) : QString();
    }
    return {};
}

QHash<int, QByteArray> ConversationListModel::roleNames() const
{
    return {{IdRole, "conversationId"},
            {TitleRole, "title"},
            {TypeRole, "type"},
            {NameRole, "name"},
            {AvatarUrlRole, "avatarUrl"},
            {LastMessageRole, "lastMessage"},
            {LastMessageAtRole, "lastMessageAt"},
            {UnreadCountRole, "unreadCount"},
            {DraftRole, "draft"}};
}

void ConversationListModel::setReadingMarks(const ReadingMarks *marks)
{
    if (m_marks)
        disconnect(m_marks, nullptr, this, nullptr);
    m_marks = marks;
    if (m_marks) {
        connect(m_marks, &ReadingMarks::markChanged, this, [this](const QString &id) {
            m_unreadChanged.insert(id);
            // A running timer is left alone: restarting it at each mark would let a steady stream
            // put the refresh off for ever.
            if (!m_unreadTimer.isActive())
                m_unreadTimer.start();
        });
    }
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {UnreadCountRole});
}

void ConversationListModel::setDrafts(const Drafts *drafts)
{
    if (m_drafts)
        disconnect(m_drafts, nullptr, this, nullptr);
    m_drafts = drafts;
    if (m_drafts) {
        connect(m_drafts, &Drafts::draftChanged, this,
                [this](const QString &id) { refreshRole(id, DraftRole); });
    }
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {DraftRole});
}

void ConversationListModel::refreshRole(const QString &id, int role)
{
    if (const ConversationPtr conversation = find(id)) {
        const QModelIndex at = index(rowOf(conversation));
        Q_EMIT dataChanged(at, at, {role});
    }
}

ConversationPtr ConversationListModel::find(const QString &id) const
{
    return m_byId.value(id);
}

int ConversationListModel::insertionRow(qint64 key) const
{
    // Keys run from high to low, so this finds the first one not above the given key. With keys
    // 30, 20, 20, 10, a key of 20 gives row 1, ahead of its equals, and a key of 5 gives 4, the
    // end.
    const auto it = std::partition_point(m_keys.begin(), m_keys.end(),
                                         [key](qint64 rowKey) { return rowKey > key; });
    return int(it - m_keys.begin());
}

int ConversationListModel::rowOf(const ConversationPtr &conversation, qint64 key) const
{
    // Rows are ordered by key, so only the run of rows sharing this key needs a look.
    for (int row = insertionRow(key); row < int(m_rows.size()) && m_keys[size_t(row)] == key;
         ++row) {
        if (m_rows[size_t(row)] == conversation)
            return row;
    }
    return -1;
}

int ConversationListModel::rowOf(const ConversationPtr &conversation) const
{
    if (!conversation)
        return -1;
    const int row = rowOf(conversation, sortKey(*conversation));
    if (row >= 0)
        return row;
    // Its time changed and it has not been repositioned yet.
    const auto it = std::find(m_rows.begin(), m_rows.end(), conversation);
    return it == m_rows.end() ? -1 : int(it - m_rows.begin());
}

void ConversationListModel::rebuildIndex()
{
    m_byId.clear();
    m_byId.reserve(qsizetype(m_rows.size()));
    for (const ConversationPtr &conversation : m_rows)
        if (!m_byId.contains(conversation->id))
            m_byId.insert(conversation->id, conversation);
}

void ConversationListModel::reset(std::vector<ConversationPtr> conversations)
{
    std::stable_sort(conversations.begin(), conversations.end(),
                     [](const ConversationPtr &a, const ConversationPtr &b) {
                         return sortKey(*a) > sortKey(*b);
                     });
    beginResetModel();
    m_rows = std::move(conversations);
    m_keys.clear();
    m_keys.reserve(m_rows.size());
    for (const ConversationPtr &conversation : m_rows)
        m_keys.push_back(sortKey(*conversation));
    rebuildIndex();
    endResetModel();
}

// Drops the rows not wanted, brings the rest into target order by moves and inserts, then rebuilds
// keys and index. For rows A B C and a target of C X A, B is removed, C moves to the front, X is
// inserted at row 1 and A already fits.
void ConversationListModel::apply(std::vector<ConversationPtr> fresh)
{
    std::stable_sort(fresh.begin(), fresh.end(),
                     [](const ConversationPtr &a, const ConversationPtr &b) {
                         return sortKey(*a) > sortKey(*b);
                     });
    std::vector<ConversationPtr> target;
    target.reserve(fresh.size());
    QSet<QString> targetIds;
    std::vector<ConversationPtr> changed;
    for (ConversationPtr &conversation : fresh) {
        // After the sort, the copy met first is the one with the newest time.
        if (targetIds.contains(conversation->id))
            continue;
        targetIds.insert(conversation->id);
        if (const ConversationPtr held = m_byId.value(conversation->id)) {
            // Values are copied into the held record instead of swapping pointers, so the pointer
            // comparisons below still recognise its row. An equal record is not announced.
            if (!(*held == *conversation)) {
                *held = *conversation;
                changed.push_back(held);
            }
            target.push_back(held);
        } else {
            target.push_back(std::move(conversation));
        }
    }

    // From the end, so that erasing a row leaves the numbers of those still to be checked
    // unchanged.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        const ConversationPtr &conversation = m_rows[size_t(row)];
        // A duplicate the list held is dropped too: only the first copy is the one kept.
        if (targetIds.contains(conversation->id) && m_byId.value(conversation->id) == conversation)
            continue;
        beginRemoveRows({}, row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
    }

    for (size_t i = 0; i < target.size(); ++i) {
        // Rows before i already match the target, so a held conversation that is not in place here
        // can only be further down, and every move goes upward.
        if (i < m_rows.size() && m_rows[i] == target[i])
            continue;
        const auto found = std::find(m_rows.begin() + qsizetype(i), m_rows.end(), target[i]);
        if (found != m_rows.end()) {
            const int from = int(found - m_rows.begin());
            beginMoveRows({}, from, from, {}, int(i));
            ConversationPtr moving = std::move(*found);
            m_rows.erase(found);
            m_rows.insert(m_rows.begin() + qsizetype(i), std::move(moving));
            endMoveRows();
            continue;
        }
        // A run of conversations new to the list goes in as one insert.
        size_t end = i + 1;
        // m_byId still describes the list before this call, which is how new conversations are
        // told from held ones; it must not be rebuilt until this loop has ended.
        while (end < target.size() && !m_byId.contains(target[end]->id))
            ++end;
        beginInsertRows({}, int(i), int(end) - 1);
        m_rows.insert(m_rows.begin() + qsizetype(i), target.begin() + qsizetype(i),
                      target.begin() + qsizetype(end));
        endInsertRows();
        i = end - 1;
    }

    m_keys.clear();
    m_keys.reserve(m_rows.size());
    for (const ConversationPtr &conversation : m_rows)
        m_keys.push_back(sortKey(*conversation));
    rebuildIndex();
    // Announced last, since refresh seeks rows by their keys, which match the rows again only now.
    for (const ConversationPtr &conversation : changed)
        refresh(conversation);
}

void ConversationListModel::insert(ConversationPtr conversation)
{
    const qint64 key = sortKey(*conversation);
    const int row = insertionRow(key);
    beginInsertRows({}, row, row);
    // Key, index and row are all in place before endInsertRows, when views start to read. The row
    // comes last because storing it moves away the pointer the index step uses.
    m_keys.insert(m_keys.begin() + row, key);
    if (!m_byId.contains(conversation->id))
        m_byId.insert(conversation->id, conversation);
    m_rows.insert(m_rows.begin() + row, std::move(conversation));
    endInsertRows();
}

void ConversationListModel::remove(const QString &id)
{
    bool removed = false;
    // Goes through the whole list, as duplicates may share the id, and from the end so that
    // erasing does not shift rows still to be visited.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        if (m_rows[size_t(row)]->id != id)
            continue;
        beginRemoveRows({}, row, row);
        m_rows.erase(m_rows.begin() + row);
        m_keys.erase(m_keys.begin() + row);
        endRemoveRows();
        removed = true;
    }
    if (removed) {
        m_byId.remove(id);
        for (const ConversationPtr &conversation : m_rows) {
            if (conversation->id == id) { // a duplicate the server sent; unlikely but kept exact
                m_byId.insert(id, conversation);
                break;
            }
        }
    }
}

void ConversationListModel::reposition(const ConversationPtr &conversation,
                                       std::optional<qint64> previousTime)
{
    // The record already carries its new time, so the row is sought by the old one; a missing time
    // counts as 0, as in sortKey.
    int from = rowOf(conversation, previousTime.value_or(0));
    if (from < 0) {
        const auto found = std::find(m_rows.begin(), m_rows.end(), conversation);
        if (found == m_rows.end())
            return;
        from = int(found - m_rows.begin());
    }
    const qint64 key = sortKey(*conversation);
    // Its place once taken out of the list; the other rows keep their order.
    m_keys.erase(m_keys.begin() + from);
    const int to = insertionRow(key);
    if (to != from) {
        // Qt counts the destination before the row is taken out, hence one more when moving down.
        // With keys 50, 40, 30, 20 and the first changed to 35, to is 1 and Qt is given 2, leaving
        // 40, 35, 30, 20.
        beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
        m_rows.erase(m_rows.begin() + from);
        m_rows.insert(m_rows.begin() + to, conversation);
        m_keys.insert(m_keys.begin() + to, key);
        endMoveRows();
    } else {
        m_keys.insert(m_keys.begin() + to, key);
    }
    // Sent even when the row did not move: with no roles named, views reread them all, such as the
    // last message.
    const QModelIndex changed = index(to);
    Q_EMIT dataChanged(changed, changed);
}

void ConversationListModel::refresh(const ConversationPtr &conversation)
{
    // A record that is not in the list gives -1 and is passed over.
    const int row = rowOf(conversation);
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row));
}

} // namespace mivo
