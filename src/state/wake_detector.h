#pragma once

#include <QtGlobal>

#include <functional>

namespace mivo {

// Tells whether the machine slept since the last look: the wall clock runs on through a sleep,
// the monotonic clock does not, so a sleep shows as the one pulling ahead of the other.
class WakeDetector
{
public:
    struct Clocks
    {
        std::function<qint64()> wallMs;
        std::function<qint64()> monotonicMs;
    };
    // Wall-clock corrections of a few seconds (time sync) are not a sleep.
    static constexpr qint64 sleepThresholdMs = 15000;

    WakeDetector();
    explicit WakeDetector(Clocks clocks);

    // True when the clocks drifted apart by more than the threshold since the last call (or
    // since construction); starts a new period either way.
    bool sleptSinceLastLook();

private:
    void mark();

    Clocks m_clocks;
    qint64 m_wallAtMark = 0;
    qint64 m_monotonicAtMark = 0;
};

} // namespace mivo
