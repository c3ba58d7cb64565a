#pragma once

#include "chat_opening.h"
#include "message_list_model.h"
#include "outbox.h"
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

class ApiClient;
class HistoryStore;

// The one open chat: its messages with paging and catch-up, sending, and the realtime facts
// about messages (edits, deletions, who is typing, how far others have read).
class ChatState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the session")
    Q_PROPERTY(QString currentConversationId READ currentConversationIdText NOTIFY openingChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY loadingChanged)
    // The newest page of the open chat could not be loaded.
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY loadingChanged)
    Q_PROPERTY(bool isSending READ isSending NOTIFY sendingChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY sendingChanged)
    Q_PROPERTY(mivo::MessageListModel *model READ modelPointer CONSTANT)

public:
    static constexpr int pageSize = 50;
    static constexpr int catchUpSize = 200;
    static constexpr std::chrono::milliseconds typingTimeout{3000};
    // How many messages the open chat holds while the user is at its newest end; the older
    // ones go, and come back from the history (else the server) when scrolled to.
    static constexpr int windowSize = 2000;

    explicit ChatState(ApiClient &api, QObject *parent = nullptr);
    ~ChatState() override;

    std::optional<QString> currentConversationId() const;
    QString currentConversationIdText() const
    {
        return m_open ? m_open->conversationId : QString();
    }
    bool isLoading() const { return m_open && m_open->isLoading(); }
    bool hasMore() const { return !m_open || m_open->hasMore; }
    bool isSending() const { return m_open && m_open->sending > 0; }
    bool loadFailed() const { return m_open && m_open->loadFailed; }
    // Which opening of a chat is current; a screen that opened an earlier one may not close it.
    quint64 openGeneration() const { return m_open ? m_open->generation : 0; }
    // The newest message known to have no gap before it (see ChatOpening::highWater).
    std::optional<QString> highWaterMark() const;
    std::optional<QString> error() const;
    QString errorText() const { return error().value_or(QString()); }
    void clearError();
    MessageListModel &model() { return m_messages; }
    // Where relative media addresses of messages are resolved.
    QString serverBaseUrl() const;
    const MessageListModel &messages() const { return m_messages; }

    // Where messages are kept between runs (none: nowhere). With one, a chat opens on its kept
    // messages, older pages come from it at once and are checked against the server behind
    // them, and what arrives is kept.
    // The texts an earlier run could not send are taken over from it.
    void setHistory(HistoryStore *history);
    // The signed-in user: their text coming back over the channel answers a send whose own
    // answer the network lost.
    void setViewerId(const QString &userId) { m_viewerId = userId; }
    // Another window than windowSize, for tests and measurements; 0 holds everything.
    void setWindow(int messages) { m_window = messages; }
    // Whether the user is at the newest end of the open chat. While they read older messages
    // nothing is let go; once they are back, the chat is trimmed to the window.
    void setFollowingNewest(bool following);

    QCoro::Task<> openConversation(QString conversationId);
    QCoro::Task<> loadOlderMessages();
    // Fetches everything after the high-water mark, page after page; coalesces overlapping calls.
    QCoro::Task<> syncNewMessages();
    // Tries the newest page again after it failed.
    QCoro::Task<> retryLoad();
    QCoro::Task<> sendMessage(QString text);
    // A file of ours in the private scratch folder (a recording, a photo) is removed once sent.
    QCoro::Task<> sendMediaMessage(QString filePath, QString fileName, QString mimeType,
                                   QString contentType);

    // Texts of the open chat that have not reached the server, oldest first: those waiting for
    // a connection, and those the server refused. They stay, in the history too, until sent or
    // discarded.
    QList<UnsentMessage> unsent() const;
    // The last failed send was kept as unsent rather than given up.
    bool lastSendKept() const { return m_open && m_open->lastSendKept; }
    // Sends a refused text again, as the newest.
    QCoro::Task<> retryUnsent(QString localId);
    void discardUnsent(const QString &localId);

    // Whether the realtime channel is connected. Without it a text waits at once instead of
    // trying the server; when it comes back, the waiting texts go out.
    void setConnected(bool connected);
    bool isConnected() const { return m_connected; }
    // Sends the texts waiting for a connection, of every chat, one at a time in the order they
    // were written, for as long as the connection lasts. A text the server already holds (its
    // answer was lost) is not sent again. Overlapping calls make one pass more.
    QCoro::Task<> sendWaiting();

    // The change itself arrives over the realtime channel; a refusal is logged and dropped
    // (someone else's message, or one already gone).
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
    // The newest held row (oldest first) that a read receipt of the open chat covers; every
    // row up to it has been read, and none after it. -1 when none.
    qsizetype readThroughRow() const;

    void closeConversation();
    // What the chat screen does as it closes: forget the chat without telling anyone, unless a
    // later opening (another screen) has taken over.
    void forgetConversationQuietly(quint64 generation);

Q_SIGNALS:
    // Another chat was opened, or the open one closed: everything about the open chat is new.
    // The messages announce themselves as row changes of `model`.
    void openingChanged();
    // isLoading, hasMore or loadFailed.
    void loadingChanged();
    // isSending or the error text.
    void sendingChanged();
    void unsentChanged();
    // Who is typing in the open chat.
    void typingChanged();
    // A read receipt of the open chat moved; see readThroughRow.
    void readMarksChanged();

private:
    MessageListModel *modelPointer() { return &m_messages; }
    // The opening that `generation` names, if it is still the current one.
    ChatOpening *current(quint64 generation) const;
    // Replaces the opening whole (none: the chat is closed).
    void replaceOpening(std::unique_ptr<ChatOpening> opening);
    // The part every send shares: the sending count, the error text, keeping what was sent.
    // A `text` that fails is kept as unsent: waiting when the server was not reached, refused
    // when it answered. True when it was sent.
    QCoro::Task<bool> deliver(QCoro::Task<Message> sending, std::optional<QString> text = {});
    // Keeps a text in the outbox; the open chat shows it.
    void holdUnsent(const QString &conversationId, const QString &text, bool refused);
    // The open chat's list of unsent texts changed if `conversationId` is the open one.
    void announceUnsent(const QString &conversationId);
    // One waiting text to the server. False when the server could not be reached.
    QCoro::Task<bool> sendWaitingText(UnsentMessage text);
    // Takes out the chat's waiting texts that its newest page shows as sent already. False
    // when the server could not be reached.
    QCoro::Task<bool> dropDelivered(QString conversationId);
    static QCoro::Task<Message> uploadThenSend(ApiClient &api, QString conversationId,
                                               QString filePath, QString fileName, QString mimeType,
                                               QString contentType);
    // Appends a message this client sent, unless it is held already or belongs elsewhere.
    void keepSent(const Message &message);
    // The newest page, merged with whatever arrived while it loaded.
    QCoro::Task<> loadNewestPage();
    QCoro::Task<> catchUp();
    // Fetches the server's pages before the checked stretch until every shown message has been
    // checked, and one page further when the user asked for more than is kept.
    QCoro::Task<> checkOlderPages();
    // Makes the open chat and the history agree with one page of the server for `span`, with
    // what arrived by other roads since `mark` laid over it, as row changes. The page as applied.
    QList<Message> applyPage(ChatOpening &open, const MessageSpan &span, const QList<Message> &page,
                             qsizetype mark);
    // A message leaves the open chat: the marks that name it move to a neighbour.
    void releaseMarks(const QString &messageId);
    void keep(const QList<Message> &messages);
    // The newest page decides about the kept messages shown before it came.
    void confirmKept(ChatOpening &open, const QList<Message> &page);
    bool isAfter(const QString &id, const std::optional<QString> &than) const;
    void advanceMark(ChatOpening &open, const QString &id);
    // Lets the oldest rows beyond the window go, when nothing of the opening depends on them.
    void trimToWindow();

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
    QString m_viewerId;
    // The open chat; none while no chat is open.
    std::unique_ptr<ChatOpening> m_open;
    // Counts openings, so answers for an earlier one are told apart even for the same chat.
    quint64 m_openings = 0;
    MessageListModel m_messages;
    int m_window = windowSize;
    // Sends outlive the opening that started them: a text that comes back over the channel
    // answers its send whichever chat is open by then.
    std::vector<TextInFlight> m_textsInFlight;
    quint64 m_nextSendToken = 0;
    Outbox m_outbox;
    bool m_connected = true;
    bool m_sendingWaiting = false;
    // The connection came back while waiting texts were going out: one pass more.
    bool m_sendWaitingAgain = false;
    // Typing and receipts are known for every conversation, open or not, and outlive openings.
    std::unordered_map<QString, TypingTimers> m_typingTimers;
    // Per conversation, one receipt per user in the order the users were first seen.
    std::unordered_map<QString, std::vector<Receipt>> m_readReceipts;
};

} // namespace mivo
