/*
 * Maps the monotonic clock to simulated time along a straight line: the reading at m_epoch plus
 * the real time since then divided by m_scale. setScale() begins a new line where the old one
 * stands, and the other methods convert along the current one. The scale must not be zero.
 */
#include "device_clock.h"

#include <algorithm>
#include <cmath>

namespace mx7730sim {

namespace {

SteadyClock::duration fromSeconds(double realSeconds)
{
    return std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(realSeconds));
}

double secondsBetween(SteadyClock::time_point from, SteadyClock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

DeviceClock::DeviceClock(SteadyClock::time_point start) : m_epoch(start) {}

void DeviceClock::setScale(double scale, SteadyClock::time_point now)
{
    // Must come before the two assignments, as secondsAt() still needs the old epoch and scale.
    m_epochSeconds = secondsAt(now);
    m_epoch = now;
    m_scale = scale;
}

double DeviceClock::secondsAt(SteadyClock::time_point when) const
{
    return m_epochSeconds + secondsBetween(m_epoch, when) / m_scale;
}

uint32_t DeviceClock::timeStampAt(SteadyClock::time_point when) const
{
    const double ticks = std::floor(secondsAt(when) * TimeStampTicksPerSecond + 0.5);
    // A reading before zero gives 0; the 64-bit step lets the mask wrap large ones.
    return static_cast<uint32_t>(static_cast<uint64_t>(ticks > 0 ? ticks : 0) & 0xFFFFFFFFu);
}

SteadyClock::duration DeviceClock::realDuration(double simulatedSeconds) const
{
    return fromSeconds(simulatedSeconds * m_scale);
}

SteadyClock::time_point DeviceClock::nextPulseAt(SteadyClock::time_point from, double hertz) const
{
    const double period = m_scale / hertz;   // real seconds
    const double since = secondsBetween(m_epoch, from);
    // With scale 2 and 10 Hz a period is 0.2 real seconds, so 0.5 s after the epoch the next pulse
    // is at 0.6 s. max() covers rounding that would land just before `from`. `hertz` must be above
    // zero.
    return std::max(from, m_epoch + fromSeconds(std::ceil(since / period) * period));
}

}  // namespace mx7730sim
