#pragma once

#include "chat_screen_scope.h"
#include "message_search_model.h"

#include <QElapsedTimer>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <functional>
#include <optional>

namespace mivo {

// The search within one chat, over the messages kept on this device, and bringing one message
// into view: a search result, or the message a search elsewhere opened the chat at. Older pages
// are asked for until the message is held.
class ChatSearchFocus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the chat screen")
    // A message to show once the chat is open; set before it opens.
    Q_PROPERTY(QString focusMessageId READ focusMessageId WRITE setFocusMessageId NOTIFY
                   focusMessageIdChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(mivo::MessageSearchModel *results READ results CONSTANT)

public:
    // `title` names the chat in the results.
    ChatSearchFocus(const ChatScreenScope &scope, std::function<QString()> title,
                    QObject *parent = nullptr);

    const QString &focusMessageId() const { return m_focusMessageId; }
    void setFocusMessageId(const QString &messageId);
    const QString &text() const { return m_text; }
    void setText(const QString &text);
    MessageSearchModel *results() { return &m_results; }
    // Shows a result of the search.
    Q_INVOKABLE void focusResult(int row);

    // The screen opened the chat: the message it was opened at is looked for.
    void start();
    // The chat's messages or its loading changed: brings the pending message into the list,
    // older pages first, then asks to show it.
    void pursue();

Q_SIGNALS:
    void focusMessageIdChanged();
    void textChanged();
    // The message to show is at this row of the chat's list: the list scrolls there.
    void focusRequested(int row);

private:
    const ChatScreenScope &m_scope;
    QString m_focusMessageId;
    std::optional<QString> m_pending;
    // The message shown last on request; kept in view while the list around it still changes
    // (older pages arriving because the view is now near the oldest end).
    std::optional<QString> m_focused;
    QElapsedTimer m_sinceFocused;
    // How many messages were held when older ones were last asked for on the focus's behalf.
    qsizetype m_heldWhenPursued = -1;
    QString m_text;
    MessageSearchModel m_results;
};

} // namespace mivo
