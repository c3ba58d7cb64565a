#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <functional>
#include <optional>

namespace mivo {

// The composer at the bottom of the chat: the text being written, when it may be sent, and a
// "typing" signal raised at most once every three whole seconds. It hands finished texts to the
// chat screen and never waits for them to be sent.
class ChatInputViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool hasText READ hasText NOTIFY hasTextChanged)
    Q_PROPERTY(bool isSending READ isSending WRITE setIsSending NOTIFY stateChanged)
    Q_PROPERTY(bool showsSendButton READ showsSendButton NOTIFY stateChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY stateChanged)

public:
    // Milliseconds since the epoch; tests hand in their own clock.
    using Clock = std::function<qint64()>;
    // During continuous typing the signal goes out again once this many whole seconds passed.
    static constexpr qint64 typingIntervalSeconds = 3;

    explicit ChatInputViewModel(QObject *parent = nullptr);

    void setClock(Clock clock) { m_clock = std::move(clock); }

    const QString &text() const { return m_text; }
    bool hasText() const { return m_hasText; }
    bool isSending() const { return m_isSending; }
    void setIsSending(bool value);
    // The send button replaces the microphone while there is text or a send is running.
    bool showsSendButton() const { return m_hasText || m_isSending; }
    bool canSend() const { return m_hasText && !m_isSending; }

    // The field's text or cursor changed (moving the cursor in a written text counts as typing).
    Q_INVOKABLE void edit(const QString &text);
    // Sends the trimmed text and empties the field; does nothing while blank or sending.
    Q_INVOKABLE void handleSend();
    // Return sends; Shift+Return is left to the field, which inserts a line break. True when
    // the key was taken here.
    Q_INVOKABLE bool handleReturnKey(int modifiers);
    // A text whose sending failed comes back, unless the user has started writing again.
    Q_INVOKABLE void restoreText(const QString &text);

Q_SIGNALS:
    void textChanged();
    void hasTextChanged();
    void stateChanged();
    // The field must show this text (after a send or a restore).
    void textReplaced(const QString &text);
    void sendRequested(const QString &text);
    void typingDetected();

private:
    void emitTyping();
    void replaceText(const QString &text);

    Clock m_clock;
    QString m_text;
    bool m_hasText = false;
    bool m_isSending = false;
    bool m_replacing = false;
    std::optional<qint64> m_lastTypingSent;
};

} // namespace mivo
