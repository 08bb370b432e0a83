// The wavelength and resolution checks: known lamp lines found in a spectrum, their centroids
// against the tabulated wavelengths and their widths.
#pragma once

#include "acceptance/acceptance_limits.h"
#include "acceptance/check_result.h"
#include "acceptance/frame_statistics.h"
#include "calibration/known_lines.h"

struct LineMatch {
    double tabulatedNm = 0;
    double centroidNm = 0;
    double fwhmNm = 0;
    double heightCounts = 0;   // above the line's baseline
    double noiseCounts = 0;    // of the mean spectrum around it
    double residualNm() const { return centroidNm - tabulatedNm; }
};

// A tabulated line inside the detector's range that the check did not use, and why.
struct PassedOverLine {
    double tabulatedNm = 0;
    QString why;
};

struct LineResult {
    CheckResult wavelength;
    CheckResult resolution;
    std::vector<LineMatch> lines;           // used, in rising order
    std::vector<PassedOverLine> passedOver;  // in rising order
};

// The mean of `frames` (dark subtracted) and, per pixel, its noise: the frames' standard
// deviation over the square root of their count. Empty frames give empty results.
void meanAndNoise(const std::vector<Frame> &frames, Frame &mean, std::vector<double> &noise);

// `spectrum` (dark subtracted) over `wavelengths` (nm, rising, one per value), with `noise` the
// noise of each value over the frames. A line of the spectrum counts when its height above its
// baseline is at least limits.lineClearOfNoise times the noise around it (over three times
// limits.lineSearchNm either side: the larger of `noise` and the spectrum's own pixel-to-pixel
// scatter), so that a bump of the noise is never taken for a line. A
// tabulated line is paired with a line found only when the pair is unambiguous: the line found
// is the only one within limits.lineSearchNm of the tabulated one, and the tabulated one is the
// only one of `tabulated` within that distance of the line found. A pair is taken whatever its
// distance inside the window, so a shifted axis is measured as it is, not matched to the nearest
// stray peak. Every other tabulated line inside the range is passed over with the reason.
LineResult lineCheck(const Frame &spectrum, const std::vector<double> &noise, const std::vector<double> &wavelengths,
                     std::vector<double> tabulated, const AcceptanceLimits &limits);

// The wavelengths of `lines`, in rising order.
std::vector<double> wavelengthsOf(const std::vector<KnownLine> &lines);
