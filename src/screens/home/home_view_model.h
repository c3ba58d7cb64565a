#pragma once

#include "session.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

namespace mivo {

// The signed-in frame: the three tabs over the session the window hands it. The session does
// the realtime wiring; the frame starts it once drawn and forwards the logout.
class HomeViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(mivo::Session *session READ session WRITE setSession NOTIFY sessionChanged)
    // The unread total on the Chats tab; empty when there is none.
    Q_PROPERTY(QString unreadBadge READ unreadBadge NOTIFY unreadBadgeChanged)

public:
    static constexpr int tabCount = 3;

    using QObject::QObject;

    int selectedTab() const { return m_selectedTab; }
    void setSelectedTab(int tab);
    Session *session() const { return m_session; }
    void setSession(Session *session);
    QString unreadBadge() const;

    // Called once the screen has been drawn: the session loads the list, then connects.
    Q_INVOKABLE void start();
    Q_INVOKABLE void logout();

Q_SIGNALS:
    void selectedTabChanged();
    void sessionChanged();
    void unreadBadgeChanged();

private:
    QPointer<Session> m_session;
    int m_selectedTab = 0;
};

} // namespace mivo
