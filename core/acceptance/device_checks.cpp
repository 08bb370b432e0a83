/*
 * Judges what was read while opening the device, without talking to it. Both checks boil their
 * findings down to a count that must be zero: the steps that failed, or the problems in the
 * parameter record. The count stands first among the figures, and the note or the further figures
 * tell what lies behind it. polynomialWavelengths() computes wavelengths from a record's
 * coefficients.
 */
#include "acceptance/device_checks.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

CheckResult communicationCheck(const CommunicationSteps &steps)
{
    CheckResult result;
    result.id = QStringLiteral("communication");
    const std::pair<bool, const char *> list[] = {
        {steps.opened, "open"}, {steps.listed, "list"}, {steps.activated, "activate"},
        {steps.versionsRead, "versions"}, {steps.pixelCountRead, "pixel count"}, {steps.recordRead, "record"}};
    QStringList failed;
    for (const auto &step : list)
        if (!step.first)
            failed << QLatin1String(step.second);
    // The limit of 0 makes a single failed step fail the check.
    result.figures.push_back({QStringLiteral("steps failed"), double(failed.size()), 0.0, QStringLiteral("steps")});
    if (!failed.isEmpty())
        result.note = QStringLiteral("failed: ") + failed.join(QStringLiteral(", "));
    return result;
}

CheckResult recordCheck(const RecordFacts &facts, const AcceptanceLimits &limits)
{
    CheckResult result;
    result.id = QStringLiteral("record");
    const bool known = facts.detectorCode >= 1 && facts.detectorCode <= 18;
    std::size_t falling = 0;
    // Equal neighbours count as not rising: 500, 501, 501, 503 gives one such step.
    for (std::size_t i = 1; i < facts.wavelengths.size(); ++i)
        falling += facts.wavelengths[i] > facts.wavelengths[i - 1] ? 0 : 1;
    // One NaN or infinite value makes the whole set unusable, and the three wavelength figures are
    // then reported as not measured.
    const bool haveWavelengths = !facts.wavelengths.empty() && std::all_of(facts.wavelengths.begin(), facts.wavelengths.end(),
                                                                           [](double v) { return std::isfinite(v); });
    const double missing = std::nan("");
    // Holds the first place with a provisional 0; the real count is set once the other figures
    // exist.
    result.figures.push_back({QStringLiteral("problems"), 0.0, 0.0, QStringLiteral("problems")});
    result.figures.push_back({QStringLiteral("detector code known"), known ? 1.0 : 0.0, 1.0, QString(), Figure::Bound::AtLeast});
    result.figures.push_back({QStringLiteral("record pixel count less device's"),
                              std::abs(double(facts.recordPixels) - double(facts.devicePixels)), 0.0, QStringLiteral("pixels")});
    result.figures.push_back({QStringLiteral("wavelength steps not rising"), haveWavelengths ? double(falling) : missing, 0.0,
                              QStringLiteral("steps")});
    result.figures.push_back({QStringLiteral("first wavelength"), haveWavelengths ? facts.wavelengths.front() : missing,
                              limits.wavelengthMinNm, QStringLiteral("nm"), Figure::Bound::AtLeast});
    result.figures.push_back({QStringLiteral("last wavelength"), haveWavelengths ? facts.wavelengths.back() : missing,
                              limits.wavelengthMaxNm, QStringLiteral("nm")});
    int problems = 0;
    // Starts at 1 to leave out the count itself. An unmeasured figure does not pass and so counts
    // as a problem: unusable wavelengths add three, which makes the check's verdict Fail, not
    // NotMeasured.
    for (std::size_t i = 1; i < result.figures.size(); ++i)
        problems += result.figures[i].pass() ? 0 : 1;
    result.figures.front().value = problems;
    return result;
}

std::vector<double> polynomialWavelengths(const float (&coefficients)[5], uint16_t pixels)
{
    std::vector<double> wavelengths(pixels);
    for (uint16_t p = 0; p < pixels; ++p) {
        double value = 0;
        // Horner's scheme, from the highest power down, needs no separate powers of p.
        // Coefficients 400, 0.5, 0, 0, 0 give 450 at pixel 100.
        for (int k = 4; k >= 0; --k)
            value = value * p + double(coefficients[k]);
        wavelengths[p] = value;
    }
    return wavelengths;
}
