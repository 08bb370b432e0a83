#include "acceptance/lag_check.h"

#include <algorithm>
#include <cmath>

std::optional<double> carryOverPercent(const std::vector<Frame> &frames, const std::vector<std::size_t> &pixels)
{
    std::vector<double> levels;
    for (const Frame &frame : frames)
        levels.push_back(meanOver(frame, pixels));
    if (levels.size() < 3)
        return std::nullopt;
    const double middle = (*std::max_element(levels.begin(), levels.end()) + *std::min_element(levels.begin(), levels.end())) / 2;
    std::size_t firstDark = 0;
    while (firstDark < levels.size() && !(levels[firstDark] < middle && firstDark > 0 && levels[firstDark - 1] >= middle))
        ++firstDark;
    if (firstDark + 2 > levels.size())
        return std::nullopt;
    std::vector<double> lit, dark;
    // The first frame of a run has no exposure before it to carry; the ones after it do.
    for (std::size_t i = firstDark > 1 ? 1 : 0; i < firstDark; ++i)
        if (levels[i] >= middle)
            lit.push_back(levels[i]);
    for (std::size_t i = firstDark + 1; i < levels.size(); ++i)
        if (levels[i] < middle)
            dark.push_back(levels[i]);
    if (lit.empty() || dark.empty())
        return std::nullopt;
    const double darkLevel = mean(dark);
    const double light = mean(lit) - darkLevel;
    if (!(light > 0))
        return std::nullopt;
    return 100.0 * (levels[firstDark] - darkLevel) / light;
}

CheckResult lagCheck(std::optional<double> withPrescan, std::optional<double> withoutPrescan, bool prescanSupported,
                     const AcceptanceLimits &limits)
{
    CheckResult result;
    result.id = QStringLiteral("lag");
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
