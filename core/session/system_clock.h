// The system's millisecond tick counter and the local date and time, replaceable in tests.
#pragma once

#include <QDateTime>
#include <cstdint>
#include <functional>

// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t tickCount();
void setTickSource(std::function<uint32_t()> source);   // empty restores the system's

// The computer's clock in ns since 1970 UTC: when a spectrum was fetched, and times compared with it.
int64_t hostTimeNow();

QDateTime localDateTime();
void setClockSource(std::function<QDateTime()> source); // empty restores the system's
