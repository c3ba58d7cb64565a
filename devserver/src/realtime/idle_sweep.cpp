/*
 * Runs a timer that closes silent connections and pings the rest.
 */
#include "realtime/idle_sweep.h"

#include "logging.h"
#include "realtime/realtime_hub.h"

IdleSweep::IdleSweep(RealtimeHub &hub, QObject *parent) : QObject(parent), m_hub(hub)
{
    connect(&m_timer, &QTimer::timeout, this, &IdleSweep::sweep);
    setTimeout(DefaultTimeout);
    m_timer.start();
}

void IdleSweep::setTimeout(std::chrono::milliseconds timeout)
{
    m_timeout = timeout;
    // The default 90 s gives a sweep every 30 s.
    m_timer.setInterval(timeout / PingsPerTimeout);
}

int IdleSweep::sweep()
{
    // Closing comes first, so the pings go to the connections that remain.
    const int closed = m_hub.closeSilentSince(RealtimeHub::Clock::now() - m_timeout);
    if (closed > 0)
        qCDebug(lcDevServer) << "idle sweep closed" << closed << "connections";
    m_hub.pingAll();
    return closed;
}
