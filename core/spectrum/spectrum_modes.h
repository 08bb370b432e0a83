// What the live spectrum shows: the counts as measured, or corrected with a stored dark and
// reference spectrum. Pixels where a value cannot be had are NaN, which the chart draws as a
// break in the line: never an infinity or a number made up.
#pragma once

#include "spectrum/series_view.h"
#include "spectrum/stored_spectrum.h"

#include <QString>

#include <optional>
#include <vector>

enum class SpectrumMode { Counts, Dark, Transmittance, Absorbance };
inline constexpr SpectrumMode SpectrumModes[] = {SpectrumMode::Counts, SpectrumMode::Dark,
                                                 SpectrumMode::Transmittance, SpectrumMode::Absorbance};

// "Counts", "Counts − dark", "Transmittance %", "Absorbance": the selector's and the axis' text.
QString spectrumModeText(SpectrumMode mode);
// counts, dark, transmittance, absorbance: the command line's names.
QString spectrumModeName(SpectrumMode mode);
std::optional<SpectrumMode> spectrumModeOfName(const QString &name);
// What a spectrum in a mode says of its values, wherever it is shown or written: the axis' title
// and unit, the CSV's value column and its `# mode` line (both empty for the counts as measured).
struct ModeDescription {
    QString text;          // spectrumModeText
    QString unit;          // "counts", "%", "AU"
    QString valueColumn;   // "transmittance_percent", "absorbance"; empty: counts
    QString csvMode;       // the `# mode` line's text; empty: none
};
ModeDescription describeMode(SpectrumMode mode);
bool modeNeedsDark(SpectrumMode mode);
bool modeNeedsReference(SpectrumMode mode);

// Why a mode shows nothing; empty when it can be applied.
QString modeUnavailableReason(SpectrumMode mode, const StoredSpectrum &dark, const StoredSpectrum &reference,
                              const SpectrumConditions &live);

// Turns raw spectra into the mode's values, in a buffer kept from spectrum to spectrum. The
// dark and reference are prepared once (setStored), so that a spectrum costs one pass.
class SpectrumProcessor {
public:
    // A reference this far or less above the dark, in counts, or below this fraction of the
    // highest reference above the dark, leaves the pixel without a value.
    static constexpr double MinimumReferenceCounts = 1.0;
    static constexpr double MinimumReferenceFraction = 0.005;

    // Copies what a spectrum needs of `dark` and `reference` (either may be empty).
    void setStored(const StoredSpectrum &dark, const StoredSpectrum &reference);
    // `raw` in the mode: the same x, pixels and saturation flags, y in the mode's unit. Counts
    // gives `raw` itself. The view is valid until the next process() or setStored().
    SeriesView process(const SeriesView &raw, SpectrumMode mode);

private:
    // Per pixel from m_firstPixel: the dark, and 1 / (R - D) or NaN where the pixel gets none.
    std::vector<double> m_dark;
    std::vector<double> m_inverseReference;
    std::size_t m_firstPixel = 0;
    std::vector<double> m_values;
};
