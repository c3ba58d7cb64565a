#include "message_list_model.h"

#include "variant_or_null.h"

#include <QSet>

#include <algorithm>

namespace mivo {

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
        return variantOrNull(message.senderName);
    case Qt::DisplayRole:
    case ContentRole:
        return message.content;
    case ContentTypeRole:
        return message.contentType;
    case MediaUrlRole:
        return variantOrNull(message.mediaUrl);
    case MediaNameRole:
        return variantOrNull(message.mediaName);
    case MediaMimeRole:
        return variantOrNull(message.mediaMime);
    case CreatedAtRole:
        return message.createdAt;
    case EditedAtRole:
        return message.editedAt ? QVariant(*message.editedAt) : QVariant();
    }
    return {};
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    return {{IdRole, "messageId"},        {ConversationIdRole, "conversationId"},
            {SenderIdRole, "senderId"},   {SenderNameRole, "senderName"},
            {ContentRole, "content"},     {ContentTypeRole, "contentType"},
            {MediaUrlRole, "mediaUrl"},   {MediaNameRole, "mediaName"},
            {MediaMimeRole, "mediaMime"}, {CreatedAtRole, "createdAt"},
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

qsizetype MessageListModel::rowOf(const QString &id) const
{
    const std::optional<qint64> key = orderKey(id);
    return key ? rowOfKey(*key) : -1;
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
    m_rows.reserve(size_t(messages.size()));
    qint64 key = 0;
    for (const Message &message : messages) {
        if (!m_keyById.contains(message.id))
            m_keyById.insert(message.id, key);
        m_rows.push_back({message, key});
        key += keyGap;
    }
    endResetModel();
}

void MessageListModel::append(const QList<Message> &messages)
{
    if (messages.isEmpty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(messages.size()) - 1);
    insertAt(first, messages);
    endInsertRows();
}

void MessageListModel::prepend(const QList<Message> &messages)
{
    if (messages.isEmpty())
        return;
    beginInsertRows({}, 0, int(messages.size()) - 1);
    insertAt(0, messages);
    endInsertRows();
}

qsizetype MessageListModel::mergeRun(const std::optional<QString> &predecessorId,
                                     const QList<Message> &run)
{
    qsizetype at = 0;
    if (predecessorId) {
        const std::optional<qint64> key = orderKey(*predecessorId);
        at = key ? rowOfKey(*key) + 1 : size();
    }
    return mergeRunAt(at, run);
}

qsizetype MessageListModel::mergeRunAt(qsizetype at, const QList<Message> &run)
{
    qsizetype added = 0;
    QList<Message> batch;
    QSet<QString> batched;
    const auto flush = [&] {
        if (batch.isEmpty())
            return;
        beginInsertRows({}, int(at), int(at + batch.size()) - 1);
        insertAt(at, batch);
        endInsertRows();
        at += batch.size();
        added += batch.size();
        batch.clear();
    };
    for (const Message &message : run) {
        if (const std::optional<qint64> held = orderKey(message.id)) {
            flush();
            at = rowOfKey(*held) + 1;
            continue;
        }
        if (batched.contains(message.id))
            continue;
        batched.insert(message.id);
        batch.append(message);
    }
    flush();
    return added;
}

bool MessageListModel::isAfterEdge(qsizetype row, const SpanEdge &edge) const
{
    const qsizetype edgeRow = rowOf(edge.id);
    return edgeRow >= 0 ? row > edgeRow : at(row).createdAt > edge.createdAt;
}

bool MessageListModel::isBeforeEdge(qsizetype row, const SpanEdge &edge) const
{
    const qsizetype edgeRow = rowOf(edge.id);
    return edgeRow >= 0 ? row < edgeRow : at(row).createdAt < edge.createdAt;
}

qsizetype MessageListModel::placeFor(const MessageSpan &span) const
{
    qsizetype place = 0;
    if (span.after) {
        const qsizetype edgeRow = rowOf(span.after->id);
        if (edgeRow >= 0) {
            place = edgeRow + 1;
        } else {
            while (place < size() && !isAfterEdge(place, *span.after))
                ++place;
        }
    }
    if (span.before) {
        const qsizetype edgeRow = rowOf(span.before->id);
        if (edgeRow >= 0)
            place = std::min(place, edgeRow);
    }
    return place;
}

bool MessageListModel::reconcile(const MessageSpan &span, const QList<Message> &page,
                                 const QSet<QString> &spared)
{
    QSet<QString> inPage;
    inPage.reserve(page.size());
    for (const Message &message : page)
        inPage.insert(message.id);
    const auto gone = [&](qsizetype row) {
        const QString &id = at(row).id;
        return !inPage.contains(id) && !spared.contains(id) &&
               (!span.after || isAfterEdge(row, *span.after)) &&
               (!span.before || isBeforeEdge(row, *span.before));
    };
    // Decided for every row before any goes: the edges are found by their rows.
    std::vector<bool> remove(m_rows.size());
    for (qsizetype row = 0; row < size(); ++row)
        remove[size_t(row)] = gone(row);
    bool changed = false;
    for (qsizetype last = size() - 1; last >= 0; --last) {
        if (!remove[size_t(last)])
            continue;
        qsizetype first = last;
        while (first > 0 && remove[size_t(first - 1)])
            --first;
        beginRemoveRows({}, int(first), int(last));
        for (qsizetype row = first; row <= last; ++row) {
            const QString &id = m_rows[size_t(row)].message.id;
            if (m_keyById.value(id) == m_rows[size_t(row)].key)
                m_keyById.remove(id);
        }
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        endRemoveRows();
        changed = true;
        last = first;
    }

    // Edits: the server's copy replaces a held one that differs.
    std::optional<qsizetype> firstHeld;
    for (const Message &message : page) {
        const qsizetype row = rowOf(message.id);
        if (row < 0)
            continue;
        if (!firstHeld)
            firstHeld = row;
        if (at(row) != message) {
            m_rows[size_t(row)].message = message;
            Q_EMIT dataChanged(index(int(row)), index(int(row)));
            changed = true;
        }
    }
    // The page's messages not held yet: those before its first held one go right in front of
    // it, the others after the message they follow in the page.
    return mergeRunAt(firstHeld ? *firstHeld : placeFor(span), page) > 0 || changed;
}

void MessageListModel::insertAt(qsizetype row, const QList<Message> &batch)
{
    const qint64 count = qint64(batch.size());
    const bool hasBefore = row > 0;
    const bool hasAfter = row < size();
    if (hasBefore && hasAfter && m_rows[size_t(row)].key - m_rows[size_t(row - 1)].key <= count)
        spreadKeys(std::max(keyGap, 2 * (count + 1)));

    qint64 first = 0;
    qint64 step = keyGap;
    if (hasBefore && hasAfter) {
        const qint64 lower = m_rows[size_t(row - 1)].key;
        step = (m_rows[size_t(row)].key - lower) / (count + 1);
        first = lower + step;
    } else if (hasBefore) {
        first = m_rows[size_t(row - 1)].key + keyGap;
    } else if (hasAfter) {
        first = m_rows[size_t(row)].key - keyGap * count;
    }

    std::vector<Row> rows;
    rows.reserve(size_t(count));
    for (qint64 i = 0; i < count; ++i) {
        const Message &message = batch[qsizetype(i)];
        const qint64 key = first + i * step;
        // An id held twice is found by its oldest copy.
        const auto held = m_keyById.constFind(message.id);
        if (held == m_keyById.cend() || key < *held)
            m_keyById.insert(message.id, key);
        rows.push_back({message, key});
    }
    m_rows.insert(m_rows.begin() + row, std::make_move_iterator(rows.begin()),
                  std::make_move_iterator(rows.end()));
}

void MessageListModel::spreadKeys(qint64 gap)
{
    qint64 key = 0;
    for (Row &row : m_rows) {
        row.key = key;
        key += gap;
    }
    m_keyById.clear();
    for (const Row &row : m_rows) {
        if (!m_keyById.contains(row.message.id))
            m_keyById.insert(row.message.id, row.key);
    }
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

void MessageListModel::removeOldest(qsizetype count)
{
    count = std::min(count, size());
    if (count <= 0)
        return;
    beginRemoveRows({}, 0, int(count) - 1);
    QSet<QString> orphaned;
    for (qsizetype row = 0; row < count; ++row) {
        const Row &gone = m_rows[size_t(row)];
        const auto held = m_keyById.constFind(gone.message.id);
        if (held != m_keyById.cend() && *held == gone.key) {
            m_keyById.erase(held);
            orphaned.insert(gone.message.id);
        }
    }
    m_rows.erase(m_rows.begin(), m_rows.begin() + count);
    // An id held twice is found by its oldest copy that is left.
    for (auto row = m_rows.cbegin(); !orphaned.isEmpty() && row != m_rows.cend(); ++row) {
        if (orphaned.remove(row->message.id))
            m_keyById.insert(row->message.id, row->key);
    }
    endRemoveRows();
}

} // namespace mivo
