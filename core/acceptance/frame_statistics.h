// Statistics over frames (one spectrum: one value per pixel) that the checks share.
#pragma once

#include <cstddef>
#include <vector>

using Frame = std::vector<double>;

// Pixel by pixel mean of frames of equal length; empty for no frames.
Frame meanFrame(const std::vector<Frame> &frames);
// Pixel by pixel standard deviation over frames (n - 1); zeros for fewer than two.
Frame temporalDeviation(const std::vector<Frame> &frames);

double mean(const std::vector<double> &values);
double median(std::vector<double> values);
double standardDeviation(const std::vector<double> &values);
// Median of the absolute deviations from the median, scaled to a normal distribution's sigma.
double robustSigma(const std::vector<double> &values);

// Mean of `frame` over the given pixels.
double meanOver(const Frame &frame, const std::vector<std::size_t> &pixels);

// The dark signal of each pixel as a straight line in the integration time, from dark frames
// taken at two times.
struct DarkModel {
    Frame offset;   // counts at 0 ms
    Frame slope;    // counts per ms

    bool empty() const { return offset.empty(); }
    double at(std::size_t pixel, double integrationMs) const { return offset[pixel] + slope[pixel] * integrationMs; }
    // `frame` less the dark signal at `integrationMs`.
    Frame subtract(const Frame &frame, double integrationMs) const;
};

DarkModel darkModel(const Frame &shortMean, double shortMs, const Frame &longMean, double longMs);
// The frames of a run less the first one (the first of a run has nothing before it to carry
// over), the dark subtracted at `integrationMs`.
std::vector<Frame> litFrames(const std::vector<Frame> &frames, const DarkModel &dark, double integrationMs);
