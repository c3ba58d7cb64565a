#pragma once

#include "conversation.h"
#include "drafts.h"
#include "reading_marks.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QTimer>

#include <chrono>

#include <vector>

namespace mivo {

// The conversation list, newest activity first (no time counts as 0, so those come last).
// It is the container itself: every change goes through an operation that tells attached views
// exactly which rows moved, so a new message costs one move, never a full re-sort or reset.
class ConversationListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the conversation list store")

public:
    enum Role
    {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        TypeRole,
        NameRole,
        AvatarUrlRole,
        LastMessageRole,
        LastMessageAtRole,
        UnreadCountRole,
        DraftRole,
    };

    static constexpr std::chrono::milliseconds unreadGathering{16};

    explicit ConversationListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Where the unread counts and drafts come from, for as long as a session lasts. Rows whose
    // count changed are announced once per gathering (about a frame), however many messages
    // came in meanwhile.
    void setReadingMarks(const ReadingMarks *marks);
    void setDrafts(const Drafts *drafts);

    const std::vector<ConversationPtr> &conversations() const { return m_rows; }
    qsizetype size() const { return qsizetype(m_rows.size()); }
    // The first conversation in list order with this id.
    ConversationPtr find(const QString &id) const;
    int rowOf(const ConversationPtr &conversation) const;

    // Replaces the whole list, sorting it (stable: equal times keep the server's order).
    void reset(std::vector<ConversationPtr> conversations);
    // Makes the list hold `fresh` (sorted as reset sorts, duplicates by id dropped) with row
    // removals, inserts and moves, so views keep their delegates and scroll position. A
    // conversation held already keeps its record, updated in place, so whoever shares it sees
    // the new values.
    void apply(std::vector<ConversationPtr> fresh);
    void insert(ConversationPtr conversation);
    // Removes every conversation with this id.
    void remove(const QString &id);
    // Puts a conversation whose time changed where it now belongs.
    void reposition(const ConversationPtr &conversation, std::optional<qint64> previousTime);
    void refresh(const ConversationPtr &conversation);

    static qint64 sortKey(const Conversation &conversation)
    {
        return conversation.lastMessageAt.value_or(0);
    }

private:
    // Where a conversation with this time goes: ahead of every other with the same time.
    int insertionRow(qint64 key) const;
    int rowOf(const ConversationPtr &conversation, qint64 key) const;
    void rebuildIndex();
    void refreshRole(const QString &id, int role);

    std::vector<ConversationPtr> m_rows;
    // The time each row was placed by. A conversation's own time changes in place before it is
    // repositioned, so the order is kept by these copies.
    std::vector<qint64> m_keys;
    QHash<QString, ConversationPtr> m_byId;
    QPointer<const ReadingMarks> m_marks;
    QSet<QString> m_unreadChanged;
    QTimer m_unreadTimer;
    QPointer<const Drafts> m_drafts;
};

} // namespace mivo
