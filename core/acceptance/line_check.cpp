/*
 * Finds the peaks of a mean spectrum, judges each against the noise around it, and pairs them with
 * tabulated lamp lines to get the error of the wavelength axis and the line widths. meanAndNoise
 * prepares the spectrum and noise that lineCheck takes, and wavelengthsOf can supply its tabulated
 * lines. lineCheck first measures every peak, then walks the tabulated lines: each one whose
 * window fits on the axis ends either in `lines` or, with a reason, in `passedOver`. The figures
 * are drawn from `lines` alone.
 */
#include "acceptance/line_check.h"

#include "spectrum/peak_finder.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Tops closer than this are one line (the lamp's own lines lie at least 2 nm apart).
constexpr double MinimumLineSeparationNm = 1.0;
// Below this the noise of a mean of whole counts is no noise at all: a perfectly still spectrum
// still needs lines of some height.
constexpr double NoiseFloorCounts = 1.0;

QString nm(double value)
{
    return QString::number(value, 'f', 2) + QStringLiteral(" nm");
}

// The noise around `centreNm` (over `halfWidthNm` either side) that a bump of the spectrum would
// be made of: the larger of the frames' own noise (the median of `noise`) and the pixel-to-pixel
// scatter of the spectrum itself (the robust spread of its second differences, scaled to one
// value's), which also holds what is fixed from frame to frame, such as the pixels' unequal
// response and the dark subtracted.
double noiseAround(const Frame &spectrum, const std::vector<double> &wavelengths, const std::vector<double> &noise, std::size_t n,
                   double centreNm, double halfWidthNm)
{
    // The binary searches need rising wavelengths. They stop at n, so `from` and `to` bound a
    // half-open range that is valid in all three arrays.
    const auto begin = wavelengths.begin();
    const auto end = begin + std::ptrdiff_t(n);
    const std::size_t from = std::size_t(std::lower_bound(begin, end, centreNm - halfWidthNm) - begin);
    const std::size_t to = std::size_t(std::upper_bound(begin, end, centreNm + halfWidthNm) - begin);
    std::vector<double> temporal(noise.begin() + std::ptrdiff_t(from), noise.begin() + std::ptrdiff_t(to));
    std::vector<double> scatter;
    // A second difference cancels level and slope: 100, 110, 120 gives 100 - 220 + 120 = 0. For
    // independent noise its variance is 1 + 4 + 1 = 6 times that of one value, hence the root of
    // 6.
    for (std::size_t i = std::max<std::size_t>(from, 1); i + 1 < std::min(to, n); ++i)
        scatter.push_back((spectrum[i - 1] - 2 * spectrum[i] + spectrum[i + 1]) / std::sqrt(6.0));
    const double frames = temporal.empty() ? 0.0 : median(temporal);
    // Fewer than five differences are too few for a spread, so the other two terms decide.
    const double pixels = scatter.size() < 5 ? 0.0 : robustSigma(scatter);
    return std::max({NoiseFloorCounts, frames, pixels});
}

}  // namespace

void meanAndNoise(const std::vector<Frame> &frames, Frame &mean, std::vector<double> &noise)
{
    mean = meanFrame(frames);
    noise = temporalDeviation(frames);
    // 16 frames that scatter by 8 counts leave a noise of 8 / 4 = 2 counts in their mean. A single
    // frame has zero deviation, so lineCheck then relies on the spectrum's own scatter and the
    // noise floor.
    const double root = std::sqrt(double(std::max<std::size_t>(frames.size(), 1)));
    for (double &value : noise)
        value /= root;
}

std::vector<double> wavelengthsOf(const std::vector<KnownLine> &lines)
{
    std::vector<double> wavelengths;
    for (const KnownLine &line : lines)
        wavelengths.push_back(line.wavelength);
    std::sort(wavelengths.begin(), wavelengths.end());
    return wavelengths;
}

LineResult lineCheck(const Frame &spectrum, const std::vector<double> &noise, const std::vector<double> &wavelengths,
                     std::vector<double> tabulated, const AcceptanceLimits &limits)
{
    LineResult result;
    result.wavelength.id = QStringLiteral("wavelength");
    result.resolution.id = QStringLiteral("resolution");
    // Values beyond the shortest of the three inputs are ignored, so use n and not the vectors'
    // own sizes from here on.
    const std::size_t n = std::min({spectrum.size(), wavelengths.size(), noise.size()});
    if (n < 8) {
        result.wavelength = notMeasured(result.wavelength.id, QStringLiteral("no spectrum"));
        result.resolution = notMeasured(result.resolution.id, QStringLiteral("no spectrum"));
        return result;
    }
    // The order of `tabulated` carries over to `lines` and `passedOver`, which are promised in
    // rising order.
    std::sort(tabulated.begin(), tabulated.end());
    SeriesView series;
    series.x = wavelengths.data();
    series.y = spectrum.data();
    series.count = n;
    const double window = limits.lineSearchNm;
    PeakSearch search;
    search.minimumSeparation = MinimumLineSeparationNm;
    struct Found {
        PeakMeasurement peak;
        double noise = 0;
        bool clear = false;
    };
    // Must stay unchanged once filled: the loop over the tabulated lines keeps pointers to its
    // elements.
    std::vector<Found> found;
    for (const PeakMeasurement &peak : findPeaks(series, search)) {
        // Three windows either side: wide enough that a line's own flanks and a close neighbour
        // are the minority the robust spread leaves out.
        const double around = noiseAround(spectrum, wavelengths, noise, n, peak.centroid, 3 * window);
        // A saturated peak counts as clear whatever its height, so that it still makes a neighbour
        // ambiguous and, when alone, is reported as cut off and not as missing. For the others, a
        // factor of 10 and a noise of 4 counts would ask for a height of 40.
        found.push_back({peak, around, peak.saturated || peak.height >= limits.lineClearOfNoise * around});
    }
    const auto within = [window](double a, double b) { return std::abs(a - b) <= window; };

    for (double line : tabulated) {
        // The whole window has to lie on the axis, or a shifted peak could fall off its end
        // unseen. A line nearer the edge than that appears in neither list.
        if (line - window < wavelengths.front() || line + window > wavelengths[n - 1])
            continue;
        std::vector<const Found *> clear;
        // Kept only to explain a failure; a peak that is not clear is never paired and never makes
        // a pair ambiguous.
        const Found *tallestUnclear = nullptr;
        for (const Found &candidate : found) {
            if (!within(candidate.peak.centroid, line))
                continue;
            if (candidate.clear)
                clear.push_back(&candidate);
            else if (!tallestUnclear || candidate.peak.height > tallestUnclear->peak.height)
                tallestUnclear = &candidate;
        }
        const auto passOver = [&](const QString &why) { result.passedOver.push_back({line, why}); };
        if (clear.empty()) {
            // The ratio in the text is always finite, as noiseAround returns no less than
            // NoiseFloorCounts.
            if (tallestUnclear)
                passOver(QStringLiteral("no line clear of the noise within %1 (the highest, at %2, is %3 times the noise)")
                             .arg(nm(window), nm(tallestUnclear->peak.centroid))
                             .arg(tallestUnclear->peak.height / tallestUnclear->noise, 0, 'f', 1));
            else
                passOver(QStringLiteral("no line within %1").arg(nm(window)));
            continue;
        }
        // Taking the nearest or the tallest here could hide a shifted axis behind a small
        // residual, so neither is chosen.
        if (clear.size() > 1) {
            QStringList places;
            for (const Found *candidate : clear)
                places << nm(candidate->peak.centroid);
            passOver(QStringLiteral("ambiguous: %1 lines within %2 (%3)").arg(clear.size()).arg(nm(window), places.join(QStringLiteral(", "))));
            continue;
        }
        const PeakMeasurement &peak = clear.front()->peak;
        QStringList others;
        // The same test from the other side. With a window of 1.5 nm, a peak at 578.00 is 1.04 nm
        // from 576.96 and 1.07 nm from 579.07, so it can stand for neither.
        for (double other : tabulated)
            if (other != line && within(peak.centroid, other))
                others << nm(other);
        if (!others.isEmpty()) {
            passOver(QStringLiteral("ambiguous: the line found at %1 is within %2 of the tabulated %3 as well")
                         .arg(nm(peak.centroid), nm(window), others.join(QStringLiteral(", "))));
            continue;
        }
        // A flattened top falsifies both centroid and width, so the peak is no use to either
        // check.
        if (peak.saturated) {
            passOver(QStringLiteral("its top is cut off at full scale"));
            continue;
        }
        // Negated so that a NaN width is turned away as well as zero.
        if (!(peak.width > 0)) {
            passOver(QStringLiteral("no width to measure"));
            continue;
        }
        result.lines.push_back({line, peak.centroid, peak.width, peak.height, clear.front()->noise});
    }

    // Residuals of 0.3 and -0.4 nm give a largest of 0.4 and an RMS of sqrt(0.25 / 2), about 0.35.
    // Signs are dropped in both, so a shift either way counts the same.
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
    // With no match this is a true 0 while the measured figures are NaN. Its limit is a minimum,
    // unlike theirs.
    result.wavelength.figures.push_back({QStringLiteral("lines found"), double(result.lines.size()), limits.linesMin,
                                         QStringLiteral("lines"), Figure::Bound::AtLeast});
    result.resolution.figures.push_back({QStringLiteral("widest line (FWHM)"), any ? widest : missing,
                                         limits.resolutionMaxNm, QStringLiteral("nm")});
    const QString rule = QStringLiteral("lines at least %1 times the noise, paired when alone within %2")
                             .arg(limits.lineClearOfNoise)
                             .arg(nm(window));
    if (!any)
        result.resolution.note = result.wavelength.note = QStringLiteral("no known line found (%1)").arg(rule);
    else
        result.wavelength.note = QStringLiteral("%1 lines used, %2 passed over (%3)")
                                     .arg(result.lines.size())
                                     .arg(result.passedOver.size())
                                     .arg(rule);
    return result;
}
