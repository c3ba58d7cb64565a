#pragma once

#include "chat_message_model.h"
#include "conversation.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QTimer>

namespace mivo {

class MivoApp;

// The chat screen: one conversation's header, its message list drawn from the open-chat store,
// sending, the read receipt after every redraw, and the copy, edit and delete flows of single
// messages. The conversation is the one the application root was asked to open.
class ChatViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY redrawn)
    Q_PROPERTY(bool isGroup READ isGroup CONSTANT)
    // "typing", "online" or empty: the translation key of the line under the title.
    Q_PROPERTY(QString statusKey READ statusKey NOTIFY redrawn)
    Q_PROPERTY(mivo::ChatMessageModel *messages READ messages CONSTANT)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY redrawn)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY redrawn)
    Q_PROPERTY(bool isSending READ isSending NOTIFY redrawn)

public:
    // Older messages are asked for when the list is scrolled this close to its oldest end.
    static constexpr qreal loadOlderDistance = 100;
    static constexpr int noticeDurationMs = 4000;
    static constexpr int copiedNoticeDurationMs = 1000;

    explicit ChatViewModel(QObject *parent = nullptr);
    ~ChatViewModel() override;

    const ConversationPtr &conversation() const { return m_conversation; }
    QString title() const { return m_conversation->title(); }
    bool isGroup() const { return m_conversation->type == u"group"; }
    QString statusKey() const;
    ChatMessageModel *messages() { return &m_messages; }
    bool showsProgress() const;
    bool showsEmptyState() const;
    bool isSending() const;

    // Right after the first display: the store starts loading this conversation.
    Q_INVOKABLE void open();
    // The screen leaves the navigation: the store forgets the chat without telling anyone.
    Q_INVOKABLE void close();

    Q_INVOKABLE void sendText(const QString &text);
    Q_INVOKABLE void sendTyping();
    // The list moved; `distanceToOldestEnd` is how far its top edge is from the oldest message.
    Q_INVOKABLE void listScrolled(qreal distanceToOldestEnd);

    Q_INVOKABLE void copyMessage(const QString &content);
    Q_INVOKABLE void beginEdit(const QString &messageId, const QString &content);
    Q_INVOKABLE void saveEdit(const QString &text);
    Q_INVOKABLE void cancelEdit();
    Q_INVOKABLE void beginDelete(const QString &messageId);
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();

    // What the screen sends after each redraw: a receipt for the newest loaded message.
    void sendReadReceipt();

Q_SIGNALS:
    // One of the stores the screen shows announced a change.
    void redrawn();
    void noticeRequested(const QString &text, int durationMs);
    // A text could not be sent; the composer may take it back.
    void textSendFailed(const QString &text);
    void editStarted(const QString &content);
    void editEnded();
    void deleteStarted();
    void deleteEnded();

private:
    void onStoreChanged();
    bool isOpen() const { return m_opened && !m_closed; }
    QString myId() const;
    QCoro::Task<> send(QString text);
    QCoro::Task<> submitEdit(QString messageId, QString content, quint64 serial);
    QCoro::Task<> submitDelete(QString messageId, quint64 serial);
    void endEdit();
    void endDelete();

    MivoApp &m_app;
    ConversationPtr m_conversation;
    ChatMessageModel m_messages;
    // Several announcements in one pass of the event loop make one redraw, and one receipt.
    QTimer m_receiptTimer;
    bool m_opened = false;
    bool m_closed = false;

    // The message of the open edit or delete dialog. Each dialog gets a new serial, so a request
    // that ends after its dialog was closed does not close a later one.
    QString m_editId;
    QString m_editOriginal;
    bool m_editing = false;
    QString m_deleteId;
    bool m_deleting = false;
    quint64 m_dialogSerial = 0;
};

} // namespace mivo
