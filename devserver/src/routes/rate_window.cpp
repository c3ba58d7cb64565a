/*
 * Limits how often a key may act by remembering the times of its latest events. waitFor only
 * reads, so the caller asks it first and calls record just for an event that goes ahead. Times
 * must not run backwards, since both methods rely on the oldest event being first.
 */
#include "routes/rate_window.h"

#include <algorithm>

std::optional<std::chrono::seconds> RateWindow::waitFor(const QString &key,
                                                        Clock::time_point now) const
{
    const auto found = m_events.constFind(key);
    if (found == m_events.cend())
        return std::nullopt;
    const auto cutoff = now - m_policy.window;
    const auto inWindow = std::count_if(found->cbegin(), found->cend(),
                                        [&](Clock::time_point at) { return at > cutoff; });
    if (inWindow < m_policy.limit)
        return std::nullopt;
    // The event that has to leave the window first to make room.
    const Clock::time_point freeAt = *(found->cend() - m_policy.limit) + m_policy.window;
    // With limit 2, a 60 s window, events at 10 s and 30 s and now at 40 s, the event at 10 s
    // leaves at 70 s, so the wait is 30 s.
    return std::max(std::chrono::seconds(1), std::chrono::ceil<std::chrono::seconds>(freeAt - now));
}

void RateWindow::record(const QString &key, Clock::time_point now)
{
    QList<Clock::time_point> &events = m_events[key];
    const auto cutoff = now - m_policy.window;
    events.removeIf([&](Clock::time_point at) { return at <= cutoff; });
    events.append(now);
    // Older events no longer decide anything.
    if (events.size() > m_policy.limit)
        events.remove(0, events.size() - m_policy.limit);
}
