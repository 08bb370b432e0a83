// The light on the fibre: a tungsten-halogen lamp with a mercury-argon lamp beside it, the usual
// pair for checking a spectrometer's wavelength calibration.
#pragma once

#include <cstddef>

namespace mx7730sim {

struct EmissionLine {
    double wavelengthNm;
    double peakCountsPerMs;   // at the line centre, on a detector of response 1
};

// Mercury and argon lines at their air wavelengths.
const EmissionLine *emissionLines(std::size_t &count);

// Continuum of the halogen bulb in counts per ms on a detector of response 1: a blackbody of
// 3000 K scaled to ContinuumPeakCountsPerMs at its maximum near 966 nm.
constexpr double ContinuumPeakCountsPerMs = 120.0;
double continuumCountsPerMs(double wavelengthNm);

}  // namespace mx7730sim
