/*
 * Turns measured peaks into a separated text table or a JSON array, one entry per peak in the
 * order given. Both forms add the view's first pixel to a peak's index, so the peaks must come
 * from that same series.
 */
#include "spectrum/peak_list.h"

#include <QJsonObject>
#include <QJsonValue>

namespace {

QString number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

QString peakTable(const std::vector<PeakMeasurement> &peaks, const SeriesView &series, char separator)
{
    const QChar s = QLatin1Char(separator);
    // The single arg() call fills all four separators, since it replaces every `%1`.
    QString out = QStringLiteral("pixel%1wavelength_nm%1fwhm_nm%1height%1saturated\n").arg(s);
    for (const PeakMeasurement &peak : peaks) {
        out += QString::number(qulonglong(series.firstPixel + peak.top)) + s + number(peak.centroid, 4) + s
               + (peak.saturated ? QString() : number(peak.width, 4)) + s + QString::number(peak.height, 'g', 8) + s
               + (peak.saturated ? QLatin1Char('1') : QLatin1Char('0')) + QLatin1Char('\n');
    }
    return out;
}

QJsonArray peakJson(const std::vector<PeakMeasurement> &peaks, const SeriesView &series)
{
    QJsonArray out;
    // Unlike the table's four decimals, wavelength and width go in as unrounded doubles.
    for (const PeakMeasurement &peak : peaks)
        out.append(QJsonObject{{QStringLiteral("pixel"), qint64(series.firstPixel + peak.top)},
                               {QStringLiteral("wavelength_nm"), peak.centroid},
                               {QStringLiteral("fwhm_nm"), peak.saturated ? QJsonValue() : QJsonValue(peak.width)},
                               {QStringLiteral("height"), peak.height},
                               {QStringLiteral("saturated"), peak.saturated}});
    return out;
}
