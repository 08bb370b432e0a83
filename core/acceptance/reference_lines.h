// Emission lines of a mercury-argon lamp (air wavelengths, nm) that stand alone at a small
// spectrometer's resolution: a pair closer than the search window (Hg 576.96 / 579.07) is left
// out, so that each line found is the one meant.
#pragma once

#include <array>

inline constexpr std::array<double, 18> MercuryArgonLines = {
    253.65, 296.73, 313.16, 365.02, 404.66, 435.83, 546.07, 696.54, 706.72,
    750.39, 763.51, 772.38, 794.82, 811.53, 826.45, 842.47, 912.30, 922.45,
};
