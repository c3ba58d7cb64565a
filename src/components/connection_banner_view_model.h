#pragma once

#include "session.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

namespace mivo {

// The thin bar that says the realtime connection is down: shown from the moment it was lost
// until "connected", with the seconds left until the next attempt.
class ConnectionBannerViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mivo::Session *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)

public:
    explicit ConnectionBannerViewModel(QObject *parent = nullptr);

    Session *session() const { return m_session; }
    void setSession(Session *session);
    bool shown() const { return m_session && m_session->connectionDown(); }
    QString text() const;
    // "Connecting...", then how long until the next try when one is waited for.
    static QString textFor(qint64 msecsUntilAttempt);

    Q_INVOKABLE void retryNow();

Q_SIGNALS:
    void sessionChanged();
    void changed();

private:
    void follow();

    QPointer<Session> m_session;
    // Counts the seconds down while the bar shows.
    QTimer m_tick;
};

} // namespace mivo
