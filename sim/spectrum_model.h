// Spectra from the lamp, the optics and the detector.
//
// Preparing a measurement computes the noiseless shape once (light per pixel, dark level, noise
// per pixel); each spectrum then only draws noise, clips, corrects and smooths, so that a
// 3648-pixel spectrum costs a few microseconds.
#pragma once

#include "defects.h"
#include "detector.h"
#include "noise_source.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mx7730sim {

// The fixed physical facts of one spectrometer.
struct OpticalBench {
    uint8_t detectorCode = 5;
    uint16_t pixels = 0;
    WavelengthPolynomial wavelengths{};  // where the light really lands
    std::vector<float> pixelGain;        // photo-response non-uniformity, about 1 +- 1 %
    std::vector<float> hotDarkPerMs;     // extra dark current per pixel in counts per ms; empty: none
    double nonlinearity = 0.0;           // response lost at full scale, as a share of full scale
};

// Builds the bench of a spectrometer; the pixel gains and the hot pixels follow from the serial
// number, so a device looks the same in every run.
OpticalBench makeOpticalBench(uint8_t detectorCode, uint16_t pixels, const std::string &serial,
                              const Defects &defects = {});

// The settings that change the look of a spectrum.
struct ShapeSettings {
    uint16_t startPixel = 0;
    uint16_t stopPixel = 0;      // inclusive, below the pixel count
    double integrationMs = 1.0;
    uint32_t averages = 1;
    bool darkCorrection = false;
    uint8_t darkPercent = 100;   // share of the dark level the correction removes
    uint16_t smoothPixels = 0;   // moving average over this many pixels on either side
};

struct SpectrumShape {
    uint16_t startPixel = 0;
    std::vector<double> signal;  // noiseless light in counts, per pixel of the range
    std::vector<double> sigma;   // noise of one averaged spectrum, per pixel
    double darkLevel = 0.0;      // offset plus dark current
    double darkSubtracted = 0.0; // what the dark correction removes, before its own noise
    double darkEstimateSigma = 0.0;
    double darkSigma = 0.0;      // noise of one averaged spectrum without light
    uint16_t smoothPixels = 0;
    double levels = 1.0;         // an average of n integer reads takes steps of 1/n
    std::vector<double> hotDark; // extra dark signal per pixel of the range; empty: none
    double nonlinearity = 0.0;   // OpticalBench::nonlinearity

    std::size_t size() const { return signal.size(); }
};

SpectrumShape prepareShape(const OpticalBench &bench, const ShapeSettings &settings);

struct Spectrum {
    uint32_t timeStamp = 0;         // units of 10 us
    std::vector<double> counts;
    std::vector<uint8_t> saturated;
};

// Draws one spectrum.
// lagFraction adds that share of the light of the previous exposure (image lag of a detector read
// without prescan): the caller passes 0 when the previous exposure was dark or there was none.
// With the shutter closed no light reaches the detector: dark level, noise and the lag only.
void synthesize(const SpectrumShape &shape, double lagFraction, NoiseSource &noise, Spectrum &out,
                bool shutterClosed = false);

}  // namespace mx7730sim
