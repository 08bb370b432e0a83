// The board's clock: simulated seconds since the library was loaded, running at 1/scale of the
// monotonic clock. It is a value; a run takes a copy when it starts, so the acquisition thread
// reads it without a lock.
#pragma once

#include <chrono>
#include <cstdint>

namespace mx7730sim {

using SteadyClock = std::chrono::steady_clock;

// Time stamps count 10 us of simulated time and wrap at 2^32 ticks (about 11.9 hours).
constexpr double TimeStampTicksPerSecond = 1e5;

class DeviceClock {
public:
    // Reads 0 at `start`, at scale 1.
    explicit DeviceClock(SteadyClock::time_point start = SteadyClock::now());

    double scale() const { return m_scale; }
    // Real time per simulated time from `now` on; the reading at `now` stays what it was.
    void setScale(double scale, SteadyClock::time_point now = SteadyClock::now());

    double secondsAt(SteadyClock::time_point when) const;
    // The reading at `when` in ticks of 10 us, rounded to the nearest one.
    uint32_t timeStampAt(SteadyClock::time_point when) const;
    // Real time that `simulatedSeconds` take at the current scale.
    SteadyClock::duration realDuration(double simulatedSeconds) const;
    // The first instant at or after `from` at which a source pulsing `hertz` times per simulated
    // second pulses; the source is in phase with the last change of scale.
    SteadyClock::time_point nextPulseAt(SteadyClock::time_point from, double hertz) const;

private:
    SteadyClock::time_point m_epoch;   // the last change of scale
    double m_epochSeconds = 0.0;       // the reading then
    double m_scale = 1.0;
};

}  // namespace mx7730sim
