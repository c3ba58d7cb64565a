/*
 * Keeps the composer's text and flags in step with the field: edit takes in what the field
 * reports, replaceText pushes text out to it. Each value is stored before its own signal goes out,
 * so a handler reads the new one.
 */
#include "chat_input_view_model.h"

#include <QDateTime>

namespace mivo {

ChatInputViewModel::ChatInputViewModel(QObject *parent)
    : QObject(parent), m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
}

void ChatInputViewModel::setIsSending(bool value)
{
    if (value == m_isSending)
        return;
    m_isSending = value;
    Q_EMIT stateChanged();
}

void ChatInputViewModel::edit(const QString &text)
{
    if (text != m_text) {
        m_text = text;
        Q_EMIT textChanged();
    }
    const bool hasText = !text.trimmed().isEmpty();
    if (hasText != m_hasText) {
        m_hasText = hasText;
        Q_EMIT hasTextChanged();
        Q_EMIT stateChanged();
    }
    // Blank text raises no typing signal, and neither does the echo of a replaced text.
    if (hasText && !m_replacing)
        emitTyping();
}

void ChatInputViewModel::emitTyping()
{
    const qint64 now = m_clock();
    // Whole seconds count: 2999 ms after the last signal gives 2 and stays quiet, 3000 ms gives 3
    // and passes.
    if (m_lastTypingSent && (now - *m_lastTypingSent) / 1000 < typingIntervalSeconds)
        return;
    m_lastTypingSent = now;
    Q_EMIT typingDetected();
}

void ChatInputViewModel::handleSend()
{
    const QString trimmed = m_text.trimmed();
    if (trimmed.isEmpty() || m_isSending)
        return;
    // Emptied before the request goes out, because restoreText acts only on an empty text: a send
    // that fails at once can still put it back.
    replaceText(QString());
    Q_EMIT sendRequested(trimmed);
}

bool ChatInputViewModel::handleReturnKey(int modifiers)
{
    if (modifiers & Qt::ShiftModifier)
        return false;
    handleSend();
    return true;
}

void ChatInputViewModel::restoreText(const QString &text)
{
    if (m_text.isEmpty())
        replaceText(text);
}

void ChatInputViewModel::replaceText(const QString &text)
{
    // Taken before the field echoes the change back (synchronously, from inside textReplaced),
    // so the echo changes nothing and raises no typing signal for a text nobody typed.
    const bool hasText = !text.trimmed().isEmpty();
    if (text != m_text) {
        m_text = text;
        Q_EMIT textChanged();
    }
    if (hasText != m_hasText) {
        m_hasText = hasText;
        Q_EMIT hasTextChanged();
        Q_EMIT stateChanged();
    }
    m_replacing = true;
    Q_EMIT textReplaced(text);
    m_replacing = false;
}

} // namespace mivo
