/*
 * Holds back sign-ins by counting attempts per key in memory and deriving a growing wait from the
 * count and the last attempt's time. Callers ask waitFor before they record an attempt.
 */
#include "routes/login_throttle.h"

#include <algorithm>

using namespace std::chrono;

std::chrono::seconds LoginThrottle::delayAfter(int attempts) const
{
    // With the default policy the fifth attempt gives past = 0 and a wait of 1 second, the sixth 2
    // seconds; the fifteenth would give 1024 and is capped at 900.
    const int past = attempts - m_policy.freeAttempts;
    if (past < 0)
        return seconds::zero();
    // Shifting past 30 would overflow; the cap is reached long before.
    const seconds delay = m_policy.firstDelay * (qint64(1) << std::min(past, 30));
    return std::min(delay, m_policy.maxDelay);
}

std::optional<seconds> LoginThrottle::waitFor(const QString &key, Clock::time_point now) const
{
    const auto it = m_entries.constFind(key);
    if (it == m_entries.cend() || now - it->last >= m_policy.forgetAfter)
        return std::nullopt;
    const auto until = it->last + delayAfter(it->attempts);
    if (now >= until)
        return std::nullopt;
    // Rounded up, so "try again in N seconds" is never too early.
    return ceil<seconds>(until - now);
}

void LoginThrottle::recordAttempt(const QString &key, Clock::time_point now)
{
    if (m_entries.size() >= m_policy.maxKeys && !m_entries.contains(key))
        forgetStale(now);
    Entry &entry = m_entries[key];
    if (entry.attempts > 0 && now - entry.last >= m_policy.forgetAfter)
        entry.attempts = 0;
    ++entry.attempts;
    entry.last = now;
}

void LoginThrottle::forgive(const QString &key)
{
    const auto it = m_entries.find(key);
    if (it != m_entries.end() && --it->attempts <= 0)
        m_entries.erase(it);
}

void LoginThrottle::forgetStale(Clock::time_point now)
{
    m_entries.removeIf([&](const auto &item) {
        const Entry &entry = item.value();
        // An entry whose wait is still running stays. With the defaults, others go after one quiet
        // minute.
        return now - entry.last >= std::max(delayAfter(entry.attempts), m_policy.forgetAfter / 60);
    });
}
