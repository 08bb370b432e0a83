#include "detector.h"

#include <cmath>

namespace mx7730sim {

namespace {

// Linear CCD and photodiode arrays; the TCD1304's electronic shutter allows 10 us.
constexpr DetectorTraits Detectors[LastDetectorCode] = {
    {"HAMS8378_256", 256, 1.0, 600000.0, 1100.0, 0.05, 3.0, 0.10},
    {"HAMS8378_1024", 1024, 1.0, 600000.0, 1100.0, 0.05, 3.0, 0.10},
    {"ILX554", 2048, 1.0, 600000.0, 1400.0, 0.30, 4.0, 0.10},
    {"HAMS9201", 512, 1.0, 600000.0, 1100.0, 0.05, 3.0, 0.10},
    {"TCD1304", 3648, 0.01, 600000.0, 1000.0, 0.80, 6.0, 0.10},
    {"TSL1301", 102, 1.0, 600000.0, 900.0, 0.40, 5.0, 0.10},
    {"TSL1401", 128, 1.0, 600000.0, 900.0, 0.40, 5.0, 0.10},
    {"HAMS8378_512", 512, 1.0, 600000.0, 1100.0, 0.05, 3.0, 0.10},
    {"HAMS9840", 256, 1.0, 600000.0, 1100.0, 0.10, 3.0, 0.10},
    {"ILX511", 2048, 1.0, 600000.0, 1500.0, 0.30, 4.0, 0.10},
    {"HAMS10420_2048X64", 2048, 1.0, 600000.0, 1000.0, 0.02, 2.5, 0.10},
    {"HAMS11071_2048X64", 2048, 1.0, 600000.0, 1000.0, 0.02, 2.5, 0.10},
    {"HAMS7031_1024X122", 1024, 1.0, 600000.0, 1000.0, 0.02, 2.5, 0.10},
    {"HAMS7031_1024X58", 1024, 1.0, 600000.0, 1000.0, 0.02, 2.5, 0.10},
    {"HAMS11071_2048X16", 2048, 1.0, 600000.0, 1000.0, 0.02, 2.5, 0.10},
    {"HAMS11155", 2048, 1.0, 600000.0, 1000.0, 0.05, 3.0, 0.10},
    {"SU256LSB", 256, 0.01, 600000.0, 1200.0, 2.00, 8.0, 0.10},
    {"SU512LDB", 512, 0.01, 600000.0, 1200.0, 2.00, 8.0, 0.10},
};

constexpr uint8_t FallbackCode = 5;

double logistic(double x, double centre, double width)
{
    return 1.0 / (1.0 + std::exp(-(x - centre) / width));
}

}  // namespace

bool isDetectorCode(uint8_t code)
{
    return code >= FirstDetectorCode && code <= LastDetectorCode;
}

const DetectorTraits &detectorTraits(uint8_t code)
{
    return Detectors[(isDetectorCode(code) ? code : FallbackCode) - 1];
}

double wavelengthAt(const WavelengthPolynomial &polynomial, double pixel)
{
    // Horner's scheme, highest power first.
    double value = 0.0;
    for (auto it = polynomial.rbegin(); it != polynomial.rend(); ++it)
        value = value * pixel + *it;
    return value;
}

WavelengthPolynomial factoryWavelengthPolynomial(uint16_t pixels)
{
    constexpr double FirstNm = 200.0;
    constexpr double LastNm = 1100.0;
    const double last = pixels > 1 ? pixels - 1.0 : 1.0;
    // The dispersion shrinks by about 10 % across the detector.
    const double x2 = -0.055 * (LastNm - FirstNm) / (last * last);
    const double x1 = (LastNm - FirstNm - x2 * last * last) / last;
    return {FirstNm, x1, x2, 0.0, 0.0};
}

double detectorResponse(double wavelengthNm)
{
    const double ultraviolet = logistic(wavelengthNm, 230.0, 35.0);
    const double infrared = 1.0 - logistic(wavelengthNm, 980.0, 55.0);
    const double peak = (wavelengthNm - 560.0) / 220.0;
    return ultraviolet * infrared * (0.55 + 0.45 * std::exp(-peak * peak));
}

}  // namespace mx7730sim
