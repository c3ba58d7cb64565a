#pragma once

#include "live_changes.h"
#include "message_list_model.h"
#include "unsent_message.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace mivo {

class HistoryStore;

class ApiClient;

// The one open chat: its messages with paging and catch-up, sending, and the realtime facts
// about messages (edits, deletions, who is typing, how far others have read).
class ChatState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the session")
    Q_PROPERTY(QString currentConversationId READ currentConversationIdText NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(bool isSending READ isSending NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    // The newest page of the open chat could not be loaded.
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY changed)
    Q_PROPERTY(mivo::MessageListModel *model READ modelPointer CONSTANT)

public:
    static constexpr int pageSize = 50;
    static constexpr int catchUpSize = 200;
    static constexpr std::chrono::milliseconds typingTimeout{3000};

    explicit ChatState(ApiClient &api, QObject *parent = nullptr);
    ~ChatState() override;

    const std::optional<QString> &currentConversationId() const { return m_currentConversationId; }
    QString currentConversationIdText() const { return m_currentConversationId.value_or(QString()); }
    bool isLoading() const { return m_loadingNewest || m_loadingOlder; }
    bool hasMore() const { return m_hasMore; }
    bool isSending() const { return m_isSending; }
    bool loadFailed() const { return m_loadFailed; }
    // Which opening of a chat is current; a screen that opened an earlier one may not close it.
    quint64 openGeneration() const { return m_openGeneration; }
    // The newest message known to have no gap before it: from the server's history or the
    // realtime channel, never a message this client sent while the channel may have been down.
    const std::optional<QString> &highWaterMark() const { return m_highWater; }
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    void clearError() { m_error.reset(); }
    MessageListModel &model() { return m_messages; }
    // Where relative media addresses of messages are resolved.
    QString serverBaseUrl() const;
    const MessageListModel &messages() const { return m_messages; }

    // Where messages are kept between runs (none: nowhere). With one, a chat opens on its kept
    // messages, older pages come from it at once and are checked against the server behind
    // them, and what arrives is kept.
    void setHistory(HistoryStore *history) { m_history = history; }
    // The signed-in user: their text coming back over the channel answers a send whose own
    // answer the network lost.
    void setViewerId(const QString &userId) { m_viewerId = userId; }

    QCoro::Task<> openConversation(QString conversationId);
    QCoro::Task<> loadOlderMessages();
    // Fetches everything after the high-water mark, page after page; coalesces overlapping calls.
    QCoro::Task<> syncNewMessages();
    // Tries the newest page again after it failed.
    QCoro::Task<> retryLoad();
    QCoro::Task<> sendMessage(QString text);
    QCoro::Task<> sendMediaMessage(QString filePath, QString fileName, QString mimeType,
                                   QString contentType);

    // Texts of the open chat that could not reach the server (no connection), oldest first.
    // They stay, in the history too, until sent or discarded.
    const QList<UnsentMessage> &unsent() const { return m_unsent; }
    // The last failed send was kept as unsent rather than given up.
    bool lastSendKept() const { return m_lastSendKept; }
    QCoro::Task<> retryUnsent(QString localId);
    void discardUnsent(const QString &localId);

    // Throw what the server call throws; the change itself arrives over the realtime channel.
    QCoro::Task<> editMessage(QString messageId, QString content);
    QCoro::Task<> deleteMessage(QString messageId);

    void addMessage(const Message &message);
    void updateMessage(const QString &messageId, const QString &content, qint64 editedAt);
    void removeMessage(const QString &messageId);
    void setTyping(const QString &conversationId, const QString &userId);
    void setReadReceipt(const QString &conversationId, const QString &userId,
                        const QString &messageId);

    QSet<QString> typingUserIds() const;
    bool isMessageRead(const QString &messageId) const;

    void closeConversation();
    // What the chat screen does as it closes: forget the chat without telling anyone, unless a
    // later opening (another screen) has taken over.
    void forgetConversationQuietly(quint64 generation);

Q_SIGNALS:
    void changed();

private:
    MessageListModel *modelPointer() { return &m_messages; }
    // The part every send shares: the sending flag, the error text, keeping what was sent.
    // A `text` that fails is kept as unsent, whatever the failure.
    QCoro::Task<> deliver(QCoro::Task<Message> sending, std::optional<QString> text = {});
    void keepUnsent(const QString &conversationId, const QString &text);
    // Takes one unsent text out of the list and the history; none when it is not held.
    std::optional<UnsentMessage> takeUnsent(const QString &localId);
    static QCoro::Task<Message> uploadThenSend(ApiClient &api, QString conversationId,
                                               QString filePath, QString fileName,
                                               QString mimeType, QString contentType);
    // Appends a message this client sent, unless it is held already or belongs elsewhere.
    void keepSent(const Message &message);
    bool isCurrent(const QString &conversationId, quint64 generation) const;
    // The newest page, merged with whatever arrived while it loaded.
    QCoro::Task<> loadNewestPage();
    QCoro::Task<> catchUp();
    // Fetches the server's pages before the checked stretch until every shown message has been
    // checked, and one page further when the user asked for more than is kept.
    QCoro::Task<> checkOlderPages();
    // Makes the open chat and the history agree with one page of the server for `span`, with
    // what arrived by other roads since `mark` laid over it. The page as applied.
    QList<Message> applyPage(const QString &conversationId, const MessageSpan &span,
                             const QList<Message> &page, qsizetype mark, bool *changed);
    // A message leaves the open chat: the marks that name it move to a neighbour.
    void releaseMarks(const QString &messageId);
    void keep(const QList<Message> &messages);
    // The newest page decides about the kept messages shown before it came.
    void confirmKept(const QString &conversationId, const QList<Message> &page);
    bool isAfter(const QString &id, const std::optional<QString> &than) const;
    void advanceMark(const QString &id);

    // A text on its way to the server, and whether the channel has brought it back already.
    struct TextInFlight
    {
        quint64 token = 0;
        QString conversationId;
        QString content;
        bool arrived = false;
    };
    void noteArrival(const Message &message);
    // Forgets a text in flight; true when the channel had brought it back.
    bool takeTextInFlight(quint64 token);

    struct Receipt
    {
        QString userId;
        QString messageId;
    };
    using TypingTimers = std::unordered_map<QString, std::unique_ptr<QTimer>>;

    ApiClient &m_api;
    HistoryStore *m_history = nullptr;
    std::optional<QString> m_currentConversationId;
    // Kept messages shown at this opening that the server has not yet confirmed.
    QSet<QString> m_unconfirmed;
    QList<UnsentMessage> m_unsent;
    bool m_lastSendKept = false;
    QString m_viewerId;
    std::vector<TextInFlight> m_textsInFlight;
    quint64 m_nextSendToken = 0;
    // Bumped whenever the open chat changes, so answers for an earlier one are dropped.
    quint64 m_openGeneration = 0;
    MessageListModel m_messages;
    bool m_hasMore = true;
    bool m_isSending = false;
    std::optional<QString> m_error;
    bool m_loadFailed = false;
    bool m_loadingNewest = false;
    // An older page the user asked for is on its way.
    bool m_loadingOlder = false;
    bool m_syncAfterLoad = false;
    // The oldest held message from which on the open chat has been checked against the
    // server's pages; what is shown before it came from the history and is checked next.
    std::optional<QString> m_confirmedFrom;
    bool m_checkingOlder = false;
    // The user scrolled past everything kept: the check goes one page beyond what is shown.
    bool m_wantOlder = false;
    LiveChanges m_live;
    std::optional<QString> m_highWater;
    bool m_catchingUp = false;
    // Another "connected" came while catching up: the channel dropped meanwhile.
    bool m_catchUpAgain = false;
    // The newest message the channel brought during a catch-up; it becomes the mark only when
    // the catch-up reaches the end without another drop.
    std::optional<QString> m_markDuringCatchUp;
    std::unordered_map<QString, TypingTimers> m_typingTimers;
    // Per conversation, one receipt per user in the order the users were first seen.
    std::unordered_map<QString, std::vector<Receipt>> m_readReceipts;
};

} // namespace mivo
