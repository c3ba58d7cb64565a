#pragma once

#include <chrono>

// Lets events through in bursts of up to `burst` and `perSecond` on average after that; an
// event that finds the bucket empty is turned away (the caller drops it).
class TokenBucket
{
public:
    using Clock = std::chrono::steady_clock;

    struct Policy
    {
        double burst = 1;
        double perSecond = 1;
    };

    TokenBucket() = default;
    explicit TokenBucket(Policy policy) : m_policy(policy), m_tokens(policy.burst) {}

    // Whether one more event may pass at `now`; if so it is counted.
    bool take(Clock::time_point now);

private:
    Policy m_policy;
    double m_tokens = m_policy.burst;
    Clock::time_point m_refilled{}; // epoch: not used yet, the bucket is full
};
