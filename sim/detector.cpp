#include "detector.h"

#include <algorithm>
#include <cmath>

namespace mx7730sim {

namespace {

// Linear CCD and photodiode arrays; the TCD1304's electronic shutter allows 10 us. A frame is
// read in the overhead (transfer pulses, dummy pixels, the binned rows of the area CCDs) plus one
// clock per pixel: about 3.7 ms for the TCD1304 and 1 ms for the 2048-pixel arrays.
constexpr DetectorTraits Detectors[LastDetectorCode] = {
    // name, pixels, integration min and max (ms), dark offset, dark current, read noise,
    // counts per electron, pixel clock (Hz), read-out overhead (ms)
    {"HAMS8378_256", 256, 1.0, 600000.0, 1100.0, 0.05, 3.0, 0.10, 500e3, 0.02},
    {"HAMS8378_1024", 1024, 1.0, 600000.0, 1100.0, 0.05, 3.0, 0.10, 500e3, 0.02},
    {"ILX554", 2048, 1.0, 600000.0, 1400.0, 0.30, 4.0, 0.10, 2e6, 0.02},
    {"HAMS9201", 512, 1.0, 600000.0, 1100.0, 0.05, 3.0, 0.10, 500e3, 0.02},
    {"TCD1304", 3648, 0.01, 600000.0, 1000.0, 0.80, 6.0, 0.10, 1e6, 0.05},
    {"TSL1301", 102, 1.0, 600000.0, 900.0, 0.40, 5.0, 0.10, 1e6, 0.02},
    {"TSL1401", 128, 1.0, 600000.0, 900.0, 0.40, 5.0, 0.10, 1e6, 0.02},
    {"HAMS8378_512", 512, 1.0, 600000.0, 1100.0, 0.05, 3.0, 0.10, 500e3, 0.02},
    {"HAMS9840", 256, 1.0, 600000.0, 1100.0, 0.10, 3.0, 0.10, 500e3, 0.02},
    {"ILX511", 2048, 1.0, 600000.0, 1500.0, 0.30, 4.0, 0.10, 2e6, 0.02},
    {"HAMS10420_2048X64", 2048, 1.0, 600000.0, 1000.0, 0.02, 2.5, 0.10, 2e6, 0.065},
    {"HAMS11071_2048X64", 2048, 1.0, 600000.0, 1000.0, 0.02, 2.5, 0.10, 2e6, 0.065},
    {"HAMS7031_1024X122", 1024, 1.0, 600000.0, 1000.0, 0.02, 2.5, 0.10, 1e6, 0.10},
    {"HAMS7031_1024X58", 1024, 1.0, 600000.0, 1000.0, 0.02, 2.5, 0.10, 1e6, 0.06},
    {"HAMS11071_2048X16", 2048, 1.0, 600000.0, 1000.0, 0.02, 2.5, 0.10, 2e6, 0.03},
    {"HAMS11155", 2048, 1.0, 600000.0, 1000.0, 0.05, 3.0, 0.10, 2e6, 0.02},
    {"SU256LSB", 256, 0.01, 600000.0, 1200.0, 2.00, 8.0, 0.10, 1e6, 0.03},
    {"SU512LDB", 512, 0.01, 600000.0, 1200.0, 2.00, 8.0, 0.10, 1e6, 0.03},
};

constexpr uint8_t FallbackCode = 5;
// Count n of the integration delay stands for (n - 1) periods of the board's 48 MHz clock.
constexpr double NanosecondsPerCount = 125.0 / 6.0;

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

double readoutSeconds(const DetectorTraits &traits, uint16_t pixels)
{
    return traits.readoutOverheadMs * 1e-3 + pixels / traits.pixelClockHz;
}

double spectrumSeconds(const DetectorTraits &traits, uint16_t pixels, const MeasurementSettings &settings)
{
    // 0 acts as 1: no delay.
    const double delayNs =
        settings.IntegrationDelay > 0 ? (settings.IntegrationDelay - 1.0) * NanosecondsPerCount : 0.0;
    const double exposure = std::max(double(settings.IntegrationTime) * 1e-3, readoutSeconds(traits, pixels));
    return delayNs * 1e-9 + exposure * settings.NrOfAverages;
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
