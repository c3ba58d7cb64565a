#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <optional>

// Counts sign-in attempts per key (a phone number, an address) and answers how long a key must
// wait before it may try again. An attempt counts as soon as it starts, so a burst of parallel
// guesses is held back before any of them has been checked; a correct password takes its own
// attempt back (forgive) or wipes the key (clear).
class LoginThrottle
{
public:
    using Clock = std::chrono::steady_clock;

    struct Policy
    {
        int freeAttempts = 5;               // attempts before the first wait
        std::chrono::seconds firstDelay{1}; // doubles with every failure past the free ones
        std::chrono::seconds maxDelay{15 * 60};
        std::chrono::seconds forgetAfter{60 * 60}; // a key quiet this long starts afresh
        qsizetype maxKeys = 100'000;               // memory bound under a flood of new keys
    };

    explicit LoginThrottle(Policy policy) : m_policy(policy) {}

    // Time left before `key` may try again; empty when it may try now.
    std::optional<std::chrono::seconds> waitFor(const QString &key, Clock::time_point now) const;
    void recordAttempt(const QString &key, Clock::time_point now);
    void forgive(const QString &key);
    void clear(const QString &key) { m_entries.remove(key); }

private:
    struct Entry
    {
        int attempts = 0;
        Clock::time_point last;
    };

    std::chrono::seconds delayAfter(int attempts) const;
    void forgetStale(Clock::time_point now);

    Policy m_policy;
    QHash<QString, Entry> m_entries;
};
