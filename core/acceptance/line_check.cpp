#include "acceptance/line_check.h"

#include "spectrum/peak_finder.h"

#include <algorithm>
#include <cmath>

namespace {

// Two tabulated lines are at least 2 nm apart: tops closer than this are one line.
constexpr double MinimumLineSeparationNm = 1.0;

}  // namespace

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
    PeakSearch search;
    search.minimumHeight = minimumHeight;
    search.minimumSeparation = MinimumLineSeparationNm;
    const std::vector<PeakMeasurement> peaks = findPeaks(series, search);
    for (double line : tabulated) {
        if (line - window < wavelengths.front() || line + window > wavelengths[n - 1])
            continue;
        // The nearest line found within the window; a cut-off top has no width to measure.
        const PeakMeasurement *nearest = nullptr;
        for (const PeakMeasurement &peak : peaks) {
            if (std::abs(peak.centroid - line) <= window &&
                (!nearest || std::abs(peak.centroid - line) < std::abs(nearest->centroid - line)))
                nearest = &peak;
        }
        if (!nearest || nearest->saturated || !(nearest->width > 0))
            continue;
        result.lines.push_back({line, nearest->centroid, nearest->width});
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

std::vector<double> standAloneLines(const std::vector<KnownLine> &lines, double separationNm)
{
    std::vector<double> wavelengths;
    for (const KnownLine &line : lines)
        wavelengths.push_back(line.wavelength);
    std::sort(wavelengths.begin(), wavelengths.end());
    std::vector<double> alone;
    for (std::size_t i = 0; i < wavelengths.size(); ++i) {
        const bool closeBelow = i > 0 && wavelengths[i] - wavelengths[i - 1] <= separationNm;
        const bool closeAbove = i + 1 < wavelengths.size() && wavelengths[i + 1] - wavelengths[i] <= separationNm;
        if (!closeBelow && !closeAbove)
            alone.push_back(wavelengths[i]);
    }
    return alone;
}
