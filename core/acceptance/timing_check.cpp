/*
 * Judges the pace of two runs of spectra from their time stamps alone. The differences between
 * stamps give the usual period as their median, and longer gaps are counted as lost spectra. Only
 * the paced run is held against the integration time; the fast run gives its own period and its
 * losses.
 */
#include "acceptance/timing_check.h"

#include "acceptance/frame_statistics.h"

#include <cmath>

namespace {

std::vector<double> intervals(const std::vector<uint32_t> &stamps)
{
    std::vector<double> result;
    for (std::size_t i = 1; i < stamps.size(); ++i)
        result.push_back(double(uint32_t(stamps[i] - stamps[i - 1])));
    return result;
}

}  // namespace

uint64_t lostBetween(const std::vector<uint32_t> &stamps)
{
    const std::vector<double> steps = intervals(stamps);
    // The median is not moved by a few long gaps, where a mean would be.
    const double typical = median(steps);
    if (!(typical > 0))
        return 0;
    uint64_t lost = 0;
    for (double step : steps)
        if (step > 1.5 * typical)
            lost += uint64_t(std::llround(step / typical)) - 1;
    return lost;
}

CheckResult timingCheck(const TimingRuns &runs, const AcceptanceLimits &limits)
{
    // Three stamps give two intervals, and the integration time is a divisor below.
    if (runs.pacedStamps.size() < 3 || runs.fastStamps.size() < 3 || !(runs.integrationMs > 0))
        return notMeasured(QStringLiteral("timing"), QStringLiteral("too few spectra"));
    CheckResult result;
    result.id = QStringLiteral("timing");
    const double lost = double(lostBetween(runs.fastStamps) + lostBetween(runs.pacedStamps) + runs.measurementsWithoutSpectrum);
    result.figures.push_back({QStringLiteral("spectra lost"), lost, limits.lostSpectraMax, QStringLiteral("spectra")});
    // The division takes 100 stamp units to a millisecond: a median step of 250 is 2.5 ms.
    const double periodMs = median(intervals(runs.pacedStamps)) / 100.0;
    result.figures.push_back({QStringLiteral("frame period error"), 100.0 * std::abs(periodMs - runs.integrationMs) / runs.integrationMs,
                              limits.periodErrorMaxPercent, QStringLiteral("%")});
    // The two periods are given for information, with NaN in place of a limit.
    result.figures.push_back({QStringLiteral("frame period"), periodMs, std::nan(""), QStringLiteral("ms")});
    result.figures.push_back({QStringLiteral("fastest frame period"), median(intervals(runs.fastStamps)) / 100.0, std::nan(""),
                              QStringLiteral("ms")});
    return result;
}
