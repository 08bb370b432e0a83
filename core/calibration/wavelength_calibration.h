// A wavelength calibration from a line lamp: the lines of a spectrum found, matched to known
// lines with the record's polynomial as the first guess, and the polynomial fitted anew. One
// core for the calibration window and the command line's calibrate.
#pragma once

#include "calibration/known_lines.h"
#include "spectrum/peak_finder.h"
#include "spectrum/series_view.h"
#include "calibration/wavelength_polynomial.h"

#include <QString>

#include <cstdint>
#include <vector>

struct CalibrationSettings {
    int order = 2;                 // of the fitted polynomial, 1 to 4
    // How far (nm) the current polynomial may be off: the first search window around each
    // found line. Later passes narrow it to what the corrected guess still misses by.
    double searchTolerance = 5.0;
    // Lines found: at least this share of the spectrum's highest line, tops at least 3 pixels apart.
    PeakSearch search{0.0, 0.02, 3.0};
};

// A found line paired with a known line, and how the fitted polynomial places it.
struct CalibratedLine {
    double known = 0.0;     // nm, tabulated
    QString source;
    double pixel = 0.0;     // the line's centroid, in pixels from 0
    double before = 0.0;    // nm on the current axis
    double fitted = 0.0;    // nm on the new axis, as stored
    double residual = 0.0;  // fitted - known
};

// A found line that takes no part in the fit, and why.
struct SkippedLine {
    double pixel = 0.0;
    double guess = 0.0;     // nm, where the corrected current axis puts it
    // "saturated", "no known line within 0.500 nm", "ambiguous: 576.960, 579.066 nm", or "ambiguous:
    // another line found is also within 5.000 nm of 579.066 nm"
    QString reason;
};

struct Calibration {
    bool ok = false;
    QString error;                       // why no polynomial was fitted
    int order = 0;
    WavelengthPolynomial before{};       // the record's polynomial as given
    WavelengthPolynomial after{};        // the fitted one, as the record will hold it (floats)
    std::vector<CalibratedLine> lines;   // matched, in rising order of pixel
    std::vector<SkippedLine> skipped;
    double rms = 0.0;                    // of the residuals, nm
    int highestSupportedOrder = 0;       // what the matched lines allow (0: none)
};

// Calibrates on the spectrum's values, point i being pixel spectrum.firstPixel + i (its x is not
// used: the current axis is `current`). `pixelCount` is the detector's: the new axis must rise
// over all of it, or the fit is refused.
Calibration calibrateWavelengths(const SeriesView &spectrum, std::size_t pixelCount, const WavelengthPolynomial &current,
                                 const std::vector<KnownLine> &known, const CalibrationSettings &settings);
