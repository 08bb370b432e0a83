/*
 * Clips a pixel range to the available data and turns it into coloured line points.
 */
#include "spectrum_plot.h"

#include "chart_widget.h"

#include <algorithm>

SpectrumPlotRange spectrumPlotRange(uint16_t start, uint16_t stop, std::size_t bufferLength,
                                    std::size_t wavelengthCount)
{
    // Start 10, stop 9 wraps to 65535, which reads as -1 and draws nothing.
    const auto last = static_cast<int16_t>(static_cast<uint16_t>(stop - start));
    if (last < 0 || start >= wavelengthCount)
        return {start, 0};
    // The check above keeps wavelengthCount - start from wrapping; 5 to 7 gives 3 pixels.
    const std::size_t wanted = std::size_t(last) + 1;
    return {start, std::min({wanted, bufferLength, wavelengthCount - start})};
}

void plotSpectrum(LineSeries &series, uint16_t start, uint16_t stop, const std::vector<double> &wavelengths,
                  const std::vector<double> &spectrum, const std::vector<uint8_t> &saturated)
{
    series.clear();
    // Both buffers are read at j, so the shorter one sets the limit.
    const SpectrumPlotRange range =
        spectrumPlotRange(start, stop, std::min(spectrum.size(), saturated.size()), wavelengths.size());
    series.reserve(qsizetype(range.count));
    for (std::size_t j = 0; j < range.count; ++j)
        series.addXY(wavelengths[range.start + j], spectrum[j],
                     segmentSaturated(saturated.data(), j) ? SaturatedSegmentColour : NormalSegmentColour);
}
