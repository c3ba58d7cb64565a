#pragma once

#include "chat_message_model.h"
#include "conversation.h"
#include "message_search_model.h"
#include "session.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

namespace mivo {

// The chat screen: one conversation's header, its message list drawn from the open-chat store,
// sending, read receipts, and the copy, edit and delete flows of single messages. Whoever pushes
// the screen sets the session and the conversation id before it opens.
class ChatViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mivo::Session *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY
                   conversationIdChanged)
    Q_PROPERTY(QString title READ title NOTIFY redrawn)
    Q_PROPERTY(bool isGroup READ isGroup NOTIFY redrawn)
    // "typing", "online" or empty: the translation key of the line under the title.
    Q_PROPERTY(QString statusKey READ statusKey NOTIFY redrawn)
    Q_PROPERTY(mivo::ChatMessageModel *messages READ messages NOTIFY sessionChanged)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY redrawn)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY redrawn)
    // The newest page could not be loaded: the screen says so and offers to try again.
    Q_PROPERTY(bool showsLoadFailure READ showsLoadFailure NOTIFY redrawn)
    // The list: messages, or texts not sent even where the messages could not be loaded.
    Q_PROPERTY(bool showsMessages READ showsMessages NOTIFY redrawn)
    Q_PROPERTY(bool isSending READ isSending NOTIFY redrawn)
    // Texts that could not be sent: a few maps with "localId" and "content", oldest first.
    Q_PROPERTY(QVariantList unsent READ unsent NOTIFY unsentChanged)
    // A message to show once the chat is open (from a search); set before it opens.
    Q_PROPERTY(QString focusMessageId READ focusMessageId WRITE setFocusMessageId NOTIFY
                   focusMessageIdChanged)
    // The search within this chat, over the messages kept on this device.
    Q_PROPERTY(QString chatSearchText READ chatSearchText WRITE setChatSearchText NOTIFY
                   chatSearchChanged)
    Q_PROPERTY(mivo::MessageSearchModel *chatSearchResults READ chatSearchResults CONSTANT)

public:
    // Older messages are asked for when the list is scrolled this close to its oldest end.
    static constexpr qreal loadOlderDistance = 100;
    static constexpr int noticeDurationMs = 4000;
    static constexpr int copiedNoticeDurationMs = 1000;

    explicit ChatViewModel(QObject *parent = nullptr);
    ~ChatViewModel() override;

    Session *session() const { return m_session; }
    void setSession(Session *session);
    const QString &conversationId() const { return m_conversationId; }
    void setConversationId(const QString &conversationId);

    QString title() const;
    bool isGroup() const;
    QString statusKey() const;
    ChatMessageModel *messages() const { return m_messages.get(); }
    bool showsProgress() const;
    bool showsEmptyState() const;
    bool showsLoadFailure() const;
    bool showsMessages() const;
    bool isSending() const;
    QVariantList unsent() const;
    const QString &focusMessageId() const { return m_focusMessageId; }
    void setFocusMessageId(const QString &messageId);
    const QString &chatSearchText() const { return m_chatSearchText; }
    void setChatSearchText(const QString &text);
    MessageSearchModel *chatSearchResults() { return &m_chatSearchResults; }
    // Shows a result of the search within this chat.
    Q_INVOKABLE void focusResult(int row);

    // Right after the first display: the store starts loading this conversation.
    Q_INVOKABLE void open();
    // The screen leaves the navigation: the store forgets the chat without telling anyone.
    Q_INVOKABLE void close();
    Q_INVOKABLE void retryLoad();
    // The text left in this chat's composer last time, and keeping it for next time.
    Q_INVOKABLE QString draft() const;
    Q_INVOKABLE void saveDraft(const QString &text);

    Q_INVOKABLE void sendText(const QString &text);
    // Uploads a file and sends it as a message; `contentType` is "image", "file" or "audio".
    Q_INVOKABLE void sendMedia(const QString &path, const QString &name, const QString &mime,
                               const QString &contentType);
    Q_INVOKABLE void retryUnsent(const QString &localId);
    Q_INVOKABLE void discardUnsent(const QString &localId);
    Q_INVOKABLE void sendTyping();
    // The list moved; `distanceToOldestEnd` is how far its top edge is from the oldest message.
    Q_INVOKABLE void listScrolled(qreal distanceToOldestEnd);

    Q_INVOKABLE void copyMessage(const QString &content);
    // A link in a message was clicked: web and e-mail addresses go to the system, anything
    // else does nothing.
    Q_INVOKABLE void openLink(const QString &target);
    // A view of the list has something to tell the user.
    Q_INVOKABLE void showNotice(const QString &text);
    Q_INVOKABLE void beginEdit(const QString &messageId, const QString &content);
    // The user's newest text message of this chat goes into the edit dialog; false when there
    // is none among the loaded messages.
    Q_INVOKABLE bool editLastOwn();
    Q_INVOKABLE void saveEdit(const QString &text);
    Q_INVOKABLE void cancelEdit();
    Q_INVOKABLE void beginDelete(const QString &messageId);
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();

    // Acknowledges the newest loaded message, once per message and opening; a receipt the
    // connection did not take is tried again after the next "connected".
    void acknowledgeNewest();

Q_SIGNALS:
    void sessionChanged();
    void conversationIdChanged();
    // One of the stores the screen shows announced a change.
    void redrawn();
    // Only when the waiting texts themselves change: their rows hold buttons that a redraw
    // must not rebuild under the user's pointer.
    void unsentChanged();
    void noticeRequested(const QString &text, int durationMs);
    // A text could not be sent; the composer may take it back.
    void textSendFailed(const QString &text);
    void editStarted(const QString &content);
    void editEnded();
    void deleteStarted();
    void deleteEnded();
    void focusMessageIdChanged();
    void chatSearchChanged();
    // The message to show is at this row of `messages`: the list scrolls there.
    void focusRequested(int row);

private:
    void onStoreChanged();
    bool isOpen() const { return m_opened && !m_closed && m_session; }
    void refreshUnsent();
    ConversationPtr conversation() const;
    QString myId() const;
    QCoro::Task<> send(QString text);
    // Sends the queued files one after another, so that they arrive in the order given.
    QCoro::Task<> sendQueuedFiles();
    QCoro::Task<> retry(QString localId);
    // Shows the store's send error once, if there is one.
    bool showSendFailure();
    QCoro::Task<> submitEdit(QString messageId, QString content, quint64 serial);
    QCoro::Task<> submitDelete(QString messageId, quint64 serial);
    void endEdit();
    void endDelete();
    // Brings the pending message into the list, older pages first, then asks to show it.
    void pursueFocus();

    QPointer<Session> m_session;
    QString m_conversationId;
    std::unique_ptr<ChatMessageModel> m_messages;
    // Several announcements in one pass of the event loop make one redraw and one look at the
    // newest message.
    QTimer m_receiptTimer;
    bool m_opened = false;
    bool m_closed = false;
    QList<UnsentMessage> m_unsentShown;
    struct QueuedFile
    {
        QString path;
        QString name;
        QString mime;
        QString contentType;
    };
    QList<QueuedFile> m_fileQueue;
    bool m_sendingFiles = false;
    quint64 m_openGeneration = 0;
    std::optional<QString> m_acknowledged;
    QString m_focusMessageId;
    std::optional<QString> m_pendingFocus;
    // The message shown last on request; kept in view while the list around it still changes
    // (older pages arriving because the view is now near the oldest end).
    std::optional<QString> m_focused;
    QElapsedTimer m_sinceFocused;
    // How many messages were held when older ones were last asked for on the focus's behalf.
    qsizetype m_heldWhenPursued = -1;
    QString m_chatSearchText;
    MessageSearchModel m_chatSearchResults;

    // The message of the open edit or delete dialog. Each dialog gets a new serial, so a request
    // that ends after its dialog was closed does not close a later one.
    QString m_editId;
    QString m_editOriginal;
    bool m_editing = false;
    QString m_deleteId;
    bool m_deleting = false;
    quint64 m_dialogSerial = 0;
};

} // namespace mivo
