/*
 * Chooses the exposure and pixels for an integration-time sweep, then judges from the sweep how
 * straight the response is and how many counts an electron makes. probeLight comes first: its
 * `bright` and `transfer` lists are what linearityCheck takes as its pixels. linearityCheck uses
 * fitLine twice, for signal against time and for variance against signal. It expects frames with
 * the dark already subtracted, as it has no dark model of its own.
 */
#include "acceptance/linearity_check.h"

#include <algorithm>
#include <cmath>

namespace {

// Pixels whose signal is at least `share` of the highest.
std::vector<std::size_t> pixelsAbove(const Frame &signal, double share)
{
    std::vector<std::size_t> pixels;
    const double top = signal.empty() ? 0.0 : *std::max_element(signal.begin(), signal.end());
    for (std::size_t i = 0; i < signal.size(); ++i)
        if (signal[i] >= share * top)
            pixels.push_back(i);
    return pixels;
}

}  // namespace

LightProbe probeLight(const Frame &frame, double probeMs, const DarkModel &dark, double temporalNoise, double fullScaleCounts)
{
    LightProbe probe;
    if (frame.empty() || dark.empty())
        return probe;
    const Frame signal = dark.subtract(frame, probeMs);
    const double top = *std::max_element(signal.begin(), signal.end());
    const double darkTop = *std::max_element(dark.offset.begin(), dark.offset.end());
    // Weak light leaves the probe at its defaults, 0 ms and no pixels, since a maximum near the
    // noise would scale to a meaningless exposure.
    if (top > 20 * temporalNoise) {
        // The signal is taken to grow in proportion to time. A 10 ms probe with a top of 5900
        // counts, a full scale of 60000 and a dark top of 1000 gives 10 * 59000 / 5900 = 100 ms.
        probe.fullScaleMs = probeMs * (fullScaleCounts - darkTop) / top;
        probe.bright = pixelsAbove(signal, 0.5);
        probe.transfer = pixelsAbove(signal, 0.1);
    }
    return probe;
}

bool fitLine(const std::vector<double> &x, const std::vector<double> &y, double &a, double &b)
{
    const std::size_t n = std::min(x.size(), y.size());
    if (n < 2)
        return false;
    double sx = 0, sy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sx += x[i];
        sy += y[i];
    }
    const double mx = sx / double(n), my = sy / double(n);
    double sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sxx += (x[i] - mx) * (x[i] - mx);
        sxy += (x[i] - mx) * (y[i] - my);
    }
    // All x equal would divide by zero. `a` and `b` are left untouched on every false return.
    if (!(sxx > 0))
        return false;
    // For x 1, 2, 3 and y 3, 5, 7 the sums are sxy = 4 and sxx = 2, so b = 2 and a = 5 - 2 * 2 =
    // 1.
    b = sxy / sxx;
    a = my - b * mx;
    return true;
}

LinearityResult linearityCheck(const std::vector<SweepStep> &steps, const std::vector<std::size_t> &brightPixels,
                               const std::vector<std::size_t> &transferPixels, const AcceptanceLimits &limits)
{
    LinearityResult result;
    result.check.id = QStringLiteral("linearity");
    // `times` and `means` share one index, `transferMeans` and `variances` another. The second
    // pair may be shorter, because a step with a single frame has a mean but no variance.
    std::vector<double> times, means, transferMeans, variances;
    for (const SweepStep &step : steps) {
        if (step.frames.empty())
            continue;
        times.push_back(step.integrationMs);
        means.push_back(meanOver(meanFrame(step.frames), brightPixels));
        if (step.frames.size() < 2)
            continue;
        double variance = 0;
        std::size_t pairs = 0;
        // Steps by two so that no frame serves in two pairs; an odd last frame counts only in the
        // mean.
        for (std::size_t k = 0; k + 1 < step.frames.size(); k += 2) {
            const Frame &a = step.frames[k], &b = step.frames[k + 1];
            double sum = 0;
            std::size_t count = 0;
            for (std::size_t pixel : transferPixels) {
                if (pixel < a.size() && pixel < b.size()) {
                    sum += (a[pixel] - b[pixel]) * (a[pixel] - b[pixel]);
                    ++count;
                }
            }
            if (count > 0) {
                // The difference of two frames has twice the variance of one, hence the 2. One
                // pixel reading 100 and then 104 gives 16 / 2 = 8.
                variance += sum / (2.0 * double(count));
                ++pairs;
            }
        }
        if (pairs > 0) {
            transferMeans.push_back(meanOver(meanFrame(step.frames), transferPixels));
            variances.push_back(variance / double(pairs));
        }
    }

    double a = 0, b = 0;
    // Three steps are the least that can show a deviation, as a line passes exactly through two.
    // fitLine has to run before `b` is tested, since it sets it.
    if (times.size() < 3 || !fitLine(times, means, a, b) || !(b > 0)) {
        result.check.note = QStringLiteral("the sweep gave no rising signal");
        result.check.figures.push_back({QStringLiteral("linearity error"), std::nan(""), limits.linearityErrorMaxPercent,
                                        QStringLiteral("%")});
        return result;
    }
    // Both start from the first deviation and not from 0, which need not lie in the span.
    // Deviations of -0.4, 0.1 and 0.6 % give an error of 0.5 %.
    double lowest = 0, highest = 0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        const double line = a + b * times[i];
        const double deviation = 100.0 * (means[i] - line) / line;
        result.sweep.push_back({times[i], means[i], deviation});
        lowest = i == 0 ? deviation : std::min(lowest, deviation);
        highest = i == 0 ? deviation : std::max(highest, deviation);
    }
    result.check.figures.push_back({QStringLiteral("linearity error"), (highest - lowest) / 2.0,
                                    limits.linearityErrorMaxPercent, QStringLiteral("%")});

    // The intercept takes up the noise that does not depend on light and is not reported. Means of
    // 1000 and 3000 with variances of 510 and 1510 give a gain of 0.5 and an intercept of 10. With
    // fewer than two distinct means the gain stays NaN.
    double intercept = 0, gain = std::nan("");
    if (!fitLine(transferMeans, variances, intercept, gain))
        gain = std::nan("");
    for (std::size_t i = 0; i < transferMeans.size(); ++i)
        result.transfer.push_back({transferMeans[i], variances[i]});
    result.check.figures.push_back({QStringLiteral("photon-transfer gain"), gain, limits.gainMaxCountsPerElectron,
                                    QStringLiteral("counts/e-")});
    // The same gain again, because a figure holds one limit and the gain has both an upper and a
    // lower one.
    result.check.figures.push_back({QStringLiteral("photon-transfer gain, lowest"), gain, limits.gainMinCountsPerElectron,
                                    QStringLiteral("counts/e-"), Figure::Bound::AtLeast});
    return result;
}
