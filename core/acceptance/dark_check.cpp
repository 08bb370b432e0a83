/*
 * Judges a detector's dark signal from two sets of frames. Their means give a straight line per
 * pixel, offset plus dark current times integration time, and the slopes serve twice: their spread
 * shows whether light reached the detector, and their distance from the median picks out the hot
 * pixels. Frames that look lit end the check as not measured, before any figure is formed.
 */
#include "acceptance/dark_check.h"

#include <QStringList>

#include <algorithm>

namespace {

// More pixels than this clipped in the long dark frames: light, not hot pixels.
constexpr double LitClippedShare = 0.05;

}  // namespace

CheckResult darkCheck(const DarkFrames &frames, const AcceptanceLimits &limits)
{
    // Written as a negated comparison so that a NaN time is refused too; the slope divides by the
    // difference of the two times.
    if (frames.shortFrames.size() < 2 || frames.longFrames.empty() || !(frames.longMs > frames.shortMs))
        return notMeasured(QStringLiteral("dark"), QStringLiteral("too few dark frames"));
    const Frame shortMean = meanFrame(frames.shortFrames);
    // The model comes back empty when the two means differ in length, so past the next test a
    // pixel index is valid in both the slopes and shortMean.
    const DarkModel model = darkModel(shortMean, frames.shortMs, meanFrame(frames.longFrames), frames.longMs);
    if (model.empty())
        return notMeasured(QStringLiteral("dark"), QStringLiteral("dark frames of different lengths"));

    // Light has a spectrum: it makes the dark current of most pixels differ, where hot pixels are
    // a few; and bright light clips a share of the long frames that no dark current does. Figures
    // of lit frames would be the lamp's, not the dark's.
    const double spread = robustSigma(model.slope);
    const Frame longMean = meanFrame(frames.longFrames);
    // Counts a pixel as clipped from 99 % of full scale: with a full scale of 60000 counts, from
    // 59400.
    const auto clipped = std::count_if(longMean.begin(), longMean.end(),
                                       [&](double value) { return value >= 0.99 * limits.fullScaleCounts; });
    const double clippedShare = longMean.empty() ? 0.0 : double(clipped) / double(longMean.size());
    if (spread > limits.hotPixelExcessPerMs || clippedShare > LitClippedShare)
        return notMeasured(QStringLiteral("dark"),
                           QStringLiteral("the dark frames are lit (their dark current varies by %1 counts/ms from pixel to pixel, "
                                          "%2 % of the pixels clip at %3 ms): cover the entrance or check the shutter, then start again")
                               .arg(spread, 0, 'f', 1)
                               .arg(100.0 * clippedShare, 0, 'f', 0)
                               .arg(frames.longMs));
    // The median is hardly moved by a few hot pixels, which would pull a mean towards themselves
    // and hide their own excess.
    const double typicalCurrent = median(model.slope);
    std::vector<std::size_t> hot;
    std::vector<double> coldMeans;
    for (std::size_t i = 0; i < model.slope.size(); ++i) {
        // With a median of 2 counts/ms and a limit of 10, a pixel at 11 stays cold (9 above) and
        // one at 13 is hot (11 above).
        if (model.slope[i] - typicalCurrent > limits.hotPixelExcessPerMs)
            hot.push_back(i);
        else
            coldMeans.push_back(shortMean[i]);
    }

    CheckResult result;
    result.id = QStringLiteral("dark");
    // Temporal noise goes first because the first figure is the one the check is shown by when
    // none fails.
    result.figures.push_back({QStringLiteral("temporal noise"), median(temporalDeviation(frames.shortFrames)),
                              limits.temporalNoiseMaxCounts, QStringLiteral("counts")});
    result.figures.push_back({QStringLiteral("offset"), mean(shortMean), limits.darkOffsetMaxCounts, QStringLiteral("counts")});
    result.figures.push_back({QStringLiteral("DSNU"), standardDeviation(coldMeans), limits.dsnuMaxCounts, QStringLiteral("counts")});
    // The NaN limit means the dark current is shown but not judged.
    result.figures.push_back({QStringLiteral("dark current"), typicalCurrent, std::nan(""), QStringLiteral("counts/ms")});
    result.figures.push_back({QStringLiteral("hot pixels"), double(hot.size()), limits.hotPixelsMax, QStringLiteral("pixels")});
    if (!hot.empty()) {
        QStringList positions;
        // Limits the note, not the figure: with 60 hot pixels the figure says 60 and the note
        // lists 50 positions and an ellipsis.
        for (std::size_t i = 0; i < hot.size() && i < 50; ++i)
            positions << QString::number(hot[i]);
        result.note = QStringLiteral("hot pixels: ") + positions.join(QStringLiteral(", ")) +
                      (hot.size() > 50 ? QStringLiteral(", ...") : QString());
    }
    return result;
}
