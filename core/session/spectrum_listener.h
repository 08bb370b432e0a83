// A spectrum as the session fetched it, handed to whoever keeps spectra beyond the chart (the run
// recorder). The view points into the session's fetch buffers and is valid only during the call:
// a listener copies what it keeps and returns at once, on the window thread.
#pragma once

#include <cstddef>
#include <cstdint>

struct FetchedSpectrum {
    const double *values = nullptr;      // `count` values, element j for pixel firstPixel + j
    const uint8_t *saturated = nullptr;  // the library's flag bytes for the same pixels
    std::size_t count = 0;
    std::size_t firstPixel = 0;
    uint32_t timeStamp = 0;              // the device's, in 10 us units
    uint32_t sequence = 0;               // the measurement's number within the run, from 1
};

class SpectrumListener {
public:
    virtual ~SpectrumListener() = default;
    virtual void spectrumFetched(const FetchedSpectrum &spectrum) = 0;
};
