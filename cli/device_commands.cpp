/*
 * Carries out the commands that list devices, show a device's facts, read and write its parameter
 * record, and drive its inputs and outputs. Where arguments or a file can be checked without the
 * device, that is done before a DeviceConnection is made, so a typing mistake ends the command
 * with the device untouched. Failures leave as CommandError with the exit status in it, and a
 * command that returns has succeeded. Commands that change the record also store the difference
 * between the old and the new bytes, after the write has been reported as done. Results go out
 * last, as one JSON document or as text.
 */
#include "device_commands.h"

#include "cli_output.h"
#include "detector_names.h"
#include "device_connection.h"
#include "session/device_session.h"
#include "session/device_status.h"
#include "session/io_names.h"
#include "exit_codes.h"
#include "files/file_target.h"
#include "files/whole_file.h"
#include "results_command.h"
#include "text/json_vocabulary.h"
#include "text/number_format.h"
#include "text/shown_text.h"
#include "parameter_record.h"
#include "eeprom_commands.h"
#include "parameters/record_paths.h"
#include "text/text_conversion.h"

#include <QFile>
#include <QJsonArray>

namespace {

using record_paths::RecordField;

QString wavelengthText(double nanometres)
{
    return formatFixed(nanometres, 9, 3);
}

// Turns the paths asked for into fields, in the order given; no paths means the whole record. One
// path may stand for several fields, and a path given twice yields its fields twice. Pointers into
// the list of recordFields() are returned, so that list has to outlive the call.
std::vector<const RecordField *> fieldsToGet(const QStringList &paths)
{
    std::vector<const RecordField *> fields;
    if (paths.isEmpty()) {
        for (const RecordField &field : record_paths::recordFields())
            fields.push_back(&field);
        return fields;
    }
    for (const QString &path : paths) {
        const std::vector<const RecordField *> found = record_paths::fieldsOfPath(path);
        if (found.empty())
            throw CommandError{ExitUsageError, QStringLiteral("'%1' is not a field of the parameter record").arg(path)};
        fields.insert(fields.end(), found.begin(), found.end());
    }
    return fields;
}

// The value stays text because it is converted twice: once on a blank record as a check, then on
// the device's own record.
struct FieldAssignment {
    const RecordField *field;
    QString value;
};

// Each PATH=VALUE names a writable field and a value that converts, checked on a blank record
// before the device is opened.
std::vector<FieldAssignment> assignmentsToSet(const QStringList &texts)
{
    std::vector<FieldAssignment> assignments;
    std::vector<uint8_t> scratch(MinimumParameterRecordSize, 0);
    for (const QString &text : texts) {
        // The first '=' divides path and value, so a value may hold more of them: "a=b=c" gives
        // the path "a" and the value "b=c". An empty value is passed on, and the conversion
        // decides whether the field takes it.
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        if (equals < 0)
            throw CommandError{ExitUsageError, QStringLiteral("'%1' is not FIELD=VALUE").arg(text)};
        const QString path = text.left(equals);
        const RecordField *field = record_paths::findField(path);
        if (!field)
            throw CommandError{ExitUsageError, QStringLiteral("'%1' is not a field of the parameter record").arg(path)};
        const QString value = text.mid(equals + 1);
        try {
            // Done only for the exception it may throw; the bytes in `scratch` are never read.
            record_paths::storeFieldText(*field, value, scratch.data());
        } catch (const ConversionError &error) {
            // The path goes in front because several assignments may stand on one command line and
            // the conversion's message need not say which one failed.
            throw CommandError{ExitUsageError, path + QStringLiteral(": ") + error.message()};
        }
        assignments.push_back({field, value});
    }
    return assignments;
}

// `record` must reach as far as the last of the fields, as only a bare pointer is passed and no
// length is checked here. The same holds for fieldLines.
QJsonArray fieldArray(const std::vector<const RecordField *> &fields, const uint8_t *record)
{
    QJsonArray array;
    for (const RecordField *field : fields)
        array.append(QJsonObject{{QStringLiteral("field"), field->path},
                                 {QStringLiteral("value"), record_paths::fieldJsonValue(field->path, record_paths::fieldText(*field, record))}});
    return array;
}

// Control characters in a value are escaped here, not left to printText, which lets line breaks
// through: a text field holding a line break would otherwise spread over two lines and its second
// half could pass for another field.
QString fieldLines(const std::vector<const RecordField *> &fields, const uint8_t *record)
{
    QString text;
    for (const RecordField *field : fields)
        text += field->path + QLatin1Char('=') + escapedControls(record_paths::fieldText(*field, record)) + QLatin1Char('\n');
    return text;
}

// Either returns a record that was read successfully or throws, so callers use its bytes without a
// further test.
ParameterRecord readRecord(DeviceSession &session)
{
    ParameterRecord record;
    const ParameterRecord::ReadResult read = session.readParameters(record);
    if (!read.ok)
        throw CommandError{ExitDeviceError, parameterReadErrorText(read.code)};
    return record;
}

// The length is the first two bytes, low byte first: 0x34 0x01 gives 0x0134, which is 308. The
// casts to uint8_t matter where char is signed, since a byte of 0x80 or more would otherwise fill
// the upper bits with ones. At least two bytes must be there, so the file's size is checked before
// this is called.
uint16_t structureLengthOf(const QByteArray &bytes)
{
    return uint16_t(uint8_t(bytes[0]) | uint8_t(bytes[1]) << 8);
}

// A record file that can stand for a device's record: a length a record can have, and its own
// StructureLength saying the same.
QByteArray readDeviceRecordFile(const QString &path)
{
    QFile file;
    if (const QString problem = openFileToRead(file, path); !problem.isEmpty())
        throw CommandError{ExitFileError, QStringLiteral("Cannot read %1: %2").arg(path, problem)};
    // One byte more than the largest record is asked for, so a file that is too long shows itself
    // by its size without being read whole.
    const QByteArray bytes = file.read(qint64(MaximumParameterRecordSize) + 1);
    if (bytes.size() < qsizetype(MinimumParameterRecordSize) || bytes.size() > qsizetype(MaximumParameterRecordSize))
        throw CommandError{ExitFileError, QStringLiteral("%1 is not a parameter record: %2 bytes, not %3 to %4")
                                              .arg(path)
                                              .arg(bytes.size())
                                              .arg(MinimumParameterRecordSize)
                                              .arg(MaximumParameterRecordSize)};
    if (structureLengthOf(bytes) != bytes.size())
        throw CommandError{ExitFileError, QStringLiteral("%1 is not a parameter record: its StructureLength %2 does not match its %3 bytes")
                                              .arg(path)
                                              .arg(structureLengthOf(bytes))
                                              .arg(bytes.size())};
    return bytes;
}

// The paths are resolved before the connection is made, so an unknown field is reported even when
// no device is attached.
int eepromGet(DeviceSession &session, const CliArguments &arguments)
{
    const std::vector<const RecordField *> fields = fieldsToGet(arguments.eeprom.fields);
    const DeviceConnection connection(session, arguments.serial);
    const ParameterRecord record = readRecord(session);
    if (arguments.json)
        printJson(json_vocabulary::withSerialNumber(arguments.serial, {{QStringLiteral("fields"), fieldArray(fields, record.bytes().data())}}));
    else
        printText(fieldLines(fields, record.bytes().data()));
    return ExitSuccess;
}

// Sets the fields through updateParameters, whose callback edits the record in place. What is
// printed and stored afterwards comes from the copy taken in that callback, not from another
// reading of the device.
int eepromSet(DeviceSession &session, const CliArguments &arguments)
{
    const std::vector<FieldAssignment> assignments = assignmentsToSet(arguments.eeprom.fields);
    const QString startTime = utcNow();
    const DeviceConnection connection(session, arguments.serial);
    std::vector<const RecordField *> fields;
    std::vector<uint8_t> written(MinimumParameterRecordSize);
    ParameterUpdateResult result;
    try {
        result = session.updateParameters([&](DeviceParameters &parameters) {
            auto *bytes = reinterpret_cast<uint8_t *>(&parameters);
            // Assignments are laid on in the order typed, so when a field is named twice the last
            // value stands; the field is then printed twice, both times with that value.
            for (const FieldAssignment &assignment : assignments) {
                record_paths::storeFieldText(*assignment.field, assignment.value, bytes);
                fields.push_back(assignment.field);
            }
            // `parameters` belongs to the call, so its bytes are copied out while it can be used.
            // The copy is taken after the loop to hold the new values, and covers
            // MinimumParameterRecordSize bytes only.
            std::copy(bytes, bytes + written.size(), written.begin());
        });
    } catch (const ConversionError &error) {
        // The values converted on the blank record already, but the conversion runs again here on
        // the real one and may still throw; that too ends as a usage error.
        throw CommandError{ExitUsageError, error.message()};
    }
    if (!result.ok())
        throw updateFailure(result);
    // The record as written: the one read at activation with the fields set laid over it.
    const std::vector<uint8_t> &before = connection.information().parameterRecord;
    // Starting from a copy of the old record keeps the bytes beyond `written` equal on both sides,
    // so a longer record shows no false differences at its end. The std::min keeps the copy inside
    // a record shorter than `written`, even an empty one.
    std::vector<uint8_t> after = before;
    std::copy(written.begin(), written.begin() + std::ptrdiff_t(std::min(written.size(), after.size())), after.begin());
    storeRecordWrite(arguments.serial, session, startTime, compareRecords(before, after), result.backupPath, arguments.store);
    if (arguments.json)
        printJson(json_vocabulary::withSerialNumber(arguments.serial, {{QStringLiteral("fields"), fieldArray(fields, written.data())}}));
    else
        printText(fieldLines(fields, written.data()));
    return ExitSuccess;
}

// Writes the record's bytes to the file just as they were read, without conversion, which is the
// form eepromLoad takes back.
int eepromDump(DeviceSession &session, const CliArguments &arguments)
{
    const QString &path = arguments.eeprom.file;
    const DeviceConnection connection(session, arguments.serial);
    const ParameterRecord record = readRecord(session);
    // Written whole or not at all: a failed dump leaves an older file as it was.
    const QString error = writeWholeFile(path, QByteArray(reinterpret_cast<const char *>(record.bytes().data()), qsizetype(record.size())));
    if (!error.isEmpty())
        throw CommandError{ExitFileError, QStringLiteral("Cannot write %1: %2").arg(path, error)};
    if (arguments.json)
        printJson(json_vocabulary::withSerialNumber(arguments.serial, {{QStringLiteral("file"), path},
                   {QStringLiteral("bytes"), qint64(record.size())}}));
    else
        printText(QStringLiteral("%1 bytes written to %2\n").arg(record.size()).arg(path));
    return ExitSuccess;
}

// Replaces the whole record with the file's bytes. The file is checked by itself first, then
// against the device, because a valid record of another length must not be written over this one.
int eepromLoad(DeviceSession &session, const CliArguments &arguments)
{
    const QString &path = arguments.eeprom.file;
    const QByteArray bytes = readDeviceRecordFile(path);
    const QString startTime = utcNow();
    const DeviceConnection connection(session, arguments.serial);
    // The present record is needed twice: its size has to match the file's, and its bytes are the
    // old side of the comparison stored after the write. It must therefore be read before
    // replaceParameters.
    ParameterRecord record = readRecord(session);
    if (record.size() != std::size_t(bytes.size()))
        throw CommandError{ExitFileError, QStringLiteral("%1 holds %2 bytes; the record of device %3 has %4")
                                              .arg(path)
                                              .arg(bytes.size())
                                              .arg(arguments.serial)
                                              .arg(record.size())};
    const std::vector<uint8_t> loaded(bytes.begin(), bytes.end());
    const ParameterUpdateResult result = session.replaceParameters(loaded);
    if (!result.ok())
        throw updateFailure(result);
    storeRecordWrite(arguments.serial, session, startTime, compareRecords(record.bytes(), loaded), result.backupPath, arguments.store);
    if (arguments.json)
        printJson(json_vocabulary::withSerialNumber(arguments.serial, {{QStringLiteral("file"), path},
                   {QStringLiteral("bytes"), qint64(record.size())}}));
    else
        printText(QStringLiteral("%1 bytes of %2 written to device %3\n").arg(record.size()).arg(path, arguments.serial));
    return ExitSuccess;
}

} // namespace

// Needs no DeviceConnection, since it only reads the list: communication is opened, the list
// brought up to date, and the session closed again before anything is printed. No devices is not
// an error; the JSON array or the text is then empty.
int runList(DeviceSession &session, const CliArguments &arguments)
{
    openCommunication(session);
    session.updateList();
    QJsonArray devices;
    QString text;
    for (const DeviceIdentity &entry : session.devices()) {
        const QString serial = textOfField(entry.SerialNumber, sizeof entry.SerialNumber);
        QJsonObject device{{QStringLiteral("status"), deviceStatusText(entry.Status)},
                           {QStringLiteral("statusCode"), int(entry.Status)}};
        json_vocabulary::putSerialNumber(device, serial);
        devices.append(device);
        // One device a line, serial number and status parted by a tab. The serial number comes
        // from the device, so a tab or line break in it is escaped to keep the columns whole.
        text += escapedControls(serial) + QLatin1Char('\t') + deviceStatusText(entry.Status) + QLatin1Char('\n');
    }
    session.close();
    if (arguments.json)
        printJson({{QStringLiteral("devices"), devices}});
    else
        printText(text);
    return ExitSuccess;
}

// The versions and the parameters were read when the connection was made and only their flags are
// tested here; the wavelengths are read by this command itself.
int runInfo(DeviceSession &session, const CliArguments &arguments)
{
    const DeviceConnection connection(session, arguments.serial);
    const DeviceInformation &information = connection.information();
    if (!information.versionsRead)
        throw CommandError{ExitDeviceError, QStringLiteral("Error in MXS_GetVersionInfo")};
    if (!information.parametersRead)
        throw CommandError{ExitDeviceError, QStringLiteral("Error in MXS_GetParameter")};
    if (!session.readWavelengths())
        throw CommandError{ExitDeviceError, QStringLiteral("Error in MXS_GetLambda")};
    const ActiveDeviceState &device = session.device();
    // front() and back() need at least one wavelength, so they come after readWavelengths() has
    // reported success.
    const double first = device.Wavelengths.front();
    const double last = device.Wavelengths.back();
    const QString detector = detectorName(information.sensorType);
    if (arguments.json) {
        QJsonObject document{{QStringLiteral("fpgaVersion"), information.fpgaVersion},
                             {QStringLiteral("firmwareVersion"), information.firmwareVersion},
                             {QStringLiteral("libraryVersion"), information.libraryVersion}};
        json_vocabulary::putSerialNumber(document, arguments.serial);
        json_vocabulary::putDetector(document, detector, int(information.sensorType));
        json_vocabulary::putPixels(document, int(device.PixelCount));
        // Pixels count from 0, so a detector of 1000 pixels has the range 0 to 999.
        json_vocabulary::putPixelRange(document, 0, int(device.PixelCount) - 1);
        json_vocabulary::putWavelengthRange(document, first, last);
        printJson(document);
    } else {
        // All texts go into one arg() call, which fills the places in a single pass; a "%1" inside
        // a device's own text is thus left as it is.
        printText(QStringLiteral("Serial number: %1\nDetector: %2\nPixels: %3\nFPGA version: %4\n"
                                 "Firmware version: %5\nLibrary version: %6\nWavelength range: %7 - %8 nm\n")
                      .arg(arguments.serial, detector, formatInteger(device.PixelCount), information.fpgaVersion,
                           information.firmwareVersion, information.libraryVersion, wavelengthText(first),
                           wavelengthText(last)));
    }
    return ExitSuccess;
}

// Whatever matches none of the comparisons runs as an import, which writes to the device. A new
// action needs its own comparison before the last line.
int runEeprom(DeviceSession &session, const CliArguments &arguments)
{
    const QString &action = arguments.eeprom.action;
    if (action == QLatin1String("get"))
        return eepromGet(session, arguments);
    if (action == QLatin1String("set"))
        return eepromSet(session, arguments);
    if (action == QLatin1String("dump"))
        return eepromDump(session, arguments);
    if (action == QLatin1String("load"))
        return eepromLoad(session, arguments);
    if (action == QLatin1String("diff"))
        return runEepromDiff(session, arguments);
    if (action == QLatin1String("restore"))
        return runEepromRestore(session, arguments);
    if (action == QLatin1String("export"))
        return runEepromExport(session, arguments);
    return runEepromImport(session, arguments);
}

// Sets the outputs first, digital, PWM, then analog, and reads the inputs afterwards, so a reading
// shows the device with its new outputs. The first failure ends the command without printing any
// result, and outputs set before it are not set back.
int runIo(DeviceSession &session, const CliArguments &arguments)
{
    const IoArguments &io = arguments.io;
    // Converted before the connection is made, so a mistyped voltage changes no output. volts[i]
    // belongs to io.analogOutputs[i]; both must keep the same order and length.
    std::vector<float> volts;
    for (const auto &[port, text] : io.analogOutputs) {
        try {
            volts.push_back(parseSingle(text));
        } catch (const ConversionError &error) {
            throw CommandError{ExitUsageError, QStringLiteral("--ao: ") + error.message()};
        }
    }

    const DeviceConnection connection(session, arguments.serial);
    const auto failed = [](const QString &message) { return CommandError{ExitDeviceError, message}; };
    // The casts keep the low eight bits only, 256 becoming 0, so ports and levels must be in range
    // by the time they get here.
    for (const auto &[port, level] : io.digitalOutputs)
        if (const int32_t code = session.setDigitalOutput(uint8_t(port), uint8_t(level)); code != 0)
            throw failed(QStringLiteral("error, code ") + formatInteger(code));
    for (const IoArguments::Pwm &pwm : io.pwmOutputs)
        if (const int32_t code = session.setPwmOutput(uint8_t(pwm.port), uint32_t(pwm.frequency), uint8_t(pwm.duty)); code != 0)
            throw failed(QStringLiteral("error, code ") + formatInteger(code));
    for (std::size_t i = 0; i < io.analogOutputs.size(); ++i)
        if (const int32_t code = session.setAnalogOutput(uint8_t(io.analogOutputs[i].first), volts[i]); code != 0)
            throw failed(QStringLiteral("error in MXS_SetAnalogOut, code ") + formatInteger(code));

    // JSON and text are built side by side and one of them is printed at the end. When only
    // outputs were set, the text stays empty.
    QJsonObject document = json_vocabulary::withSerialNumber(arguments.serial, {});
    QString text;
    if (io.readDigital) {
        QJsonArray inputs;
        for (uint8_t port = 0; port < 3; ++port) {
            uint8_t level = 0;
            if (session.readDigitalInput(port, level) != 0)
                throw failed(QStringLiteral("error in MXS_GetDigIn"));
            inputs.append(QJsonObject{{QStringLiteral("port"), int(port)}, {QStringLiteral("level"), int(level)}});
            text += QStringLiteral("%1=%2\n").arg(digitalInputName(port)).arg(level);
        }
        document.insert(QStringLiteral("digitalInputs"), inputs);
    }
    if (io.readAnalog) {
        // The connector's inputs first (pin 9 is id 5, pin 18 id 4), then the onboard ones.
        struct Input {
            uint8_t id;
            const char *error;
        };
        const Input analogInputs[] = {{5, "Error ID=5 (pin 9), code "}, {4, "Error ID=4 (pin 18), code "},
                                      {0, "Error ID=0, code "}, {1, "Error ID=1, code "}, {2, "Error ID=2, code "},
                                      {3, "Error ID=3, code "}, {6, "Error ID=6, code "}, {7, "Error ID=7, code "}};
        QJsonArray inputs;
        for (const Input &input : analogInputs) {
            float value = 0.0f;
            if (const int32_t code = session.readAnalogInput(input.id, value); code != 0)
                throw failed(QLatin1String(input.error) + formatInteger(code));
            // The port is the input's id, not the connector's pin: pin 9 appears as port 5 here
            // and as AI5 in the text.
            inputs.append(QJsonObject{{QStringLiteral("port"), int(input.id)}, {QStringLiteral("volts"), double(value)}});
            text += QStringLiteral("AI%1=%2\n").arg(input.id).arg(formatFixed(value, 7, 2));
        }
        document.insert(QStringLiteral("analogInputs"), inputs);
    }
    if (arguments.json)
        printJson(document);
    else
        printText(text);
    return ExitSuccess;
}
