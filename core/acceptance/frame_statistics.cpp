/*
 * Holds the arithmetic the checks share, in two groups. Some functions reduce a set of frames or
 * values to a mean, a median or a spread; the others fit a dark line per pixel and take it off lit
 * frames. They keep no state and report unusable input through the result: an empty frame or
 * model, NaN or 0, which the caller has to test for.
 */
#include "acceptance/frame_statistics.h"

#include <algorithm>
#include <cmath>

Frame meanFrame(const std::vector<Frame> &frames)
{
    if (frames.empty())
        return {};
    // The first frame sets the length. The frames should all have it, because the sums are divided
    // by the number of frames at every pixel.
    Frame sum(frames.front().size(), 0.0);
    for (const Frame &frame : frames)
        for (std::size_t i = 0; i < sum.size() && i < frame.size(); ++i)
            sum[i] += frame[i];
    for (double &value : sum)
        value /= double(frames.size());
    return sum;
}

Frame temporalDeviation(const std::vector<Frame> &frames)
{
    if (frames.empty())
        return {};
    const std::size_t n = frames.front().size();
    Frame deviation(n, 0.0);
    // A single frame has no spread to measure; returning zeros avoids dividing by n - 1 = 0.
    if (frames.size() < 2)
        return deviation;
    const Frame average = meanFrame(frames);
    for (const Frame &frame : frames)
        for (std::size_t i = 0; i < n && i < frame.size(); ++i)
            deviation[i] += (frame[i] - average[i]) * (frame[i] - average[i]);
    // Divides by n - 1, as the mean comes from the same frames: 10 and 12 give sqrt(2 / 1), about
    // 1.41.
    for (double &value : deviation)
        value = std::sqrt(value / double(frames.size() - 1));
    return deviation;
}

double mean(const std::vector<double> &values)
{
    if (values.empty())
        return std::nan("");
    double sum = 0.0;
    for (double value : values)
        sum += value;
    return sum / double(values.size());
}

double median(std::vector<double> values)
{
    if (values.empty())
        return std::nan("");
    const std::size_t middle = values.size() / 2;
    // Reorders the values, which is why they are taken by copy. Afterwards nothing before the
    // middle is larger than the middle value.
    std::nth_element(values.begin(), values.begin() + long(middle), values.end());
    const double upper = values[middle];
    if (values.size() % 2 == 1)
        return upper;
    // For an even count the lower middle value is the largest of the front part: 4, 1, 3, 2 gives
    // (3 + 2) / 2 = 2.5.
    return (upper + *std::max_element(values.begin(), values.begin() + long(middle))) / 2.0;
}

double standardDeviation(const std::vector<double> &values)
{
    if (values.size() < 2)
        return 0.0;
    const double average = mean(values);
    double sum = 0.0;
    for (double value : values)
        sum += (value - average) * (value - average);
    return std::sqrt(sum / double(values.size() - 1));
}

double robustSigma(const std::vector<double> &values)
{
    const double centre = median(values);
    std::vector<double> deviations;
    deviations.reserve(values.size());
    for (double value : values)
        deviations.push_back(std::abs(value - centre));
    // The factor scales the median deviation to the standard deviation of normally distributed
    // values. For 1, 2, 3, 4, 100 the median deviation is 1, so the outlier leaves the result at
    // 1.4826. Empty input gives NaN.
    return 1.4826 * median(std::move(deviations));
}

double meanOver(const Frame &frame, const std::vector<std::size_t> &pixels)
{
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t pixel : pixels) {
        // Positions beyond the frame are left out of both sum and count; if none remains the
        // result is NaN.
        if (pixel < frame.size()) {
            sum += frame[pixel];
            ++count;
        }
    }
    return count > 0 ? sum / double(count) : std::nan("");
}

Frame DarkModel::subtract(const Frame &frame, double integrationMs) const
{
    Frame result(frame.size());
    // Pixels beyond the model pass through unchanged, so an empty model subtracts nothing.
    for (std::size_t i = 0; i < frame.size(); ++i)
        result[i] = frame[i] - (i < offset.size() ? at(i, integrationMs) : 0.0);
    return result;
}

DarkModel darkModel(const Frame &shortMean, double shortMs, const Frame &longMean, double longMs)
{
    DarkModel model;
    if (shortMean.size() != longMean.size() || shortMean.empty() || !(longMs > shortMs))
        return model;
    model.offset.resize(shortMean.size());
    model.slope.resize(shortMean.size());
    for (std::size_t i = 0; i < shortMean.size(); ++i) {
        // With 100 counts at 10 ms and 300 at 110 ms the slope is 200 / 100 = 2 counts/ms and the
        // offset 100 - 2 * 10 = 80, the signal extrapolated to 0 ms.
        model.slope[i] = (longMean[i] - shortMean[i]) / (longMs - shortMs);
        model.offset[i] = shortMean[i] - model.slope[i] * shortMs;
    }
    return model;
}

std::vector<Frame> litFrames(const std::vector<Frame> &frames, const DarkModel &dark, double integrationMs)
{
    std::vector<Frame> result;
    // Drops the first of several frames but keeps a lone one, so the result is empty only when no
    // frames came in.
    for (std::size_t i = frames.size() > 1 ? 1 : 0; i < frames.size(); ++i)
        result.push_back(dark.subtract(frames[i], integrationMs));
    return result;
}
