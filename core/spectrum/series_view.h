// A line's points where their owner keeps them, in the spirit of Qwt's QwtSeriesData: the chart
// reads them in place instead of copying every spectrum.
#pragma once

#include <cstddef>
#include <cstdint>

// Plain pointers and a count, read in the chart's innermost loop. The owner keeps the memory
// valid and unchanged until it hands the chart another view or clears it.
struct SeriesView {
    const double *x = nullptr;
    const double *y = nullptr;
    const uint8_t *saturated = nullptr;   // one flag per point; no point is saturated when null
    std::size_t count = 0;
    std::size_t firstPixel = 0;   // the detector pixel of point 0, for the read-out and exports

    bool isSaturated(std::size_t i) const { return saturated != nullptr && saturated[i] != 0; }
    // The segment ending at point i is marked when the detector saturated at both of its ends;
    // the first point ends no segment.
    bool segmentMarked(std::size_t i) const
    {
        return i > 0 && saturated != nullptr && saturated[i] != 0 && saturated[i - 1] != 0;
    }
};
