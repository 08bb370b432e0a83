#include "spectrum/peak_finder.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>
#include <set>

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

    double highest = -INFINITY, lowest = INFINITY;
    for (std::size_t i = 0; i < s.count; ++i) {
        if (finiteAt(s, i)) {
            highest = std::max(highest, s.y[i]);
            lowest = std::min(lowest, s.y[i]);
        }
    }
    const double threshold = std::max(search.minimumHeight, search.minimumFraction * highest);

    for (std::size_t i = 1; i + 1 < s.count; ++i) {
        // A baseline never lies below the series' lowest point, so a top that does not stand the
        // threshold above it cannot make a line: the noise between lines is passed over unmeasured.
        if (s.y[i] - lowest < threshold || !isLocalTop(s, i))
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
        // The highest lines claim their neighbourhood first; the tops kept so far are looked up
        // by position, so that a noisy spectrum with hundreds of tops stays quick.
        std::vector<std::size_t> byHeight(lines.size());
        std::iota(byHeight.begin(), byHeight.end(), std::size_t{0});
        // Of two lines of one height, the first claims first.
        std::sort(byHeight.begin(), byHeight.end(), [&](std::size_t a, std::size_t b) {
            return lines[a].height > lines[b].height || (lines[a].height == lines[b].height && a < b);
        });
        std::set<double> keptTops;
        std::vector<bool> kept(lines.size(), false);
        for (const std::size_t index : byHeight) {
            const double x = s.x[lines[index].top];
            const auto above = keptTops.lower_bound(x);
            const bool crowded = (above != keptTops.end() && *above - x < search.minimumSeparation)
                || (above != keptTops.begin() && x - *std::prev(above) < search.minimumSeparation);
            if (!crowded) {
                keptTops.insert(x);
                kept[index] = true;
            }
        }
        std::size_t next = 0;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (kept[i])
                lines[next++] = lines[i];
        lines.resize(next);
    }
    return lines;
}
