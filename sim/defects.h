// Faults of the hardware itself that the simulated board can be given (MX7730_SIM_DEFECTS), so
// that a test of a spectrometer can be shown to find them. Unlike injected error codes, the
// library answers as usual: only what it measures or reads is wrong.
#pragma once

#include <string>

namespace mx7730sim {

struct Defects {
    int hotPixels = 0;                 // pixels whose dark current is far above the rest
    double nonlinearityPercent = 0.0;  // response below a straight line at full scale, % of full scale
    double wavelengthShiftNm = 0.0;    // the light lands this far from where the record says
    double lagPercent = 0.0;           // share of an exposure carried into the next, prescan or not
    int stuckInput = -1;               // this digital input always reads 0; -1: none
    double analogOffsetVolts = 0.0;    // every analog input reads this much high
    double dropPercent = 0.0;          // spectra lost at random

    bool any() const;
};

// "NAME=VALUE,..." with the names above in the README's spelling (hot-pixels, nonlinearity,
// wavelength-shift, lag, stuck-input, analog-offset, drop). False, with `error`, on the first
// bad entry; `defects` is then left as it was.
bool parseDefects(const std::string &text, Defects &defects, std::string &error);

}  // namespace mx7730sim
