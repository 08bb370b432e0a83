/*
 * Reduces a run of frames to one mean level per frame, finds where the light went off, and
 * measures how much signal the first dark frame still holds. Both run functions take that frame
 * from levelsOf, so the time stamp test and the carry-over speak of the same one. lagCheck only
 * sets the percentages against their limits; it knows nothing of lost spectra, which a caller has
 * to ask about separately.
 */
#include "acceptance/lag_check.h"

#include <algorithm>
#include <cmath>

namespace {

struct Levels {
    std::vector<double> levels;
    double middle = 0;
    std::size_t firstDark = 0;   // levels.size() when there is none
};

Levels levelsOf(const std::vector<Frame> &frames, const std::vector<std::size_t> &pixels)
{
    Levels result;
    for (const Frame &frame : frames)
        result.levels.push_back(meanOver(frame, pixels));
    const std::vector<double> &levels = result.levels;
    if (levels.empty())
        return result;
    result.middle = (*std::max_element(levels.begin(), levels.end()) + *std::min_element(levels.begin(), levels.end())) / 2;
    std::size_t &firstDark = result.firstDark;
    // Looks for a fall, not just a low level: dark frames at the start of a run are passed over
    // until a lit one has come. Levels 1000, 1010, 1010, 30, 10, 10 have their middle at 510 and
    // firstDark at 3.
    while (firstDark < levels.size() &&
           !(levels[firstDark] < result.middle && firstDark > 0 && levels[firstDark - 1] >= result.middle))
        ++firstDark;
    return result;
}

}  // namespace

bool spectrumLostAtTheShutting(const std::vector<Frame> &frames, const std::vector<std::size_t> &pixels,
                               const std::vector<uint32_t> &stamps)
{
    if (stamps.size() != frames.size() || stamps.size() < 3)
        return false;
    std::vector<double> gaps;
    // Unsigned subtraction keeps a gap right across the wrap: from 4294967290 to 10 it is 16.
    for (std::size_t i = 1; i < stamps.size(); ++i)
        gaps.push_back(double(uint32_t(stamps[i] - stamps[i - 1])));   // the stamps wrap
    const double usual = median(gaps);
    // With no dark frame, firstDark equals the number of stamps and the loop below does not run.
    const std::size_t firstDark = levelsOf(frames, pixels).firstDark;
    // gaps[i - 1] lies before frame i: the first dark frame's own and the next one's.
    for (std::size_t i = std::max<std::size_t>(firstDark, 1); i <= firstDark + 1 && i < stamps.size(); ++i)
        if (gaps[i - 1] > 1.5 * usual)
            return true;
    return false;
}

std::optional<double> carryOverPercent(const std::vector<Frame> &frames, const std::vector<std::size_t> &pixels)
{
    const Levels found = levelsOf(frames, pixels);
    const std::vector<double> &levels = found.levels;
    const double middle = found.middle;
    const std::size_t firstDark = found.firstDark;
    // The dark level needs at least one frame after firstDark; a run without a fall ends here too.
    if (levels.size() < 3 || firstDark + 2 > levels.size())
        return std::nullopt;
    // When firstDark is 1 the first frame is the only lit one, so it is used after all.
    std::vector<double> lit, dark;
    // The first frame of a run has no exposure before it to carry; the ones after it do.
    for (std::size_t i = firstDark > 1 ? 1 : 0; i < firstDark; ++i)
        if (levels[i] >= middle)
            lit.push_back(levels[i]);
    // The first dark frame is left out because it holds the carry-over being measured, and frames
    // at or above the middle because the light may have come back.
    for (std::size_t i = firstDark + 1; i < levels.size(); ++i)
        if (levels[i] < middle)
            dark.push_back(levels[i]);
    if (lit.empty() || dark.empty())
        return std::nullopt;
    const double darkLevel = mean(dark);
    const double light = mean(lit) - darkLevel;
    if (!(light > 0))
        return std::nullopt;
    // The levels in the example above give 100 * (30 - 10) / (1010 - 10) = 2 %. A first dark frame
    // below the dark level gives a negative share.
    return 100.0 * (levels[firstDark] - darkLevel) / light;
}

CheckResult lagCheck(std::optional<double> withPrescan, std::optional<double> withoutPrescan, bool prescanSupported,
                     const AcceptanceLimits &limits)
{
    CheckResult result;
    result.id = QStringLiteral("lag");
    // A run without a value still gets its figure, as NaN, so that its absence shows in the
    // result.
    const double missing = std::nan("");
    if (prescanSupported) {
        result.figures.push_back({QStringLiteral("carry-over with prescan"), withPrescan.value_or(missing),
                                  limits.lagMaxPercent, QStringLiteral("%")});
        result.figures.push_back({QStringLiteral("carry-over without prescan"), withoutPrescan.value_or(missing),
                                  limits.lagWithoutPrescanMaxPercent, QStringLiteral("%")});
    } else {
        result.figures.push_back({QStringLiteral("carry-over"), withoutPrescan.value_or(missing), limits.lagMaxPercent,
                                  QStringLiteral("%")});
    }
    return result;
}
