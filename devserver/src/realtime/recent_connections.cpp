/*
 * Keeps closed connections in two indexes, one by id for look-ups and one listing each user's ids
 * in the order they were remembered. Adding an entry trims that user's list from the front, by
 * number and by age.
 */
#include "realtime/recent_connections.h"

namespace {

qint64 retentionMs()
{
    return std::chrono::milliseconds(RecentConnections::Retention).count();
}

} // namespace

void RecentConnections::remember(const LiveConnection &connection, qint64 closedAtMs)
{
    m_byId.insert(connection.id, {connection, closedAtMs});
    m_idsByUser[connection.userId].append(connection.id);
    forgetOldest(connection.userId, closedAtMs);
}

void RecentConnections::forgetOldest(const QString &userId, qint64 nowMs)
{
    QList<QString> &ids = m_idsByUser[userId];
    while (!ids.isEmpty() && (ids.size() > PerAccountLimit ||
                              nowMs - m_byId.value(ids.first()).closedAt > retentionMs()))
        m_byId.remove(ids.takeFirst());
    if (ids.isEmpty())
        m_idsByUser.remove(userId);
}

std::optional<LiveConnection> RecentConnections::find(const QString &connectionId,
                                                      qint64 nowMs) const
{
    const auto it = m_byId.constFind(connectionId);
    // Age is checked again because trimming runs only when the same user loses another connection,
    // so an expired entry may still be stored.
    if (it == m_byId.cend() || nowMs - it->closedAt > retentionMs())
        return std::nullopt;
    return it->info;
}
