#pragma once

#include "preference_store.h"
#include "session.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

namespace mivo {

// The signed-in frame: the three tabs over the session the window hands it. The session does
// the realtime wiring; the frame starts it once drawn and forwards the logout. In a wide window
// the list and the open chat sit side by side; the list's width and the open chat are kept in
// the preferences, so the next run opens where this one left off.
//
// It decides where a chat opens and keeps track of it there: in the pane beside the list, or
// as a page over it in a narrow window; when the window crosses the width where the layout
// changes, the open chat moves. The screen only carries out the ...Requested signals.
class HomeViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(mivo::Session *session READ session WRITE setSession NOTIFY sessionChanged)
    // The unread total on the Chats tab; empty when there is none.
    Q_PROPERTY(QString unreadBadge READ unreadBadge NOTIFY unreadBadgeChanged)
    // The width the frame has; from `twoPaneWidth` on, the chat opens beside the list.
    Q_PROPERTY(qreal availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY
                   availableWidthChanged)
    Q_PROPERTY(bool twoPanes READ twoPanes NOTIFY twoPanesChanged)
    Q_PROPERTY(int listWidth READ listWidth WRITE setListWidth NOTIFY listWidthChanged)
    // The chat the user has open, marked in the list beside it; empty when none.
    Q_PROPERTY(QString openConversationId READ openConversationId NOTIFY openConversationIdChanged)
    Q_PROPERTY(int listMinimumWidth READ listMinimumWidth CONSTANT)
    Q_PROPERTY(int listMaximumWidth READ listMaximumWidth CONSTANT)

public:
    static constexpr int tabCount = 3;
    static constexpr int twoPaneWidth = 840;
    static constexpr int listMinimumWidth() { return 280; }
    static constexpr int listMaximumWidth() { return 480; }
    static constexpr int listDefaultWidth = 340;
    static inline const QString listWidthKey = QStringLiteral("mivo_list_width");
    static inline const QString openChatKey = QStringLiteral("mivo_open_chat");

    using QObject::QObject;

    int selectedTab() const { return m_selectedTab; }
    void setSelectedTab(int tab);
    Session *session() const { return m_session; }
    void setSession(Session *session);
    QString unreadBadge() const;
    qreal availableWidth() const { return m_availableWidth; }
    void setAvailableWidth(qreal width);
    bool twoPanes() const { return m_availableWidth >= twoPaneWidth; }
    int listWidth() const { return m_listWidth; }
    const QString &openConversationId() const { return m_openConversationId; }
    // Kept within the minimum and maximum, and remembered.
    void setListWidth(int width);

    // Called once the screen has been drawn: the session loads the list, then connects, and
    // the chat that was open when the last run ended opens again if it is still in the list.
    Q_INVOKABLE void start();
    Q_INVOKABLE void logout();
    // A chat is to be shown (the session asked for it), at a message when one is given.
    Q_INVOKABLE void openChat(const QString &conversationId, const QString &focusMessageId);
    // The open chat asked to be closed.
    Q_INVOKABLE void closeChat();

Q_SIGNALS:
    void selectedTabChanged();
    void sessionChanged();
    void unreadBadgeChanged();
    void availableWidthChanged();
    void twoPanesChanged();
    void listWidthChanged();
    void openConversationIdChanged();
    // Show the chat in the pane beside the list, once whatever was opened over the list (a
    // bot's settings, say) has made way.
    void chatPaneRequested(const QString &conversationId, const QString &focusMessageId);
    // Show the chat as a page over the list: in place of the chat page on top when
    // `replacingChat`, else pushed over whatever is there.
    void chatPageRequested(const QString &conversationId, const QString &focusMessageId,
                           bool replacingChat);
    // The pane goes back to its empty page.
    void chatPaneClearRequested();
    // The chat page on top goes; with `toList`, everything over the list goes with it.
    void chatPageCloseRequested(bool toList);

private:
    // Where the open chat is shown.
    enum class ChatPlace
    {
        None,
        Pane,
        Page,
    };

    // The user opened or closed a chat; quitting with it open reopens it next time.
    void noteChatOpened(const QString &conversationId);
    void noteChatClosed();
    void moveOpenChat();

    QCoro::Task<> startTask();
    void restoreOpenChat();
    PreferenceStore *preferences() const;

    QPointer<Session> m_session;
    int m_selectedTab = 0;
    qreal m_availableWidth = 0;
    int m_listWidth = listDefaultWidth;
    QString m_openConversationId;
    ChatPlace m_chatPlace = ChatPlace::None;
};

} // namespace mivo
