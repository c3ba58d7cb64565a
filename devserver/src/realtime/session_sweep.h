#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class RealtimeHub;

// Closes live connections whose session has stopped working since they were opened (4003).
// What this server does itself (a kick, a password change) closes connections at once; the
// sweep catches what it cannot see happen: an account disabled from the command line, a
// session revoked by another process, a session that expired.
class SessionSweep : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds DefaultInterval{2000};
    using SessionCheck = std::function<bool(const QByteArray &tokenHash)>;

    SessionSweep(RealtimeHub &hub, SessionCheck isActive, QObject *parent = nullptr);

    void setInterval(std::chrono::milliseconds interval);
    // One pass over the live connections; returns how many were closed.
    int sweep();

private:
    RealtimeHub &m_hub;
    SessionCheck m_isActive;
    QTimer m_timer;
};
