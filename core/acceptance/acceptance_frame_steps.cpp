// The checks measured from frames: each takes its acquisitions through the context and hands the
// frames to its pure check. The dark check leaves the dark model, the linearity check's probe the
// exposure for full scale, and the checks of the light after them use both.
#include "acceptance/acceptance_context.h"
#include "acceptance/acceptance_steps.h"

#include "acceptance/check_verdict.h"
#include "acceptance/dark_check.h"
#include "acceptance/lag_check.h"
#include "acceptance/line_check.h"
#include "acceptance/linearity_check.h"
#include "acceptance/saturation_check.h"
#include "acceptance/timing_check.h"
#include "calibration/known_lines.h"
#include "session/device_session.h"

#include <algorithm>
#include <cmath>

namespace {

using Acquired = AcceptanceContext::Acquired;

constexpr int DarkShortFrames = 16;
constexpr double DarkShortMs = 10.0;
constexpr int DarkLongFrames = 6;
constexpr double DarkLongMs = 500.0;
constexpr double ProbeMs = 1.0;
constexpr int SweepSteps = 10;               // 5 % to 95 % of full scale
constexpr int FramesPerStep = 7;             // the first of each run is left out: nothing before it to carry
constexpr double PacedMs = 20.0;
constexpr int PacedFrames = 12;
constexpr int FastFramesMost = 800;
// Pixel values that one RAM run may hold; checkTiming divides it by the pixel count to limit the
// number of spectra.
constexpr uint32_t RamPixels = 4u * 1024u * 1024u;
constexpr int LitFramesBeforeShutting = 4;
constexpr int DarkFramesAfterShutting = 3;
constexpr double LagFramePeriodMs = 50.0;
constexpr int LagAttempts = 3;
// One period of 48 MHz is 1000 / 48 = 125 / 6, about 20.83 ns.
constexpr double NanosecondsPerDelayCount = 125.0 / 6.0;   // the board's 48 MHz clock

// Why a check of the light was not measured.
CheckResult withoutLight(const AcceptanceContext &c, const QString &id)
{
    // Goes from the earliest cause to the latest: a recording that failed or a dark that was lit
    // also leaves no light reading, so testing for light first would blame the lamp.
    if (!c.fileError.isEmpty())
        return notMeasured(id, c.fileError);
    if (c.darkLit)
        return notMeasured(id, QStringLiteral("the dark frames were lit, so there is no dark to subtract: cover the entrance "
                                              "or check the shutter, then start again"));
    return notMeasured(id, c.darkSignal.empty() ? QStringLiteral("no dark frames to subtract")
                                                : QStringLiteral("no light reached the detector: turn the lamp on, uncover "
                                                                 "the entrance or check the shutter, then start again"));
}

// A probe sets the exposure for full scale, and which pixels the light reaches.
void takeProbe(AcceptanceContext &c)
{
    // Without a dark model c.light is left as it was, and withoutLight then names the missing dark
    // as the reason.
    if (c.darkSignal.empty())
        return;
    const Acquired probe = c.acquire(QStringLiteral("probe"), c.settingsFor(ProbeMs), 2);
    // The last of the two frames is used, so the one before it had the same exposure.
    if (probe.error.isEmpty() && !probe.frames.empty())
        c.light = probeLight(probe.frames.back(), ProbeMs, c.darkSignal, c.temporalNoise, c.limits.fullScaleCounts);
}

// One run of the lag check at `halfMs`: the light is shut after a few frames; the carry-over into
// the first dark frame, or nothing with `error` saying why.
std::optional<double> lagRun(AcceptanceContext &c, double halfMs, const QString &name, QString &error)
{
    // Zero while the light is on; afterwards the number of frames taken when the shutter was told
    // to close. The handler below uses it to tell its two phases apart.
    std::size_t shutAfter = 0;
    int darkSeen = 0;
    double litLevel = 0;
    // Paced by a delay before each integration, so that no frame is lost unread while the
    // shutter closes: the first dark frame is the one that counts.
    MeasurementSettings paced = c.settingsFor(halfMs);
    // Fills the frame up to 50 ms: a 20 ms integration needs 30 ms more, which is about 1,440,000
    // delay counts. From 50 ms on the plain delay of 1 is kept.
    if (halfMs < LagFramePeriodMs)
        paced.IntegrationDelay = 1 + uint32_t((LagFramePeriodMs - halfMs) * 1e6 / NanosecondsPerDelayCount);
    Acquired run = c.acquire(name, paced, -1, [&](const std::vector<Frame> &frames) {
        if (frames.empty())
            return true;
        const double level = meanOver(c.darkSignal.subtract(frames.back(), halfMs), c.light.bright);
        if (shutAfter == 0) {
            litLevel = level;
            // With four lit frames the shutter closes from within the handler, while the run goes
            // on. litLevel keeps the level of that last frame as the reference for the dark ones.
            if (frames.size() >= std::size_t(LitFramesBeforeShutting)) {
                shutAfter = frames.size();
                c.setLight(false);
            }
            return true;
        }
        // Frames still lit after the command do not count: one is dark below half the lit level,
        // for example under 15000 for a lit level of 30000. The run ends at three dark frames, or
        // 200 frames after the closing if the shutter never darkens the detector.
        darkSeen += level < litLevel / 2 ? 1 : 0;
        return darkSeen < DarkFramesAfterShutting && frames.size() < shutAfter + 200;
    });
    // The light comes back before the errors are looked at, so a failed run does not leave the
    // shutter closed for the next check.
    c.setLight(true);
    error = run.error;
    if (!run.error.isEmpty())
        return std::nullopt;
    // Looks at the time stamps as well as the levels: with a spectrum missing at the edge, the
    // frame taken for the first dark one could be a later one, and its carry-over would read too
    // low.
    if (spectrumLostAtTheShutting(run.frames, c.light.bright, run.stamps)) {
        error = QStringLiteral("a spectrum was lost next to the first dark one, whose lag needs its neighbour");
        return std::nullopt;
    }
    return carryOverPercent(run.frames, c.light.bright);
}

// A lost spectrum is chance: the run is taken again a few times before it is given up.
std::optional<double> lagRuns(AcceptanceContext &c, double halfMs, const QString &name, QString &error)
{
    std::optional<double> carry;
    // Each attempt records under its own name: lag, lag-2, lag-3. The loop ends at the first
    // value, at a stop, or at an error other than a lost spectrum.
    for (int attempt = 1; attempt <= LagAttempts && !carry && !c.stopRequested(); ++attempt) {
        error.clear();
        carry = lagRun(c, halfMs, attempt == 1 ? name : QStringLiteral("%1-%2").arg(name).arg(attempt), error);
        // The retry recognises a lost spectrum by the opening words of lagRun's error, so that
        // text and both comparisons here have to change together.
        if (!carry && !error.startsWith(QStringLiteral("a spectrum was lost")))
            break;
    }
    if (!carry && error.startsWith(QStringLiteral("a spectrum was lost")))
        error = QStringLiteral("in each of %1 runs %2: see the timing check's lost spectra, then start again")
                    .arg(LagAttempts)
                    .arg(error);
    return carry;
}

}  // namespace

namespace acceptance_steps {

// Dark: the shutter closed.
void checkDark(AcceptanceContext &c)
{
    // Takes a short and a long exposure in the dark, since the model needs two exposure times to
    // tell a fixed offset from a signal that grows with time. What it leaves in the context
    // decides whether the checks that need light can run at all.
    c.startCheck(QStringLiteral("dark"));
    DarkFrames dark;
    dark.shortMs = DarkShortMs;
    dark.longMs = DarkLongMs;
    QString darkError;
    if (!c.setLight(false)) {
        // setLight says only that it failed, so the reason is worked out here: a stop comes first,
        // as a declined prompt also requests one.
        darkError = c.stopRequested() ? QStringLiteral("stopped")
                    : c.options.shutterOutput ? QStringLiteral("the shutter output could not be set")
                                              : QStringLiteral("no shutter output and nobody to ask to cover the entrance");
    } else {
        Acquired shortRun = c.acquire(QStringLiteral("dark-short"), c.settingsFor(DarkShortMs), DarkShortFrames);
        Acquired longRun = c.acquire(QStringLiteral("dark-long"), c.settingsFor(DarkLongMs), DarkLongFrames);
        // Both runs are attempted whatever the first one gave, and the earlier error is the one
        // reported.
        darkError = !shortRun.error.isEmpty() ? shortRun.error : longRun.error;
        dark.shortFrames = std::move(shortRun.frames);
        dark.longFrames = std::move(longRun.frames);
    }
    // Also after a failure, so that the checks that follow do not find the entrance covered.
    c.setLight(true);
    CheckResult darkResult = darkCheck(dark, c.limits);
    if (!darkError.isEmpty())
        darkResult = notMeasured(QStringLiteral("dark"), darkError);
    // Frames that were taken without error but that darkCheck would not judge are treated as lit.
    // This has to be worked out from darkResult, since the context keeps no verdicts of its own
    // beyond the report.
    c.darkLit = darkError.isEmpty() && verdictOf(darkResult) == CheckVerdict::NotMeasured && !dark.shortFrames.empty();
    c.finishCheck(darkResult);
    // An empty model stops the probe, and with it the checks that rely on the light. Lit frames
    // must not become a model, as light would then be subtracted from every later frame.
    c.darkSignal = c.darkLit || dark.shortFrames.empty() || dark.longFrames.empty()
                       ? DarkModel{}
                       : darkModel(meanFrame(dark.shortFrames), DarkShortMs, meanFrame(dark.longFrames), DarkLongMs);
    if (!dark.shortFrames.empty())
        c.report.plots.darkMeans = meanFrame(dark.shortFrames);
    // Relies on darkCheck putting the temporal noise first among its figures. If there is none, or
    // it is not finite, the context keeps its starting value of 10, which the probe then uses.
    if (!darkResult.figures.empty() && std::isfinite(darkResult.figures.front().value))
        c.temporalNoise = darkResult.figures.front().value;
}

// Takes the probe first, whose full-scale exposure also serves the saturation, lag and line
// checks, so it must run before them. Then it sweeps the exposure and gives the frames to the pure
// check, which yields both the linearity and the points of the photon transfer plot.
void checkLinearity(AcceptanceContext &c)
{
    c.startCheck(QStringLiteral("linearity"));
    takeProbe(c);
    if (!c.haveLight()) {
        c.finishCheck(withoutLight(c, QStringLiteral("linearity")));
        return;
    }
    std::vector<SweepStep> sweep;
    QString error;
    for (int k = 0; k < SweepSteps && error.isEmpty(); ++k) {
        // Evenly spaced shares: k = 0 gives 0.05, k = 4 gives 0.45 and k = 9 gives 0.95. With full
        // scale at 40 ms that is 2 to 38 ms, and an exposure below the detector's shortest is
        // raised to it.
        const double share = 0.05 + 0.9 * k / (SweepSteps - 1);
        const double ms = std::max(c.limits.shortestIntegrationMs, share * c.light.fullScaleMs);
        Acquired run = c.acquire(QStringLiteral("linearity-%1").arg(k + 1), c.settingsFor(ms), FramesPerStep);
        error = run.error;
        // The settings hold the exposure as a float, so the same rounding is applied here: the
        // dark is subtracted for the time the device was really given. A step that failed is still
        // added, and its error ends the loop.
        sweep.push_back({double(float(ms)), litFrames(run.frames, c.darkSignal, double(float(ms)))});
    }
    LinearityResult linearity = linearityCheck(sweep, c.light.bright, c.light.transfer, c.limits);
    AcceptancePlots &plots = c.report.plots;
    plots.sweep = linearity.sweep;
    plots.transfer = linearity.transfer;
    std::vector<double> means, variances;
    for (const PhotonTransferPoint &point : linearity.transfer) {
        means.push_back(point.mean);
        variances.push_back(point.variance);
    }
    // Fits variance against mean over the transfer points, for the line drawn through the plot.
    fitLine(means, variances, plots.transferOffset, plots.transferGain);
    // The plots are filled before this, so they show the steps that were taken even when the check
    // itself counts as not measured.
    if (!error.isEmpty())
        linearity.check = notMeasured(QStringLiteral("linearity"), error);
    c.finishCheck(linearity.check);
}

void checkSaturation(AcceptanceContext &c)
{
    c.startCheck(QStringLiteral("saturation"));
    if (!c.haveLight()) {
        c.finishCheck(withoutLight(c, QStringLiteral("saturation")));
        return;
    }
    // Twice the full-scale exposure drives the lit pixels well past the limit. The last of the
    // three frames is judged together with the flags at the same index.
    const Acquired run = c.acquire(QStringLiteral("saturation"), c.settingsFor(2.0 * c.light.fullScaleMs), 3);
    c.finishCheck(run.error.isEmpty() && !run.frames.empty() ? saturationCheck(run.frames.back(), run.flags.back(), c.limits)
                                                             : notMeasured(QStringLiteral("saturation"), run.error));
}

void checkLag(AcceptanceContext &c)
{
    c.startCheck(QStringLiteral("lag"));
    if (!c.haveLight()) {
        c.finishCheck(withoutLight(c, QStringLiteral("lag")));
        return;
    }
    if (!c.options.shutterOutput) {
        // An operator's hand is slower than a frame: the frame it darkens half would pass for lag.
        c.finishCheck(notMeasured(QStringLiteral("lag"),
                                  QStringLiteral("needs a shutter output: the light has to go off between two frames; give the "
                                                 "shutter's output and start again")));
        return;
    }
    // Half of full scale leaves the lit level far above the dark without saturating, so the
    // carry-over can be given as a share of it.
    const double halfMs = std::max(c.limits.shortestIntegrationMs, 0.5 * c.light.fullScaleMs);
    QString error;
    std::optional<double> withPrescan;
    // The runs with prescan come first, in the mode the device is already in; the mode is then
    // switched off for the second set and on again for the checks that follow.
    if (c.prescanSupported)
        withPrescan = lagRuns(c, halfMs, QStringLiteral("lag-prescan"), error);
    QString errorWithout;
    std::optional<double> withoutPrescan;
    // A device without prescan goes straight to this run. If switching it off fails, the run is
    // left out, since its figure would be of the wrong mode.
    if (!c.prescanSupported || c.session.setPrescanMode(false) == 0)
        withoutPrescan = lagRuns(c, halfMs, QStringLiteral("lag"), errorWithout);
    if (c.prescanSupported)
        c.session.setPrescanMode(true);
    CheckResult lag = lagCheck(withPrescan, withoutPrescan, c.prescanSupported, c.limits);
    // One note serves both sets of runs, so an error with prescan hides one without it.
    lag.note = !error.isEmpty() ? error : errorWithout;
    c.finishCheck(lag);
}

// One acquisition serves two results, wavelength and resolution, so every way out of here finishes
// both.
void checkLines(AcceptanceContext &c)
{
    c.startCheck(QStringLiteral("wavelength"));
    if (!c.haveLight()) {
        c.finishCheck(withoutLight(c, QStringLiteral("wavelength")));
        c.finishCheck(withoutLight(c, QStringLiteral("resolution")));
        return;
    }
    // At 60 % of full scale the brightest lines keep clear of saturation while weaker ones still
    // stand out.
    const double lineMs = std::max(c.limits.shortestIntegrationMs, 0.6 * c.light.fullScaleMs);
    const Acquired run = c.acquire(QStringLiteral("lines"), c.settingsFor(lineMs), FramesPerStep);
    // A single frame is refused as well: there would be nothing to compare it with for the noise.
    if (!run.error.isEmpty() || run.frames.size() <= 1) {
        c.finishCheck(notMeasured(QStringLiteral("wavelength"), run.error));
        c.finishCheck(notMeasured(QStringLiteral("resolution"), run.error));
        return;
    }
    Frame spectrum;
    std::vector<double> noise;
    meanAndNoise(litFrames(run.frames, c.darkSignal, double(float(lineMs))), spectrum, noise);
    // The calibration's built-in lines, not the operator's list: the report does not depend on a
    // file kept elsewhere.
    LineResult lines = lineCheck(spectrum, noise, c.session.device().Wavelengths, wavelengthsOf(builtInKnownLines()), c.limits);
    c.report.plots.lines = lines.lines;
    c.report.plots.passedOver = lines.passedOver;
    c.finishCheck(lines.wavelength);
    // Started only now, because lineCheck has already worked out both results from the same
    // spectrum.
    c.startCheck(QStringLiteral("resolution"));
    c.finishCheck(lines.resolution);
}

// Looks at two extremes: a paced run of single measurements and one burst into the device's RAM at
// the shortest integration. It needs only the time stamps and the measurements without a spectrum,
// so it runs without light or a dark model.
void checkTiming(AcceptanceContext &c)
{
    c.startCheck(QStringLiteral("timing"));
    TimingRuns runs;
    runs.integrationMs = PacedMs;
    const Acquired paced = c.acquire(QStringLiteral("timing-paced"), c.settingsFor(PacedMs), PacedFrames);
    // Limited by memory on large detectors: 2048 pixels would allow 2048 spectra, so 800 are
    // taken, while 8192 pixels allow only 512.
    const auto fastCount = uint16_t(std::min<uint32_t>(FastFramesMost, RamPixels / c.pixels));
    // A count of 1 because a single measurement fills the RAM with all the spectra, and the host
    // does not have to keep pace between them.
    const Acquired fast = c.acquire(QStringLiteral("timing-fastest"), c.settingsFor(c.limits.shortestIntegrationMs, fastCount), 1);
    runs.pacedStamps = paced.stamps;
    runs.fastStamps = fast.stamps;
    runs.measurementsWithoutSpectrum = paced.withoutSpectrum + fast.withoutSpectrum;
    const QString error = !paced.error.isEmpty() ? paced.error : fast.error;
    c.finishCheck(error.isEmpty() ? timingCheck(runs, c.limits) : notMeasured(QStringLiteral("timing"), error));
}

}  // namespace acceptance_steps
