// The spectrum the chart shows: x the wavelength of each pixel of the current range, y its value,
// and the pixels where the detector saturated.
#pragma once

#include "spectrum/series_view.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The part of the pixel range start..stop that can be drawn: `count` pixels from `start` on.
// The range length is stop - start as a signed 16-bit value, so a start above the stop gives
// nothing. It is clipped so that neither the per-range buffers (bufferLength entries, element j
// holding pixel start + j) nor the wavelength table (wavelengthCount entries) are read past
// their end: after a rejected preparation the range need not fit the device.
struct SpectrumPlotRange {
    std::size_t start = 0;
    std::size_t count = 0;
};
SpectrumPlotRange spectrumPlotRange(uint16_t start, uint16_t stop, std::size_t bufferLength,
                                    std::size_t wavelengthCount);

// Holds the spectrum the chart views, so that the buffers a new spectrum is fetched into can be
// reused while the chart keeps showing the last one drawn.
class ShownSpectrum {
public:
    // Takes the fetched spectrum and flags by swapping buffers, nothing copied: `spectrum` and
    // `saturated` come back with their lengths kept, holding the spectrum shown until now. The
    // wavelength table is shared with the spectrum and outlives the device's, which deactivation
    // empties; it is copied only when it differs from the one shown before. Returns the points of
    // the clipped range start..stop, valid until the next show().
    SeriesView show(uint16_t start, uint16_t stop, const std::vector<double> &wavelengths,
                    std::vector<double> &spectrum, std::vector<uint8_t> &saturated);
    SeriesView view() const;
    // The spectrum shown, its pixels put on `wavelengths` (read again after the wavelength
    // polynomial changed); returns the new view.
    SeriesView relabel(const std::vector<double> &wavelengths);

private:
    std::shared_ptr<const std::vector<double>> m_wavelengths;
    std::vector<double> m_spectrum;
    std::vector<uint8_t> m_saturated;
    SpectrumPlotRange m_range;
};
