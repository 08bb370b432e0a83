#include "spectrum_export.h"

#include <charconv>
#include <cstddef>

namespace {

void appendNumber(QString &out, double value)
{
    char digits[32];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    out += QLatin1String(digits, written.ptr - digits);
}

void appendPoints(QString &out, const SeriesView &series, QChar separator)
{
    const QString header = QStringLiteral("pixel,wavelength_nm,counts,saturated\n");
    out += separator == QLatin1Char(',') ? header : QString(header).replace(QLatin1Char(','), separator);
    for (std::size_t i = 0; i < series.count; ++i) {
        out += QString::number(qulonglong(series.firstPixel + i));
        out += separator;
        appendNumber(out, series.x[i]);
        out += separator;
        appendNumber(out, series.y[i]);
        out += separator;
        out += series.isSaturated(i) ? QLatin1Char('1') : QLatin1Char('0');
        out += QLatin1Char('\n');
    }
}

// A comment line; a line break in the value would end the comment early.
void appendComment(QString &out, const char *name, const QString &value)
{
    out += QLatin1String("# ") + QLatin1String(name) + QLatin1String(": ")
           + QString(value).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '))
           + QLatin1Char('\n');
}

} // namespace

QString spectrumCsv(const SeriesView &series, const SpectrumInfo &info)
{
    QString out;
    appendComment(out, "serial number", info.serialNumber);
    appendComment(out, "detector", info.detector);
    appendComment(out, "integration time", info.integrationTime);
    appendComment(out, "time stamp", info.timeStamp);
    appendPoints(out, series, QLatin1Char(','));
    return out;
}

QString spectrumTabText(const SeriesView &series)
{
    QString out;
    appendPoints(out, series, QLatin1Char('\t'));
    return out;
}
