/*
 * Measures how far two clocks advanced since a stored pair of readings, which each look then
 * replaces.
 */
#include "wake_detector.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <chrono>

namespace mivo {

namespace {

WakeDetector::Clocks systemClocks()
{
    return {[] { return QDateTime::currentMSecsSinceEpoch(); },
            [] {
                // CLOCK_MONOTONIC on Linux: stands still while the machine sleeps.
                return std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                    .count();
            }};
}

} // namespace

WakeDetector::WakeDetector() : WakeDetector(systemClocks()) {}

WakeDetector::WakeDetector(Clocks clocks) : m_clocks(std::move(clocks))
{
    // Starting from zero marks, the first look would compare time since the epoch with the
    // monotonic count.
    mark();
}

bool WakeDetector::sleptSinceLastLook()
{
    // Wall 60000 against monotonic 20000 leaves 40000, a sleep; exactly 15000, or a wall clock set
    // back, is none.
    const qint64 wall = m_clocks.wallMs() - m_wallAtMark;
    const qint64 monotonic = m_clocks.monotonicMs() - m_monotonicAtMark;
    mark();
    return wall - monotonic > sleepThresholdMs;
}

void WakeDetector::mark()
{
    m_wallAtMark = m_clocks.wallMs();
    m_monotonicAtMark = m_clocks.monotonicMs();
}

} // namespace mivo
