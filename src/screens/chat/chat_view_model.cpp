#include "chat_view_model.h"

#include "auth_state.h"
#include "chat_state.h"
#include "client_log.h"
#include "conversation_state.h"
#include "failure_text.h"
#include "media_files.h"
#include "platform.h"
#include "presence_state.h"
#include "private_files.h"

#include <QFile>

namespace mivo {

ChatViewModel::ChatViewModel(QObject *parent)
    : QObject(parent), m_chatSearchResults([this](const QString &) { return title(); })
{
    m_receiptTimer.setSingleShot(true);
    m_receiptTimer.setInterval(0);
    connect(&m_receiptTimer, &QTimer::timeout, this, [this] {
        acknowledgeNewest();
        pursueFocus();
    });
}

void ChatViewModel::setFocusMessageId(const QString &messageId)
{
    if (messageId == m_focusMessageId || m_opened)
        return;
    m_focusMessageId = messageId;
    Q_EMIT focusMessageIdChanged();
}

void ChatViewModel::setChatSearchText(const QString &text)
{
    if (text == m_chatSearchText)
        return;
    m_chatSearchText = text;
    m_chatSearchResults.setResults(m_session && !text.trimmed().isEmpty()
                                       ? m_session->searchMessages(text, m_conversationId)
                                       : QList<Message>());
    Q_EMIT chatSearchChanged();
}

void ChatViewModel::focusResult(int row)
{
    if (!isOpen() || row < 0 || row >= m_chatSearchResults.results().size())
        return;
    m_pendingFocus = m_chatSearchResults.results().at(row).id;
    m_heldWhenPursued = -1;
    pursueFocus();
}

void ChatViewModel::pursueFocus()
{
    if (!isOpen() || !m_messages)
        return;
    ChatState &chat = m_session->chat();
    if (chat.openGeneration() != m_openGeneration)
        return;
    // The list draws the newest message in row 0.
    const auto listRow = [&chat](qsizetype row) { return int(chat.messages().size() - 1 - row); };
    if (!m_pendingFocus) {
        if (m_focused && m_sinceFocused.isValid() && m_sinceFocused.elapsed() < 2000) {
            const qsizetype row = chat.messages().rowOf(*m_focused);
            if (row >= 0)
                Q_EMIT focusRequested(listRow(row));
        }
        return;
    }
    // Kept messages shown before the newest page came may still be dropped by it: wait.
    if (chat.isLoading())
        return;
    const qsizetype row = chat.messages().rowOf(*m_pendingFocus);
    if (row >= 0) {
        m_focused = std::exchange(m_pendingFocus, std::nullopt);
        m_sinceFocused.start();
        Q_EMIT focusRequested(listRow(row));
        return;
    }
    // Older pages until the message is held; a page that brought nothing ends the pursuit.
    if (!chat.hasMore() || chat.messages().size() == m_heldWhenPursued) {
        m_pendingFocus.reset();
        return;
    }
    m_heldWhenPursued = chat.messages().size();
    chat.loadOlderMessages();
}

ChatViewModel::~ChatViewModel()
{
    close();
}

void ChatViewModel::setSession(Session *session)
{
    if (session == m_session || m_opened)
        return;
    if (m_session)
        QObject::disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    m_messages.reset();
    if (session) {
        m_messages = std::make_unique<ChatMessageModel>(session->chat(), [this] { return myId(); });
        connect(&session->chat(), &ChatState::changed, this, &ChatViewModel::onStoreChanged);
        connect(&session->presence(), &PresenceState::changed, this,
                &ChatViewModel::onStoreChanged);
        connect(&session->auth(), &AuthState::changed, this, &ChatViewModel::onStoreChanged);
        connect(&session->conversations(), &ConversationState::changed, this, &ChatViewModel::redrawn);
        // A receipt the old connection could not take goes out on the new one.
        connect(session, &Session::connected, this, &ChatViewModel::acknowledgeNewest);
    }
    Q_EMIT sessionChanged();
    refreshUnsent();
    Q_EMIT redrawn();
}

void ChatViewModel::setConversationId(const QString &conversationId)
{
    if (conversationId == m_conversationId || m_opened)
        return;
    m_conversationId = conversationId;
    Q_EMIT conversationIdChanged();
    Q_EMIT redrawn();
}

QString ChatViewModel::myId() const
{
    return m_session ? m_session->userId() : QString();
}

ConversationPtr ChatViewModel::conversation() const
{
    if (!m_session)
        return nullptr;
    return m_session->conversations().model().find(m_conversationId);
}

QString ChatViewModel::title() const
{
    const ConversationPtr held = conversation();
    return held ? held->title() : Conversation().title();
}

bool ChatViewModel::isGroup() const
{
    const ConversationPtr held = conversation();
    return held && held->type == u"group";
}

void ChatViewModel::onStoreChanged()
{
    if (m_closed)
        return;
    // Rows are told apart by the store's own row signals; what depends on the signed-in user
    // and the read receipts is looked at again on every redraw.
    if (m_messages)
        m_messages->refreshViewerRoles();
    refreshUnsent();
    Q_EMIT redrawn();
    if (m_opened)
        m_receiptTimer.start();
}

QString ChatViewModel::statusKey() const
{
    if (!m_session)
        return {};
    const ChatState &chat = m_session->chat();
    const QString me = myId();
    QSet<QString> typing = chat.typingUserIds();
    typing.remove(me);
    if (!typing.isEmpty())
        return QStringLiteral("typing");
    if (isGroup())
        return {};
    const MessageListModel &messages = chat.messages();
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const QString &sender = messages.at(i).senderId;
        if (sender != me)
            return m_session->presence().isOnline(sender) ? QStringLiteral("online") : QString();
    }
    return {};
}

bool ChatViewModel::showsProgress() const
{
    return m_session && m_session->chat().isLoading() && m_session->chat().messages().isEmpty();
}

bool ChatViewModel::showsEmptyState() const
{
    return m_session && !m_session->chat().isLoading() && !m_session->chat().loadFailed()
        && m_session->chat().messages().isEmpty() && m_unsentShown.isEmpty();
}

bool ChatViewModel::showsMessages() const
{
    return !showsProgress() && !showsEmptyState() && (!showsLoadFailure() || !m_unsentShown.isEmpty());
}

bool ChatViewModel::showsLoadFailure() const
{
    return m_session && !m_session->chat().isLoading() && m_session->chat().loadFailed()
        && m_session->chat().messages().isEmpty();
}

bool ChatViewModel::isSending() const
{
    return m_session && m_session->chat().isSending();
}

void ChatViewModel::refreshUnsent()
{
    QList<UnsentMessage> now;
    if (m_session)
        now = m_session->chat().unsent();
    if (now == m_unsentShown)
        return;
    m_unsentShown = std::move(now);
    Q_EMIT unsentChanged();
}

QVariantList ChatViewModel::unsent() const
{
    QVariantList list;
    for (const UnsentMessage &waiting : m_unsentShown)
        list.append(QVariantMap{{QStringLiteral("localId"), waiting.localId},
                                {QStringLiteral("content"), waiting.content}});
    return list;
}

void ChatViewModel::retryUnsent(const QString &localId)
{
    if (isOpen())
        retry(localId);
}

QCoro::Task<> ChatViewModel::retry(QString localId)
{
    QPointer self(this);
    QPointer<ChatState> chat = &m_session->chat();
    co_await chat->retryUnsent(localId);
    if (self && isOpen())
        showSendFailure();
}

void ChatViewModel::discardUnsent(const QString &localId)
{
    if (isOpen())
        m_session->chat().discardUnsent(localId);
}

void ChatViewModel::open()
{
    if (m_opened || m_closed || !m_session || m_conversationId.isEmpty())
        return;
    m_opened = true;
    ChatState &chat = m_session->chat();
    chat.openConversation(m_conversationId);
    m_openGeneration = chat.openGeneration();
    if (!m_focusMessageId.isEmpty())
        m_pendingFocus = m_focusMessageId;
    acknowledgeNewest();
    pursueFocus();
}

void ChatViewModel::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_receiptTimer.stop();
    if (m_opened && m_session)
        m_session->chat().forgetConversationQuietly(m_openGeneration);
}

void ChatViewModel::retryLoad()
{
    if (isOpen())
        m_session->chat().retryLoad();
}

QString ChatViewModel::draft() const
{
    return m_session ? m_session->draft(m_conversationId) : QString();
}

void ChatViewModel::saveDraft(const QString &text)
{
    if (m_session && !m_conversationId.isEmpty())
        m_session->saveDraft(m_conversationId, text);
}

void ChatViewModel::acknowledgeNewest()
{
    if (!isOpen())
        return;
    const ChatState &chat = m_session->chat();
    if (chat.openGeneration() != m_openGeneration || chat.messages().isEmpty())
        return;
    m_session->markSeen(m_conversationId, chat.messages().last().createdAt);
    // Only a newer message is worth a receipt: receipts, typing and presence change the store
    // too, and answering those would make two open windows acknowledge each other forever.
    const QString newest = chat.messages().last().id;
    if (newest == m_acknowledged)
        return;
    if (m_session->sendRead(m_conversationId, newest))
        m_acknowledged = newest;
}

void ChatViewModel::sendTyping()
{
    if (isOpen())
        m_session->sendTyping(m_conversationId);
}

void ChatViewModel::listScrolled(qreal distanceToOldestEnd)
{
    // The store ignores the call while it loads, when there is nothing older, or nothing open.
    if (isOpen() && distanceToOldestEnd <= loadOlderDistance)
        m_session->chat().loadOlderMessages();
}

void ChatViewModel::sendText(const QString &text)
{
    if (isOpen())
        send(text);
}

QCoro::Task<> ChatViewModel::send(QString text)
{
    QPointer self(this);
    QPointer<ChatState> chat = &m_session->chat();
    co_await chat->sendMessage(text);
    if (!self || !isOpen())
        co_return;
    // A text kept as unsent shows in the list of those; only one given up returns to the
    // composer.
    if (showSendFailure() && !m_session->chat().lastSendKept())
        Q_EMIT textSendFailed(text);
}

void ChatViewModel::sendMedia(const QString &path, const QString &name, const QString &mime,
                              const QString &contentType)
{
    if (!isOpen())
        return;
    m_fileQueue.append({path, name, mime, contentType});
    if (!m_sendingFiles)
        sendQueuedFiles();
}

QCoro::Task<> ChatViewModel::sendQueuedFiles()
{
    QPointer self(this);
    m_sendingFiles = true;
    while (self && isOpen() && !m_fileQueue.isEmpty()) {
        const QueuedFile file = m_fileQueue.takeFirst();
        QPointer<ChatState> chat = &m_session->chat();
        co_await chat->sendMediaMessage(file.path, file.name, file.mime, file.contentType);
        // A recording, photo or pasted picture of ours is removed once it is on the server.
        if (chat && !chat->error() && PrivateFiles::isScratch(file.path))
            QFile::remove(file.path);
        // A file that failed is not kept for a retry: the user still has it and picks it again.
        if (self && isOpen())
            showSendFailure();
    }
    if (self) {
        m_sendingFiles = false;
        m_fileQueue.clear();
    }
}

bool ChatViewModel::showSendFailure()
{
    ChatState &chat = m_session->chat();
    if (!chat.error())
        return false;
    const QString failure = *chat.error();
    chat.clearError();
    Q_EMIT noticeRequested(failure, noticeDurationMs);
    return true;
}

void ChatViewModel::openLink(const QString &target)
{
    if (!m_session)
        return;
    if (const std::optional<QUrl> url = MediaFiles::linkToOpen(target))
        m_session->platform().urlOpener().open(*url);
}

void ChatViewModel::showNotice(const QString &text)
{
    if (!text.isEmpty())
        Q_EMIT noticeRequested(text, noticeDurationMs);
}

void ChatViewModel::copyMessage(const QString &content)
{
    if (!m_session)
        return;
    m_session->platform().clipboard().setText(content);
    Q_EMIT noticeRequested(translatedText(QStringLiteral("copiedToClipboard")),
                           copiedNoticeDurationMs);
}

void ChatViewModel::beginEdit(const QString &messageId, const QString &content)
{
    ++m_dialogSerial;
    m_editId = messageId;
    m_editOriginal = content;
    m_editing = true;
    Q_EMIT editStarted(content);
}

bool ChatViewModel::editLastOwn()
{
    if (!isOpen())
        return false;
    const QString me = myId();
    const MessageListModel &messages = m_session->chat().messages();
    for (qsizetype row = messages.size() - 1; row >= 0; --row) {
        const Message &message = messages.at(row);
        if (message.senderId == me && message.contentType == u"text") {
            beginEdit(message.id, message.content);
            return true;
        }
    }
    return false;
}

void ChatViewModel::saveEdit(const QString &text)
{
    if (!m_editing)
        return;
    const QString trimmed = text.trimmed();
    // Compared with the stored text as it is, untrimmed.
    if (trimmed.isEmpty() || trimmed == m_editOriginal || !m_session) {
        endEdit();
        return;
    }
    submitEdit(m_editId, trimmed, m_dialogSerial);
}

QCoro::Task<> ChatViewModel::submitEdit(QString messageId, QString content, quint64 serial)
{
    QPointer self(this);
    try {
        co_await m_session->chat().editMessage(messageId, content);
    } catch (const std::exception &failure) {
        // The edit shows up through the realtime channel or not at all; no notice either way.
        qCWarning(lcClient) << "edit failed:" << failure.what();
    }
    if (self && m_editing && serial == m_dialogSerial)
        endEdit();
}

void ChatViewModel::cancelEdit()
{
    if (m_editing)
        endEdit();
}

void ChatViewModel::endEdit()
{
    m_editing = false;
    m_editId.clear();
    m_editOriginal.clear();
    Q_EMIT editEnded();
}

void ChatViewModel::beginDelete(const QString &messageId)
{
    ++m_dialogSerial;
    m_deleteId = messageId;
    m_deleting = true;
    Q_EMIT deleteStarted();
}

void ChatViewModel::confirmDelete()
{
    if (!m_deleting)
        return;
    if (m_session)
        submitDelete(m_deleteId, m_dialogSerial);
    else
        endDelete();
}

QCoro::Task<> ChatViewModel::submitDelete(QString messageId, quint64 serial)
{
    QPointer self(this);
    try {
        co_await m_session->chat().deleteMessage(messageId);
    } catch (const std::exception &failure) {
        // The server may refuse (someone else's message); the message then simply stays.
        qCWarning(lcClient) << "delete failed:" << failure.what();
    }
    if (self && m_deleting && serial == m_dialogSerial)
        endDelete();
}

void ChatViewModel::cancelDelete()
{
    if (m_deleting)
        endDelete();
}

void ChatViewModel::endDelete()
{
    m_deleting = false;
    m_deleteId.clear();
    Q_EMIT deleteEnded();
}

} // namespace mivo
