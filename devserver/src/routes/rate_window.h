#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// At most `limit` events per key (an account) within any `window`, such as conversations
// started. A refused event is not counted, so a key that keeps trying waits no longer for it.
class RateWindow
{
public:
    using Clock = std::chrono::steady_clock;

    struct Policy
    {
        int limit = 1;
        std::chrono::seconds window{60};
    };

    explicit RateWindow(Policy policy) : m_policy(policy) {}

    // How long `key` must wait before its next event (rounded up to whole seconds); empty when
    // it may go ahead now.
    std::optional<std::chrono::seconds> waitFor(const QString &key, Clock::time_point now) const;
    void record(const QString &key, Clock::time_point now);

    const Policy &policy() const { return m_policy; }

private:
    Policy m_policy;
    QHash<QString, QList<Clock::time_point>> m_events; // per key, oldest first
};
