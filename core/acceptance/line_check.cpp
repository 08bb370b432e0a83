#include "line_check.h"

#include "peak_measure.h"

#include <algorithm>
#include <cmath>

LineResult lineCheck(const Frame &spectrum, const std::vector<double> &wavelengths, const std::vector<double> &tabulated,
                     double minimumHeight, const AcceptanceLimits &limits)
{
    LineResult result;
    result.wavelength.id = QStringLiteral("wavelength");
    result.resolution.id = QStringLiteral("resolution");
    const std::size_t n = std::min(spectrum.size(), wavelengths.size());
    if (n < 8) {
        result.wavelength = notMeasured(result.wavelength.id, QStringLiteral("no spectrum"));
        result.resolution = notMeasured(result.resolution.id, QStringLiteral("no spectrum"));
        return result;
    }
    SeriesView series;
    series.x = wavelengths.data();
    series.y = spectrum.data();
    series.count = n;
    const double window = limits.lineSearchNm;
    for (double line : tabulated) {
        if (line - window < wavelengths.front() || line + window > wavelengths[n - 1])
            continue;
        const auto from = std::size_t(std::lower_bound(wavelengths.begin(), wavelengths.begin() + long(n), line - window) -
                                      wavelengths.begin());
        const auto to = std::size_t(std::upper_bound(wavelengths.begin(), wavelengths.begin() + long(n), line + window) -
                                    wavelengths.begin());
        if (to <= from + 2)
            continue;
        const auto low = std::min_element(spectrum.begin() + long(from), spectrum.begin() + long(to));
        const auto high = std::max_element(spectrum.begin() + long(from), spectrum.begin() + long(to));
        if (*high - *low < minimumHeight)
            continue;
        const PeakMeasurement peak = measurePeak(series, from, to - 1);
        if (!peak.found || peak.saturated || !(peak.width > 0) || std::abs(peak.centroid - line) > window)
            continue;
        result.lines.push_back({line, peak.centroid, peak.width});
    }

    double largest = 0, squares = 0, widest = 0;
    for (const LineMatch &match : result.lines) {
        largest = std::max(largest, std::abs(match.residualNm()));
        squares += match.residualNm() * match.residualNm();
        widest = std::max(widest, match.fwhmNm);
    }
    const bool any = !result.lines.empty();
    const double missing = std::nan("");
    result.wavelength.figures.push_back({QStringLiteral("largest residual"), any ? largest : missing,
                                         limits.wavelengthResidualMaxNm, QStringLiteral("nm")});
    result.wavelength.figures.push_back({QStringLiteral("RMS residual"), any ? std::sqrt(squares / double(result.lines.size())) : missing,
                                         limits.wavelengthRmsMaxNm, QStringLiteral("nm")});
    result.wavelength.figures.push_back({QStringLiteral("lines found"), double(result.lines.size()), limits.linesMin,
                                         QStringLiteral("lines"), Figure::Bound::AtLeast});
    result.resolution.figures.push_back({QStringLiteral("widest line (FWHM)"), any ? widest : missing,
                                         limits.resolutionMaxNm, QStringLiteral("nm")});
    if (!any)
        result.resolution.note = result.wavelength.note = QStringLiteral("no known line found");
    return result;
}
