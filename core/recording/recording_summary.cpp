/*
 * Turns an opened recording into a list of named lines, each with display text and a JSON key and
 * value, and accumulates the timing figures some of those lines show. The caller feeds the stamps
 * and numbers to a TimelineFigures first, then passes it with the reader to describeRecording,
 * which reads no rows itself. A separate function describes a single recorded spectrum from the
 * header and two stamps. Stamps count 10 us units throughout.
 */
#include "recording/recording_summary.h"

#include "parameters/measurement_settings.h"
#include "text/json_vocabulary.h"
#include "text/number_format.h"
#include "recording/recording_reader.h"

#include <QDateTime>
#include <QJsonObject>

#include <algorithm>
#include <cstring>

namespace layout = recording_layout;

// Running totals live in the members, so a long timeline can be fed block by block. Blocks must
// come in file order and without overlap, because the first row of a block is compared with the
// last row of the one before. Zero rows change nothing.
void TimelineFigures::add(const uint32_t *timeStamps, const uint32_t *sequence, std::size_t rows)
{
    for (std::size_t i = 0; i < rows; ++i) {
        if (m_rows == 0) {
            m_first = timeStamps[i];
            // Numbering is taken to start at 1: a first number of 4 means 3 are missing. The test
            // for 0 keeps the unsigned subtraction from wrapping.
            m_missing = sequence[i] > 0 ? sequence[i] - 1 : 0;
        } else {
            // The device's counter wraps around; the difference of two stamps does not.
            m_span += uint32_t(timeStamps[i] - m_lastStamp);
            // After 5, an 8 adds 2 missing (6 and 7) and a 6 adds none. A repeated or lower number
            // counts as out of order instead, which also keeps the subtraction from wrapping.
            if (sequence[i] > m_lastNumber)
                m_missing += sequence[i] - m_lastNumber - 1;
            else
                ++m_outOfOrder;
        }
        m_lastStamp = timeStamps[i];
        // Replaced even when the number went back, so counting continues from a restarted
        // sequence: 7, 1, 2 gives one out of order and none missing.
        m_lastNumber = sequence[i];
        ++m_rows;
    }
}

double TimelineFigures::meanIntervalMs() const
{
    // One unit is 0.01 ms, and n rows have n - 1 intervals: 3 rows spanning 500 units give 5 ms /
    // 2 = 2.5 ms. Fewer than two rows have no interval, hence 0.
    return m_rows < 2 ? 0.0 : double(m_span) * 0.01 / double(m_rows - 1);
}

double TimelineFigures::spectraPerSecond() const
{
    // A zero span, as when the stamps are all equal, would divide by zero.
    return m_rows < 2 || m_span == 0 ? 0.0 : double(m_rows - 1) / seconds();
}

// Decimal units, in steps of 1000: 1234567 bytes become 1234.567 kB, then 1.234567 MB, shown as
// "1.23 MB".
QString fileSizeText(uint64_t bytes)
{
    const char *units[] = {"kB", "MB", "GB"};
    if (bytes < 1000)
        return QStringLiteral("%1 bytes").arg(bytes);
    double value = double(bytes) / 1000.0;
    std::size_t unit = 0;
    // Stops at the last unit, so larger sizes stay in GB, however many digits that takes.
    while (value >= 1000.0 && unit + 1 < std::size(units)) {
        value /= 1000.0;
        ++unit;
    }
    return QString::number(value, 'f', value < 10 ? 2 : 1) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

namespace {

QString settingText(const MeasurementSettings &settings, const layout::SettingsField &field)
{
    // The table's offsets are packed, and some are unaligned for their type (a U32 at 27), so each
    // value is copied out with memcpy rather than read through a cast pointer.
    const auto *at = reinterpret_cast<const unsigned char *>(&settings) + field.offset;
    switch (field.type) {
    case layout::SettingsField::U8: {
        uint8_t v;
        std::memcpy(&v, at, sizeof v);
        return QString::number(v);
    }
    case layout::SettingsField::U16: {
        uint16_t v;
        std::memcpy(&v, at, sizeof v);
        return QString::number(v);
    }
    case layout::SettingsField::U32: {
        uint32_t v;
        std::memcpy(&v, at, sizeof v);
        return QString::number(v);
    }
    case layout::SettingsField::F32: {
        float v;
        std::memcpy(&v, at, sizeof v);
        // Nine significant digits are enough to give back the same float; 0.1f shows as
        // 0.100000001.
        return QString::number(double(v), 'g', 9);
    }
    }
    return QString();
}

// "Trigger.Mode" -> "triggerMode"
QString keyOf(const char *name)
{
    QString key;
    bool upper = false;
    for (const char *c = name; *c; ++c) {
        if (*c == '.') {
            upper = true;
            continue;
        }
        const QChar letter = QLatin1Char(*c);
        // A dot is dropped and raises the letter after it; the very first letter is lowered, and
        // the rest keep their case.
        key += key.isEmpty() ? letter.toLower() : upper ? letter.toUpper() : letter;
        upper = false;
    }
    return key;
}

QString number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

std::vector<RecordingLine> describeRecording(const RecordingReader &reader, const TimelineFigures &figures,
                                             uint64_t fileBytes)
{
    const RecordingHeader &header = reader.header();
    std::vector<RecordingLine> lines;
    const auto add = [&](const QString &name, const QString &value, const char *key,
                         QJsonValue json = QJsonValue(QJsonValue::Undefined)) {
        // Undefined means that the JSON value is the text itself; a null passed in stays null.
        lines.push_back({name, value, QLatin1String(key), json.isUndefined() ? QJsonValue(value) : json});
    };
    // A line whose JSON is one of the shared shapes: its key and value as the vocabulary writes them.
    const auto addShape = [&](const QString &name, const QString &value, const auto &put) {
        // `put` must insert at least one key, since the first entry is read unconditionally; only
        // that entry is kept.
        QJsonObject shape;
        put(shape);
        lines.push_back({name, value, shape.constBegin().key(), shape.constBegin().value()});
    };
    addShape(QStringLiteral("Serial number"), header.serialNumber,
             [&](QJsonObject &o) { json_vocabulary::putSerialNumber(o, header.serialNumber); });
    addShape(QStringLiteral("Detector"),
             header.detectorName.isEmpty() ? QStringLiteral("code %1").arg(header.detectorCode)
                                           : QStringLiteral("%1 (code %2)").arg(header.detectorName).arg(header.detectorCode),
             [&](QJsonObject &o) { json_vocabulary::putDetector(o, header.detectorName, header.detectorCode); });
    addShape(QStringLiteral("Device pixels"), QString::number(header.pixelCount),
             [&](QJsonObject &o) { json_vocabulary::putPixels(o, header.pixelCount); });
    const std::size_t pixels = header.wavelengths.size();
    // Inclusive: first pixel 100 with 500 pixels ends at 599.
    const int lastPixel = int(header.firstPixel + pixels) - 1;
    addShape(QStringLiteral("Recorded pixels"),
             QStringLiteral("%1 to %2 (%3)").arg(header.firstPixel).arg(lastPixel).arg(pixels),
             [&](QJsonObject &o) { json_vocabulary::putPixelRange(o, int(header.firstPixel), lastPixel); });
    // minmax_element, front and back all need at least one element.
    if (!header.wavelengths.empty()) {
        const auto [shortest, longest] = std::minmax_element(header.wavelengths.begin(), header.wavelengths.end());
        addShape(QStringLiteral("Wavelengths"), QStringLiteral("%1 to %2 nm").arg(number(*shortest, 2), number(*longest, 2)),
                 [&](QJsonObject &o) {
                     json_vocabulary::putWavelengthRange(o, header.wavelengths.front(), header.wavelengths.back());
                 });
    }
    add(QStringLiteral("FPGA version"), header.fpgaVersion, "fpgaVersion");
    add(QStringLiteral("Firmware version"), header.firmwareVersion, "firmwareVersion");
    add(QStringLiteral("Library version"), header.libraryVersion, "libraryVersion");
    add(QStringLiteral("Recorded by"), (header.programName + QLatin1Char(' ') + header.programVersion).trimmed(),
        "recordedBy");
    if (!header.mode.isEmpty())
        add(QStringLiteral("Mode"), header.mode, "mode");
    // The file keeps local times with their offset; JSON gives them in UTC, as every command does.
    add(QStringLiteral("Start time"), header.startTime, "startTime", json_vocabulary::utcTimeValue(header.startTime));
    add(QStringLiteral("End time"),
        reader.endTime().isEmpty() ? QStringLiteral("none: being written, or the recording program stopped")
                                   : reader.endTime(),
        "endTime", json_vocabulary::utcTimeValue(reader.endTime()));
    for (const layout::SettingsField &field : layout::SettingsFields)
    {
        const QString text = settingText(header.settings, field);
        // The JSON number is parsed back from the text, so both forms carry the same digits.
        lines.push_back({QLatin1String(field.name), text, keyOf(field.name), text.toDouble(), true});
    }
    // Counts the rows fed to `figures`, not the reader's spectrumCount(), so the figures must
    // cover the whole recording.
    add(QStringLiteral("Spectra"), QString::number(figures.rows()), "spectra", qint64(figures.rows()));
    add(QStringLiteral("Spectra not stored"), QString::number(reader.notStored()), "spectraNotStored",
        qint64(reader.notStored()));
    add(QStringLiteral("Numbers missing"), QString::number(figures.missing()), "numbersMissing",
        qint64(figures.missing()));
    // The line and its key are absent when nothing was out of order.
    if (figures.outOfOrder() > 0)
        add(QStringLiteral("Numbers out of order"), QString::number(figures.outOfOrder()), "numbersOutOfOrder",
            qint64(figures.outOfOrder()));
    add(QStringLiteral("Duration"), number(figures.seconds(), 3) + QStringLiteral(" s"), "durationSeconds",
        figures.seconds());
    add(QStringLiteral("Mean interval"), number(figures.meanIntervalMs(), 3) + QStringLiteral(" ms"), "meanIntervalMs",
        figures.meanIntervalMs());
    add(QStringLiteral("Rate"), number(figures.spectraPerSecond(), 1) + QStringLiteral(" spectra/s"), "spectraPerSecond",
        figures.spectraPerSecond());
    // The reader only tells integer from floating point; the byte sizes are fixed wording here.
    add(QStringLiteral("Counts stored as"),
        reader.countsAreWhole() ? QStringLiteral("whole numbers (2 bytes)") : QStringLiteral("doubles (8 bytes)"),
        "countsStoredAs");
    add(QStringLiteral("File size"), fileSizeText(fileBytes), "fileBytes", qint64(fileBytes));
    return lines;
}

SpectrumInfo recordedSpectrumInfo(const RecordingHeader &header, uint32_t timeStamp, uint32_t firstTimeStamp)
{
    SpectrumInfo info;
    info.serialNumber = header.serialNumber;
    info.detector = header.detectorName;
    describeRunSettings(info, header.settings);
    info.timeStamp = formatInteger(timeStamp) + QStringLiteral(" x 10 us");
    const QDateTime start = QDateTime::fromString(header.startTime, Qt::ISODateWithMs);
    // The start time is taken as the moment of `firstTimeStamp`. 100 units make 1 ms, so a stamp
    // 250000 units later is 2500 ms after the start, with any remainder dropped. The unsigned
    // difference survives one wrap of the counter, for stamps less than a full turn (about 11.9
    // hours) apart. With an unreadable start time, `fetched` stays unset here.
    if (start.isValid())
        info.fetched = start.addMSecs(qint64(uint32_t(timeStamp - firstTimeStamp)) / 100);
    info.programVersion = header.programVersion;
    return info;
}
