// The linearity check: an integration-time sweep under constant light, a few frames per step.
#pragma once

#include "acceptance/acceptance_limits.h"
#include "acceptance/check_result.h"
#include "acceptance/frame_statistics.h"

struct SweepStep {
    double integrationMs = 0;
    std::vector<Frame> frames;   // dark already subtracted; pairs give the temporal variance
};

struct SweepPoint {
    double integrationMs = 0;
    double mean = 0;       // over the bright pixels
    double deviationPercent = 0;   // from the straight line, relative to it
};

struct PhotonTransferPoint {
    double mean = 0;       // over the photon-transfer pixels
    double variance = 0;   // temporal, from frame differences
};

struct LinearityResult {
    CheckResult check;
    std::vector<SweepPoint> sweep;
    std::vector<PhotonTransferPoint> transfer;
};

// Linearity error after EMVA 1288: the mean signal of `brightPixels` against the integration
// time, a straight line fitted by least squares, half the span of the relative deviations from
// it, in %. Photon-transfer gain: the temporal variance of `transferPixels` (from the differences
// of consecutive frame pairs, which cancel the fixed pattern) against their mean, the slope of a
// fitted line, in counts per electron.
// What a probe of the light shows: the exposure that brings the highest pixel to full scale (0:
// no light 20 times the dark's temporal noise) and the pixels the sweep judges, lit to half the
// highest (bright) and to a tenth of it (transfer).
struct LightProbe {
    double fullScaleMs = 0;
    std::vector<std::size_t> bright, transfer;
};

// `frame` taken at `probeMs`; `dark` is subtracted from it, and its highest offset is taken from
// the headroom up to `fullScaleCounts`. No frame or no dark: no light.
LightProbe probeLight(const Frame &frame, double probeMs, const DarkModel &dark, double temporalNoise, double fullScaleCounts);

LinearityResult linearityCheck(const std::vector<SweepStep> &steps, const std::vector<std::size_t> &brightPixels,
                               const std::vector<std::size_t> &transferPixels, const AcceptanceLimits &limits);

// Least-squares line y = a + b x; false for fewer than two distinct x.
bool fitLine(const std::vector<double> &x, const std::vector<double> &y, double &a, double &b);
