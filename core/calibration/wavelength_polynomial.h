// The record's wavelength polynomial (Detector.WaveLengthCalibration): the wavelength of pixel p,
// counted from 0, is intercept + X1 p + X2 p^2 + X3 p^3 + X4 p^4, the coefficients stored as
// 32-bit floats. And its least-squares fit to lines of known wavelength.
#pragma once

#include <QString>

#include <array>
#include <vector>

using WavelengthPolynomial = std::array<double, 5>;   // intercept, X1..X4

constexpr int LowestFitOrder = 1;
constexpr int HighestFitOrder = 4;

// The wavelength in nm of `pixel`, evaluated as the device library evaluates it (Horner's scheme
// in double precision, highest power first).
double wavelengthOfPixel(const WavelengthPolynomial &polynomial, double pixel);

// Each coefficient rounded to the float the record holds.
WavelengthPolynomial asStored(const WavelengthPolynomial &polynomial);

struct PolynomialFit {
    bool ok = false;
    QString error;                      // why there is no fit
    WavelengthPolynomial polynomial{};  // powers above the order are 0
};

// The polynomial of `order` (1 to 4) through the points (pixels[i], wavelengths[i]) by least
// squares. Refused when there are fewer points than coefficients, or when the points do not
// determine them (too few distinct pixels).
PolynomialFit fitWavelengthPolynomial(const std::vector<double> &pixels, const std::vector<double> &wavelengths,
                                      int order);
