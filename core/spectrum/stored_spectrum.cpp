/*
 * Averages spectra into a stored one, writes it as CSV and reads it back. SpectrumAverager sums
 * spectra of one range, and mean() turns the sums into a StoredSpectrum with wavelengths and
 * conditions. storedSpectrumCsv() puts its own comment lines before the text of spectrumCsv(), and
 * parseStoredSpectrumCsv() looks those names up again, so names and column header must match on
 * both sides. Parsing reports errors by throwing ConversionError, which readStoredSpectrumFile()
 * turns into a failure value.
 */
#include "spectrum/stored_spectrum.h"

#include "files/file_target.h"
#include "spectrum/spectrum_export.h"
#include "text/text_conversion.h"

#include <QFile>
#include <QLocale>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// A spectrum holds at most one point per pixel a 16-bit pixel number can name.
constexpr std::size_t MostPoints = 65536;

// Without a precision, std::to_chars writes the shortest text that reads back as the same float:
// 0.1f becomes "0.1", not the longer digits it would show as a double. The conditions read back
// therefore compare equal to those written.
QString exactNumber(float value)
{
    char digits[32];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    return QString::fromLatin1(digits, int(written.ptr - digits));
}

// Parses in the C locale, so the decimal point does not depend on the user's settings. Text such
// as "nan" or "inf" can convert successfully, hence the separate finite check.
double numberOf(const QString &text, int line, const char *what)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        throw ConversionError(QStringLiteral("Line %1: '%2' is not a %3").arg(line).arg(text, QLatin1String(what)));
    return value;
}

} // namespace

SpectrumConditions conditionsOf(const MeasurementSettings &settings)
{
    return {settings.StartPixel, settings.StopPixel, settings.IntegrationTime, settings.NrOfAverages};
}

QString conditionsText(const SpectrumConditions &c)
{
    // This text is for display, so it uses the default locale and 7 significant digits, unlike the
    // exact number written to the file.
    return QStringLiteral("pixels %1-%2, %3 ms, %4 %5")
        .arg(c.startPixel)
        .arg(c.stopPixel)
        .arg(QLocale().toString(double(c.integrationTime), 'g', 7))
        .arg(c.averages)
        .arg(c.averages == 1 ? QStringLiteral("average") : QStringLiteral("averages"));
}

SeriesView StoredSpectrum::view() const
{
    SeriesView view;
    view.x = wavelengths.data();
    view.y = values.data();
    view.saturated = saturated.data();
    // The shortest of the three arrays sets the count, so none is read past its end.
    view.count = std::min({values.size(), saturated.size(), wavelengths.size()});
    view.firstPixel = firstPixel;
    return view;
}

// Keeps the vectors' lengths, so the next run over the same range needs no new memory. The zero
// count is what lets add() accept a different range.
void SpectrumAverager::reset()
{
    m_count = 0;
    std::fill(m_sum.begin(), m_sum.end(), 0.0);
    std::fill(m_saturated.begin(), m_saturated.end(), uint8_t{0});
}

bool SpectrumAverager::add(const double *values, const uint8_t *saturated, std::size_t count, std::size_t firstPixel)
{
    if (count == 0)
        return false;
    // The first spectrum after a reset fixes the length and first pixel that later ones must
    // match.
    if (m_count == 0) {
        m_sum.assign(count, 0.0);
        m_saturated.assign(count, 0);
        m_firstPixel = firstPixel;
    } else if (count != m_sum.size() || firstPixel != m_firstPixel) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        m_sum[i] += values[i];
        // The flags may be null. Once set, a flag stays set: one saturated spectrum among ten
        // marks the pixel in the mean.
        if (saturated && saturated[i] != 0)
            m_saturated[i] = 1;
    }
    ++m_count;
    return true;
}

StoredSpectrum SpectrumAverager::mean(const std::vector<double> &wavelengths, const SpectrumConditions &conditions,
                                      const QDateTime &taken) const
{
    StoredSpectrum result;
    // Returning here also keeps the division below from running with a count of zero.
    if (m_count == 0)
        return result;
    result.values.resize(m_sum.size());
    for (std::size_t i = 0; i < m_sum.size(); ++i)
        result.values[i] = m_sum[i] / m_count;
    result.saturated = m_saturated;
    // Pixels beyond the wavelength table keep NaN. With first pixel 2040, 10 values and a table of
    // 2048, the first 8 get a wavelength and the last 2 do not.
    result.wavelengths.resize(m_sum.size(), std::numeric_limits<double>::quiet_NaN());
    for (std::size_t i = 0; i < m_sum.size() && m_firstPixel + i < wavelengths.size(); ++i)
        result.wavelengths[i] = wavelengths[m_firstPixel + i];
    result.firstPixel = m_firstPixel;
    result.spectra = m_count;
    result.conditions = conditions;
    result.taken = taken;
    return result;
}

QString storedSpectrumCsv(const StoredSpectrum &spectrum, const QString &kind, const QString &serialNumber)
{
    SpectrumInfo info;
    info.serialNumber = serialNumber;
    info.integrationTime = exactNumber(spectrum.conditions.integrationTime) + QStringLiteral(" ms");
    info.averages = QString::number(spectrum.conditions.averages);
    info.fetched = spectrum.taken;
    // A line break in the kind would end the comment line and leave the rest to be read as data.
    QString out = QStringLiteral("# kind: %1\n# spectra averaged: %2\n# start pixel: %3\n# stop pixel: %4\n")
                      .arg(QString(kind).replace(QLatin1Char('\n'), QLatin1Char(' ')))
                      .arg(spectrum.spectra)
                      .arg(spectrum.conditions.startPixel)
                      .arg(spectrum.conditions.stopPixel);
    return out + spectrumCsv(spectrum.view(), info);
}

// Works in two passes: the loop keeps the comment values as text and collects the points, and the
// conversions come afterwards, because the pixel range named in the comments can only be compared
// once all points are in. Unknown comments are ignored.
StoredSpectrum parseStoredSpectrumCsv(const QString &text)
{
    StoredSpectrum result;
    QString integrationTime, averages, spectra, startPixel, stopPixel;
    bool header = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        // Trimming also removes the carriage return of files with Windows line ends.
        const QString line = lines[n].trimmed();
        const int number = n + 1;
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('#'))) {
            const int colon = line.indexOf(QLatin1Char(':'));
            if (colon < 0)
                continue;
            const QString name = line.mid(1, colon - 1).trimmed();
            // Splitting at the first colon keeps the ones inside a time of day in the value.
            const QString value = line.mid(colon + 1).trimmed();
            if (name == QLatin1String("integration time"))
                integrationTime = value;
            else if (name == QLatin1String("averages"))
                averages = value;
            else if (name == QLatin1String("spectra averaged"))
                spectra = value;
            else if (name == QLatin1String("start pixel"))
                startPixel = value;
            else if (name == QLatin1String("stop pixel"))
                stopPixel = value;
            else if (name == QLatin1String("date and time"))
                result.taken = QDateTime::fromString(value, Qt::ISODate);
            continue;
        }
        // The first line that is neither blank nor a comment must be this exact header, so an
        // export with another value column or with extra columns is refused.
        if (!header) {
            if (line != QLatin1String("pixel,wavelength_nm,counts,saturated"))
                throw ConversionError(QStringLiteral("Line %1: the header pixel,wavelength_nm,counts,saturated is missing").arg(number));
            header = true;
            continue;
        }
        const QStringList fields = line.split(QLatin1Char(','));
        if (fields.size() != 4)
            throw ConversionError(QStringLiteral("Line %1: 4 values expected, found %2").arg(number).arg(fields.size()));
        if (result.values.size() >= MostPoints)
            throw ConversionError(QStringLiteral("Line %1: more than %2 points").arg(number).arg(MostPoints));
        bool ok = false;
        const uint pixel = fields[0].trimmed().toUInt(&ok);
        if (!ok || pixel >= MostPoints)
            throw ConversionError(QStringLiteral("Line %1: '%2' is not a pixel").arg(number).arg(fields[0]));
        // The first point may start anywhere; after that the pixel must equal first pixel plus
        // points so far. Starting at 100 with 3 points read, only 103 is accepted, so gaps,
        // repeats and reordered lines all throw.
        if (result.values.empty())
            result.firstPixel = pixel;
        else if (pixel != result.firstPixel + result.values.size())
            throw ConversionError(QStringLiteral("Line %1: pixel %2 does not follow pixel %3")
                                      .arg(number)
                                      .arg(pixel)
                                      .arg(result.firstPixel + result.values.size() - 1));
        result.wavelengths.push_back(numberOf(fields[1], number, "wavelength"));
        result.values.push_back(numberOf(fields[2], number, "number of counts"));
        const QString flag = fields[3].trimmed();
        if (flag != QLatin1String("0") && flag != QLatin1String("1"))
            throw ConversionError(QStringLiteral("Line %1: the saturated flag '%2' is neither 0 nor 1").arg(number).arg(flag));
        result.saturated.push_back(flag == QLatin1String("1") ? 1 : 0);
    }
    if (result.values.empty())
        throw ConversionError(QStringLiteral("The file holds no spectrum"));

    SpectrumConditions &c = result.conditions;
    // The range comes from the points themselves; the comments are only compared with it below.
    // The vector is not empty here, so the subtraction cannot wrap.
    c.startPixel = uint16_t(result.firstPixel);
    c.stopPixel = uint16_t(result.firstPixel + result.values.size() - 1);
    // Written as "<number> ms".
    QString time = integrationTime;
    if (time.endsWith(QLatin1String(" ms")))
        time.chop(3);
    bool ok = false;
    c.integrationTime = QLocale::c().toFloat(time.trimmed(), &ok);
    // Written as a negated comparison so that NaN is refused along with zero and negative times.
    if (!ok || !(c.integrationTime > 0.0f))
        throw ConversionError(QStringLiteral("The file names no integration time in ms"));
    c.averages = averages.toUInt(&ok);
    if (!ok || c.averages == 0)
        throw ConversionError(QStringLiteral("The file names no number of averages"));
    // A chart export has no such comment and counts as one spectrum; ok is then still true from
    // the averages above.
    result.spectra = spectra.isEmpty() ? 1 : spectra.toInt(&ok);
    if (!ok || result.spectra < 1)
        throw ConversionError(QStringLiteral("'%1' is not a number of spectra averaged").arg(spectra));
    // Both comments are optional, since a chart export lacks them, but one that is present must
    // agree with the points. This catches a file whose first or last lines were cut off.
    if ((!startPixel.isEmpty() && startPixel.toUInt() != c.startPixel)
        || (!stopPixel.isEmpty() && stopPixel.toUInt() != c.stopPixel))
        throw ConversionError(QStringLiteral("The points do not cover pixels %1 to %2 as the file says").arg(startPixel, stopPixel));
    return result;
}

StoredSpectrumFile readStoredSpectrumFile(const QString &path)
{
    StoredSpectrumFile result;
    QFile file;
    if (const QString problem = openFileToRead(file, path); !problem.isEmpty()) {
        result.failure = StoredSpectrumFile::Failure::Unreadable;
        result.detail = problem;
        return result;
    }
    // Checked before readAll(), so an oversized file is never loaded into memory.
    if (file.size() > MostStoredSpectrumBytes) {
        result.failure = StoredSpectrumFile::Failure::TooLarge;
        return result;
    }
    try {
        // If parsing throws, the assignment does not happen and result.spectrum stays empty.
        result.spectrum = parseStoredSpectrumCsv(QString::fromUtf8(file.readAll()));
    } catch (const ConversionError &error) {
        result.failure = StoredSpectrumFile::Failure::NotASpectrum;
        result.detail = error.message();
    }
    return result;
}
