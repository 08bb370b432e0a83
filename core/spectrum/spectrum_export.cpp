#include "spectrum/spectrum_export.h"

#include "parameters/measurement_settings.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

// The longest line of a point: a pixel number, a wavelength to 0.0001 nm (a double's largest
// magnitude has 309 digits before the point), shortest counts, the flag, three separators.
constexpr std::size_t MaxPointLine = 20 + 320 + 32 + 1 + 4;

// Shortest text that reads back to the same value. Whole counts below 100,000 (every count of a
// 16-bit converter) are their digits, which is what the shortest form is for them too; an integer
// conversion is several times faster than the general one, and this runs for every point.
char *writeNumber(char *at, char *end, double value)
{
    if (value >= 0.0 && value < 100000.0 && !(value == 0.0 && std::signbit(value))) {
        const auto whole = static_cast<uint32_t>(value);
        if (static_cast<double>(whole) == value)
            return std::to_chars(at, end, whole).ptr;
    }
    return std::to_chars(at, end, value).ptr;
}

// To 0.0001 nm: finer than any detector resolves, where all digits of a double would only show
// the float arithmetic of the calibration. Rounded as the fixed conversion rounds the exact
// value; the integer form is used only where the scaled value is clearly off a rounding tie, so
// the text is the same, several times faster.
char *writeWavelength(char *at, char *end, double value)
{
    if (!std::isfinite(value))
        return writeNumber(at, end, value);
    if (value >= 0.0 && value < 1e6 && !std::signbit(value)) {
        const double scaled = value * 1e4;
        const double tie = std::floor(scaled) + 0.5;
        // The product is off the exact one by far less than 1e-5 below 1e10.
        if (std::abs(scaled - tie) > 1e-5) {
            const auto tenThousandths = static_cast<uint64_t>(std::llround(scaled));
            at = std::to_chars(at, end, tenThousandths / 10000).ptr;
            const auto fraction = static_cast<unsigned>(tenThousandths % 10000);
            *at++ = '.';
            *at++ = char('0' + fraction / 1000);
            *at++ = char('0' + fraction / 100 % 10);
            *at++ = char('0' + fraction / 10 % 10);
            *at++ = char('0' + fraction % 10);
            return at;
        }
    }
    return std::to_chars(at, end, value, std::chars_format::fixed, 4).ptr;
}

void appendPoints(QByteArray &out, const SeriesView &series, char separator, const QString &valueColumn = {},
                  const std::vector<HeldColumn> &held = {})
{
    out += "pixel";
    out += separator;
    out += "wavelength_nm";
    out += separator;
    out += valueColumn.isEmpty() ? QByteArray("counts") : valueColumn.toUtf8();
    out += separator;
    out += "saturated";
    for (const HeldColumn &column : held) {
        out += separator;
        out += column.name.toUtf8();
    }
    out += '\n';
    char line[MaxPointLine];
    char *const end = line + sizeof line;
    for (std::size_t i = 0; i < series.count; ++i) {
        char *at = std::to_chars(line, end, series.firstPixel + i).ptr;
        *at++ = separator;
        at = writeWavelength(at, end, series.x[i]);
        *at++ = separator;
        // A point without a value (a gap of a corrected spectrum) is an empty cell.
        if (std::isfinite(series.y[i]))
            at = writeNumber(at, end, series.y[i]);
        *at++ = separator;
        *at++ = series.isSaturated(i) ? '1' : '0';
        for (const HeldColumn &column : held) {
            // Each column from the line's start again, so that the line holds any number of them.
            out.append(line, at - line);
            at = line;
            *at++ = separator;
            const std::size_t pixel = series.firstPixel + i;
            const std::size_t j = pixel - column.series.firstPixel;
            // A gap of the held spectrum stays empty as well.
            if (pixel >= column.series.firstPixel && j < column.series.count && std::isfinite(column.series.y[j]))
                at = writeNumber(at, end, column.series.y[j]);
        }
        *at++ = '\n';
        out.append(line, at - line);
    }
}

// A comment line; a line break in the value would end the comment early.
void appendComment(QByteArray &out, const char *name, const QString &value)
{
    out += "# ";
    out += name;
    out += ": ";
    out += QString(value).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' ')).toUtf8();
    out += '\n';
}

} // namespace

void appendSpectrumCsv(QByteArray &out, const SeriesView &series, const SpectrumInfo &info,
                       const std::vector<HeldColumn> &held)
{
    // About 24 bytes a point for usual wavelengths and counts: one allocation for most spectra.
    out.reserve(out.size() + 512 + qsizetype(series.count) * 24);
    appendComment(out, "serial number", info.serialNumber);
    appendComment(out, "detector", info.detector);
    appendComment(out, "integration time", info.integrationTime);
    appendComment(out, "time stamp", info.timeStamp);
    appendComment(out, "date and time",
                  info.fetched.isValid()
                      ? info.fetched.toOffsetFromUtc(info.fetched.offsetFromUtc()).toString(Qt::ISODate)
                      : QString());
    if (info.hostTime != 0)
        appendComment(out, "host time", QString::number(info.hostTime) + QStringLiteral(" ns since 1970-01-01 UTC"));
    appendComment(out, "averages", info.averages);
    appendComment(out, "dark correction", info.darkCorrection);
    appendComment(out, "smoothing", info.smoothing);
    appendComment(out, "program version", info.programVersion);
    if (!info.mode.isEmpty())
        appendComment(out, "mode", info.mode);
    if (!info.recording.isEmpty())
        appendComment(out, "recording", info.recording);
    if (!info.spectrumNumber.isEmpty())
        appendComment(out, "spectrum", info.spectrumNumber);
    for (const HeldColumn &column : held)
        appendComment(out, column.name.toUtf8().constData(), column.description);
    appendPoints(out, series, ',', info.valueColumn, held);
}

void appendWideCsvHeader(QByteArray &out, const SeriesView &series)
{
    char buffer[MaxPointLine];
    for (std::size_t i = 0; i < series.count; ++i) {
        if (i > 0)
            out += ',';
        out.append(buffer, writeWavelength(buffer, buffer + sizeof buffer, series.x[i]) - buffer);
    }
    out += '\n';
}

void appendWideCsvRow(QByteArray &out, const SeriesView &series)
{
    out.reserve(out.size() + qsizetype(series.count) * 8 + 1);
    char buffer[MaxPointLine];
    for (std::size_t i = 0; i < series.count; ++i) {
        if (i > 0)
            out += ',';
        // An empty cell would stop numpy's loadtxt; "nan" is read by both it and pandas.
        if (std::isfinite(series.y[i]))
            out.append(buffer, writeNumber(buffer, buffer + sizeof buffer, series.y[i]) - buffer);
        else
            out += "nan";
    }
    out += '\n';
}

namespace {

void appendJsonNumbers(QByteArray &out, const double *values, std::size_t count)
{
    char buffer[MaxPointLine];
    out += '[';
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            out += ',';
        if (std::isfinite(values[i]))
            out.append(buffer, writeNumber(buffer, buffer + sizeof buffer, values[i]) - buffer);
        else
            out += "null";
    }
    out += ']';
}

} // namespace

void appendSpectrumJson(QByteArray &out, const SeriesView &series, uint64_t number, uint32_t timeStamp,
                        const QDateTime &fetched, qint64 hostTime)
{
    out.reserve(out.size() + qsizetype(series.count) * 8 + 128);
    out += "{\"number\":" + QByteArray::number(quint64(number)) + ",\"timeStamp\":" + QByteArray::number(timeStamp);
    if (fetched.isValid())
        out += ",\"time\":\"" + fetched.toUTC().toString(Qt::ISODateWithMs).toLatin1() + '"';
    if (hostTime != 0)
        out += ",\"hostTime\":" + QByteArray::number(hostTime);
    out += ",\"values\":";
    appendJsonNumbers(out, series.y, series.count);
    out += ",\"saturatedPixels\":[";
    bool first = true;
    for (std::size_t i = 0; i < series.count; ++i) {
        if (!series.isSaturated(i))
            continue;
        if (!first)
            out += ',';
        out += QByteArray::number(quint64(series.firstPixel + i));
        first = false;
    }
    out += "]}";
}

void appendWavelengthsJson(QByteArray &out, const SeriesView &series)
{
    appendJsonNumbers(out, series.x, series.count);
}

void appendSpectrumCsv(QByteArray &out, const SeriesView &series, const SpectrumInfo &info)
{
    appendSpectrumCsv(out, series, info, {});
}

QString spectrumCsv(const SeriesView &series, const SpectrumInfo &info)
{
    return spectrumCsv(series, info, {});
}

QString spectrumCsv(const SeriesView &series, const SpectrumInfo &info, const std::vector<HeldColumn> &held)
{
    QByteArray out;
    appendSpectrumCsv(out, series, info, held);
    return QString::fromUtf8(out);
}

QString spectrumTabText(const SeriesView &series, const QString &valueColumn)
{
    QByteArray out;
    appendPoints(out, series, '\t', valueColumn);
    return QString::fromUtf8(out);
}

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

void describeRunSettings(SpectrumInfo &info, const MeasurementSettings &settings)
{
    const MeasurementFieldTexts texts = fieldTextsOfSettings(settings);
    info.integrationTime = texts.integrationTime + QStringLiteral(" ms");
    info.averages = texts.nrOfAverages;
    info.darkCorrection = settings.DarkCorrection.Enable == 1
                              ? QStringLiteral("on, %1 %").arg(texts.darkHist)
                              : QStringLiteral("off");
    info.smoothing = QStringLiteral("%1 pixels, model %2").arg(texts.smoothPix, texts.smoothModel);
}
