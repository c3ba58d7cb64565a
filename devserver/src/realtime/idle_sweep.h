#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

class RealtimeHub;

// Keeps realtime connections honest about being alive: pings them all a few times per timeout,
// and closes (1001) those that sent nothing, not even a pong, for a whole timeout. A peer that
// vanished without closing would otherwise stay "online" to its contacts forever.
class IdleSweep : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds DefaultTimeout{90'000};
    // Pings per timeout: a live peer misses two before it is closed.
    static constexpr int PingsPerTimeout = 3;

    explicit IdleSweep(RealtimeHub &hub, QObject *parent = nullptr);

    void setTimeout(std::chrono::milliseconds timeout);
    // Closes the silent connections and pings the others; returns how many were closed.
    int sweep();

private:
    RealtimeHub &m_hub;
    std::chrono::milliseconds m_timeout = DefaultTimeout;
    QTimer m_timer;
};
