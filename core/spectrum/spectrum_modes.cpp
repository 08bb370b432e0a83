/*
 * Converts raw counts into dark-corrected counts, transmittance or absorbance, and supplies the
 * texts and checks that go with each mode. setStored() does the work that depends only on the dark
 * and reference, leaving one subtraction and one multiplication per pixel, plus a logarithm for
 * absorbance, to process(). The two share arrays indexed from the dark's first pixel, so spectra
 * are matched by detector pixel and not by position in the view. NaN marks a pixel without a value
 * throughout.
 */
#include "spectrum/spectrum_modes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
}

QString spectrumModeText(SpectrumMode mode)
{
    switch (mode) {
    case SpectrumMode::Counts: return QStringLiteral("Counts");
    case SpectrumMode::Dark: return QStringLiteral("Counts \u2212 dark");
    case SpectrumMode::Transmittance: return QStringLiteral("Transmittance %");
    case SpectrumMode::Absorbance: return QStringLiteral("Absorbance");
    }
    return {};
}

QString spectrumModeName(SpectrumMode mode)
{
    switch (mode) {
    case SpectrumMode::Counts: return QStringLiteral("counts");
    case SpectrumMode::Dark: return QStringLiteral("dark");
    case SpectrumMode::Transmittance: return QStringLiteral("transmittance");
    case SpectrumMode::Absorbance: return QStringLiteral("absorbance");
    }
    return {};
}

// The match is exact and case-sensitive: "absorbance" is found, "Absorbance" gives nullopt.
std::optional<SpectrumMode> spectrumModeOfName(const QString &name)
{
    for (SpectrumMode mode : SpectrumModes)
        if (spectrumModeName(mode) == name)
            return mode;
    return std::nullopt;
}

// Counts returns early and so keeps `csvMode` empty; the other modes copy their text into it at
// the end.
ModeDescription describeMode(SpectrumMode mode)
{
    ModeDescription description;
    description.text = spectrumModeText(mode);
    switch (mode) {
    case SpectrumMode::Counts:
        description.unit = QStringLiteral("counts");
        return description;
    // Counts less the dark are counts still; the mode line says what was subtracted.
    case SpectrumMode::Dark:
        description.unit = QStringLiteral("counts");
        break;
    case SpectrumMode::Transmittance:
        description.unit = QStringLiteral("%");
        description.valueColumn = QStringLiteral("transmittance_percent");
        break;
    case SpectrumMode::Absorbance:
        description.unit = QStringLiteral("AU");
        description.valueColumn = QStringLiteral("absorbance");
        break;
    }
    description.csvMode = description.text;
    return description;
}

bool modeNeedsDark(SpectrumMode mode)
{
    return mode != SpectrumMode::Counts;
}

bool modeNeedsReference(SpectrumMode mode)
{
    return mode == SpectrumMode::Transmittance || mode == SpectrumMode::Absorbance;
}

// The dark is checked first, so when both spectra are missing only the dark is reported.
QString modeUnavailableReason(SpectrumMode mode, const StoredSpectrum &dark, const StoredSpectrum &reference,
                              const SpectrumConditions &live)
{
    const auto check = [&](const StoredSpectrum &stored, const QString &name) -> QString {
        if (stored.empty())
            return QStringLiteral("no %1 taken").arg(name);
        if (!stored.fits(live))
            return QStringLiteral("%1 taken at other settings (%2): take it again with \"Take %1\", or use it as it "
                                  "is from the chart's menu, \"Dark and reference\" > \"Use %1 at the present settings\"")
                .arg(name, conditionsText(stored.conditions));
        return {};
    };
    if (modeNeedsDark(mode))
        if (QString reason = check(dark, QStringLiteral("dark")); !reason.isEmpty())
            return reason;
    if (modeNeedsReference(mode))
        return check(reference, QStringLiteral("reference"));
    return {};
}

void SpectrumProcessor::setStored(const StoredSpectrum &dark, const StoredSpectrum &reference)
{
    // Cleared before the early return below: an empty inverse is how process() knows that no ratio
    // can be formed.
    m_dark.clear();
    m_inverseReference.clear();
    m_firstPixel = dark.firstPixel;
    m_dark = dark.values;
    if (dark.empty() || reference.empty())
        return;
    // Over the pixels both hold.
    const std::size_t first = std::max(dark.firstPixel, reference.firstPixel);
    // One past the last shared pixel. A dark over pixels 0 to 99 and a reference over 10 to 109
    // share 10 to 99; without overlap every inverse stays NaN.
    const std::size_t end = std::min(dark.firstPixel + dark.values.size(), reference.firstPixel + reference.values.size());
    m_inverseReference.assign(m_dark.size(), NaN);
    if (first >= end)
        return;
    double highest = 0.0;
    for (std::size_t p = first; p < end; ++p)
        highest = std::max(highest, reference.values[p - reference.firstPixel] - dark.values[p - dark.firstPixel]);
    // With a highest signal of 40000 the limit is 200 counts; with 100 the fraction gives only
    // 0.5, so the minimum of 1 applies.
    const double smallest = std::max(MinimumReferenceCounts, MinimumReferenceFraction * highest);
    for (std::size_t p = first; p < end; ++p) {
        const std::size_t r = p - reference.firstPixel, d = p - dark.firstPixel;
        const double signal = reference.values[r] - dark.values[d];
        // The flag lists may be shorter than the values; a pixel without a flag counts as not
        // saturated.
        const bool saturated = (r < reference.saturated.size() && reference.saturated[r] != 0)
                               || (d < dark.saturated.size() && dark.saturated[d] != 0);
        if (signal > smallest && !saturated)
            m_inverseReference[d] = 1.0 / signal;
    }
}

SeriesView SpectrumProcessor::process(const SeriesView &raw, SpectrumMode mode)
{
    if (mode == SpectrumMode::Counts)
        return raw;
    // Copies the view's pointers, so x and the saturation flags still belong to the owner of
    // `raw`, whose memory must outlive the result.
    SeriesView out = raw;
    // Resizing may move the buffer, so the pointer is taken only afterwards.
    m_values.resize(raw.count);
    out.y = m_values.data();
    const bool ratio = mode != SpectrumMode::Dark;
    for (std::size_t i = 0; i < raw.count; ++i) {
        // The stored index of this pixel; beyond the stored range there is nothing to correct with.
        const std::size_t pixel = raw.firstPixel + i;
        // Unsigned, so it wraps to a huge number for a pixel before the stored range; the first
        // test below catches that case.
        const std::size_t d = pixel - m_firstPixel;
        if (pixel < m_firstPixel || d >= m_dark.size() || (ratio && d >= m_inverseReference.size())) {
            m_values[i] = NaN;
            continue;
        }
        const double signal = raw.y[i] - m_dark[d];
        if (!ratio) {
            m_values[i] = signal;
            continue;
        }
        // A saturated sample has no true value to divide; NaN in the inverse marks the reference's.
        const double t = raw.isSaturated(i) ? NaN : signal * m_inverseReference[d];
        // A ratio of 0.01 is 1 % or an absorbance of 2. Noise below the dark gives a negative
        // transmittance, which is kept, while absorbance becomes NaN for zero, negative and NaN
        // ratios.
        if (mode == SpectrumMode::Transmittance)
            m_values[i] = t * 100.0;
        else
            m_values[i] = t > 0.0 ? -std::log10(t) : NaN;
    }
    return out;
}
