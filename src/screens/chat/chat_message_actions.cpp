/*
 * Handles what the user does to a single message: copying it, opening its links, editing it and
 * deleting it. beginEdit and beginDelete record the target and take a fresh serial from a shared
 * counter. Saving or confirming then starts a coroutine that sends the request through the
 * session's chat, and the dialog state ends in endEdit or endDelete, either when the request
 * completes or on cancel.
 */
#include "chat_message_actions.h"

#include "chat_state.h"
#include "failure_text.h"
#include "message_links.h"
#include "platform.h"

namespace mivo {

ChatMessageActions::ChatMessageActions(const ChatScreenScope &scope, QObject *parent)
    : QObject(parent), m_scope(scope)
{
}

void ChatMessageActions::copyMessage(const QString &content)
{
    if (!m_scope.session)
        return;
    m_scope.session->platform().clipboard().setText(content);
    Q_EMIT noticeRequested(translatedText(QStringLiteral("copiedToClipboard")),
                           copiedNoticeDurationMs);
}

void ChatMessageActions::openLink(const QString &target)
{
    if (m_scope.session)
        MessageLinks::open(m_scope.session->platform(), target);
}

void ChatMessageActions::showNotice(const QString &text)
{
    if (!text.isEmpty())
        Q_EMIT noticeRequested(text, noticeDurationMs);
}

void ChatMessageActions::beginEdit(const QString &messageId, const QString &content)
{
    ++m_dialogSerial;
    m_editId = messageId;
    m_editOriginal = content;
    m_editing = true;
    Q_EMIT editStarted(content);
}

bool ChatMessageActions::editLastOwn()
{
    if (!m_scope.isOpen())
        return false;
    const QString &me = m_scope.session->userId();
    const MessageListModel &messages = m_scope.session->chat().messages();
    // Rows run from oldest to newest, so the walk starts at the end. An empty list starts at -1
    // and skips the loop.
    for (qsizetype row = messages.size() - 1; row >= 0; --row) {
        const Message &message = messages.at(row);
        if (message.senderId == me && message.contentType == u"text") {
            beginEdit(message.id, message.content);
            return true;
        }
    }
    return false;
}

void ChatMessageActions::saveEdit(const QString &text)
{
    if (!m_editing)
        return;
    const QString trimmed = text.trimmed();
    // Compared with the stored text as it is, untrimmed.
    if (trimmed.isEmpty() || trimmed == m_editOriginal || !m_scope.session) {
        endEdit();
        return;
    }
    // The task is not awaited here; the dialog stays open until the coroutine itself calls
    // endEdit.
    submitEdit(m_editId, trimmed, m_dialogSerial);
}

// The id and content are taken by value because endEdit clears the members they come from,
// possibly while the request is still running.
QCoro::Task<> ChatMessageActions::submitEdit(QString messageId, QString content, quint64 serial)
{
    QPointer self(this);
    // A refusal is dropped by the store: the edit shows up over the channel or not at all.
    co_await m_scope.session->chat().editMessage(messageId, content);
    // self is null if this object was destroyed during the wait, so it is tested before any
    // member. A save sent under serial 3 finds 4 once another dialog has opened, and leaves that
    // one alone.
    if (self && m_editing && serial == m_dialogSerial)
        endEdit();
}

void ChatMessageActions::cancelEdit()
{
    if (m_editing)
        endEdit();
}

void ChatMessageActions::endEdit()
{
    // The state is cleared before the signal, so a handler that begins a new edit at once keeps
    // its values.
    m_editing = false;
    m_editId.clear();
    m_editOriginal.clear();
    Q_EMIT editEnded();
}

void ChatMessageActions::beginDelete(const QString &messageId)
{
    ++m_dialogSerial;
    m_deleteId = messageId;
    m_deleting = true;
    Q_EMIT deleteStarted();
}

void ChatMessageActions::confirmDelete()
{
    if (!m_deleting)
        return;
    if (m_scope.session)
        submitDelete(m_deleteId, m_dialogSerial);
    else
        endDelete();
}

QCoro::Task<> ChatMessageActions::submitDelete(QString messageId, quint64 serial)
{
    QPointer self(this);
    // The server may refuse (someone else's message); the message then simply stays.
    co_await m_scope.session->chat().deleteMessage(messageId);
    // As in submitEdit, a late completion may close only the dialog it was sent from.
    if (self && m_deleting && serial == m_dialogSerial)
        endDelete();
}

void ChatMessageActions::cancelDelete()
{
    if (m_deleting)
        endDelete();
}

void ChatMessageActions::endDelete()
{
    m_deleting = false;
    m_deleteId.clear();
    Q_EMIT deleteEnded();
}

} // namespace mivo
