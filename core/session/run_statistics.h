// The arithmetic and texts of the "Measurement Statistics" group. Tick counts (ms) and device
// time stamps (10 us) are wrapping 32-bit counters, so every difference is taken modulo 2^32.
#pragma once

#include <QString>
#include <cstdint>

// later - earlier, modulo 2^32: right across a wrap of the counter.
inline uint32_t counterDifference(uint32_t later, uint32_t earlier)
{
    return later - earlier;
}

// "Time Since Start": whole seconds of `elapsedMs`, halves to even (2500 ms is 2 s, 3500 is 4).
QString wholeSecondsText(uint32_t elapsedMs);

// "Avg Time /Scan" of a counted run: elapsed ms per scan with 2 decimals.
QString averageScanTimeText(uint32_t elapsedMs, uint32_t scanCount);

// "Last scan in": a time stamp difference of 10 us units as ms with 2 decimals.
QString scanIntervalText(uint32_t timeStampDifference);

// The mean interval between the spectra read back from the board's RAM. The first spectrum's
// interval reaches back to before the run and is left out, so the mean starts at the second.
class RamIntervalMean {
public:
    // Takes the time stamp difference of spectrum `index` (1-based). Returns true once there is
    // a mean to show, from the second spectrum on.
    bool add(uint32_t index, uint32_t timeStampDifference);
    double mean() const { return m_mean; }
    QString text() const;   // 3 decimals

private:
    double m_mean = 0.0;
};
