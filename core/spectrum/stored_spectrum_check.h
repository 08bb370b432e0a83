// Whether a dark or reference just taken (or read back) is what it claims to be: a dark holds
// no light and no saturated pixel, a reference no saturated pixel. Such a spectrum is kept only
// when the operator confirms the warning; the windows and the command line decide alike here.
#pragma once

#include "spectrum/stored_spectrum.h"

#include <QString>

// The highest count a pixel of a dark may hold at `integrationMs`: the converter's offset with no
// light (the acceptance test's bound on it) plus the dark current of the darkest-running
// detectors over the integration time. Light well above the dark level lies above it.
double darkCeilingCounts(double integrationMs);

struct StoredSpectrumCheck {
    enum class Kind { Dark, Reference };
    Kind kind = Kind::Dark;
    int pixels = 0;            // checked
    int saturatedPixels = 0;   // saturated in any of the spectra averaged
    int litPixels = 0;         // dark: above darkCeiling
    double darkCeiling = 0.0;
    double highest = 0.0;      // the highest value of the spectrum

    bool lit() const;          // enough pixels above the ceiling not to be a few hot ones
    // True when the spectrum should not be used unless the operator confirms it.
    bool needsConfirmation() const { return saturatedPixels > 0 || lit(); }
    // One sentence for the operator: what is wrong and what it does to the results; empty when
    // nothing is.
    QString warning() const;
};

StoredSpectrumCheck checkDark(const StoredSpectrum &dark);
StoredSpectrumCheck checkReference(const StoredSpectrum &reference);

// The decision: a spectrum that needs confirmation is used only when the operator gave it.
enum class StoredSpectrumDecision { Use, UseConfirmed, Refuse };
StoredSpectrumDecision decideStoredSpectrum(const StoredSpectrumCheck &check, bool confirmed);
