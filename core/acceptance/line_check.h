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
    double residualNm() const { return centroidNm - tabulatedNm; }
};

struct LineResult {
    CheckResult wavelength;
    CheckResult resolution;
    std::vector<LineMatch> lines;
};

// `spectrum` (dark subtracted, nothing saturated) over `wavelengths` (nm, rising, one per value).
// The spectrum's lines are those findPeaks finds at least `minimumHeight` above their baseline;
// each tabulated line inside the range is matched to the nearest of them within
// limits.lineSearchNm of its place.
LineResult lineCheck(const Frame &spectrum, const std::vector<double> &wavelengths, const std::vector<double> &tabulated,
                     double minimumHeight, const AcceptanceLimits &limits);

// The wavelengths of `lines` (in rising order) with no other of them within `separationNm`: each
// line found near one of them is the one meant, whichever way the axis is off.
std::vector<double> standAloneLines(const std::vector<KnownLine> &lines, double separationNm);
