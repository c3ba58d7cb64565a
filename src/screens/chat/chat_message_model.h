#pragma once

#include <QAbstractListModel>
#include <QQmlEngine>

#include <functional>

namespace mivo {

class ChatState;
class MessageListModel;

// The open chat's messages as the chat list draws them: newest first (row 0 is drawn at the
// bottom), each with what its bubble needs to know about the signed-in user: whether it is
// theirs, whether it has been read, and which of copy and edit it offers. Row changes of the
// store's list are passed on one to one, mirrored; a read receipt changes only the rows whose
// read mark it moves.
class ChatMessageModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the chat screen")

public:
    enum Role
    {
        MessageIdRole = Qt::UserRole + 1,
        SenderIdRole,
        SenderNameRole,
        ContentRole,
        ContentTypeRole,
        MediaNameRole,
        // The media's absolute address ("" without media) and its MIME type ("" when absent).
        MediaUrlRole,
        // A picture on another host than the server: loaded only when the user asks ("" when
        // the media is the server's own or absent), and that host's name.
        ExternalMediaUrlRole,
        ExternalMediaHostRole,
        MediaMimeRole,
        CreatedAtRole,
        IsEditedRole,
        IsMeRole,
        IsReadRole,
        CanCopyRole,
        CanEditRole,
    };

    ChatMessageModel(ChatState &chat, std::function<QString()> myId, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    int mirrored(int row) const { return rowCount() - 1 - row; }
    // The read mark moved: the rows it passed over change, and no other.
    void updateReadRows();

    ChatState &m_chat;
    MessageListModel &m_source;
    std::function<QString()> m_myId;
    // The store's readThroughRow as the rows last drawn show it, kept in step with row changes.
    qsizetype m_readThrough = -1;
};

} // namespace mivo
