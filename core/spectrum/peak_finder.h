// Every line of a spectrum that stands out enough, as a spectroscopist would list them.
#pragma once

#include "spectrum/peak_measure.h"
#include "spectrum/series_view.h"

#include <vector>

struct PeakSearch {
    double minimumHeight = 0.0;       // above the line's own baseline, in y units
    double minimumFraction = 0.0;     // of the series' highest point; the stricter of the two holds
    double minimumSeparation = 0.0;   // between two lines' tops, in x units; the higher line stays
};

// The lines of `series`, each measured as measurePeak measures one (centroid, width, height),
// in rising order of their tops. A line counts when its height reaches the search's thresholds
// and exceeds zero, and its highest point stands that far above the series' lowest one; of two
// tops closer than the separation, only the higher is kept.
std::vector<PeakMeasurement> findPeaks(const SeriesView &series, const PeakSearch &search);
