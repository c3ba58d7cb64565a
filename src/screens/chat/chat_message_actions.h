#pragma once

#include "chat_screen_scope.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace mivo {

// What the user does to single messages of the chat screen: copy, open a link, and the edit
// and delete dialogs. The changes themselves come back over the realtime channel.
class ChatMessageActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the chat screen")

public:
    static constexpr int noticeDurationMs = 4000;
    static constexpr int copiedNoticeDurationMs = 1000;

    explicit ChatMessageActions(const ChatScreenScope &scope, QObject *parent = nullptr);

    Q_INVOKABLE void copyMessage(const QString &content);
    // A link in a message was clicked: web and e-mail addresses go to the system, anything
    // else does nothing.
    Q_INVOKABLE void openLink(const QString &target);
    // A view of the list has something to tell the user.
    Q_INVOKABLE void showNotice(const QString &text);
    Q_INVOKABLE void beginEdit(const QString &messageId, const QString &content);
    // The user's newest text message of this chat goes into the edit dialog; false when there
    // is none among the loaded messages.
    Q_INVOKABLE bool editLastOwn();
    Q_INVOKABLE void saveEdit(const QString &text);
    Q_INVOKABLE void cancelEdit();
    Q_INVOKABLE void beginDelete(const QString &messageId);
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();

Q_SIGNALS:
    void noticeRequested(const QString &text, int durationMs);
    void editStarted(const QString &content);
    void editEnded();
    void deleteStarted();
    void deleteEnded();

private:
    QCoro::Task<> submitEdit(QString messageId, QString content, quint64 serial);
    QCoro::Task<> submitDelete(QString messageId, quint64 serial);
    void endEdit();
    void endDelete();

    const ChatScreenScope &m_scope;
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
