#include "lamp.h"

#include <cmath>

namespace mx7730sim {

namespace {

// Strengths chosen so that at 100 ms the strongest lines (Hg 253.65, 404.66, 435.83, 546.07,
// Ar 763.51, 811.53) clip the converter while the rest stay on scale, and at 1 ms nothing clips.
constexpr EmissionLine Lines[] = {
    {253.65, 900.0}, {296.73, 40.0}, {302.15, 35.0}, {313.16, 90.0}, {334.15, 30.0},
    {365.02, 100.0}, {404.66, 250.0}, {435.83, 400.0}, {546.07, 600.0}, {576.96, 60.0},
    {579.07, 65.0},
    {696.54, 50.0}, {706.72, 35.0}, {738.40, 25.0}, {750.39, 45.0}, {763.51, 300.0},
    {772.38, 40.0}, {794.82, 35.0}, {800.62, 30.0}, {811.53, 250.0}, {826.45, 45.0},
    {842.47, 55.0}, {912.30, 60.0}, {922.45, 40.0},
};

constexpr double Temperature = 3000.0;            // K
constexpr double SecondRadiationConstant = 1.438777e7;  // hc/k in nm K

double planck(double wavelengthNm)
{
    const double x = SecondRadiationConstant / (wavelengthNm * Temperature);
    return 1.0 / (std::pow(wavelengthNm, 5.0) * std::expm1(x));
}

}  // namespace

const EmissionLine *emissionLines(std::size_t &count)
{
    count = sizeof(Lines) / sizeof(Lines[0]);
    return Lines;
}

double continuumCountsPerMs(double wavelengthNm)
{
    if (wavelengthNm <= 0.0)
        return 0.0;
    // Wien: the maximum lies at b / T.
    static const double peak = planck(2.897772e6 / Temperature);
    return ContinuumPeakCountsPerMs * planck(wavelengthNm) / peak;
}

}  // namespace mx7730sim
