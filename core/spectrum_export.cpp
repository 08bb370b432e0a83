/*
 * Turns a spectrum view into text: CSV with comment lines for files, or tab-separated columns
 * without them. Both go through appendPoints(), which writes the header and one line per pixel, so
 * their columns cannot drift apart. The CSV can also carry held spectra as extra columns, matched
 * by pixel number. A separate function builds a file name from the serial number and time.
 */
#include "spectrum_export.h"

#include <charconv>
#include <cmath>
#include <cstddef>

namespace {

// Writes the shortest digits that read back as the same double, with a point as decimal sign
// whatever the locale.
void appendNumber(QString &out, double value)
{
    char digits[32];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    out += QLatin1String(digits, written.ptr - digits);
}

// To 0.0001 nm: finer than any detector resolves, where all digits of a double would only show
// the float arithmetic of the calibration.
void appendWavelength(QString &out, double value)
{
    if (!std::isfinite(value)) {
        appendNumber(out, value);
        return;
    }
    char digits[400];   // a double's largest magnitude has 309 digits before the point
    // Four decimals are always written, so 500.5 becomes "500.5000".
    const std::to_chars_result written =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 4);
    out += QLatin1String(digits, written.ptr - digits);
}

void appendPoints(QString &out, const SeriesView &series, QChar separator, const QString &valueColumn = {},
                  const std::vector<HeldColumn> &held = {})
{
    QString header = QStringLiteral("pixel,wavelength_nm,%1,saturated")
                         .arg(valueColumn.isEmpty() ? QStringLiteral("counts") : valueColumn);
    for (const HeldColumn &column : held)
        header += QLatin1Char(',') + column.name;
    header += QLatin1Char('\n');
    // The header is built with commas and converted as a whole, so a comma inside a column name
    // would change as well.
    out += separator == QLatin1Char(',') ? header : header.replace(QLatin1Char(','), separator);
    for (std::size_t i = 0; i < series.count; ++i) {
        out += QString::number(qulonglong(series.firstPixel + i));
        out += separator;
        appendWavelength(out, series.x[i]);
        out += separator;
        appendNumber(out, series.y[i]);
        out += separator;
        out += series.isSaturated(i) ? QLatin1Char('1') : QLatin1Char('0');
        for (const HeldColumn &column : held) {
            // Written even when no value follows, so that later columns stay in their place.
            out += separator;
            const std::size_t pixel = series.firstPixel + i;
            // The subtraction is unsigned and wraps when the pixel lies before the held range, so
            // j counts only after the first test below. With a held spectrum starting at 100,
            // pixel 103 gives j = 3, while pixel 98 leaves the field empty.
            const std::size_t j = pixel - column.series.firstPixel;
            // A gap of the held spectrum stays empty as well.
            if (pixel >= column.series.firstPixel && j < column.series.count && std::isfinite(column.series.y[j]))
                appendNumber(out, column.series.y[j]);
        }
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
    return spectrumCsv(series, info, {});
}

QString spectrumCsv(const SeriesView &series, const SpectrumInfo &info, const std::vector<HeldColumn> &held)
{
    QString out;
    appendComment(out, "serial number", info.serialNumber);
    appendComment(out, "detector", info.detector);
    appendComment(out, "integration time", info.integrationTime);
    appendComment(out, "time stamp", info.timeStamp);
    // With a fixed offset from UTC the ISO text carries that offset, which plain local time would
    // omit, so the file names the same instant in any time zone.
    appendComment(out, "date and time",
                  info.fetched.isValid()
                      ? info.fetched.toOffsetFromUtc(info.fetched.offsetFromUtc()).toString(Qt::ISODate)
                      : QString());
    appendComment(out, "averages", info.averages);
    appendComment(out, "dark correction", info.darkCorrection);
    appendComment(out, "smoothing", info.smoothing);
    appendComment(out, "program version", info.programVersion);
    // Unlike the comments above, which appear even with an empty value, this one is left out when
    // not set.
    if (!info.mode.isEmpty())
        appendComment(out, "mode", info.mode);
    for (const HeldColumn &column : held)
        appendComment(out, column.name.toLatin1().constData(), column.description);
    appendPoints(out, series, QLatin1Char(','), info.valueColumn, held);
    return out;
}

QString spectrumTabText(const SeriesView &series, const QString &valueColumn)
{
    QString out;
    appendPoints(out, series, QLatin1Char('\t'), valueColumn);
    return out;
}

// Characters outside ASCII letters, digits, '-', '_' and '.' become '_', so "AB 12/3" turns into
// "AB_12_3". The extension is passed without its dot.
QString suggestedExportName(const QString &serialNumber, const QDateTime &time, const QString &extension)
{
    QString stem;
    stem.reserve(serialNumber.size());
    for (const QChar c : serialNumber) {
        const bool safe = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || c == u'-' || c == u'_' || c == u'.';
        stem += safe ? c : QLatin1Char('_');
    }
    // A name of dots alone would be this folder or the one above.
    if (stem.isEmpty() || stem.count(QLatin1Char('.')) == stem.size())
        stem = QStringLiteral("spectrum");
    return stem + QLatin1Char('-') + time.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('.') + extension;
}
