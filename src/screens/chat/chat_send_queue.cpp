/*
 * Passes what the user sends from the chat screen on to the session's open-chat store and reports
 * the outcome back as signals. Sends, file uploads and retries are coroutines that can outlive the
 * call that started them, so after a wait they look again whether this object and the screen's
 * opening still hold before touching the shared scope. Files wait in one queue that a single
 * coroutine empties. Failures are read from the store's error, which is cleared as it becomes a
 * notice.
 */
#include "chat_send_queue.h"

#include "chat_state.h"

namespace mivo {

ChatSendQueue::ChatSendQueue(const ChatScreenScope &scope, QObject *parent)
    : QObject(parent), m_scope(scope)
{
}

void ChatSendQueue::watch(ChatState &chat)
{
    // The lambda below has `this` as its context, so the disconnect between chat and queue in
    // ChatViewModel::setSession() ends that connection too.
    connect(&chat, &ChatState::sendingChanged, this, &ChatSendQueue::sendingChanged);
    connect(&chat, &ChatState::unsentChanged, this, &ChatSendQueue::unsentChanged);
    // Another opening brings its own texts and its own sends.
    connect(&chat, &ChatState::openingChanged, this, [this] {
        Q_EMIT sendingChanged();
        Q_EMIT unsentChanged();
    });
}

bool ChatSendQueue::isSending() const
{
    return m_scope.holdsOpening() && m_scope.session->chat().isSending();
}

QVariantList ChatSendQueue::unsent() const
{
    QVariantList list;
    if (!m_scope.holdsOpening())
        return list;
    for (const UnsentMessage &waiting : m_scope.session->chat().unsent())
        list.append(QVariantMap{{QStringLiteral("localId"), waiting.localId},
                                {QStringLiteral("content"), waiting.content},
                                {QStringLiteral("refused"), waiting.refused}});
    return list;
}

void ChatSendQueue::sendText(const QString &text)
{
    if (m_scope.holdsOpening())
        send(text);
}

// Takes the text by value: the coroutine needs its own copy, as the caller's reference may be gone
// once it waits.
QCoro::Task<> ChatSendQueue::send(QString text)
{
    QPointer self(this);
    QPointer<ChatState> chat = &m_scope.session->chat();
    co_await chat->sendMessage(text);
    if (!self || !m_scope.holdsOpening())
        co_return;
    // A text kept as unsent shows in the list of those; only one given up returns to the
    // composer.
    if (showSendFailure() && !chat->lastSendKept())
        Q_EMIT textSendFailed(text);
}

void ChatSendQueue::sendMedia(const QString &path, const QString &name, const QString &mime,
                              const QString &contentType)
{
    if (!m_scope.holdsOpening())
        return;
    // Of three files given in a row, the first starts the loop; the other two are only appended
    // while it waits, and it takes them in turn.
    m_fileQueue.append({path, name, mime, contentType});
    if (!m_sendingFiles)
        sendQueuedFiles();
}

QCoro::Task<> ChatSendQueue::sendQueuedFiles()
{
    QPointer self(this);
    m_sendingFiles = true;
    while (self && m_scope.holdsOpening() && !m_fileQueue.isEmpty()) {
        const QueuedFile file = m_fileQueue.takeFirst();
        QPointer<ChatState> chat = &m_scope.session->chat();
        co_await chat->sendMediaMessage(file.path, file.name, file.mime, file.contentType);
        // A file that failed is not kept for a retry: the user still has it and picks it again.
        if (self && m_scope.holdsOpening())
            showSendFailure();
    }
    // Files still queued when the opening ended are dropped, so they cannot go into another chat.
    if (self) {
        m_sendingFiles = false;
        m_fileQueue.clear();
    }
}

void ChatSendQueue::retryUnsent(const QString &localId)
{
    if (m_scope.holdsOpening())
        retry(localId);
}

QCoro::Task<> ChatSendQueue::retry(QString localId)
{
    QPointer self(this);
    QPointer<ChatState> chat = &m_scope.session->chat();
    co_await chat->retryUnsent(localId);
    if (self && m_scope.holdsOpening())
        showSendFailure();
}

void ChatSendQueue::discardUnsent(const QString &localId)
{
    if (m_scope.holdsOpening())
        m_scope.session->chat().discardUnsent(localId);
}

bool ChatSendQueue::showSendFailure()
{
    ChatState &chat = m_scope.session->chat();
    const std::optional<QString> failure = chat.error();
    if (!failure)
        return false;
    // The failure is a copy and survives the clearing; cleared before the signal, it cannot be
    // shown twice.
    chat.clearError();
    Q_EMIT noticeRequested(*failure, noticeDurationMs);
    return true;
}

void ChatSendQueue::sendTyping()
{
    if (m_scope.isOpen())
        m_scope.session->sendTyping(m_scope.conversationId);
}

QString ChatSendQueue::draft() const
{
    return m_scope.session ? m_scope.session->draft(m_scope.conversationId) : QString();
}

void ChatSendQueue::saveDraft(const QString &text)
{
    // Needs a session and an id but no opening, so a draft can still be kept after the screen has
    // closed.
    if (m_scope.session && !m_scope.conversationId.isEmpty())
        m_scope.session->saveDraft(m_scope.conversationId, text);
}

} // namespace mivo
