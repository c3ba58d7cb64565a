/*
 * Refills the bucket from the time elapsed between calls, so no timer is needed.
 */
#include "realtime/token_bucket.h"

#include <algorithm>

bool TokenBucket::take(Clock::time_point now)
{
    if (m_refilled != Clock::time_point{} && now > m_refilled) {
        const std::chrono::duration<double> elapsed = now - m_refilled;
        m_tokens = std::min(m_policy.burst, m_tokens + elapsed.count() * m_policy.perSecond);
    }
    // An earlier `now` cannot move the mark back, so no interval is credited twice.
    m_refilled = std::max(now, m_refilled);
    if (m_tokens < 1)
        return false;
    m_tokens -= 1;
    return true;
}
