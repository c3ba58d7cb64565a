#pragma once

#include "ws_client.h"

#include <QList>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace mivo::test {

// Timers for WsClient that run on virtual time: nothing fires until the test advances the clock,
// and every timer ever started is remembered with its interval.
class VirtualTimers : public WsTimerSource, public std::enable_shared_from_this<VirtualTimers>
{
public:
    using ms = std::chrono::milliseconds;

    struct Started
    {
        ms interval;
        bool repeating;
    };

    std::unique_ptr<WsTimer> start(ms interval, bool repeating, std::function<void()> fire) override
    {
        const int id = ++m_lastId;
        m_live.emplace(id, Entry{m_now + interval, interval, repeating, std::move(fire)});
        m_started.append({interval, repeating});
        return std::make_unique<Handle>(weak_from_this(), id);
    }

    // Moves the clock forward, firing every timer that falls due on the way, in time order.
    void advance(ms by)
    {
        const ms until = m_now + by;
        for (;;) {
            auto next = m_live.end();
            for (auto it = m_live.begin(); it != m_live.end(); ++it) {
                if (it->second.due <= until &&
                    (next == m_live.end() || it->second.due < next->second.due))
                    next = it;
            }
            if (next == m_live.end())
                break;
            m_now = next->second.due;
            // Copied first: the callback may cancel this very timer.
            const std::function<void()> fire = next->second.fire;
            if (next->second.repeating)
                next->second.due += next->second.interval;
            else
                m_live.erase(next);
            fire();
        }
        m_now = until;
    }

    const QList<Started> &started() const { return m_started; }
    int startedCount(bool repeating) const
    {
        int count = 0;
        for (const Started &timer : m_started)
            count += timer.repeating == repeating;
        return count;
    }
    // Intervals of the timers that are still running.
    QList<ms> live(bool repeating) const
    {
        QList<ms> intervals;
        for (const auto &[id, entry] : m_live) {
            if (entry.repeating == repeating)
                intervals.append(entry.interval);
        }
        return intervals;
    }
    // The one pending one-shot timer's interval; none when there is none.
    std::optional<ms> pendingOneShot() const
    {
        const QList<ms> intervals = live(false);
        if (intervals.size() != 1)
            return std::nullopt;
        return intervals.constFirst();
    }

private:
    struct Entry
    {
        ms due;
        ms interval;
        bool repeating;
        std::function<void()> fire;
    };

    class Handle : public WsTimer
    {
    public:
        Handle(std::weak_ptr<VirtualTimers> owner, int id) : m_owner(std::move(owner)), m_id(id) {}
        ~Handle() override
        {
            if (auto owner = m_owner.lock())
                owner->m_live.erase(m_id);
        }

    private:
        std::weak_ptr<VirtualTimers> m_owner;
        int m_id;
    };

    ms m_now{0};
    int m_lastId = 0;
    std::map<int, Entry> m_live;
    QList<Started> m_started;
};

} // namespace mivo::test
