// The detectors a simulated spectrometer can carry: their electrical traits, and the optics
// that put each wavelength on a pixel.
#pragma once

#include "mx7730.h"

#include <array>
#include <cstdint>

namespace mx7730sim {

constexpr uint8_t FirstDetectorCode = 1;
constexpr uint8_t LastDetectorCode = 18;
constexpr uint16_t MaxPixels = 4096;        // the calibration tables hold 4096 entries
constexpr uint16_t SaturationCounts = 16383;  // 14-bit converter

struct DetectorTraits {
    const char *name;
    uint16_t pixels;              // the usual pixel count of this detector
    double minIntegrationMs;
    double maxIntegrationMs;
    double darkOffsetCounts;      // converter offset with no light
    double darkCurrentPerMs;      // counts per ms of integration
    double readNoiseCounts;       // standard deviation per read
    double countsPerElectron;     // sets the shot noise
    double pixelClockHz;          // pixels read out per second
    double readoutOverheadMs;     // per frame: transfer pulses, dummy pixels, vertical binning
};

bool isDetectorCode(uint8_t code);
// Traits of a detector code 1..18; codes outside fall back to the TCD1304's.
const DetectorTraits &detectorTraits(uint8_t code);

// Time to read one frame of a detector with this many pixels; every pixel is read, whatever
// range the measurement keeps.
double readoutSeconds(const DetectorTraits &traits, uint16_t pixels);

// Simulated time one spectrum takes. The detector integrates the next exposure while the last
// one is read, so each of the NrOfAverages exposures lasts the integration time or the read-out,
// whichever is longer; the integration delay comes once on top.
double spectrumSeconds(const DetectorTraits &traits, uint16_t pixels, const MeasurementSettings &settings);

// Wavelength in nm of pixel x: intercept + X1 x + X2 x^2 + X3 x^3 + X4 x^4.
using WavelengthPolynomial = std::array<double, 5>;
double wavelengthAt(const WavelengthPolynomial &polynomial, double pixel);

// The factory calibration of a spectrometer with this many pixels: about 200 nm on pixel 0 to
// 1100 nm on the last one, with the slight curvature of a plane grating.
WavelengthPolynomial factoryWavelengthPolynomial(uint16_t pixels);

// Relative quantum efficiency of a silicon detector behind the grating, 1 near 550 nm.
double detectorResponse(double wavelengthNm);

}  // namespace mx7730sim
