/*
 * Turns a calibration result, accepted or refused, into one JSON report. The matched and the
 * skipped lines become two arrays, and the polynomials go through coefficientsJson. Values that
 * exist only after an accepted fit are left out otherwise, so a reader must test whether a key is
 * present.
 */
#include "calibration/calibration_json.h"

#include "text/json_vocabulary.h"

QJsonArray coefficientsJson(const WavelengthPolynomial &polynomial)
{
    // The position in the array is the power of the pixel, the intercept first, so zero
    // coefficients are kept.
    QJsonArray array;
    for (const double c : polynomial)
        array.append(c);
    return array;
}

QJsonObject calibrationJson(const Calibration &c, const QString &serial)
{
    QJsonArray lines;
    for (const CalibratedLine &line : c.lines) {
        QJsonObject entry{{QStringLiteral("known"), line.known},
                          {QStringLiteral("source"), line.source},
                          {QStringLiteral("pixel"), line.pixel},
                          {QStringLiteral("before"), line.before}};
        // A refused fit never reaches the residuals; their default 0.0 would read as a perfect
        // match.
        if (c.ok) {
            entry.insert(QStringLiteral("fitted"), line.fitted);
            entry.insert(QStringLiteral("residual"), line.residual);
        }
        lines.append(entry);
    }
    QJsonArray skipped;
    for (const SkippedLine &line : c.skipped)
        skipped.append(QJsonObject{{QStringLiteral("pixel"), line.pixel},
                                   {QStringLiteral("guess"), line.guess},
                                   {QStringLiteral("reason"), line.reason}});
    QJsonObject report{{QStringLiteral("order"), c.order},
                       {QStringLiteral("highestSupportedOrder"), c.highestSupportedOrder},
                       {QStringLiteral("lines"), lines},
                       {QStringLiteral("notUsed"), skipped},
                       {QStringLiteral("before"), coefficientsJson(c.before)}};
    json_vocabulary::putSerialNumber(report, serial);
    // A polynomial refused because it does not rise is still in c.after, so ok decides here, not
    // whether after is filled.
    if (c.ok) {
        report.insert(QStringLiteral("rms"), c.rms);
        report.insert(QStringLiteral("after"), coefficientsJson(c.after));
    }
    return report;
}
