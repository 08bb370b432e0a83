// The wavelength and resolution checks: known lamp lines found in a spectrum, their centroids
// against the tabulated wavelengths and their widths.
#pragma once

#include "acceptance_limits.h"
#include "check_result.h"
#include "frame_statistics.h"

struct LineMatch {
    double tabulatedNm = 0;
    double centroidNm = 0;
    double fwhmNm = 0;
    double residualNm() const { return centroidNm - tabulatedNm; }
};

struct LineResult {
    CheckResult wavelength;
    CheckResult resolution;
    std::vector<LineMatch> lines;
};

// `spectrum` (dark subtracted, nothing saturated) over `wavelengths` (nm, rising, one per value).
// Each tabulated line inside the range is looked for within limits.lineSearchNm of its place;
// one is found when a line stands there clear of the noise (its top at least `minimumHeight`
// above the lowest point of the window) and its centroid lies within the window.
LineResult lineCheck(const Frame &spectrum, const std::vector<double> &wavelengths, const std::vector<double> &tabulated,
                     double minimumHeight, const AcceptanceLimits &limits);
