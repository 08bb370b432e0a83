/*
 * Reads ticks and local time from a replacement source if one is set, otherwise from the system;
 * hostTimeNow always reads the system clock.
 */
#include "session/system_clock.h"

#include <chrono>

namespace {
std::function<uint32_t()> &tickSource()
{
    // Built on first use, so it is ready even for a caller that runs during static initialisation.
    static std::function<uint32_t()> source;
    return source;
}
std::function<QDateTime()> &clockSource()
{
    static std::function<QDateTime()> source;
    return source;
}
}  // namespace

uint32_t tickCount()
{
    if (tickSource())
        return tickSource()();
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits: 2^32 + 5 ms reads as 5.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void setTickSource(std::function<uint32_t()> source)
{
    tickSource() = std::move(source);
}

int64_t hostTimeNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

QDateTime localDateTime()
{
    if (clockSource())
        return clockSource()();
    return QDateTime::currentDateTime();
}

void setClockSource(std::function<QDateTime()> source)
{
    clockSource() = std::move(source);
}
