#pragma once

#include "chat_screen_scope.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

namespace mivo {

class ChatState;

// What the chat screen sends: texts, files one after another in the order given, the texts
// that could not be sent, the typing signal and the composer's draft.
class ChatSendQueue : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the chat screen")
    Q_PROPERTY(bool isSending READ isSending NOTIFY sendingChanged)
    // Texts that have not reached the server, oldest first: a few maps with "localId",
    // "content" and "refused" (the server would not take it; otherwise it waits for the
    // connection and goes out by itself).
    Q_PROPERTY(QVariantList unsent READ unsent NOTIFY unsentChanged)

public:
    static constexpr int noticeDurationMs = 4000;

    explicit ChatSendQueue(const ChatScreenScope &scope, QObject *parent = nullptr);

    // Follows the store's announcements about sending.
    void watch(ChatState &chat);

    bool isSending() const;
    QVariantList unsent() const;

    Q_INVOKABLE void sendText(const QString &text);
    // Uploads a file and sends it as a message; `contentType` is "image", "file" or "audio".
    Q_INVOKABLE void sendMedia(const QString &path, const QString &name, const QString &mime,
                               const QString &contentType);
    Q_INVOKABLE void retryUnsent(const QString &localId);
    Q_INVOKABLE void discardUnsent(const QString &localId);
    Q_INVOKABLE void sendTyping();
    // The text left in this chat's composer last time, and keeping it for next time.
    Q_INVOKABLE QString draft() const;
    Q_INVOKABLE void saveDraft(const QString &text);

Q_SIGNALS:
    void sendingChanged();
    // Only when the waiting texts themselves change: their rows hold buttons that a redraw
    // must not rebuild under the user's pointer.
    void unsentChanged();
    void noticeRequested(const QString &text, int durationMs);
    // A text could not be sent; the composer may take it back.
    void textSendFailed(const QString &text);

private:
    QCoro::Task<> send(QString text);
    // Sends the queued files one after another, so that they arrive in the order given.
    QCoro::Task<> sendQueuedFiles();
    QCoro::Task<> retry(QString localId);
    // Shows the store's send error once, if there is one.
    bool showSendFailure();

    const ChatScreenScope &m_scope;
    struct QueuedFile
    {
        QString path;
        QString name;
        QString mime;
        QString contentType;
    };
    QList<QueuedFile> m_fileQueue;
    bool m_sendingFiles = false;
};

} // namespace mivo
