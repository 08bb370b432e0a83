#include "spectrum/stored_spectrum_check.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// The acceptance test's bound on a dark's offset, and the dark current of the detectors that run
// warmest (counts per ms of integration): a dark below both is dark on every detector.
constexpr double DarkOffsetCeilingCounts = 2500.0;
constexpr double DarkCurrentCeilingPerMs = 2.0;
// A few hot pixels stand out of any long dark; light lights more than one in two hundred.
constexpr double LitShare = 0.005;
constexpr int LeastLitPixels = 3;

} // namespace

double darkCeilingCounts(double integrationMs)
{
    return DarkOffsetCeilingCounts + DarkCurrentCeilingPerMs * std::max(0.0, integrationMs);
}

bool StoredSpectrumCheck::lit() const
{
    return kind == Kind::Dark && litPixels >= std::max(LeastLitPixels, int(std::ceil(LitShare * pixels)));
}

QString StoredSpectrumCheck::warning() const
{
    QStringList problems;
    if (saturatedPixels > 0)
        problems << QStringLiteral("%1 saturated pixel%2").arg(saturatedPixels).arg(saturatedPixels == 1 ? "" : "s");
    if (lit())
        problems << QStringLiteral("%1 pixels above the dark level of %2 counts (highest %3)")
                        .arg(litPixels)
                        .arg(darkCeiling, 0, 'f', 0)
                        .arg(highest, 0, 'f', 0);
    if (problems.isEmpty())
        return {};
    if (kind == Kind::Dark)
        return QStringLiteral("The dark holds %1: light reached the detector, and subtracting it would distort every "
                              "spectrum")
            .arg(problems.join(QStringLiteral(" and ")));
    return QStringLiteral("The reference holds %1: transmittance and absorbance are wrong at those pixels")
        .arg(problems.join(QStringLiteral(" and ")));
}

namespace {

StoredSpectrumCheck check(const StoredSpectrum &spectrum, StoredSpectrumCheck::Kind kind)
{
    StoredSpectrumCheck result;
    result.kind = kind;
    result.pixels = int(spectrum.values.size());
    result.darkCeiling = darkCeilingCounts(double(spectrum.conditions.integrationTime));
    bool anyFinite = false;
    for (std::size_t i = 0; i < spectrum.values.size(); ++i) {
        const double value = spectrum.values[i];
        if (i < spectrum.saturated.size() && spectrum.saturated[i] != 0)
            ++result.saturatedPixels;
        if (!std::isfinite(value))
            continue;
        if (value > result.darkCeiling)
            ++result.litPixels;
        result.highest = anyFinite ? std::max(result.highest, value) : value;
        anyFinite = true;
    }
    return result;
}

} // namespace

StoredSpectrumCheck checkDark(const StoredSpectrum &dark)
{
    return check(dark, StoredSpectrumCheck::Kind::Dark);
}

StoredSpectrumCheck checkReference(const StoredSpectrum &reference)
{
    StoredSpectrumCheck result = check(reference, StoredSpectrumCheck::Kind::Reference);
    result.litPixels = 0;   // a reference is lit by design
    return result;
}

StoredSpectrumDecision decideStoredSpectrum(const StoredSpectrumCheck &check, bool confirmed)
{
    if (!check.needsConfirmation())
        return StoredSpectrumDecision::Use;
    return confirmed ? StoredSpectrumDecision::UseConfirmed : StoredSpectrumDecision::Refuse;
}
