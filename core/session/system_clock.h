// The system's millisecond tick counter and the local date and time, replaceable in tests.
#pragma once

#include <QDateTime>
#include <cstdint>
#include <functional>

// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t tickCount();
void setTickSource(std::function<uint32_t()> source);   // empty restores the system's

QDateTime localDateTime();
void setClockSource(std::function<QDateTime()> source); // empty restores the system's
