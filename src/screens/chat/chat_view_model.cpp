#include "chat_view_model.h"

#include "api_client.h"
#include "app_localizations.h"
#include "mivo_app.h"
#include "platform.h"

namespace mivo {

namespace {

// The chat screen that opened a conversation last. A screen that closes after another one has
// opened (a quick back-and-open) must not make the store forget the newer screen's chat.
QPointer<ChatViewModel> s_lastOpened;

ConversationPtr conversationToShow(MivoApp &app)
{
    if (app.chatConversation())
        return app.chatConversation();
    return std::make_shared<Conversation>();
}

} // namespace

ChatViewModel::ChatViewModel(QObject *parent)
    : QObject(parent), m_app(*MivoApp::instance()), m_conversation(conversationToShow(m_app)),
      m_messages(m_app.chat(), [this] { return myId(); })
{
    m_receiptTimer.setSingleShot(true);
    m_receiptTimer.setInterval(0);
    connect(&m_receiptTimer, &QTimer::timeout, this, &ChatViewModel::sendReadReceipt);

    connect(&m_app.chat(), &ChatState::changed, this, &ChatViewModel::onStoreChanged);
    connect(&m_app.presence(), &PresenceState::changed, this, &ChatViewModel::onStoreChanged);
    connect(&m_app.auth(), &AuthState::changed, this, &ChatViewModel::onStoreChanged);
    connect(&m_app, &MivoApp::languageChanged, this, &ChatViewModel::onStoreChanged);
}

ChatViewModel::~ChatViewModel()
{
    close();
}

QString ChatViewModel::myId() const
{
    return m_app.auth().userId();
}

void ChatViewModel::onStoreChanged()
{
    if (m_closed)
        return;
    // Rows are told apart by the store's own row signals; what depends on the signed-in user
    // and the read receipts is looked at again on every redraw.
    m_messages.refreshViewerRoles();
    Q_EMIT redrawn();
    if (m_opened && !m_app.chat().messages().isEmpty())
        m_receiptTimer.start();
}

QString ChatViewModel::statusKey() const
{
    const QString me = myId();
    QSet<QString> typing = m_app.chat().typingUserIds();
    typing.remove(me);
    if (!typing.isEmpty())
        return QStringLiteral("typing");
    if (isGroup())
        return {};
    const MessageListModel &messages = m_app.chat().messages();
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const QString &sender = messages.at(i).senderId;
        if (sender != me)
            return m_app.presence().isOnline(sender) ? QStringLiteral("online") : QString();
    }
    return {};
}

bool ChatViewModel::showsProgress() const
{
    return m_app.chat().isLoading() && m_app.chat().messages().isEmpty();
}

bool ChatViewModel::showsEmptyState() const
{
    return !m_app.chat().isLoading() && m_app.chat().messages().isEmpty();
}

bool ChatViewModel::isSending() const
{
    return m_app.chat().isSending();
}

void ChatViewModel::open()
{
    if (m_opened || m_closed)
        return;
    m_opened = true;
    s_lastOpened = this;
    m_app.chat().openConversation(m_conversation->id);
    sendReadReceipt();
}

void ChatViewModel::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_receiptTimer.stop();
    if (m_opened && s_lastOpened == this)
        m_app.chat().forgetConversationQuietly();
}

void ChatViewModel::sendReadReceipt()
{
    if (!isOpen())
        return;
    const MessageListModel &messages = m_app.chat().messages();
    if (messages.isEmpty())
        return;
    m_app.realtime().sendRead(m_conversation->id, messages.last().id);
}

void ChatViewModel::sendTyping()
{
    if (isOpen())
        m_app.realtime().sendTyping(m_conversation->id);
}

void ChatViewModel::listScrolled(qreal distanceToOldestEnd)
{
    // The store ignores the call while it loads, when there is nothing older, or nothing open.
    if (isOpen() && distanceToOldestEnd <= loadOlderDistance)
        m_app.chat().loadOlderMessages();
}

void ChatViewModel::sendText(const QString &text)
{
    send(text);
}

QCoro::Task<> ChatViewModel::send(QString text)
{
    QPointer self(this);
    ChatState &chat = m_app.chat();
    co_await chat.sendMessage(text);
    if (!self || !isOpen())
        co_return;
    if (!chat.error())
        co_return;
    const QString failure = *chat.error();
    chat.clearError();
    Q_EMIT noticeRequested(failure, noticeDurationMs);
    Q_EMIT textSendFailed(text);
}

void ChatViewModel::copyMessage(const QString &content)
{
    m_app.platform().clipboard().setText(content);
    Q_EMIT noticeRequested(
        AppLocalizations(m_app.language()).tr(QStringLiteral("copiedToClipboard")),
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

void ChatViewModel::saveEdit(const QString &text)
{
    if (!m_editing)
        return;
    const QString trimmed = text.trimmed();
    // Compared with the stored text as it is, untrimmed.
    if (trimmed.isEmpty() || trimmed == m_editOriginal) {
        endEdit();
        return;
    }
    submitEdit(m_editId, trimmed, m_dialogSerial);
}

QCoro::Task<> ChatViewModel::submitEdit(QString messageId, QString content, quint64 serial)
{
    QPointer self(this);
    try {
        co_await m_app.auth().api().editMessage(messageId, content);
    } catch (const std::exception &) {
        // The edit shows up through the realtime channel or not at all; no notice either way.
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
    if (m_deleting)
        submitDelete(m_deleteId, m_dialogSerial);
}

QCoro::Task<> ChatViewModel::submitDelete(QString messageId, quint64 serial)
{
    QPointer self(this);
    try {
        co_await m_app.auth().api().deleteMessage(messageId);
    } catch (const std::exception &) {
        // The server may refuse (someone else's message); the message then simply stays.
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
