/*
 * Finds the lines of a lamp spectrum on a pixel axis, pairs them with known wavelengths and fits a
 * new polynomial to the pairs. The pairing is repeated: each pass corrects the current axis by the
 * lines matched so far and sets the window for the next. That correction serves only to recognise
 * lines; the final fit uses the tabulated wavelengths directly. The result is accepted only if its
 * stored form rises over the whole detector, and the residuals are taken from that stored form.
 */
#include "calibration/wavelength_calibration.h"

#include "calibration/line_matching.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// The narrowest search window of the later passes (nm): below it the guesses' noise decides.
constexpr double NarrowestTolerance = 0.5;
// The window of a later pass is this many robust standard deviations of the guesses' misses.
constexpr double ToleranceInDeviations = 5.0;
// Ends the search if the matched set keeps changing, since a pass is compared only with the one
// before it.
constexpr int MostPasses = 10;

struct Found {
    double pixel;
    bool saturated;
};

QString wavelengthText(double nm)
{
    return QString::number(nm, 'f', 3);
}

// The median of |values|, scaled to a standard deviation for normal errors.
double robustDeviation(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    for (double &v : values)
        v = std::abs(v);
    // For an even count this is the upper of the two middle values: 0.1, 0.2, 0.3 and 0.4 give
    // 0.3, hence a deviation of about 0.445.
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return 1.4826 * *middle;
}

// The current axis corrected by a low-order polynomial in the pixel through the matched lines'
// misses: enough to bring the guesses of the other lines close, while few lines are matched.
struct Guess {
    WavelengthPolynomial current{};
    WavelengthPolynomial correction{};

    // The correction starts as all zeros, so the first pass guesses with the current axis alone.
    double at(double pixel) const { return wavelengthOfPixel(current, pixel) + wavelengthOfPixel(correction, pixel); }
};

}  // namespace

// A refusal after the matching still returns the matched and skipped lines, with fitted and
// residual left at 0, so the caller can show what was found.
Calibration calibrateWavelengths(const SeriesView &spectrum, std::size_t pixelCount, const WavelengthPolynomial &current,
                                 const std::vector<KnownLine> &known, const CalibrationSettings &settings)
{
    Calibration result;
    result.before = current;
    result.order = settings.order;
    if (const QString problem = knownLinesProblem(known); !problem.isEmpty()) {
        result.error = problem;
        return result;
    }
    if (spectrum.y == nullptr || spectrum.count < 3) {
        result.error = QStringLiteral("No spectrum to calibrate on");
        return result;
    }

    // The lines, with pixels for x.
    std::vector<double> pixelAxis(spectrum.count);
    // The view keeps only a pointer to these values, so the vector has to outlive the peak search.
    // With firstPixel 20, point 5 is pixel 25.
    for (std::size_t i = 0; i < spectrum.count; ++i)
        pixelAxis[i] = double(spectrum.firstPixel + i);
    SeriesView onPixels = spectrum;
    onPixels.x = pixelAxis.data();
    std::vector<Found> found;
    for (const PeakMeasurement &line : findPeaks(onPixels, settings.search))
        found.push_back({line.centroid, line.saturated || spectrum.isSaturated(line.top)});

    std::vector<double> knownWavelengths;
    for (const KnownLine &line : known)
        knownWavelengths.push_back(line.wavelength);

    // A saturated line's centre is uncertain: it takes no part.
    std::vector<std::size_t> usable;
    // Holds indices into found. From here on pairings[u] belongs to found[usable[u]], not to
    // found[u].
    for (std::size_t f = 0; f < found.size(); ++f)
        if (!found[f].saturated)
            usable.push_back(f);

    // Match, correct the guess by the matched lines, match again with a window narrowed to what
    // the corrected guess misses by, until the pairs stay the same.
    Guess guess;
    guess.current = current;
    double tolerance = settings.searchTolerance;
    std::vector<LinePairing> pairings;
    std::vector<std::size_t> matchedBefore;
    for (int pass = 0; pass < MostPasses; ++pass) {
        std::vector<double> guessed;
        for (const std::size_t f : usable)
            guessed.push_back(guess.at(found[f].pixel));
        pairings = pairLines(guessed, knownWavelengths, tolerance);
        std::vector<std::size_t> matched;
        std::vector<double> pixels, misses;
        for (std::size_t u = 0; u < usable.size(); ++u) {
            if (pairings[u].outcome != LinePairing::Outcome::Matched)
                continue;
            matched.push_back(u);
            pixels.push_back(found[usable[u]].pixel);
            // Measured from the uncorrected axis, so each pass's correction replaces the previous
            // one instead of adding to it.
            misses.push_back(knownWavelengths[pairings[u].known] - wavelengthOfPixel(current, found[usable[u]].pixel));
        }
        if (matched.empty() || matched == matchedBefore)
            break;
        matchedBefore = matched;

        // Staying two below the number of matches leaves at least one point more than coefficients
        // once there are two matches, so the remaining misses say something about the scatter. Up
        // to two matches give a plain shift, three a straight line, four or more a parabola if the
        // chosen order allows it.
        const int correctionOrder = std::clamp(std::min(settings.order, int(matched.size()) - 2), 0, 2);
        if (correctionOrder == 0) {
            double sum = 0.0;
            for (const double miss : misses)
                sum += miss;
            // Misses of 1.2 and 1.6 nm give a shift of 1.4 and leave 0.2 on either side; the
            // deviation is then about 0.297 and the next window about 1.48 nm.
            guess.correction = {sum / double(misses.size()), 0, 0, 0, 0};
        } else {
            const PolynomialFit fit = fitWavelengthPolynomial(pixels, misses, correctionOrder);
            // The correction and window of the pass before stay in force, and the pairs just made
            // are used.
            if (!fit.ok)
                break;
            guess.correction = fit.polynomial;
        }
        std::vector<double> left;
        for (std::size_t i = 0; i < pixels.size(); ++i)
            left.push_back(misses[i] - wavelengthOfPixel(guess.correction, pixels[i]));
        // A single match leaves no miss at all, and the lower limit keeps the window from closing
        // to zero. The inner max keeps the upper limit from falling below the lower one when
        // searchTolerance is under 0.5, which std::clamp does not allow.
        tolerance = std::clamp(ToleranceInDeviations * robustDeviation(left), NarrowestTolerance,
                               std::max(settings.searchTolerance, NarrowestTolerance));
    }

    std::vector<double> pixels, wavelengths;
    // Saturated lines were never paired, so they are reported separately; the sort below puts them
    // among the other skipped lines by pixel.
    for (std::size_t f = 0; f < found.size(); ++f) {
        if (found[f].saturated)
            result.skipped.push_back({found[f].pixel, guess.at(found[f].pixel), QStringLiteral("saturated")});
    }
    for (std::size_t u = 0; u < usable.size(); ++u) {
        const Found &line = found[usable[u]];
        const LinePairing &pairing = pairings[u];
        if (pairing.outcome == LinePairing::Outcome::Matched) {
            CalibratedLine calibrated;
            calibrated.known = known[pairing.known].wavelength;
            calibrated.source = known[pairing.known].source;
            calibrated.pixel = line.pixel;
            calibrated.before = wavelengthOfPixel(current, line.pixel);
            result.lines.push_back(calibrated);
            pixels.push_back(line.pixel);
            wavelengths.push_back(calibrated.known);
            continue;
        }
        QString reason;
        if (pairing.outcome == LinePairing::Outcome::NoKnownLine) {
            reason = QStringLiteral("no known line within %1 nm").arg(wavelengthText(tolerance));
        } else {
            QStringList candidates;
            for (const std::size_t k : pairing.candidates)
                candidates << wavelengthText(knownWavelengths[k]);
            // A single candidate can be ambiguous only because another found line claims it too.
            // An ambiguous pairing has at least one candidate, so constFirst has something to
            // return.
            reason = candidates.size() > 1
                         ? QStringLiteral("ambiguous: %1 nm").arg(candidates.join(QStringLiteral(", ")))
                         : QStringLiteral("ambiguous: another line found is also within %1 nm of %2 nm")
                               .arg(wavelengthText(tolerance), candidates.constFirst());
        }
        result.skipped.push_back({line.pixel, guess.at(line.pixel), reason});
    }
    std::sort(result.skipped.begin(), result.skipped.end(),
              [](const SkippedLine &a, const SkippedLine &b) { return a.pixel < b.pixel; });
    // An order n has n + 1 coefficients: four matched lines support order 3, while seven are held
    // to order 4.
    result.highestSupportedOrder = std::min(HighestFitOrder, int(result.lines.size()) - 1);
    if (result.lines.empty()) {
        result.error = found.empty() ? QStringLiteral("No lines found in the spectrum")
                                     : QStringLiteral("No found line could be matched to a known line");
        return result;
    }

    const PolynomialFit fit = fitWavelengthPolynomial(pixels, wavelengths, settings.order);
    if (!fit.ok) {
        result.error = fit.error;
        return result;
    }
    // What the library will compute from the record, not the fit's own doubles.
    result.after = asStored(fit.polynomial);
    // Neighbouring pixels are compared, and equal wavelengths are refused as well as falling ones.
    // Writing the test as a negated greater-than also refuses NaN, which a less-or-equal test
    // would let through.
    for (std::size_t p = 1; p < pixelCount; ++p) {
        if (!(wavelengthOfPixel(result.after, double(p)) > wavelengthOfPixel(result.after, double(p - 1)))) {
            result.error = QStringLiteral("The fit of order %1 does not rise over every pixel (it turns at pixel %2); "
                                          "choose a lower order or a spectrum with lines across the detector")
                               .arg(settings.order)
                               .arg(p - 1);
            return result;
        }
    }
    // Residuals of 0.03 and -0.04 nm give an RMS of about 0.035. The division needs at least one
    // line, which the check before the fit ensures.
    double sumOfSquares = 0.0;
    for (CalibratedLine &line : result.lines) {
        line.fitted = wavelengthOfPixel(result.after, line.pixel);
        line.residual = line.fitted - line.known;
        sumOfSquares += line.residual * line.residual;
    }
    result.rms = std::sqrt(sumOfSquares / double(result.lines.size()));
    // Set last, so that each earlier return leaves it false.
    result.ok = true;
    return result;
}
