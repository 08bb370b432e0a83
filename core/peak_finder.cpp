#include "peak_finder.h"

#include <algorithm>
#include <cmath>

namespace {

bool finiteAt(const SeriesView &s, std::size_t i)
{
    return std::isfinite(s.x[i]) && std::isfinite(s.y[i]);
}

// A point where the series stops rising: higher than the point before, not lower than the one
// after. A flat top (a saturated line) counts once, at its first point; the ends never count,
// since a line cut off there has no measurable foot on one side.
bool isLocalTop(const SeriesView &s, std::size_t i)
{
    return finiteAt(s, i - 1) && finiteAt(s, i) && finiteAt(s, i + 1) && s.y[i] > s.y[i - 1]
        && s.y[i] >= s.y[i + 1];
}

} // namespace

std::vector<PeakMeasurement> findPeaks(const SeriesView &s, const PeakSearch &search)
{
    std::vector<PeakMeasurement> lines;
    if (s.count < 3)
        return lines;

    double highest = -INFINITY;
    for (std::size_t i = 0; i < s.count; ++i)
        if (finiteAt(s, i))
            highest = std::max(highest, s.y[i]);
    const double threshold = std::max(search.minimumHeight, search.minimumFraction * highest);

    for (std::size_t i = 1; i + 1 < s.count; ++i) {
        if (!isLocalTop(s, i))
            continue;
        const PeakMeasurement line = measurePeak(s, i, i);
        if (!line.found || line.height < threshold)
            continue;
        // Two starting points on one line climb to the same top.
        if (!lines.empty() && lines.back().top == line.top)
            continue;
        lines.push_back(line);
    }

    if (search.minimumSeparation > 0.0 && lines.size() > 1) {
        // The highest lines claim their neighbourhood first.
        std::vector<PeakMeasurement> byHeight = lines;
        std::stable_sort(byHeight.begin(), byHeight.end(),
                         [](const PeakMeasurement &a, const PeakMeasurement &b) { return a.height > b.height; });
        std::vector<PeakMeasurement> kept;
        for (const PeakMeasurement &line : byHeight) {
            const bool crowded = std::any_of(kept.begin(), kept.end(), [&](const PeakMeasurement &other) {
                return std::abs(s.x[other.top] - s.x[line.top]) < search.minimumSeparation;
            });
            if (!crowded)
                kept.push_back(line);
        }
        std::sort(kept.begin(), kept.end(),
                  [](const PeakMeasurement &a, const PeakMeasurement &b) { return a.top < b.top; });
        lines = std::move(kept);
    }
    return lines;
}
