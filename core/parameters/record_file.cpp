/*
 * Loads a parameter record from a file and judges whether it came from a given device. The first
 * character decides the format: JSON goes through recordFromJson, anything else must be raw bytes
 * whose size and leading length field agree. A checksum file beside raw bytes makes them a backup.
 * Refusals are thrown as RecordFileError with the path in the message. The device check looks for
 * the serial number inside the bytes and falls back on the name that reading took from the file.
 */
#include "parameters/record_file.h"

#include "detector_names.h"
#include "files/file_target.h"
#include "mx7730.h"
#include "parameters/parameter_backup.h"
#include "parameters/record_json.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <optional>

namespace {

// A JSON text of the largest record is a few hundred kilobytes; far more is not one.
constexpr qint64 LargestJsonText = 4 * 1024 * 1024;

constexpr std::size_t SerialLength = sizeof(DeviceIdentity::SerialNumber);

// Where the library's tail of a device's own record names the device: the offset of its serial
// number there (followed by a zero byte, or filling its 10 bytes). None when the tail does not.
std::optional<std::size_t> serialInTail(const std::vector<uint8_t> &record, const QString &serialNumber)
{
    const QByteArray serial = serialNumber.toLatin1();
    // An empty serial would match anywhere, one longer than the field cannot be stored there, and
    // a record no longer than DeviceParameters has no tail to search.
    if (serial.isEmpty() || std::size_t(serial.size()) > SerialLength || record.size() <= sizeof(DeviceParameters))
        return std::nullopt;
    const auto tail = record.begin() + std::ptrdiff_t(sizeof(DeviceParameters));
    for (auto at = std::search(tail, record.end(), serial.begin(), serial.end()); at != record.end();
         at = std::search(at + 1, record.end(), serial.begin(), serial.end())) {
        const auto end = at + serial.size();
        // A shorter serial counts only with a zero byte behind it, so "1234" is not found inside
        // "12345"; the search then goes on one byte further. One that fills SerialLength has no
        // room for a terminator.
        if (std::size_t(serial.size()) == SerialLength || (end != record.end() && *end == 0))
            return std::size_t(at - record.begin());
    }
    return std::nullopt;
}

// The serial number that `record` holds at `offset`: up to its zero byte, at most 10 bytes.
QString serialAt(const std::vector<uint8_t> &record, std::size_t offset)
{
    // The file's record may be shorter than the device's, in which the offset was found. The empty
    // result is reported as an unnamed device.
    if (offset >= record.size())
        return {};
    const std::size_t most = std::min(SerialLength, record.size() - offset);
    const auto begin = record.begin() + std::ptrdiff_t(offset);
    return QString::fromLatin1(reinterpret_cast<const char *>(&*begin),
                               std::find(begin, begin + std::ptrdiff_t(most), uint8_t(0)) - begin);
}

} // namespace

RecordFileError::RecordFileError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}

RecordFile readRecordFile(const QString &path)
{
    QFile file;
    if (const QString problem = openFileToRead(file, path); !problem.isEmpty())
        throw RecordFileError(QStringLiteral("Cannot read %1: %2").arg(path, problem));
    // One byte above the larger limit is enough for the size checks below to notice a file that is
    // too long, without loading all of it.
    const QByteArray content = file.read(std::max<qint64>(LargestJsonText, MaximumParameterRecordSize) + 1);
    RecordFile record;
    // JSON text, after the byte order mark some editors write.
    if (content.mid(content.startsWith("\xEF\xBB\xBF") ? 3 : 0).trimmed().startsWith('{')) {
        if (content.size() > LargestJsonText)
            throw RecordFileError(QStringLiteral("%1 is not a parameter record: too long for one").arg(path));
        try {
            RecordFromJson read = recordFromJson(content);
            record.kind = RecordFile::Kind::Json;
            record.bytes = std::move(read.bytes);
            // Brought into the form used in a backup's file name, because otherDeviceReason
            // compares it with nameOf of the device's serial number. For an empty serial the name
            // is cleared again, so that it counts as not given.
            record.serialName = ParameterBackups::nameOf(read.serialNumber);
            if (read.serialNumber.isEmpty())
                record.serialName.clear();
        } catch (const RecordTextError &error) {
            throw RecordFileError(QStringLiteral("%1 is refused: %2").arg(path, error.message()));
        }
        return record;
    }
    if (content.size() < qsizetype(MinimumParameterRecordSize) || content.size() > qsizetype(MaximumParameterRecordSize))
        throw RecordFileError(QStringLiteral("%1 is not a parameter record: %2 bytes, not %3 to %4")
                                  .arg(path)
                                  .arg(content.size())
                                  .arg(MinimumParameterRecordSize)
                                  .arg(MaximumParameterRecordSize));
    // Little-endian, low byte first: 0x34 0x02 gives 0x0234 = 564. The casts to uint8_t keep a
    // char above 0x7f from being sign-extended into the high byte.
    const auto length = uint16_t(uint8_t(content[0]) | uint8_t(content[1]) << 8);
    if (length != content.size())
        throw RecordFileError(QStringLiteral("%1 is not a parameter record: its StructureLength %2 does not match its %3 bytes")
                                  .arg(path)
                                  .arg(length)
                                  .arg(content.size()));
    record.bytes.assign(content.begin(), content.end());
    if (QFileInfo::exists(path + QStringLiteral(".sha256"))) {
        // The mere presence of the checksum file makes the check binding; without one the bytes
        // stay Kind::Bytes and carry no serial name.
        if (const QString problem = ParameterBackups::checksumProblem(path, content); !problem.isEmpty())
            throw RecordFileError(QStringLiteral("%1 is refused: %2").arg(path, problem));
        record.kind = RecordFile::Kind::Backup;
        QDateTime time;
        // A backup whose file name does not parse is still accepted, only without a serial name.
        if (!ParameterBackups::parseFileName(QFileInfo(path).fileName(), record.serialName, time))
            record.serialName.clear();
    }
    return record;
}

QString otherDeviceReason(const RecordFile &file, const QString &serialNumber, const std::vector<uint8_t> &deviceRecord)
{
    QStringList reasons;
    // The record names its device where the library's tail does; the file's name is only a name.
    if (const std::optional<std::size_t> offset = serialInTail(deviceRecord, serialNumber)) {
        const QString named = serialAt(file.bytes, *offset);
        if (named != serialNumber)
            reasons << QStringLiteral("it was read from device %1, not %2").arg(named.isEmpty() ? QStringLiteral("unnamed") : named, serialNumber);
    } else if (file.serialName.isEmpty())
        reasons << QStringLiteral("it does not name the device it was read from");
    else if (file.serialName != ParameterBackups::nameOf(serialNumber))
        reasons << QStringLiteral("it was read from device %1, not %2").arg(file.serialName, serialNumber);
    // Checked apart from the serial number, so both reasons can appear together. The size tests
    // guard the index in either record.
    const std::size_t sensor = offsetof(DeviceParameters, Detector.SensorType);
    if (file.bytes.size() > sensor && deviceRecord.size() > sensor && file.bytes[sensor] != deviceRecord[sensor])
        reasons << QStringLiteral("its detector is %1 (code %2), the device's %3 (code %4)")
                       .arg(detectorName(file.bytes[sensor]))
                       .arg(file.bytes[sensor])
                       .arg(detectorName(deviceRecord[sensor]))
                       .arg(deviceRecord[sensor]);
    return reasons.join(QStringLiteral("; "));
}
