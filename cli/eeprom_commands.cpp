/*
 * Compares, exports and writes a device's whole parameter record. Except in export, the file
 * becomes a RecordFile, the device's record is read as bytes, and compareRecords() gives the field
 * differences, which serve the text output, the JSON document and the choice to write. Restore and
 * import share checkFitsDevice() and then writeRecord(), and differ in the kind of file they take
 * and in import's question. Throughout, the device's value is the first of a pair and the file's
 * the second, so the arguments of compareRecords() must keep that order.
 */
#include "eeprom_commands.h"

#include "cli_output.h"
#include "device_connection.h"
#include "session/device_session.h"
#include "exit_codes.h"
#include "files/whole_file.h"
#include "interrupt_signal.h"
#include "results_command.h"
#include "parameters/record_comparison.h"
#include "parameters/record_file.h"
#include "parameters/record_json.h"
#include "parameters/record_paths.h"
#include "text/json_vocabulary.h"
#include "text/shown_text.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>
#include <unistd.h>

namespace {

// Turns the reader's RecordFileError into a CommandError, so that a bad file ends the command with
// status 3 and the reader's own message.
RecordFile readFile(const QString &path)
{
    try {
        return readRecordFile(path);
    } catch (const RecordFileError &error) {
        throw CommandError{ExitFileError, error.message()};
    }
}

// The device must already be active, so callers hold a DeviceConnection while they call this. A
// failed read throws, so the bytes returned come from a read that succeeded.
std::vector<uint8_t> deviceRecord(DeviceSession &session)
{
    ParameterRecord record;
    const ParameterRecord::ReadResult read = session.readParameters(record);
    if (!read.ok)
        throw CommandError{ExitDeviceError, parameterReadErrorText(read.code)};
    return record.bytes();
}

QJsonArray differenceArray(const std::vector<FieldComparison> &differences)
{
    QJsonArray array;
    for (const FieldComparison &difference : differences)
        array.append(QJsonObject{{QStringLiteral("field"), difference.path},
                                 {QStringLiteral("device"), record_paths::fieldJsonValue(difference.path, difference.first)},
                                 {QStringLiteral("file"), record_paths::fieldJsonValue(difference.path, difference.second)}});
    return array;
}

// One line a field: its path, the device's value, the file's, separated by tabs.
QString differenceLines(const std::vector<FieldComparison> &differences)
{
    // Both values go through escapedControls(), since a raw tab or line break in one would upset
    // the three columns. No differences give an empty text.
    QString text;
    for (const FieldComparison &difference : differences)
        text += difference.path + QLatin1Char('\t') + escapedControls(difference.first) + QLatin1Char('\t')
                + escapedControls(difference.second) + QLatin1Char('\n');
    return text;
}

// The file's record may be written to this device: as long as its record, and the same device's
// unless the operator said otherwise.
void checkFitsDevice(const RecordFile &file, const std::vector<uint8_t> &device, const CliArguments &arguments)
{
    const QString &path = arguments.eeprom.file;
    // The length is checked first and --other-device does not lift it: a file of 500 bytes, for
    // example, is refused for a record of 512 whatever the options say.
    if (file.bytes.size() != device.size())
        throw CommandError{ExitFileError, QStringLiteral("%1 holds %2 bytes; the record of device %3 has %4")
                                              .arg(path)
                                              .arg(file.bytes.size())
                                              .arg(arguments.serial)
                                              .arg(device.size())};
    // An empty reason means that nothing points to another device. With --other-device the reason
    // is dropped and the write goes ahead.
    const QString reason = otherDeviceReason(file, arguments.serial, device);
    if (!reason.isEmpty() && !arguments.eeprom.otherDevice)
        throw CommandError{ExitFileError, QStringLiteral("%1 may be another device's record: %2; give --other-device to write it all the same")
                                              .arg(path, reason)};
}

// Writes the file's record through the guarded write, and says what it did.
int writeRecord(DeviceSession &session, const CliArguments &arguments, const RecordFile &file,
                const std::vector<FieldComparison> &differences)
{
    QJsonObject document = json_vocabulary::withSerialNumber(arguments.serial, {{QStringLiteral("file"), arguments.eeprom.file},
                         {QStringLiteral("differences"), differenceArray(differences)}});
    // Equal records end here without a call to replaceParameters(): the JSON has written as false
    // and no backup key, and the status is success.
    if (differences.empty()) {
        document.insert(QStringLiteral("written"), false);
        if (arguments.json)
            printJson(document);
        else
            printText(QStringLiteral("Device %1 already holds the record of %2: nothing written\n").arg(arguments.serial, arguments.eeprom.file));
        return ExitSuccess;
    }
    // Taken before the write, so that the stored result carries the time at which the write began.
    const QString startTime = utcNow();
    const ParameterUpdateResult result = session.replaceParameters(file.bytes);
    if (!result.ok())
        throw updateFailure(result);
    // Reached after a write that succeeded, since a failed one has thrown above; a throw from here
    // would come with the device already changed.
    storeRecordWrite(arguments.serial, session, startTime, differences, result.backupPath, arguments.store);
    document.insert(QStringLiteral("written"), true);
    document.insert(QStringLiteral("backup"), result.backupPath);
    if (arguments.json)
        printJson(document);
    else
        printText(QStringLiteral("%1 written to device %2 (%3); the record before is kept in %4\n")
                      .arg(arguments.eeprom.file, arguments.serial, comparisonSummary(differences), result.backupPath));
    return ExitSuccess;
}

bool askToWrite(const CliArguments &arguments, std::size_t fields)
{
    return askYesOrNo(QStringLiteral("Write %1 field(s) to device %2?").arg(fields).arg(arguments.serial),
                      QStringLiteral("Interrupted: nothing written"));
}

} // namespace

CommandError updateFailure(const ParameterUpdateResult &result)
{
    const bool file = result.failedStep == ParameterUpdateResult::Step::Length || result.failedStep == ParameterUpdateResult::Step::Backup;
    return CommandError{file ? ExitFileError : ExitDeviceError, result.errorText()};
}

int runEepromDiff(DeviceSession &session, const CliArguments &arguments)
{
    const RecordFile file = readFile(arguments.eeprom.file);
    const DeviceConnection connection(session, arguments.serial);
    // Neither the file's kind nor its length is checked against the device, as diff writes nothing
    // to it.
    const std::vector<FieldComparison> differences = compareRecords(deviceRecord(session), file.bytes);
    if (arguments.json)
        printJson(json_vocabulary::withSerialNumber(arguments.serial, {{QStringLiteral("file"), arguments.eeprom.file},
                   {QStringLiteral("same"), differences.empty()},
                   {QStringLiteral("differences"), differenceArray(differences)}}));
    else
        printText(differenceLines(differences));
    // The text output is empty when the records agree, so a script tells the two cases by the
    // status: 0 for none, 4 for one difference or more.
    return differences.empty() ? ExitSuccess : ExitRecordsDiffer;
}

int runEepromRestore(DeviceSession &session, const CliArguments &arguments)
{
    const RecordFile file = readFile(arguments.eeprom.file);
    // Tested before the connection is made, so a file of the wrong kind leaves the device alone.
    if (file.kind != RecordFile::Kind::Backup)
        throw CommandError{ExitFileError, QStringLiteral("%1 is not a backup: it has no checksum file beside it (eeprom load writes "
                                                         "any record file)")
                                              .arg(arguments.eeprom.file)};
    const DeviceConnection connection(session, arguments.serial);
    const std::vector<uint8_t> device = deviceRecord(session);
    checkFitsDevice(file, device, arguments);
    return writeRecord(session, arguments, file, compareRecords(device, file.bytes));
}

int runEepromExport(DeviceSession &session, const CliArguments &arguments)
{
    const QString &path = arguments.eeprom.file;
    const DeviceConnection connection(session, arguments.serial);
    // Read before the file is touched: a device that fails here leaves the path unwritten.
    const std::vector<uint8_t> record = deviceRecord(session);
    const QByteArray text = recordToJson(record, arguments.serial);
    // Written whole or not at all: a failed export leaves an older file as it was.
    const QString error = writeWholeFile(path, text);
    if (!error.isEmpty())
        throw CommandError{ExitFileError, QStringLiteral("Cannot write %1: %2").arg(path, error)};
    if (arguments.json)
        printJson(json_vocabulary::withSerialNumber(arguments.serial, {{QStringLiteral("file"), path},
                   {QStringLiteral("bytes"), qint64(record.size())}}));
    else
        printText(QStringLiteral("The record of device %1 written to %2\n").arg(arguments.serial, path));
    return ExitSuccess;
}

int runEepromImport(DeviceSession &session, const CliArguments &arguments)
{
    const bool ask = !arguments.eeprom.yes;
    // Comes before the file and the device are touched, so a script without --yes fails at once
    // instead of waiting on a prompt. With --yes standard input is not looked at.
    if (ask && ::isatty(::fileno(stdin)) != 1)
        throw CommandError{ExitUsageError, QStringLiteral("eeprom import asks before it writes, which needs a terminal: give --yes "
                                                          "to write without asking")};
    const RecordFile file = readFile(arguments.eeprom.file);
    if (file.kind != RecordFile::Kind::Json)
        throw CommandError{ExitFileError, QStringLiteral("%1 is not a record's JSON text (eeprom load writes a record's bytes)")
                                              .arg(arguments.eeprom.file)};
    const DeviceConnection connection(session, arguments.serial);
    const std::vector<uint8_t> device = deviceRecord(session);
    checkFitsDevice(file, device, arguments);
    const std::vector<FieldComparison> differences = compareRecords(device, file.bytes);
    // With equal records there is nothing to ask about, and writeRecord() reports that nothing was
    // written.
    if (ask && !differences.empty()) {
        printText(differenceLines(differences));
        if (!askToWrite(arguments, differences.size())) {
            printText(QStringLiteral("Nothing written\n"));
            // Declining is a choice and not an error, so the status is success.
            return ExitSuccess;
        }
    }
    return writeRecord(session, arguments, file, differences);
}
