/*
 * Reads, writes, exports and compares the device's parameter record for the Python bindings.
 * Access to the device goes through the session on the device's thread, while path lookup, JSON
 * text and comparison run on the calling thread. Failures come out as SettingError for a path or
 * value, DeviceError for a library call and FileError for a file.
 */
#include "eeprom_access.h"

#include "device_errors.h"
#include "parameter_record.h"
#include "parameters/record_comparison.h"
#include "parameters/record_file.h"
#include "parameters/record_json.h"
#include "parameters/record_paths.h"
#include "text/text_conversion.h"

#include <QSaveFile>

namespace {

std::vector<uint8_t> readRecordBytes(Spectrometer &spectrometer)
{
    spectrometer.requireOpen();
    ParameterRecord record;
    // call() blocks until the read is over, so the local record outlives the closure that fills
    // it.
    const ParameterRecord::ReadResult read =
        spectrometer.thread().call([&] { return spectrometer.session().readParameters(record); });
    if (!read.ok)
        throw DeviceError("MXS_GetParameter", read.code, parameterReadErrorText(read.code));
    return record.bytes();
}

} // namespace

QStringList eepromValues(Spectrometer &spectrometer, const QString &path)
{
    // Looked up before the device is read, so a misspelt path costs no library call.
    const std::vector<const record_paths::RecordField *> fields = record_paths::fieldsOfPath(path);
    if (fields.empty())
        throw SettingError(QStringLiteral("'%1' is not a field of the parameter record").arg(path));
    const std::vector<uint8_t> bytes = readRecordBytes(spectrometer);
    QStringList values;
    for (const record_paths::RecordField *field : fields)
        values << exactValueText(*field, bytes.data());
    return values;
}

QString updateEeprom(Spectrometer &spectrometer, const std::vector<std::pair<QString, QString>> &fields)
{
    spectrometer.requireOpen();
    // All paths are resolved before the update starts; one unknown path refuses the whole set.
    std::vector<std::pair<const record_paths::RecordField *, QString>> assignments;
    for (const auto &[path, value] : fields) {
        const record_paths::RecordField *field = record_paths::findField(path);
        if (!field)
            throw SettingError(QStringLiteral("'%1' is not a field of the parameter record").arg(path));
        assignments.emplace_back(field, value);
    }
    ParameterUpdateResult result;
    try {
        // An exception that leaves the closure on the device thread is kept in the future and
        // rethrown here by call(), which is why a ConversionError can be caught around it.
        result = spectrometer.thread().call([&] {
            return spectrometer.session().updateParameters([&](DeviceParameters &parameters) {
                auto *bytes = reinterpret_cast<uint8_t *>(&parameters);
                for (const auto &[field, value] : assignments)
                    record_paths::storeFieldText(*field, value, bytes);
            });
        });
    } catch (const ConversionError &error) {
        throw SettingError(error.message());
    }
    if (!result.ok())
        throw DeviceError(result.failedStep == ParameterUpdateResult::Step::Write ? "MXS_SetParameter" : "MXS_GetParameter",
                          result.code, result.errorText());
    return result.backupPath;
}

void exportEeprom(Spectrometer &spectrometer, const QString &file)
{
    const QByteArray text = recordToJson(readRecordBytes(spectrometer), spectrometer.serialNumber());
    QSaveFile out(file);
    // A short write counts as a failure too. QSaveFile puts the new file in place in commit(), so
    // an earlier failure leaves an existing file as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        throw FileError(QStringLiteral("Cannot write %1: %2").arg(file, out.errorString()));
}

std::vector<EepromDifference> diffEeprom(Spectrometer &spectrometer, const QString &file)
{
    // Read before the device, so an unusable file is reported without a library call.
    RecordFile stored;
    try {
        stored = readRecordFile(file);
    } catch (const RecordFileError &error) {
        throw FileError(error.message());
    }
    std::vector<EepromDifference> differences;
    // The argument order decides the meaning: first is the file's value, second the device's.
    for (const FieldComparison &field : compareRecords(stored.bytes, readRecordBytes(spectrometer)))
        differences.push_back({field.path, field.first, field.second});
    return differences;
}
