// The acceptance test's checks on synthetic frames of known noise, gain, non-linearity, lines and
// timing: each figure within its stated accuracy, and each fault found where it was put.
#include "acceptance/acceptance_limits.h"
#include "acceptance/acceptance_report.h"
#include "acceptance/dark_check.h"
#include "acceptance/device_checks.h"
#include "acceptance/lag_check.h"
#include "acceptance/line_check.h"
#include "acceptance/linearity_check.h"
#include "acceptance/loopback_check.h"
#include "acceptance/saturation_check.h"
#include "acceptance/timing_check.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// The width of the dark and sweep frames. The hot pixel 1023 used below is the last one, so a
// smaller width would leave it outside the frame.
constexpr std::size_t Pixels = 1024;

// Looks a figure up by name. The reference points into the check, so the check must outlive it. A
// missing name fails the test but still returns an empty figure, so callers can read its value
// without a crash.
const Figure &figure(const CheckResult &check, const char *name)
{
    for (const Figure &f : check.figures)
        if (f.name == QLatin1String(name))
            return f;
    // Static because a reference to it is returned; a plain local would be gone by then.
    static Figure none;
    ADD_FAILURE() << "no figure " << name << " in " << check.id.toStdString();
    return none;
}

// Dark frames: a fixed offset per pixel (spread `dsnu`), dark current, Gaussian read noise.
struct DarkScene {
    // These values are what the check has to recover. The offset and its spread are used up in the
    // constructor, so changing them on a finished scene does not move pixelOffset.
    double offset = 1000, dsnu = 3, noise = 5, currentPerMs = 0.5;
    std::vector<std::size_t> hot;          // pixels with 20 counts/ms more
    std::vector<double> pixelOffset;

    // Draws the offsets once, so that all frames of a scene share the same fixed pattern. Without
    // that, the non-uniformity could not be told from the read noise.
    explicit DarkScene(std::mt19937 &random)
    {
        std::normal_distribution<double> spread(0, 1);
        for (std::size_t i = 0; i < Pixels; ++i)
            pixelOffset.push_back(offset + dsnu * spread(random));
    }
    // Each value is offset plus current times exposure plus fresh noise. At 500 ms a normal pixel
    // gains 0.5 * 500 = 250 counts, a hot one 20.5 * 500 = 10250.
    std::vector<Frame> frames(std::mt19937 &random, double ms, int count) const
    {
        std::normal_distribution<double> read(0, noise);
        std::vector<Frame> result(static_cast<std::size_t>(count), Frame(Pixels, 0.0));
        for (Frame &frame : result)
            for (std::size_t i = 0; i < Pixels; ++i) {
                const bool isHot = std::find(hot.begin(), hot.end(), i) != hot.end();
                frame[i] = pixelOffset[i] + (currentPerMs + (isHot ? 20.0 : 0.0)) * ms + read(random);
            }
        return result;
    }
};

TEST(DarkCheck, MeasuresOffsetNoiseNonUniformityAndFindsTheHotPixels)
{
    // A fixed seed makes the run repeatable. Both scenes draw from this one generator in turn, so
    // adding a draw changes all the values after it.
    std::mt19937 random(3);
    for (const std::vector<std::size_t> &hot : {std::vector<std::size_t>{}, std::vector<std::size_t>{7, 500, 1023}}) {
        DarkScene scene(random);
        scene.hot = hot;
        // Sixteen frames at 10 ms and six at 500 ms: repeated frames give the noise, and the two
        // exposures give the dark current.
        DarkFrames frames{scene.frames(random, 10, 16), 10, scene.frames(random, 500, 6), 500};
        const CheckResult result = darkCheck(frames, AcceptanceLimits{});
        EXPECT_NEAR(figure(result, "temporal noise").value, scene.noise, 0.25);
        EXPECT_NEAR(figure(result, "offset").value, scene.offset + 5, 1.0);   // 10 ms of dark current
        // The mean of 16 frames still carries noise of 5 / 4 = 1.25 counts, which adds to the
        // fixed spread in quadrature: the root of 3² + 1.25² is 3.25.
        EXPECT_NEAR(figure(result, "DSNU").value, std::hypot(scene.dsnu, scene.noise / 4), 0.3);
        // Between the two exposures the mean rises by 0.5 * 490 = 245 counts. The three hot pixels
        // must not pull this figure up.
        EXPECT_NEAR(figure(result, "dark current").value, scene.currentPerMs, 0.02);
        EXPECT_EQ(figure(result, "hot pixels").value, double(hot.size()));
        // The hot pixels are the scene's only fault, so they alone decide the verdict. The note
        // lists them by index, in rising order.
        EXPECT_EQ(result.pass(), hot.empty());
        if (!hot.empty()) {
            EXPECT_EQ(result.note, QStringLiteral("hot pixels: 7, 500, 1023"));
        }
    }
}

TEST(DarkCheck, TooFewFramesIsNotMeasuredAndFails)
{
    // One frame per exposure has no spread from frame to frame, so no noise can be derived. The
    // check must fail and say why instead of reporting a noise of 0.
    const CheckResult result = darkCheck(DarkFrames{{Frame(4, 0.0)}, 10, {Frame(4, 0.0)}, 500}, AcceptanceLimits{});
    EXPECT_FALSE(result.pass());
    EXPECT_FALSE(result.note.isEmpty());
}

// A sweep under constant light: pixel i collects rate_i counts per ms, the response bends by
// `bend` of full scale at full scale, and shot noise is gain times the signal.
std::vector<SweepStep> sweep(std::mt19937 &random, double gain, double bend, std::vector<std::size_t> &bright,
                             std::vector<std::size_t> &transfer)
{
    // Every 64th pixel, 16 in all, collects 600 counts/ms. The others run from 60.05 to about 111,
    // so the bright pixels stand well clear of them.
    std::vector<double> rate(Pixels);
    for (std::size_t i = 0; i < Pixels; ++i)
        rate[i] = i % 64 == 0 ? 600.0 : 60.0 + 0.05 * double(i);
    // Both lists are outputs and are filled anew for each sweep.
    bright.clear();
    transfer.clear();
    // Bright pixels reach 70 % of the highest rate (420 counts/ms), which leaves the 16. The
    // transfer list takes 10 % (60 counts/ms), which lets in all 1024 and so covers a wide range
    // of signals.
    for (std::size_t i = 0; i < Pixels; ++i) {
        if (rate[i] >= 0.7 * 600)
            bright.push_back(i);
        if (rate[i] >= 0.1 * 600)
            transfer.push_back(i);
    }
    // The exposure at which the brightest pixels would reach 16383 counts: about 27.3 ms.
    const double fullMs = 16383.0 / 600.0;
    std::normal_distribution<double> unit(0, 1);
    std::vector<SweepStep> steps;
    for (int k = 0; k < 10; ++k) {
        SweepStep step;
        // Ten steps from 5 % to 95 % of that exposure, about 1.4 to 25.9 ms, so the mean signal
        // stays below full scale.
        step.integrationMs = (0.05 + 0.1 * k) * fullMs;
        // Several frames at the same exposure are needed for the photon-transfer gain, which comes
        // from the variance between them.
        for (int f = 0; f < 4; ++f) {
            Frame frame(Pixels);
            for (std::size_t i = 0; i < Pixels; ++i) {
                const double light = rate[i] * step.integrationMs;
                // With a bend of 0.05, light worth 16383 counts reads 5 % low, about 819 counts.
                // At half that light the loss is just 2.5 %, which makes the response a curve and
                // not merely a smaller slope.
                const double bent = light * (1.0 - bend * light / 16383.0);
                // The variance is gain times signal plus 36, that is, shot noise on top of 6
                // counts of read noise. No offset is added: the frames stand for signal with the
                // dark already taken off.
                frame[i] = bent + std::sqrt(gain * bent + 36.0) * unit(random);
            }
            step.frames.push_back(frame);
        }
        steps.push_back(step);
    }
    return steps;
}

TEST(LinearityCheck, LinearityErrorAndPhotonTransferGainOfKnownSweeps)
{
    // The error is given as a range because it depends on the line fitted through the bent points,
    // not on the bend alone. The gain is what the photon-transfer figure must return.
    struct Case {
        double gain, bend;
        double errorLow, errorHigh;
        bool pass;
    } cases[] = {
        {0.1, 0.0, 0.0, 0.3, true},
        {0.25, 0.0, 0.0, 0.3, true},
        {0.1, 0.05, 3.0, 8.0, false},   // 5 % low at full scale: far beyond 1 %
        {0.1, 0.01, 0.6, 2.0, false},
    };
    std::mt19937 random(5);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bend);
        std::vector<std::size_t> bright, transfer;
        const LinearityResult result = linearityCheck(sweep(random, c.gain, c.bend, bright, transfer), bright, transfer,
                                                      AcceptanceLimits{});
        const double error = figure(result.check, "linearity error").value;
        EXPECT_GE(error, c.errorLow);
        EXPECT_LE(error, c.errorHigh);
        // The gain is compared on the straight sweeps only, within 5 % of its value: 0.1 may come
        // out between 0.095 and 0.105.
        if (c.bend == 0.0) {
            EXPECT_NEAR(figure(result.check, "photon-transfer gain").value, c.gain, 0.05 * c.gain);
        }
        EXPECT_EQ(result.check.pass(), c.pass);
        // Each of the ten exposures must give one point in both curves, including for the sweeps
        // that fail.
        EXPECT_EQ(result.sweep.size(), 10u);
        EXPECT_EQ(result.transfer.size(), 10u);
    }
}

TEST(LinearityCheck, NoRisingSignalIsNotMeasured)
{
    // Four exposures with no signal at all: there is no slope to fit and no full scale to relate
    // an error to, so the result has to be a failure with a note.
    std::vector<SweepStep> flat;
    for (int k = 1; k <= 4; ++k)
        flat.push_back({double(k), {Frame(8, 0.0), Frame(8, 0.0)}});
    const LinearityResult result = linearityCheck(flat, {1, 2}, {1, 2}, AcceptanceLimits{});
    EXPECT_FALSE(result.check.pass());
    EXPECT_FALSE(result.check.note.isEmpty());
}

TEST(LinearityCheck, ProbeSetsTheExposureForFullScaleAndThePixelsItJudges)
{
    // Five pixels at an offset of 1000 with no dark current, probed at 2 ms; noise 5: the light
    // must be above 100 counts. One pixel's higher offset takes from the headroom.
    const DarkModel flat{Frame(5, 1000.0), Frame(5, 0.0)};
    // Pixel 4, also the brightest in the table below, starts at 1383 instead of 1000 and so has
    // 15000 counts left up to 16383.
    const DarkModel oneHigh{{1000, 1000, 1000, 1000, 1383}, Frame(5, 0.0)};
    // The expected exposure scales the probe's 2 ms to full scale: a light of 1000 counts with
    // 15383 of headroom gives 30.766 ms, and with 15000 it gives 30 ms. Against 1000, the 400 is
    // not bright but belongs to the transfer list, 100 is just in and 50 is out. An exposure of 0
    // with empty lists means that no sweep can be planned, as for a light of exactly 100, which is
    // not above the limit.
    struct Case {
        const char *name;
        Frame signal;
        DarkModel dark;
        double fullScaleMs;
        std::vector<std::size_t> bright, transfer;
    } cases[] = {
        {"lit", {0, 50, 100, 400, 1000}, flat, 2.0 * (16383 - 1000) / 1000, {4}, {2, 3, 4}},
        {"high offset", {0, 50, 100, 400, 1000}, oneHigh, 2.0 * (16383 - 1383) / 1000, {4}, {2, 3, 4}},
        {"barely lit", {0, 0, 101, 0, 0}, flat, 2.0 * (16383 - 1000) / 101, {2}, {2}},
        {"too dim", {0, 0, 100, 0, 0}, flat, 0, {}, {}},
        {"no dark", {0, 50, 100, 400, 1000}, DarkModel{}, 0, {}, {}},
        {"no frame", {}, flat, 0, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Frame frame = c.signal;
        // The table holds the light alone, so the offset is added to make a raw frame. An empty
        // model has no offsets to index, hence the plain 1000 in that case.
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] += c.dark.empty() ? 1000.0 : c.dark.offset[i];
        const LightProbe probe = probeLight(frame, 2.0, c.dark, 5.0, 16383);
        EXPECT_DOUBLE_EQ(probe.fullScaleMs, c.fullScaleMs);
        EXPECT_EQ(probe.bright, c.bright);
        EXPECT_EQ(probe.transfer, c.transfer);
    }

    // The frames of a sweep step: the first of a run left out, unless it is the only one.
    const DarkModel rising{Frame(2, 100.0), Frame(2, 10.0)};
    // At 2 ms the dark level is 100 + 10 * 2 = 120 counts, so {130, 140} becomes {10, 20}. The
    // frame {1, 1} is dropped as the first of the run.
    EXPECT_EQ(litFrames({{1, 1}, {130, 140}, {150, 160}}, rising, 2.0), (std::vector<Frame>{{10, 20}, {30, 40}}));
    EXPECT_EQ(litFrames({{130, 140}}, rising, 2.0), (std::vector<Frame>{{10, 20}}));
}

TEST(SaturationCheck, FlagsMustAgreeWithTheClippedPixels)
{
    // Pixels 3 and 4 are at the converter's top value of 16383 and are flagged; the rest are far
    // below it.
    Frame frame(16, 5000.0);
    std::vector<uint8_t> flags(16, 0);
    frame[3] = frame[4] = 16383;
    flags[3] = flags[4] = 1;
    const CheckResult agreeing = saturationCheck(frame, flags, AcceptanceLimits{});
    EXPECT_TRUE(agreeing.pass());
    EXPECT_EQ(figure(agreeing, "full-scale level").value, 16383);
    EXPECT_EQ(figure(agreeing, "clipped pixels").value, 2);

    // One clipped pixel now has no flag, and one pixel that is not clipped has one. Each is a
    // disagreement, so the figure is 2 and the kinds do not cancel out.
    flags[4] = 0;
    flags[9] = 1;
    const CheckResult wrong = saturationCheck(frame, flags, AcceptanceLimits{});
    EXPECT_EQ(figure(wrong, "flags disagreeing with clipped pixels").value, 2);
    EXPECT_FALSE(wrong.pass());

    // A converter that tops out early.
    Frame low(16, 5000.0);
    // The flag is set on the highest pixel, but that pixel stops at 12000 counts, short of the
    // full scale of 16383, so the check must fail.
    low[0] = 12000;
    EXPECT_FALSE(saturationCheck(low, std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                 AcceptanceLimits{}).pass());
}

// The frames go from lit to dark, and what is left of the light in the first dark frame is the
// carry-over.
TEST(LagCheck, CarryOverIntoTheFirstDarkFrame)
{
    for (double carry : {0.0, 2.0, 5.0}) {
        // The first lit frame has nothing before it; the others carry `carry` % of the last one.
        const double light = 8000, dark = 1000;
        std::vector<Frame> frames;
        frames.push_back(Frame(4, dark + light));
        for (int i = 0; i < 3; ++i)
            frames.push_back(Frame(4, dark + light * (1 + carry / 100)));
        // The first frame after the light went out still holds `carry` % of it; the ones after it
        // are plain dark and give the level to subtract.
        frames.push_back(Frame(4, dark + light * carry / 100));
        for (int i = 0; i < 3; ++i)
            frames.push_back(Frame(4, dark));
        const auto measured = carryOverPercent(frames, {0, 1, 2, 3});
        ASSERT_TRUE(measured);
        // The leftover is judged against the settled lit level, which itself includes carry-over.
        // For 5 %, 400 counts over 8400 give 4.76 %, not 5 %.
        EXPECT_NEAR(*measured, 100 * carry / (100 + carry), 1e-9);
    }
    // Three equal frames hold no step from light to dark, so the result is empty instead of a
    // misleading 0.
    EXPECT_FALSE(carryOverPercent({Frame(4, 10.0), Frame(4, 10.0), Frame(4, 10.0)}, {0}));

    // The default limit lies between 0.1 and 1.0 %. A lag of 1.0 % fails with or without the
    // second figure, and a lag that was not measured fails too.
    AcceptanceLimits limits;
    EXPECT_TRUE(lagCheck(0.1, 2.9, true, limits).pass());
    EXPECT_FALSE(lagCheck(1.0, 2.9, true, limits).pass());
    EXPECT_FALSE(lagCheck(1.0, std::nullopt, false, limits).pass());
    EXPECT_FALSE(lagCheck(std::nullopt, 2.9, true, limits).pass());
}

// Gaussian lines of a known width on a sloping continuum, placed `shift` nm off their table.
Frame lineSpectrum(const std::vector<double> &wavelengths, const std::vector<double> &lines, double shift, double fwhm)
{
    Frame spectrum(wavelengths.size());
    // The full width at half maximum of a Gaussian is 2.3548 sigma, so 0.9 nm gives a sigma of
    // about 0.38 nm.
    const double sigma = fwhm / 2.3548200450309493;
    for (std::size_t i = 0; i < wavelengths.size(); ++i) {
        // The continuum rises by 0.1 count per nm, so a line search cannot assume a flat
        // background.
        spectrum[i] = 200 + 0.1 * wavelengths[i];
        for (double line : lines) {
            // A positive shift puts the line at a longer wavelength than its tabulated one, which
            // must show as a positive residual.
            const double x = (wavelengths[i] - line - shift) / sigma;
            spectrum[i] += 5000 * std::exp(-0.5 * x * x);
        }
    }
    return spectrum;
}

std::vector<double> detectorAxis()
{
    std::vector<double> wavelengths(3648);
    for (std::size_t i = 0; i < wavelengths.size(); ++i)
        wavelengths[i] = 200 + 0.26 * double(i) - 1e-6 * double(i * i);
    return wavelengths;
}

TEST(LineCheck, ResidualsAndWidthsOfLinesOfKnownPlaceAndWidth)
{
    const std::vector<double> wavelengths = detectorAxis();
    const std::vector<double> noise(wavelengths.size(), 5.0);
    // The nearest two are 48 nm apart, so even the 2 nm shift below leaves no doubt about which
    // line is which.
    const std::vector<double> lines = {253.65, 404.66, 546.07, 763.51, 811.53, 912.30};
    // Position and width are judged apart: a shift of 2 nm fails the wavelength check alone, and a
    // width of 3 nm fails the resolution check alone.
    struct Case {
        double shift, fwhm;
        bool wavelengthPasses, resolutionPasses;
    } cases[] = {{0.0, 0.9, true, true}, {0.2, 0.9, true, true}, {2.0, 0.9, false, true}, {0.0, 3.0, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shift);
        const LineResult result = lineCheck(lineSpectrum(wavelengths, lines, c.shift, c.fwhm), noise, wavelengths, lines,
                                            AcceptanceLimits{});
        ASSERT_EQ(result.lines.size(), lines.size());
        for (const LineMatch &match : result.lines) {
            // The tolerance of 0.03 nm is about a ninth of a pixel, so a line's place must be
            // found between pixels and not just at the highest one.
            EXPECT_NEAR(match.residualNm(), c.shift, 0.03);
            EXPECT_NEAR(match.fwhmNm, c.fwhm, 0.05 * c.fwhm);
        }
        // All lines are shifted equally, so their RMS residual is the shift itself.
        EXPECT_NEAR(figure(result.wavelength, "RMS residual").value, c.shift, 0.03);
        EXPECT_EQ(result.wavelength.pass(), c.wavelengthPasses);
        EXPECT_EQ(result.resolution.pass(), c.resolutionPasses);
    }
}

TEST(LineCheck, OnlyUnambiguousPairsSoAShiftedAxisIsMeasuredAsItIs)
{
    const std::vector<double> wavelengths = detectorAxis();
    const std::vector<double> noise(wavelengths.size(), 5.0);
    // 407.783 and 710.748 are tabulated but not in the lamp: each lies within the search window
    // of a line that is.
    const std::vector<double> known = {404.656, 407.783, 435.833, 546.074, 576.960, 579.066, 706.722, 710.748, 763.511};
    // What the lamp really emits. The lines at 576.960 and 579.066 are both present but 2.1 nm
    // apart, so they are as ambiguous as the pairs with an absent partner.
    const std::vector<double> lamp = {404.656, 435.833, 546.074, 576.960, 579.066, 706.722, 763.511};
    AcceptanceLimits limits;
    // Only three lines of this table can be used, so the minimum is lowered to let the verdict
    // depend on the shift.
    limits.linesMin = 3;
    for (double shift : {0.1, 0.3, 0.6, 1.0, 2.0}) {
        SCOPED_TRACE(shift);
        const LineResult result = lineCheck(lineSpectrum(wavelengths, lamp, shift, 0.9), noise, wavelengths, known, limits);
        std::vector<double> used;
        for (const LineMatch &match : result.lines)
            used.push_back(match.tabulatedNm);
        // The other six form three close pairs: 404.656 with 407.783, 576.960 with 579.066, and
        // 706.722 with 710.748. Matching any of them to the nearest peak could pair a shifted line
        // with its neighbour and hide the shift.
        EXPECT_EQ(used, (std::vector<double>{435.833, 546.074, 763.511}));
        EXPECT_NEAR(figure(result.wavelength, "largest residual").value, shift, 0.03);
        ASSERT_EQ(result.passedOver.size(), 6u);
        for (const PassedOverLine &line : result.passedOver)
            EXPECT_TRUE(line.why.startsWith(QStringLiteral("ambiguous"))) << line.tabulatedNm << " " << line.why.toStdString();
        // The axis passes at 0.1 and 0.3 nm and fails from 0.6 nm on. The residual must grow with
        // the shift, not shrink to a wrong neighbour's.
        EXPECT_EQ(result.wavelength.pass(), shift <= 0.5);
    }
}

// The mean of lit frames with shot-like noise: tabulated lines missing from the lamp have only
// the noise's bumps near them, which must never be taken for them, whatever the seed.
TEST(LineCheck, BumpsOfTheNoiseAreNeverTakenForLines)
{
    const std::vector<double> wavelengths = detectorAxis();
    const std::vector<double> lamp = {302.15, 365.02, 435.83, 546.07, 696.54, 763.51, 811.53, 912.30};
    // The four absent lines are added at the end, so the table is also not in rising order.
    std::vector<double> tabulated = lamp;
    for (double absent : {710.748, 727.294, 852.144, 866.794})
        tabulated.push_back(absent);
    Frame clean = lineSpectrum(wavelengths, lamp, 0.0, 0.9);
    for (double &value : clean)
        value *= 2;   // lines of 10,000 counts on a continuum of about 600
    // Twenty seeds give twenty sets of noise bumps, so passing does not hang on one lucky draw.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::normal_distribution<double> spread(0, 30);
        // Six frames with a noise of 30 counts leave about 30 / √6 = 12 counts in the mean. The
        // lamp's lines, 10,000 counts high, stand far above that.
        std::vector<Frame> frames(6, clean);
        for (Frame &frame : frames)
            for (double &value : frame)
                value += spread(random);
        Frame mean;
        std::vector<double> noise;
        // Fills both outputs from the same frames, so the line check works with a noise that was
        // measured, not one the test made up.
        meanAndNoise(frames, mean, noise);
        const LineResult result = lineCheck(mean, noise, wavelengths, tabulated, AcceptanceLimits{});
        EXPECT_EQ(result.lines.size(), lamp.size());
        EXPECT_LT(figure(result.wavelength, "largest residual").value, 0.05);
        // Exactly the four absent lines are passed over, each because nothing was found there and
        // not because of a neighbour.
        ASSERT_EQ(result.passedOver.size(), 4u);
        for (const PassedOverLine &line : result.passedOver)
            EXPECT_TRUE(line.why.startsWith(QStringLiteral("no line"))) << line.why.toStdString();
        EXPECT_TRUE(result.wavelength.pass());
    }
}

TEST(LineCheck, NoLinesInNoiseIsAFailNotAFigure)
{
    // The axis runs from 300 to 799.5 nm and so covers both tabulated lines: they are missed
    // because they are not there, not because they fall outside.
    std::vector<double> wavelengths(1000);
    for (std::size_t i = 0; i < wavelengths.size(); ++i)
        wavelengths[i] = 300 + 0.5 * double(i);
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0, 3);
    Frame flat(1000);
    for (double &value : flat)
        value = 100 + noise(random);
    const LineResult result = lineCheck(flat, std::vector<double>(1000, 3.0), wavelengths, {404.66, 546.07}, AcceptanceLimits{});
    EXPECT_TRUE(result.lines.empty());
    EXPECT_EQ(result.passedOver.size(), 2u);
    // With no line matched there is no residual and no width, and neither check may pass on an
    // empty list.
    EXPECT_FALSE(result.wavelength.pass());
    EXPECT_FALSE(result.resolution.pass());
}

TEST(TimingCheck, LostSpectraFromGapsInTheTimeStamps)
{
    // Makes evenly spaced stamps and leaves out the listed ones. The later stamps keep their
    // times, so each omission shows as a longer gap, just as a lost spectrum would.
    const auto stamps = [](uint32_t first, uint32_t step, int count, std::vector<int> missing) {
        std::vector<uint32_t> result;
        for (int i = 0; i < count; ++i)
            if (std::find(missing.begin(), missing.end(), i) == missing.end())
                result.push_back(first + uint32_t(i) * step);
        return result;
    };
    EXPECT_EQ(lostBetween(stamps(0, 370, 100, {})), 0u);
    // The gap around 10 is two steps long, so one spectrum is lost. The gap around 50 and 51 is
    // three steps, so two are, which makes 3.
    EXPECT_EQ(lostBetween(stamps(0, 370, 100, {10, 50, 51})), 3u);
    // The start is 256 below the wrap, so the second stamp is 370 - 256 = 114. Unsigned
    // subtraction still gives 370 between the two, and no loss may be seen.
    EXPECT_EQ(lostBetween(stamps(0xFFFFFF00u, 370, 100, {})), 0u);   // the counter wraps

    // Two runs are judged: the paced one against the integration time that was set, the fast one
    // for lost spectra. 20 ms correspond to 2000 stamp units, so one unit is 10 µs.
    TimingRuns runs;
    runs.integrationMs = 20;
    runs.pacedStamps = stamps(5, 2000, 12, {});
    runs.fastStamps = stamps(0, 370, 100, {});
    EXPECT_TRUE(timingCheck(runs, AcceptanceLimits{}).pass());
    // A single lost spectrum out of 100 is enough to fail the check.
    runs.fastStamps = stamps(0, 370, 100, {30});
    EXPECT_FALSE(timingCheck(runs, AcceptanceLimits{}).pass());
    // The fast run is made complete again, so the failure below can come from the paced run's
    // period alone.
    runs.fastStamps = stamps(0, 370, 100, {});
    runs.pacedStamps = stamps(5, 2100, 12, {});   // 21 ms for 20 ms set: 5 % slow
    const CheckResult slow = timingCheck(runs, AcceptanceLimits{});
    EXPECT_NEAR(figure(slow, "frame period error").value, 5.0, 1e-9);
    EXPECT_FALSE(slow.pass());
}

TEST(LoopbackChecks, EveryLevelAndVoltageReadBack)
{
    // In each probe the last field is the error code of the call, with 0 for success.
    std::vector<DigitalProbe> digital = {{0, 0, 1, 1, 0}, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 0}};
    EXPECT_TRUE(digitalLoopbackCheck(digital).pass());
    digital[2].levelRead = 0;
    const CheckResult stuck = digitalLoopbackCheck(digital);
    EXPECT_FALSE(stuck.pass());
    // Channels are counted from 0 in the probe and from 1 in the note, so index 1 appears as DO2
    // and DI2.
    EXPECT_EQ(stuck.note, QStringLiteral("DO2=1 read DI2=0"));
    // The level matches again, but the call returned an error, so the reading does not count.
    digital[2] = {1, 1, 1, 1, -4};
    EXPECT_FALSE(digitalLoopbackCheck(digital).pass());
    // Without any probe nothing was shown to work, so an empty list must not pass.
    EXPECT_FALSE(digitalLoopbackCheck({}).pass());

    // A reading 0.02 V off the 5 V that was set is within the default tolerance; the 0.2 V set
    // below is not.
    std::vector<AnalogProbe> analog = {{0, 5, 0.0, 0.001, 0}, {0, 5, 5.0, 4.98, 0}};
    EXPECT_TRUE(analogLoopbackCheck(analog, AcceptanceLimits{}).pass());
    analog[1].voltsRead = 5.2;
    EXPECT_FALSE(analogLoopbackCheck(analog, AcceptanceLimits{}).pass());
    // As with the digital lines, an error code fails the probe even when the voltage is exact.
    analog[1] = {0, 5, 5.0, 5.0, -12};
    EXPECT_FALSE(analogLoopbackCheck(analog, AcceptanceLimits{}).pass());
}

TEST(DeviceChecks, CommunicationStepsAndAPlausibleRecord)
{
    // All six steps must succeed. Clearing one checks that the note names just the step that
    // failed.
    CommunicationSteps steps{true, true, true, true, true, true};
    EXPECT_TRUE(communicationCheck(steps).pass());
    steps.versionsRead = false;
    EXPECT_EQ(communicationCheck(steps).note, QStringLiteral("failed: versions"));

    // Polynomial coefficients from the constant term up, giving the same axis as detectorAxis():
    // 200 nm at pixel 0 and about 1135 nm at pixel 3647.
    const float factory[5] = {200.0f, 0.26f, -1e-6f, 0.0f, 0.0f};
    RecordFacts facts{5, 3648, 3648, polynomialWavelengths(factory, 3648)};
    EXPECT_TRUE(recordCheck(facts, AcceptanceLimits{}).pass());
    struct Case {
        const char *what;
        RecordFacts facts;
    };
    // Starts at 1100 nm and loses 0.26 nm per pixel. Wavelengths have to rise along the detector.
    const float falling[5] = {1100.0f, -0.26f, 0.0f, 0.0f, 0.0f};
    // Rises as it should but ends near 100 + 0.4 * 3647 = 1559 nm, too far for the check's range.
    const float wide[5] = {100.0f, 0.4f, 0.0f, 0.0f, 0.0f};
    // Each case departs from the good record above in the one respect it is named for. Code 19 is
    // just past the last known detector code, 18.
    const Case bad[] = {
        {"unknown code", {19, 3648, 3648, facts.wavelengths}},
        {"pixel count", {5, 2048, 3648, facts.wavelengths}},
        {"falling", {5, 3648, 3648, polynomialWavelengths(falling, 3648)}},
        {"beyond range", {5, 3648, 3648, polynomialWavelengths(wide, 3648)}},
        {"no wavelengths", {5, 3648, 3648, {}}},
    };
    for (const Case &c : bad)
        EXPECT_FALSE(recordCheck(c.facts, AcceptanceLimits{}).pass()) << c.what;
}

TEST(AcceptanceLimits, ShippedDefaultsForEveryDetectorAndAFileOverThem)
{
    // An empty path selects the limits that come with the program.
    LimitsFile shipped;
    QString error;
    ASSERT_TRUE(loadLimits(QString(), shipped, error)) << error.toStdString();
    // Named for a reader of the report, and traced by their version and checksum.
    EXPECT_EQ(shipped.name, QStringLiteral("built-in limits"));
    EXPECT_FALSE(shipped.version.isEmpty());
    // A SHA-256 checksum written in hexadecimal is 64 characters long.
    EXPECT_EQ(shipped.sha256.size(), 64);
    for (int code = 1; code <= 18; ++code)
        EXPECT_EQ(shipped.detectors.count(code), 1u) << code;
    // The two detector codes differ in this limit, which proves that forDetector() picks the entry
    // by code.
    EXPECT_DOUBLE_EQ(shipped.forDetector(5).shortestIntegrationMs, 0.01);
    EXPECT_DOUBLE_EQ(shipped.forDetector(10).shortestIntegrationMs, 1.0);

    QTemporaryDir folder;
    // Returns the path of the written file. The QFile is closed, and its data flushed, when the
    // lambda ends, so loadLimits can read the full text right away.
    const auto write = [&](const char *name, const QByteArray &text) {
        QFile file(folder.filePath(QLatin1String(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    };
    LimitsFile overridden;
    const QString path = write("lab.json", R"({"default": {"dsnuMaxCounts": 4}, "detectors": {"5": {"lagMaxPercent": 0.2}}})");
    ASSERT_TRUE(loadLimits(path, overridden, error)) << error.toStdString();
    EXPECT_EQ(overridden.name, path);
    // The checksum is taken over the file's bytes as written, so this text must match the one
    // above to the last character, spaces included.
    EXPECT_EQ(overridden.sha256, QString::fromLatin1(QCryptographicHash::hash(R"({"default": {"dsnuMaxCounts": 4}, "detectors": {"5": {"lagMaxPercent": 0.2}}})",
                                                                               QCryptographicHash::Sha256)
                                                          .toHex()));
    // Limits are laid over each other: the file's default section reaches detector 5 too, and that
    // detector's own entry then adds to it.
    EXPECT_DOUBLE_EQ(overridden.forDetector(5).dsnuMaxCounts, 4);
    EXPECT_DOUBLE_EQ(overridden.forDetector(5).lagMaxPercent, 0.2);
    EXPECT_DOUBLE_EQ(overridden.forDetector(5).shortestIntegrationMs, 0.01);   // kept from the shipped file
    // An entry for detector 5 must leave detector 10 as shipped.
    EXPECT_DOUBLE_EQ(overridden.forDetector(10).lagMaxPercent, shipped.forDetector(10).lagMaxPercent);

    // One fault each: no JSON, an unknown limit name, an unknown detector code, a string where a
    // number belongs and an unknown section. Unknown names are refused so that a typing error
    // cannot quietly leave a limit at its default.
    for (const QByteArray &bad : {QByteArray("not json"), QByteArray(R"({"default": {"dsnu": 4}})"),
                                  QByteArray(R"({"detectors": {"19": {}}})"), QByteArray(R"({"default": {"dsnuMaxCounts": "4"}})"),
                                  QByteArray(R"({"limits": {}})")}) {
        // Starts as a copy of good limits, to see that a failed load leaves their name in place.
        LimitsFile kept = shipped;
        EXPECT_FALSE(loadLimits(write("bad.json", bad), kept, error)) << bad.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(kept.name, shipped.name);
    }
    EXPECT_FALSE(loadLimits(folder.filePath(QStringLiteral("missing.json")), overridden, error));
}

TEST(AcceptanceReport, JsonHasTheVerdictDeviceLimitsAndEveryCheck)
{
    // Each field gets its own value, so a field written under the wrong key is noticed.
    AcceptanceReport report;
    report.serialNumber = QStringLiteral("2301001U1");
    report.limitsName = QStringLiteral("built-in limits");
    report.limitsSha256 = QString(64, QLatin1Char('a'));
    report.runId = QStringLiteral("6f1c1f1e-8d3b-4f5e-9a51-2a3c4d5e6f70");
    report.bench = QStringLiteral("bench 3");
    report.operatorName = QStringLiteral("kim");
    report.programVersion = QStringLiteral("1.2.0");
    report.recordings.push_back({QStringLiteral("frames/01-dark-short.h5"), QString(64, QLatin1Char('b'))});
    CheckResult pass;
    pass.id = QStringLiteral("timing");
    // A value of 0 against a limit of 0 passes: a limit is the highest value still allowed.
    pass.figures.push_back({QStringLiteral("spectra lost"), 0, 0, QStringLiteral("spectra")});
    report.checks.push_back(pass);
    QJsonObject json = reportJson(report);
    EXPECT_EQ(json.value(QStringLiteral("verdict")).toString(), QStringLiteral("pass"));
    const QJsonObject limits = json.value(QStringLiteral("limits")).toObject();
    EXPECT_EQ(limits.value(QStringLiteral("name")).toString(), report.limitsName);
    EXPECT_EQ(limits.value(QStringLiteral("sha256")).toString(), report.limitsSha256);
    EXPECT_EQ(json.value(QStringLiteral("runId")).toString(), report.runId);
    EXPECT_EQ(json.value(QStringLiteral("bench")).toString(), report.bench);
    EXPECT_EQ(json.value(QStringLiteral("operator")).toString(), report.operatorName);
    EXPECT_EQ(json.value(QStringLiteral("programVersion")).toString(), report.programVersion);
    EXPECT_EQ(json.value(QStringLiteral("recordingFiles")).toArray().at(0).toObject().value(QStringLiteral("sha256")).toString(),
              report.recordings.front().sha256);
    EXPECT_EQ(json.value(QStringLiteral("device")).toObject().value(QStringLiteral("serialNumber")).toString(), report.serialNumber);
    const QJsonObject check = json.value(QStringLiteral("checks")).toArray().at(0).toObject();
    EXPECT_EQ(check.value(QStringLiteral("id")).toString(), QStringLiteral("timing"));
    EXPECT_EQ(check.value(QStringLiteral("verdict")).toString(), QStringLiteral("pass"));
    // With -1 as the default, a missing or null value is not mistaken for the real 0.
    EXPECT_EQ(check.value(QStringLiteral("value")).toDouble(-1), 0.0);
    EXPECT_EQ(check.value(QStringLiteral("limit")).toDouble(-1), 0.0);
    EXPECT_EQ(check.value(QStringLiteral("unit")).toString(), QStringLiteral("spectra"));

    // A check that could not be measured leaves the run incomplete, with null figures.
    report.checks.push_back(notMeasured(QStringLiteral("dark"), QStringLiteral("no frames")));
    json = reportJson(report);
    EXPECT_EQ(json.value(QStringLiteral("verdict")).toString(), QStringLiteral("incomplete"));
    EXPECT_EQ(json.value(QStringLiteral("checks")).toArray().at(1).toObject().value(QStringLiteral("verdict")).toString(),
              QStringLiteral("not measured"));
    // Null rather than 0, so a reader cannot take a missing measurement for a perfect one.
    EXPECT_TRUE(json.value(QStringLiteral("checks")).toArray().at(1).toObject().value(QStringLiteral("value")).isNull());
    // A check is shown by its failing figure: value, limit and name.
    CheckResult dark;
    dark.id = QStringLiteral("dark");
    // The noise of 5.989 is within its limit of 15, while 5 hot pixels exceed 0. The second figure
    // must therefore be the one shown, though it is not the first.
    dark.figures.push_back({QStringLiteral("temporal noise"), 5.989, 15, QStringLiteral("counts")});
    dark.figures.push_back({QStringLiteral("hot pixels"), 5, 0, QStringLiteral("pixels")});
    report.checks.push_back(dark);
    json = reportJson(report);
    // The report now holds a passed, an unmeasured and a failed check. The failure outranks the
    // unmeasured one, which in turn outranked the pass above.
    EXPECT_EQ(json.value(QStringLiteral("verdict")).toString(), QStringLiteral("fail"));
    const QJsonObject failed = json.value(QStringLiteral("checks")).toArray().at(2).toObject();
    EXPECT_EQ(failed.value(QStringLiteral("figure")).toString(), QStringLiteral("hot pixels"));
    EXPECT_EQ(failed.value(QStringLiteral("value")).toDouble(), 5.0);
    EXPECT_EQ(failed.value(QStringLiteral("limit")).toDouble(-1), 0.0);
    // Read back, the report is the same document.
    EXPECT_EQ(reportJson(reportFromJson(json)), json);

    // A test that was stopped is incomplete, whatever it had found so far.
    report.checks.resize(1);
    // Only the passed timing check is left, which alone gave the verdict pass at the start, so the
    // changed verdict comes from this flag.
    report.stopped = true;
    EXPECT_EQ(reportJson(report).value(QStringLiteral("verdict")).toString(), QStringLiteral("incomplete"));
}

}  // namespace
