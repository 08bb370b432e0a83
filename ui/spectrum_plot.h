// One spectrum as the points of the chart's line: x the wavelength of each pixel of the current
// range, y its value, and red where the detector saturated on both ends of a segment.
#pragma once

#include <QColor>
#include <cstddef>
#include <cstdint>
#include <vector>

class LineSeries;

inline const QColor SaturatedSegmentColour = QColor(255, 0, 0);
inline const QColor NormalSegmentColour = QColor(0, 0, 0);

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

// Whether the segment ending at point j is drawn as saturated: both of its end pixels are.
inline bool segmentSaturated(const uint8_t *saturated, std::size_t j)
{
    return j > 0 && saturated[j] != 0 && saturated[j - 1] != 0;
}

// Clears `series` and adds one point per pixel of the clipped range, in order.
void plotSpectrum(LineSeries &series, uint16_t start, uint16_t stop, const std::vector<double> &wavelengths,
                  const std::vector<double> &spectrum, const std::vector<uint8_t> &saturated);
