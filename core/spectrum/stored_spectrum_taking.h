// Taking a dark or reference: the next spectra of a run averaged into one, kept with the
// conditions the first of them was measured at. The main window's tools and the command line's
// --dark N take theirs this way.
#pragma once

#include "spectrum/stored_spectrum.h"

#include <QDateTime>

#include <cstddef>
#include <cstdint>
#include <vector>

class StoredSpectrumTaking {
public:
    // The next `count` spectra (at least 1) are taken; what was taken before is dropped.
    void begin(int count);
    bool active() const { return m_wanted > 0; }
    int wanted() const { return m_wanted; }
    int taken() const { return m_averager.count(); }

    // One spectrum: `count` values and flags for the pixels from `firstPixel` on, measured with
    // `settings` (nullptr: not known). One of another range than the first is left out. True
    // once the spectra wanted are in.
    bool add(const double *values, const uint8_t *saturated, std::size_t count, std::size_t firstPixel,
             const MeasurementSettings *settings);

    // Ends the taking: the mean of what was taken, on `wavelengths` (indexed by pixel); empty when
    // nothing was.
    StoredSpectrum finish(const std::vector<double> &wavelengths, const QDateTime &taken);

private:
    int m_wanted = 0;
    SpectrumAverager m_averager;
    SpectrumConditions m_conditions;
};
