/*
 * Lets a timer ask the hub, at a fixed interval, to close each connection whose session the
 * supplied check no longer accepts. The hub applies the predicate, and answers are kept for a
 * single pass, so the next pass checks every session afresh.
 */
#include "realtime/session_sweep.h"

#include "logging.h"
#include "realtime/realtime_hub.h"

#include <QHash>

using namespace Qt::StringLiterals;

SessionSweep::SessionSweep(RealtimeHub &hub, SessionCheck isActive, QObject *parent)
    : QObject(parent), m_hub(hub), m_isActive(std::move(isActive))
{
    m_timer.setInterval(DefaultInterval);
    connect(&m_timer, &QTimer::timeout, this, &SessionSweep::sweep);
    m_timer.start();
}

void SessionSweep::setInterval(std::chrono::milliseconds interval)
{
    m_timer.setInterval(interval);
}

int SessionSweep::sweep()
{
    // One look-up per session, however many connections share it.
    QHash<QByteArray, bool> active;
    const int closed = m_hub.closeMatching(
        [&](const LiveConnection &connection) {
            // Three connections with the same tokenHash cost one m_isActive call; the other two
            // reuse the stored answer.
            auto it = active.constFind(connection.tokenHash);
            if (it == active.cend())
                it = active.insert(connection.tokenHash, m_isActive(connection.tokenHash));
            return !*it;
        },
        RealtimeHub::KickedClose, u"Signed out"_s);
    if (closed > 0)
        qCDebug(lcDevServer) << "session sweep closed" << closed << "connections";
    return closed;
}
