#pragma once

#include "chat_message_actions.h"
#include "chat_message_model.h"
#include "chat_screen_scope.h"
#include "chat_search_focus.h"
#include "chat_send_queue.h"
#include "newest_end_follower.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace mivo {

// The chat screen: one conversation's header, its message list drawn from the open-chat store,
// what the body shows, and read receipts. Its other jobs are its parts: `actions` on single
// messages, `sending`, the `search` with bringing one message into view, and keeping the list
// at its `newestEnd`. Whoever pushes the screen sets the session and the conversation id
// before it opens.
class ChatViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mivo::Session *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY
                   conversationIdChanged)
    Q_PROPERTY(QString title READ title NOTIFY headerChanged)
    Q_PROPERTY(bool isGroup READ isGroup NOTIFY headerChanged)
    // "typing", "online" or empty: the translation key of the line under the title.
    Q_PROPERTY(QString statusKey READ statusKey NOTIFY statusChanged)
    Q_PROPERTY(mivo::ChatMessageModel *messages READ messages NOTIFY sessionChanged)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY bodyChanged)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY bodyChanged)
    // The newest page could not be loaded: the screen says so and offers to try again.
    Q_PROPERTY(bool showsLoadFailure READ showsLoadFailure NOTIFY bodyChanged)
    // The list: messages, or texts not sent even where the messages could not be loaded.
    Q_PROPERTY(bool showsMessages READ showsMessages NOTIFY bodyChanged)
    Q_PROPERTY(mivo::ChatMessageActions *actions READ actions CONSTANT)
    Q_PROPERTY(mivo::ChatSendQueue *sending READ sending CONSTANT)
    Q_PROPERTY(mivo::ChatSearchFocus *search READ search CONSTANT)
    // Whether the list goes to its newest end as messages arrive.
    Q_PROPERTY(mivo::NewestEndFollower *newestEnd READ newestEnd CONSTANT)

public:
    // Older messages are asked for when the list is scrolled this close to its oldest end.
    static constexpr qreal loadOlderDistance = 100;
    // Closer than this to the newest end, the user is taken to follow the newest messages.
    static constexpr qreal followNewestDistance = 100;
    // Changes of the messages within this time make one look at the newest message, however
    // fast they come: about one frame.
    static constexpr std::chrono::milliseconds receiptGathering{16};
    // Receipts go out at most this often; the newest message is acknowledged when the pause
    // ends. The server takes a few read marks a second from one connection and drops the rest,
    // which could be the one naming the newest message.
    static constexpr std::chrono::milliseconds receiptPause{250};

    explicit ChatViewModel(QObject *parent = nullptr);
    ~ChatViewModel() override;

    Session *session() const { return m_scope.session; }
    void setSession(Session *session);
    const QString &conversationId() const { return m_scope.conversationId; }
    void setConversationId(const QString &conversationId);

    QString title() const;
    bool isGroup() const;
    const QString &statusKey() const { return m_status; }
    ChatMessageModel *messages() const { return m_messages.get(); }
    bool showsProgress() const { return m_body.progress; }
    bool showsEmptyState() const { return m_body.emptyState; }
    bool showsLoadFailure() const { return m_body.loadFailure; }
    bool showsMessages() const { return m_body.messages; }
    ChatMessageActions *actions() { return &m_actions; }
    ChatSendQueue *sending() { return &m_sending; }
    ChatSearchFocus *search() { return &m_search; }
    NewestEndFollower *newestEnd() { return &m_newestEnd; }

    // Right after the first display: the store starts loading this conversation.
    Q_INVOKABLE void open();
    // The screen leaves the navigation: the store forgets the chat without telling anyone.
    Q_INVOKABLE void close();
    Q_INVOKABLE void retryLoad();
    // The list moved; `distanceToOldestEnd` is how far its top edge is from the oldest message,
    // `distanceToNewestEnd` how far its bottom edge is from the newest.
    Q_INVOKABLE void listScrolled(qreal distanceToOldestEnd, qreal distanceToNewestEnd);

Q_SIGNALS:
    void sessionChanged();
    void conversationIdChanged();
    // The title or the group flag.
    void headerChanged();
    void statusChanged();
    // Which of progress, empty state, load failure and list the body shows.
    void bodyChanged();
    void noticeRequested(const QString &text, int durationMs);

private:
    struct Body
    {
        bool progress = false;
        bool emptyState = false;
        bool loadFailure = false;
        bool messages = false;
        bool operator==(const Body &) const = default;
    };
    Body bodyNow() const;
    QString statusNow() const;
    void updateBody();
    void updateStatus();
    // The messages changed: the body, the status and the receipt may follow.
    void onMessagesChanged();
    void onOpeningChanged();
    ConversationPtr conversation() const;
    // Acknowledges the newest loaded message, once per message and opening, and no sooner than
    // receiptPause after the last receipt; a receipt the connection did not take is tried again
    // after the next "connected".
    void acknowledgeNewest();

    ChatScreenScope m_scope;
    ChatMessageActions m_actions{m_scope};
    ChatSendQueue m_sending{m_scope};
    ChatSearchFocus m_search;
    NewestEndFollower m_newestEnd;
    std::unique_ptr<ChatMessageModel> m_messages;
    // Several changes within receiptGathering make one look at the newest message.
    QTimer m_receiptTimer;
    // Runs for receiptPause after each receipt; a newer message seen meanwhile is due at its end.
    QTimer m_receiptPause;
    bool m_receiptDue = false;
    std::optional<QString> m_acknowledged;
    // open() asked the store for a new opening, which has not announced itself yet.
    bool m_opening = false;
    QString m_status;
    Body m_body;
};

} // namespace mivo
