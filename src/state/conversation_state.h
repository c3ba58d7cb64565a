#pragma once

#include "contact.h"
#include "conversation_list_model.h"
#include "message.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QTimer>

#include <chrono>
#include <vector>

namespace mivo {

class ApiClient;
class HistoryStore;

// The signed-in user's conversations, newest activity first, kept current by realtime events.
class ConversationState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the session")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(mivo::ConversationListModel *model READ modelPointer CONSTANT)

public:
    // How long moves of rows for new messages are gathered: about one frame.
    static constexpr std::chrono::milliseconds moveGathering{16};

    // The list of the signed-in user `userId`, who is never the name of a direct chat.
    ConversationState(ApiClient &api, QString userId, QObject *parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    ConversationListModel &model() { return m_model; }
    const std::vector<ConversationPtr> &conversations() const { return m_model.conversations(); }

    // Where the list is kept between runs (none: nowhere). A store handed in shows its list at
    // once, before anything is asked of the server.
    void setHistory(HistoryStore *history);

    // Reloads the list and names direct chats after their other member. Never fails: a failed
    // fetch keeps the list as it was. A call while a load runs makes that load go once more.
    QCoro::Task<> loadConversations();
    // A conversation the server announced, or one this client just started; held ids are kept.
    void addConversation(const Conversation &conversation);
    void removeConversation(const QString &conversationId);
    // Throws what the server call throws; the list is then unchanged.
    QCoro::Task<> leaveConversation(QString conversationId);
    // The conversation's record takes the message at once; its row moves, and `changed` is
    // announced, with the next gathering of moves (see moveGathering), so a burst of messages
    // costs a view one move per conversation and frame rather than one per message.
    void updateFromMessage(const Message &message);

    // The list's preview of a message: its text, or a fixed mark for media.
    static QString previewText(const Message &message);
    // What a row draws for a kept preview: a media mark as it is, text as one plain line with
    // its Markdown markers gone. The kept value stays the source text, so a later change of how
    // previews are drawn needs no reload.
    static QString shownPreview(const QString &preview);
    // The name of a direct chat from its members: the first one who is not `userId` (or the
    // first one), by display name, else phone, else "Chat". Throws when there are none.
    static QString directChatName(const QList<Contact> &members, const QString &userId);

Q_SIGNALS:
    void changed();

private:
    ConversationListModel *modelPointer() { return &m_model; }
    void keepList();
    QCoro::Task<> loadOnce();
    QCoro::Task<> resolveDirectName(ConversationPtr conversation);
    // Puts the conversations that took messages since the last time where they now belong.
    void placeMoved();

    struct Moved
    {
        ConversationPtr conversation;
        // The time its row was placed by, before the first of the gathered messages.
        std::optional<qint64> placedBy;
    };

    ApiClient &m_api;
    QString m_userId;
    ConversationListModel m_model;
    HistoryStore *m_history = nullptr;
    bool m_isLoading = false;
    bool m_loadAgain = false;
    // Each load walks the names of its own list; a newer load makes an older walk stop.
    quint64 m_loadGeneration = 0;
    std::vector<Moved> m_moved;
    QTimer m_moveTimer;
};

} // namespace mivo
