// The wavelength polynomial's fit, the pairing of found with known lines, and the calibration of
// synthetic lamp spectra whose true axis is known.
#include "calibration/line_matching.h"
#include "calibration/wavelength_calibration.h"
#include "calibration/wavelength_polynomial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr std::size_t Pixels = 2048;

// A plane grating's axis, about 200 to 1100 nm.
const WavelengthPolynomial TrueAxis = {200.0, 0.4645, -1.18e-5, 0.0, 0.0};

// The true axis shifted by 1.5 nm and stretched by 0.3 %.
WavelengthPolynomial offAxis()
{
    WavelengthPolynomial off = TrueAxis;
    for (double &c : off)
        c *= 1.003;
    off[0] += 1.5;
    return off;
}

double pixelOf(const WavelengthPolynomial &axis, double nm)
{
    const bool rising = wavelengthOfPixel(axis, Pixels - 1.0) > wavelengthOfPixel(axis, 0.0);
    double low = 0.0, high = Pixels - 1.0;
    for (int i = 0; i < 60; ++i) {
        const double middle = (low + high) / 2;
        ((wavelengthOfPixel(axis, middle) < nm) == rising ? low : high) = middle;
    }
    return (low + high) / 2;
}

struct LampLine {
    double nm;
    double height;
};

// The lines the simulated lamp shows: mercury and argon.
const std::vector<LampLine> HgArLamp = {
    {253.65, 900}, {296.73, 40}, {302.15, 35}, {313.16, 90}, {334.15, 30}, {365.02, 100}, {404.66, 250},
    {435.83, 400}, {546.07, 600}, {576.96, 60}, {579.07, 65}, {696.54, 50}, {706.72, 35}, {738.40, 25},
    {750.39, 45}, {763.51, 300}, {772.38, 40}, {794.82, 35}, {800.62, 30}, {811.53, 250}, {826.45, 45},
    {842.47, 55}, {912.30, 60}, {922.45, 40},
};

// A spectrum on `axis`: lines 2.5 pixels wide (FWHM) on a flat continuum, noise of a fixed seed,
// clipped at `clip`.
struct LampSpectrum {
    std::vector<double> x, y;
    std::vector<uint8_t> saturated;
    std::size_t first = 0;

    LampSpectrum(const std::vector<LampLine> &lines, double scale, double noise = 2.0, double clip = 16383.0,
                 std::size_t from = 0, std::size_t to = Pixels - 1, const WavelengthPolynomial &axis = TrueAxis)
        : first(from)
    {
        const double sigma = 2.5 / 2.3548200450309493;
        std::mt19937 random(11);
        std::normal_distribution<double> gauss(0.0, noise);
        for (std::size_t p = from; p <= to; ++p) {
            double counts = 500.0;
            for (const LampLine &line : lines) {
                const double offset = (double(p) - pixelOf(axis, line.nm)) / sigma;
                counts += scale * line.height * std::exp(-0.5 * offset * offset);
            }
            counts = std::min(counts + gauss(random), clip);
            x.push_back(0.0);   // not read
            y.push_back(counts);
            saturated.push_back(counts >= clip ? 1 : 0);
        }
    }
    SeriesView view() const { return {x.data(), y.data(), saturated.data(), y.size(), first}; }
};

CalibrationSettings withOrder(int order)
{
    CalibrationSettings settings;
    settings.order = order;
    return settings;
}

const CalibratedLine *lineAt(const Calibration &c, double known)
{
    for (const CalibratedLine &line : c.lines)
        if (std::abs(line.known - known) < 0.01)
            return &line;
    return nullptr;
}

// Points of a polynomial are fitted back to it, at every order, and what cannot be fitted is
// refused with its reason.
struct FitCase {
    const char *name;
    WavelengthPolynomial truth;
    std::vector<double> pixels;
    int order;
    QString error;   // empty: a fit that reproduces the truth
};

class PolynomialFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(PolynomialFitTest, ReproducesOrRefuses)
{
    const FitCase &c = GetParam();
    std::vector<double> wavelengths;
    for (const double p : c.pixels)
        wavelengths.push_back(wavelengthOfPixel(c.truth, p));
    const PolynomialFit fit = fitWavelengthPolynomial(c.pixels, wavelengths, c.order);
    if (!c.error.isEmpty()) {
        EXPECT_FALSE(fit.ok);
        EXPECT_EQ(fit.error, c.error);
        return;
    }
    ASSERT_TRUE(fit.ok) << fit.error.toStdString();
    for (double p = 0; p < double(Pixels); p += 97)
        EXPECT_NEAR(wavelengthOfPixel(fit.polynomial, p), wavelengthOfPixel(c.truth, p), 1e-7) << "pixel " << p;
    for (std::size_t k = std::size_t(c.order) + 1; k < fit.polynomial.size(); ++k)
        EXPECT_EQ(fit.polynomial[k], 0.0);
}

const std::vector<double> Spread = {12.5, 180.2, 400.0, 733.3, 1020.7, 1500.1, 1800.9, 2040.0};

INSTANTIATE_TEST_SUITE_P(
    Cases, PolynomialFitTest,
    ::testing::Values(
        FitCase{"line", {200, 0.45, 0, 0, 0}, {10, 2000}, 1, {}},
        FitCase{"quadratic", TrueAxis, Spread, 2, {}},
        FitCase{"cubic", {195, 0.47, -1.3e-5, 2.1e-9, 0}, Spread, 3, {}},
        FitCase{"quartic_exactly_determined", {195, 0.47, -1.3e-5, 2.1e-9, -3.3e-13}, {5, 500, 1000, 1500, 2000}, 4, {}},
        FitCase{"quartic_overdetermined", {195, 0.47, -1.3e-5, 2.1e-9, -3.3e-13}, Spread, 4, {}},
        FitCase{"too_few_lines", TrueAxis, {100, 900, 1700}, 3,
                QStringLiteral("Order 3 needs at least 4 matched lines; 3 matched")},
        FitCase{"one_line", TrueAxis, {100}, 1, QStringLiteral("Order 1 needs at least 2 matched lines; 1 matched")},
        FitCase{"too_few_distinct_pixels", TrueAxis, {300, 300, 1200, 1200}, 2,
                QStringLiteral("The matched lines lie on too few distinct pixels to fit order 2")},
        FitCase{"order_zero", TrueAxis, Spread, 0, QStringLiteral("The order must be 1 to 4, not 0")},
        FitCase{"order_five", TrueAxis, Spread, 5, QStringLiteral("The order must be 1 to 4, not 5")}),
    [](const auto &test) { return std::string(test.param.name); });

TEST(PolynomialFit, LeastSquaresSpreadsTheMisfitOverTheLines)
{
    // Three points not on one line: the fitted line passes between them, not through two.
    const PolynomialFit fit = fitWavelengthPolynomial({0, 1000, 2000}, {300, 700.3, 1100}, 1);
    ASSERT_TRUE(fit.ok);
    EXPECT_NEAR(fit.polynomial[1], 0.4, 1e-12);
    EXPECT_NEAR(fit.polynomial[0], 300.1, 1e-9);
}

// Found lines' guesses against known wavelengths: a pair only when neither side has a rival.
struct PairingCase {
    const char *name;
    std::vector<double> guessed;
    std::vector<double> known;
    double tolerance;
    std::vector<LinePairing::Outcome> outcomes;
    std::vector<std::size_t> knownOfMatched;   // in order of the matched guesses
};

class LinePairingTest : public ::testing::TestWithParam<PairingCase> {};

TEST_P(LinePairingTest, PairsOnlyWhatIsUnambiguous)
{
    using O = LinePairing::Outcome;
    const PairingCase &c = GetParam();
    const std::vector<LinePairing> pairings = pairLines(c.guessed, c.known, c.tolerance);
    ASSERT_EQ(pairings.size(), c.guessed.size());
    std::vector<std::size_t> matched;
    for (std::size_t i = 0; i < pairings.size(); ++i) {
        EXPECT_EQ(pairings[i].outcome, c.outcomes[i]) << "guess " << i;
        if (pairings[i].outcome == O::Matched)
            matched.push_back(pairings[i].known);
        if (pairings[i].outcome == O::Ambiguous) {
            EXPECT_FALSE(pairings[i].candidates.empty());
        }
    }
    EXPECT_EQ(matched, c.knownOfMatched);
}

using O = LinePairing::Outcome;
INSTANTIATE_TEST_SUITE_P(
    Cases, LinePairingTest,
    ::testing::Values(
        PairingCase{"each_near_its_own", {404.0, 437.0}, {404.656, 435.833}, 2.0, {O::Matched, O::Matched}, {0, 1}},
        PairingCase{"two_known_in_reach", {578.0}, {576.960, 579.066}, 2.0, {O::Ambiguous}, {}},
        PairingCase{"two_found_claim_one", {546.0, 547.5}, {546.074}, 2.0, {O::Ambiguous, O::Ambiguous}, {}},
        PairingCase{"nothing_near", {650.0, 763.0}, {546.074, 763.511}, 2.0, {O::NoKnownLine, O::Matched}, {1}},
        PairingCase{"edge_of_tolerance", {405.656}, {404.656}, 1.0, {O::Matched}, {0}}),
    [](const auto &test) { return std::string(test.param.name); });

TEST(WavelengthCalibration, AxisOffByShiftAndStretchIsRecovered)
{
    const LampSpectrum spectrum(HgArLamp, 10.0);
    for (const int order : {2, 3, 4}) {
        const Calibration c = calibrateWavelengths(spectrum.view(), Pixels, offAxis(), builtInKnownLines(), withOrder(order));
        ASSERT_TRUE(c.ok) << c.error.toStdString();
        EXPECT_EQ(c.order, order);
        EXPECT_LT(c.rms, 0.05) << "order " << order;
        // Every line of the lamp (none saturates here) is matched, the close pair included.
        EXPECT_EQ(c.lines.size(), HgArLamp.size()) << "order " << order;
        EXPECT_TRUE(c.skipped.empty());
        for (const double nm : {404.66, 435.83, 546.07, 576.96, 579.07, 763.51}) {
            const CalibratedLine *line = lineAt(c, nm);
            ASSERT_NE(line, nullptr) << nm;
            EXPECT_NEAR(line->before, wavelengthOfPixel(offAxis(), line->pixel), 1e-9);
            EXPECT_NEAR(line->fitted, line->known + line->residual, 1e-9);
            EXPECT_LT(std::abs(line->residual), 0.05) << nm;
        }
        // Between the outermost lines; beyond them a higher order extrapolates.
        for (double p = c.lines.front().pixel; p < c.lines.back().pixel; p += 37)
            EXPECT_NEAR(wavelengthOfPixel(c.after, p), wavelengthOfPixel(TrueAxis, p), 0.05) << "pixel " << p;
        // What the record will hold is floats.
        for (const double coefficient : c.after)
            EXPECT_EQ(coefficient, double(float(coefficient)));
        EXPECT_EQ(c.before, offAxis());
    }
}

TEST(WavelengthCalibration, SaturatedAndUnknownLinesAreListedNotFitted)
{
    // Scaled so that the strongest lines clip; a line at 650 nm that no list knows.
    std::vector<LampLine> lines = HgArLamp;
    lines.push_back({650.0, 200});
    const LampSpectrum spectrum(lines, 30.0, 2.0, 16383.0);
    const Calibration c = calibrateWavelengths(spectrum.view(), Pixels, offAxis(), builtInKnownLines(), withOrder(2));
    ASSERT_TRUE(c.ok) << c.error.toStdString();
    EXPECT_EQ(lineAt(c, 253.65), nullptr);   // 900 x 30 clips
    EXPECT_EQ(lineAt(c, 546.07), nullptr);
    ASSERT_NE(lineAt(c, 435.83), nullptr);   // 400 x 30 + 500 does not
    int saturated = 0, unknown = 0;
    for (const SkippedLine &line : c.skipped) {
        if (line.reason == QLatin1String("saturated"))
            ++saturated;
        if (line.reason.startsWith(QLatin1String("no known line within")) && std::abs(line.guess - 650.0) < 0.5)
            ++unknown;
    }
    EXPECT_EQ(saturated, 2);
    EXPECT_EQ(unknown, 1);
    EXPECT_LT(c.rms, 0.05);
}

TEST(WavelengthCalibration, CloseLinesStayUnmatchedWhenTheGuessCannotTellThemApart)
{
    // Only the mercury pair near 578 nm in view: with nothing else to correct the guess by, each
    // of the two found lines is within reach of both known lines.
    const std::size_t from = std::size_t(pixelOf(TrueAxis, 565.0));
    const std::size_t to = std::size_t(pixelOf(TrueAxis, 590.0));
    const LampSpectrum spectrum(HgArLamp, 10.0, 2.0, 16383.0, from, to);
    const Calibration c = calibrateWavelengths(spectrum.view(), Pixels, offAxis(), builtInKnownLines(), withOrder(1));
    EXPECT_FALSE(c.ok);
    EXPECT_TRUE(c.lines.empty());
    EXPECT_EQ(c.error, QStringLiteral("No found line could be matched to a known line"));
    ASSERT_EQ(c.skipped.size(), 2u);
    EXPECT_EQ(c.skipped[0].reason, QStringLiteral("ambiguous: 576.960, 579.066 nm"));
    EXPECT_EQ(c.skipped[1].reason, QStringLiteral("ambiguous: another line found is also within 5.000 nm of 579.066 nm"));
}

TEST(WavelengthCalibration, OrdersBeyondTheLinesInViewAreRefused)
{
    // 400 to 560 nm: 404.66, 435.83 and 546.07 only.
    const std::size_t from = std::size_t(pixelOf(TrueAxis, 395.0));
    const std::size_t to = std::size_t(pixelOf(TrueAxis, 560.0));
    const LampSpectrum spectrum(HgArLamp, 10.0, 2.0, 16383.0, from, to);
    for (const int order : {1, 2, 3, 4}) {
        const Calibration c = calibrateWavelengths(spectrum.view(), Pixels, offAxis(), builtInKnownLines(), withOrder(order));
        EXPECT_EQ(c.lines.size(), 3u) << "order " << order;
        EXPECT_EQ(c.highestSupportedOrder, 2);
        EXPECT_EQ(c.ok, order <= 2) << "order " << order;
        if (order > 2) {
            EXPECT_EQ(c.error, QStringLiteral("Order %1 needs at least %2 matched lines; 3 matched").arg(order).arg(order + 1));
        }
    }
}

TEST(WavelengthCalibration, AnAxisThatDoesNotRiseIsRefused)
{
    // A record whose axis runs backwards, and a lamp that agrees with it: the lines match, but the
    // fitted axis falls from the first pixel on.
    const WavelengthPolynomial backwards = {1100.0, -0.44, 0.0, 0.0, 0.0};
    const LampSpectrum spectrum(HgArLamp, 10.0, 2.0, 16383.0, 0, Pixels - 1, backwards);
    const Calibration c = calibrateWavelengths(spectrum.view(), Pixels, backwards, builtInKnownLines(), withOrder(1));
    EXPECT_FALSE(c.ok);
    EXPECT_GT(c.lines.size(), 10u);
    EXPECT_EQ(c.error, QStringLiteral("The fit of order 1 does not rise over every pixel (it turns at pixel 0); choose "
                                      "a lower order or a spectrum with lines across the detector"));
}

TEST(WavelengthCalibration, NoSpectrumOrNoListIsAnError)
{
    const LampSpectrum spectrum(HgArLamp, 10.0);
    EXPECT_EQ(calibrateWavelengths(SeriesView{}, Pixels, offAxis(), builtInKnownLines(), withOrder(2)).error,
              QStringLiteral("No spectrum to calibrate on"));
    EXPECT_EQ(calibrateWavelengths(spectrum.view(), Pixels, offAxis(), {}, withOrder(2)).error,
              QStringLiteral("The list of known lines is empty"));
    const LampSpectrum flat({}, 1.0);
    EXPECT_EQ(calibrateWavelengths(flat.view(), Pixels, offAxis(), builtInKnownLines(), withOrder(2)).error,
              QStringLiteral("No lines found in the spectrum"));
}

}  // namespace
