// The position and width of a spectral line, as a spectroscopist reads them off the live spectrum.
#pragma once

#include "spectrum/series_view.h"

#include <cstddef>

struct PeakMeasurement {
    bool found = false;
    std::size_t top = 0;       // index of the line's highest point
    double centroid = 0.0;     // in x units (nm): the centre of the area above half maximum
    double width = 0.0;        // full width at half maximum in x units; 0 when saturated
    double height = 0.0;       // of the top above the line's baseline, in y units
    bool saturated = false;    // the top is cut off at the detector's limit: no width
};

// Measures the line whose top is the highest of points `from` to `to`, or is reached from there
// going uphill, above a
// straight baseline drawn between its feet on either side. A foot is where the line, walking
// away from its top, is lowest before it rises again by a tenth of the line's height (another
// line) or the data ends; so noise smaller than that does not stop the walk. The half-maximum
// crossings are interpolated linearly between points and the top through the three highest
// points, so the width is not tied to the pixel grid; x need not be evenly spaced.
PeakMeasurement measurePeak(const SeriesView &series, std::size_t from, std::size_t to);
