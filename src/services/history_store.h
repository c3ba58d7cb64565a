#pragma once

#include "contact.h"
#include "conversation.h"
#include "message.h"
#include "message_span.h"
#include "reading_mark.h"
#include "unsent_message.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>
#include <unordered_map>

class QSqlDatabase;
class QSqlQuery;
class QTimer;

namespace mivo {

// What this device keeps of one account between runs: the conversation list and the newest
// messages of each conversation, in one SQLite file readable by its owner only. Every write is
// one short transaction on the calling thread, so none holds up a frame for long. Messages
// saved one by one as they arrive are gathered and written together once per frame; every
// other call of the store writes what is gathered first, so reads and later changes see it.
//
// The file's name is derived from the user id (a hash), so no id can steer where it goes.
class HistoryStore
{
public:
    static constexpr int schemaVersion = 6;
    static constexpr int keptPerConversation = 2000;
    // How many of the newest messages of all chats a short search reads before it turns to the
    // rest of the file.
    static constexpr int newestFirstWindow = 4096;

    // Opens (or creates) the account's file under `directory`; null when that cannot be done,
    // in which case the client simply runs without local history.
    static std::unique_ptr<HistoryStore> open(const QString &directory, const QString &userId,
                                              const QString &server = {});
    // One file per account on one server (`server` is its REST base URL): the same user id on
    // another server is another account, whose history never mixes with this one's.
    static QString pathFor(const QString &directory, const QString &userId,
                           const QString &server = {});
    // Deletes the account's file, as at logout.
    static void remove(const QString &directory, const QString &userId, const QString &server = {});
    static void removeFiles(const QString &path);

    ~HistoryStore();
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    const QString &path() const { return m_path; }

    // The list as last saved, in its order.
    QList<Conversation> conversations() const;
    // Replaces the whole list.
    void saveConversations(const QList<Conversation> &conversations);

    // Oldest first, like the open chat holds them.
    QList<Message> newestMessages(const QString &conversationId, int limit) const;
    QList<Message> messagesBefore(const QString &conversationId, const QString &messageId,
                                  int limit) const;
    // Adds or replaces by id, then keeps only the newest messages of each conversation touched.
    // Written at the end of the frame, or before anything else the store is asked.
    void saveMessages(const QList<Message> &messages);
    void updateMessage(const QString &messageId, const QString &content, qint64 editedAt);
    void removeMessage(const QString &messageId);
    // Drops what is kept of one chat's messages, when it no longer joins up with the server's.
    void forgetMessages(const QString &conversationId);
    // One page from the server decides the stretch it covers, in one transaction: kept
    // messages of the conversation inside `span` that the page lacks are deleted (unless
    // `spared`), and the page's messages are kept as the server has them.
    void reconcileRun(const QString &conversationId, const MessageSpan &span,
                      const QList<Message> &page, const QSet<QString> &spared = {});

    // Kept messages whose text contains `text` (ignoring case), newest first; in one chat when
    // one is named. The text is taken literally, whatever characters it holds.
    QList<Message> search(const QString &text, const std::optional<QString> &conversationId = {},
                          int limit = 100) const;
    // The other users as the server last listed them, each as its JSON object, in that order.
    // The users as last listed; one kept in a form no longer read is left out.
    QList<Contact> users() const;
    void saveUsers(const QList<Contact> &users);

    // Texts of every conversation waiting to be sent, oldest first; kept until sent or discarded.
    QList<UnsentMessage> unsent() const;
    void saveUnsent(const UnsentMessage &message);
    void removeUnsent(const QString &localId);

    // Per conversation id. A mark is written at the end of the frame, like arriving messages.
    QHash<QString, ReadingMark> readingMarks() const;
    void saveReadingMark(const QString &conversationId, const ReadingMark &mark);
    // The unsent composer texts; an empty text removes one.
    QHash<QString, QString> drafts() const;
    void saveDraft(const QString &conversationId, const QString &text);

    // Whether the full-text index is there; without it a search reads every kept message.
    bool hasTextIndex() const { return m_hasTextIndex; }

private:
    HistoryStore(QString path, QString connectionName);
    bool migrate();
    // One statement with its values bound in order; a failure is logged.
    void write(const QString &statement, const QVariantList &values);
    // Parts of one message transaction; false when a statement failed.
    bool upsertMessages(const QList<Message> &messages) const;
    bool trimKept(const QList<Message> &messages) const;
    bool orderTies(const QSqlDatabase &db, const QList<Message> &page);
    // Writes the messages and reading marks saved since the last frame, in one transaction.
    void writeGathered() const;
    bool writeMarks(const QHash<QString, ReadingMark> &marks) const;
    // One statement prepared once and reused; the caller binds all its values.
    QSqlQuery &prepared(const QString &statement) const;

    // The sequence number of the next message written, read from the file at the first write;
    // none when it cannot be read.
    std::optional<qint64> takeSeq() const;
    // Readies the connection for searching, once; whether texts of two characters can be looked
    // up through the text index.
    bool prepareSearch() const;

    QString m_path;
    QString m_connectionName;
    mutable std::optional<qint64> m_nextSeq;
    bool m_hasTextIndex = false;
    // Texts of two characters are looked up through the text index, not by reading every message;
    // of one character too when m_findsSingles.
    mutable bool m_findsPairs = false;
    bool m_findsSingles = false;
    mutable bool m_searchPrepared = false;
    // The messages of all chats can be read newest first, through an index.
    bool m_walksNewest = false;
    mutable QList<Message> m_gathered;
    // The newest mark of each conversation since the last frame.
    mutable QHash<QString, ReadingMark> m_gatheredMarks;
    std::unique_ptr<QTimer> m_gatherTimer;
    mutable std::unordered_map<QString, std::unique_ptr<QSqlQuery>> m_prepared;
};

} // namespace mivo
