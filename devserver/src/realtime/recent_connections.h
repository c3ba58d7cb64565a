#pragma once

#include "realtime/live_connection.h"

#include <QHash>
#include <QList>

#include <chrono>
#include <optional>

// Connections whose peer went away, remembered by id for a while. The device list someone is
// looking at may show a device that dropped off a moment ago; signing that device out must
// still reach its session.
class RecentConnections
{
public:
    static constexpr std::chrono::hours Retention{24};
    // Keeps a client that reconnects in a loop from growing the memory without bound.
    static constexpr qsizetype PerAccountLimit = 50;

    void remember(const LiveConnection &connection, qint64 closedAtMs);
    std::optional<LiveConnection> find(const QString &connectionId, qint64 nowMs) const;

private:
    struct Closed
    {
        LiveConnection info;
        qint64 closedAt = 0;
    };

    void forgetOldest(const QString &userId, qint64 nowMs);

    QHash<QString, Closed> m_byId;
    QHash<QString, QList<QString>> m_idsByUser; // oldest first
};
