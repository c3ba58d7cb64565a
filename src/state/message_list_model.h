#pragma once

#include "message.h"
#include "message_span.h"

#include <QAbstractListModel>
#include <QHash>
#include <QQmlEngine>
#include <QSet>

#include <vector>

namespace mivo {

// The messages of the open chat, oldest first. Every message carries an order key that grows
// from oldest to newest, so "is this message at or after that one" and "is this id held" cost a
// hash lookup instead of a scan, whatever the number of messages. Keys are handed out with wide
// gaps, so a message that belongs between two others takes a key between theirs; only when a
// gap is used up are the keys spread out again (their order never changes).
class MessageListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the open-chat store")

public:
    enum Role
    {
        IdRole = Qt::UserRole + 1,
        ConversationIdRole,
        SenderIdRole,
        SenderNameRole,
        ContentRole,
        ContentTypeRole,
        MediaUrlRole,
        MediaNameRole,
        MediaMimeRole,
        CreatedAtRole,
        EditedAtRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    qsizetype size() const { return qsizetype(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    const Message &at(qsizetype row) const { return m_rows[size_t(row)].message; }
    const Message &first() const { return m_rows.front().message; }
    const Message &last() const { return m_rows.back().message; }
    bool contains(const QString &id) const { return m_keyById.contains(id); }
    // The first held message with this id, or null.
    const Message *find(const QString &id) const;
    // The order key of the first held message with this id.
    std::optional<qint64> orderKey(const QString &id) const;
    // Where the first held message with this id is, oldest first; -1 when not held.
    qsizetype rowOf(const QString &id) const;
    QList<Message> messages() const;

    void reset(const QList<Message> &messages);
    void clear() { reset({}); }
    // Adds the messages after the newest (`append`) or before the oldest (`prepend`), in order.
    void append(const QList<Message> &messages);
    void prepend(const QList<Message> &messages);
    // Puts a run of messages, in the server's order, where it belongs: the first one right after
    // `predecessorId` (at the front when none, at the end when that id is not held), each next
    // one right after the one before it. Held ids are not added again, but anchor the messages
    // that follow them. Returns how many messages were added.
    qsizetype mergeRun(const std::optional<QString> &predecessorId, const QList<Message> &run);
    // Makes the held messages inside `span` what the server's `page` for it says, as row
    // changes: held ones the page lacks are removed (except the `spared`, which arrived while
    // the page was on its way), held ones it has are replaced where they differ, and the rest
    // are put in their place. True when any row changed.
    bool reconcile(const MessageSpan &span, const QList<Message> &page,
                   const QSet<QString> &spared = {});
    // Replaces the first held message with this id; false when none is held.
    bool replace(const QString &id, const Message &message);
    // Removes every held message with this id.
    void remove(const QString &id);
    // Lets the `count` oldest rows go, as one row removal.
    void removeOldest(qsizetype count);

private:
    struct Row
    {
        Message message;
        qint64 key;
    };
    static constexpr qint64 keyGap = qint64(1) << 20;

    qsizetype rowOfKey(qint64 key) const;
    qsizetype mergeRunAt(qsizetype at, const QList<Message> &run);
    // Whether a row lies past one edge of a span (see SpanEdge).
    bool isAfterEdge(qsizetype row, const SpanEdge &edge) const;
    bool isBeforeEdge(qsizetype row, const SpanEdge &edge) const;
    // Where a page none of whose messages is held goes.
    qsizetype placeFor(const MessageSpan &span) const;
    // Inserts `batch` at `row`, with keys between its neighbours' keys.
    void insertAt(qsizetype row, const QList<Message> &batch);
    void spreadKeys(qint64 gap);

    std::vector<Row> m_rows;
    QHash<QString, qint64> m_keyById;
};

} // namespace mivo
