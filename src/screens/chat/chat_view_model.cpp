/*
 * Turns the state of the session's shared stores into what one chat screen shows, and sends read
 * receipts for the newest message. Store signals lead to recomputing the status and the body,
 * which are announced only when the result differs. The session and the conversation id must be
 * set before open(); from then on both are fixed. The scope records the session, the id and the
 * generation of this screen's opening, and the parts read it by reference. After close() later
 * store changes are ignored.
 */
#include "chat_view_model.h"

#include "chat_state.h"
#include "conversation_state.h"
#include "presence_state.h"

namespace mivo {

// The search gets a function and not the title itself, because neither session nor conversation is
// known yet.
ChatViewModel::ChatViewModel(QObject *parent)
    : QObject(parent), m_search(m_scope, [this] { return title(); })
{
    m_receiptTimer.setSingleShot(true);
    m_receiptTimer.setInterval(receiptGathering);
    connect(&m_receiptTimer, &QTimer::timeout, this, [this] {
        acknowledgeNewest();
        m_search.pursue();
    });
    m_receiptPause.setSingleShot(true);
    m_receiptPause.setInterval(receiptPause);
    connect(&m_receiptPause, &QTimer::timeout, this, [this] {
        // The single-shot timer is already inactive in its own timeout, so this call can send at
        // once and start the next pause. The mark is taken back first, so that a message arriving
        // later can set it anew.
        if (std::exchange(m_receiptDue, false))
            acknowledgeNewest();
    });
    connect(&m_actions, &ChatMessageActions::noticeRequested, this,
            &ChatViewModel::noticeRequested);
    connect(&m_sending, &ChatSendQueue::noticeRequested, this, &ChatViewModel::noticeRequested);
    // Texts that could not be sent keep the list shown where the messages could not load.
    connect(&m_sending, &ChatSendQueue::unsentChanged, this, &ChatViewModel::updateBody);
}

ChatViewModel::~ChatViewModel()
{
    close();
}

void ChatViewModel::setSession(Session *session)
{
    // `opened` stays set after close(), so a screen that has been open never changes its session.
    if (session == m_scope.session || m_scope.opened)
        return;
    if (Session *old = m_scope.session) {
        QObject::disconnect(old, nullptr, this, nullptr);
        QObject::disconnect(&old->chat(), nullptr, this, nullptr);
        // The queue made its own connections in watch(), with itself as receiver; disconnecting
        // this object would leave them in place.
        QObject::disconnect(&old->chat(), nullptr, &m_sending, nullptr);
        QObject::disconnect(&old->chat().model(), nullptr, this, nullptr);
        QObject::disconnect(&old->presence(), nullptr, this, nullptr);
        QObject::disconnect(&old->conversations(), nullptr, this, nullptr);
    }
    m_scope.session = session;
    // The follower lets go of the old model before the next line destroys it.
    m_newestEnd.watch(nullptr);
    m_messages.reset();
    if (session) {
        ChatState &chat = session->chat();
        // The user id is asked for at each call, so the model holds no copy that could go stale.
        m_messages = std::make_unique<ChatMessageModel>(
            chat, [this] { return m_scope.session ? m_scope.session->userId() : QString(); });
        m_newestEnd.watch(m_messages.get());
        // First: the parts look at the store only once the screen knows its opening.
        connect(&chat, &ChatState::openingChanged, this, &ChatViewModel::onOpeningChanged);
        m_sending.watch(chat);
        connect(&chat, &ChatState::loadingChanged, this, &ChatViewModel::onMessagesChanged);
        connect(&chat, &ChatState::typingChanged, this, &ChatViewModel::updateStatus);
        const MessageListModel &rows = chat.model();
        connect(&rows, &QAbstractItemModel::rowsInserted, this, &ChatViewModel::onMessagesChanged);
        connect(&rows, &QAbstractItemModel::rowsRemoved, this, &ChatViewModel::onMessagesChanged);
        connect(&rows, &QAbstractItemModel::modelReset, this, &ChatViewModel::onMessagesChanged);
        connect(&session->presence(), &PresenceState::changed, this, &ChatViewModel::updateStatus);
        connect(&session->conversations(), &ConversationState::changed, this,
                &ChatViewModel::headerChanged);
        // A receipt the old connection could not take goes out on the new one.
        connect(session, &Session::connected, this, &ChatViewModel::acknowledgeNewest);
    }
    // Announced only after the new model and connections are in place, since this signal also
    // tells the view to read `messages` again.
    Q_EMIT sessionChanged();
    Q_EMIT headerChanged();
    updateStatus();
    updateBody();
}

void ChatViewModel::setConversationId(const QString &conversationId)
{
    if (conversationId == m_scope.conversationId || m_scope.opened)
        return;
    m_scope.conversationId = conversationId;
    Q_EMIT conversationIdChanged();
    Q_EMIT headerChanged();
}

ConversationPtr ChatViewModel::conversation() const
{
    if (!m_scope.session)
        return nullptr;
    return m_scope.session->conversations().model().find(m_scope.conversationId);
}

QString ChatViewModel::title() const
{
    // A conversation the store does not hold shows the title of a default-made one.
    const ConversationPtr held = conversation();
    return held ? held->title() : Conversation().title();
}

bool ChatViewModel::isGroup() const
{
    const ConversationPtr held = conversation();
    return held && held->type == u"group";
}

void ChatViewModel::onMessagesChanged()
{
    if (m_scope.closed)
        return;
    updateBody();
    updateStatus();
    // Started once per gathering, never pushed back: messages arriving closer together than
    // that still get their receipt while they go on arriving.
    if (m_scope.opened && !m_receiptTimer.isActive())
        m_receiptTimer.start();
}

// Typing by anyone but the user wins over presence. A group shows nothing else; a direct chat
// shows whether the other person is online.
QString ChatViewModel::statusNow() const
{
    if (!m_scope.session)
        return {};
    const ChatState &chat = m_scope.session->chat();
    const QString &me = m_scope.session->userId();
    QSet<QString> typing = chat.typingUserIds();
    typing.remove(me);
    if (!typing.isEmpty())
        return QStringLiteral("typing");
    if (isGroup())
        return {};
    const MessageListModel &messages = chat.messages();
    // The other person is known only as the first sender who is not the user. With senders me, me,
    // bob the loop stops at the third message and asks for bob's presence; with no message of
    // theirs the status stays empty.
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const QString &sender = messages.at(i).senderId;
        if (sender != me)
            return m_scope.session->presence().isOnline(sender) ? QStringLiteral("online")
                                                                : QString();
    }
    return {};
}

void ChatViewModel::updateStatus()
{
    if (m_scope.closed)
        return;
    QString now = statusNow();
    if (now == m_status)
        return;
    m_status = std::move(now);
    Q_EMIT statusChanged();
}

// Example: loading failed, no messages, one unsent text. Progress and empty state are false, load
// failure is true, and the list is shown along with it because there is something unsent. While
// older messages load into a filled list, progress stays false and the list remains.
ChatViewModel::Body ChatViewModel::bodyNow() const
{
    Body body;
    if (!m_scope.session)
        return body;
    const ChatState &chat = m_scope.session->chat();
    const bool empty = chat.messages().isEmpty();
    const bool noUnsent = m_sending.unsent().isEmpty();
    body.progress = chat.isLoading() && empty;
    body.emptyState = !chat.isLoading() && !chat.loadFailed() && empty && noUnsent;
    body.loadFailure = !chat.isLoading() && chat.loadFailed() && empty;
    body.messages = !body.progress && !body.emptyState && (!body.loadFailure || !noUnsent);
    return body;
}

void ChatViewModel::updateBody()
{
    if (m_scope.closed)
        return;
    const Body now = bodyNow();
    if (now == m_body)
        return;
    m_body = now;
    Q_EMIT bodyChanged();
}

void ChatViewModel::open()
{
    if (m_scope.opened || m_scope.closed || !m_scope.session || m_scope.conversationId.isEmpty())
        return;
    // Both flags are set before the store is called, because it may announce the opening from
    // inside that call, and onOpeningChanged() must then recognise it as this screen's own.
    m_scope.opened = true;
    m_opening = true;
    m_scope.session->chat().openConversation(m_scope.conversationId);
    acknowledgeNewest();
    m_search.start();
}

void ChatViewModel::onOpeningChanged()
{
    // The opening this screen asked for is the one just announced.
    if (std::exchange(m_opening, false))
        m_scope.generation = m_scope.session->chat().openGeneration();
    // Runs for openings of others as well, since they too can change what the store holds.
    onMessagesChanged();
}

void ChatViewModel::close()
{
    if (m_scope.closed)
        return;
    // Set before the store forgets the chat, so that anything this causes finds the screen closed.
    // It also makes the destructor's call do nothing after an explicit close().
    m_scope.closed = true;
    m_receiptTimer.stop();
    m_receiptPause.stop();
    // The generation names the opening meant, as the store may have gone on to another one.
    if (m_scope.opened && m_scope.session)
        m_scope.session->chat().forgetConversationQuietly(m_scope.generation);
}

void ChatViewModel::retryLoad()
{
    if (m_scope.holdsOpening())
        m_scope.session->chat().retryLoad();
}

void ChatViewModel::acknowledgeNewest()
{
    if (!m_scope.holdsOpening())
        return;
    Session &session = *m_scope.session;
    const MessageListModel &messages = session.chat().messages();
    if (messages.isEmpty())
        return;
    // Done at each look, even when the receipt below is a repeat or has to wait.
    session.markSeen(m_scope.conversationId, messages.last().createdAt);
    // Only a newer message is worth a receipt: receipts, typing and presence change the store
    // too, and answering those would make two open windows acknowledge each other forever.
    const QString newest = messages.last().id;
    if (newest == m_acknowledged)
        return;
    // Example: a receipt goes out for message a, and b and c are looked at 100 and 200 ms later.
    // Both only set the mark; when the pause ends at 250 ms, one receipt names c, because the
    // newest message is read afresh then.
    if (m_receiptPause.isActive()) {
        m_receiptDue = true;
        return;
    }
    // Remembered only when the connection took it. Otherwise the id stays unacknowledged and no
    // pause starts, so the next look tries again.
    if (session.sendRead(m_scope.conversationId, newest)) {
        m_acknowledged = newest;
        m_receiptPause.start();
    }
}

void ChatViewModel::listScrolled(qreal distanceToOldestEnd, qreal distanceToNewestEnd)
{
    if (!m_scope.holdsOpening())
        return;
    ChatState &chat = m_scope.session->chat();
    // The two limits treat their edge differently: at exactly 100 the user no longer follows the
    // newest end, but older messages are already asked for. A short list can meet both conditions
    // at once.
    chat.setFollowingNewest(distanceToNewestEnd < followNewestDistance);
    // The store ignores the call while it loads, when there is nothing older, or nothing open.
    if (distanceToOldestEnd <= loadOlderDistance)
        chat.loadOlderMessages();
}

} // namespace mivo
