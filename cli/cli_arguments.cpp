#include "cli_arguments.h"

#include "exit_codes.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <iterator>

namespace {

constexpr int LastDigitalOutput = 9;   // DO1..DO10 are ports 0..9
constexpr int LastAnalogOutput = 1;
constexpr int PwmPorts[] = {0, 1, 2, 4, 5, 6};
constexpr int MinimumPwmFrequency = 500;
constexpr int MaximumPwmFrequency = 300000;
constexpr int MaximumDuty = 100;
constexpr int MostScans = 32767;        // MXS_Measure takes a signed 16-bit count

const QString ExitStatusText = QStringLiteral(
    "Exit status:\n"
    "  0    success\n"
    "  1    device or library error (no such device, device in use, a library call failed;\n"
    "       the operation and the library's code are printed)\n"
    "  2    usage error (unknown command, option, field or serial number, a value that does\n"
    "       not convert, a pixel range outside the device)\n"
    "  3    file error (cannot read or write a file, a record file that does not fit the device)\n"
    "  130  interrupted by SIGINT or SIGTERM\n");

[[noreturn]] void usageError(const QString &message)
{
    throw CommandError{ExitUsageError, message};
}

int boundedInteger(const QString &text, int minimum, int maximum, const QString &what)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < minimum || value > maximum)
        usageError(QStringLiteral("%1: '%2' is not a number from %3 to %4").arg(what, text).arg(minimum).arg(maximum));
    return value;
}

// PORT=VALUE
std::pair<int, QString> portAndValue(const QString &text, int lastPort, const QString &option)
{
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals < 0)
        usageError(QStringLiteral("%1: '%2' is not PORT=VALUE").arg(option, text));
    return {boundedInteger(text.left(equals), 0, lastPort, option + QStringLiteral(" port")), text.mid(equals + 1)};
}

QString serialOf(const QString &text)
{
    // The library's field holds 10 characters; a longer or empty name can name no device.
    if (text.isEmpty() || text.size() > 10 || text.toLatin1() != text.toUtf8())
        usageError(QStringLiteral("'%1' is not a serial number (1 to 10 characters)").arg(text));
    return text;
}

struct CommandParser {
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help.")};
    QCommandLineOption json{QStringLiteral("json"), QStringLiteral("Prints one JSON document instead of text.")};

    CommandParser(const QString &name, const QString &description, const QString &positionals) : m_name(name)
    {
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.setApplicationDescription(description);
        parser.addOption(help);
        parser.addOption(json);
        parser.addPositionalArgument(name, QString(), name + QLatin1Char(' ') + positionals);
    }

    // True when help was asked for, with `answer` set.
    bool parse(const QStringList &arguments, CliArguments &result)
    {
        if (!parser.parse(arguments))
            usageError(parser.errorText());
        if (parser.isSet(help)) {
            QString text = parser.helpText();
            // Qt names the program as it was started and puts the options first.
            text.replace(QStringLiteral("Usage: ") + arguments.constFirst() + QStringLiteral(" [options] ") + m_name,
                         QStringLiteral("Usage: ") + QCoreApplication::applicationName() + QLatin1Char(' ') + m_name
                             + QStringLiteral(" [options]"));
            text.remove(QRegularExpression(QStringLiteral("\nArguments:\n.*$"), QRegularExpression::DotMatchesEverythingOption));
            result.answer = text + QLatin1Char('\n') + ExitStatusText;
            return true;
        }
        result.json = parser.isSet(json);
        return false;
    }

    // The positional arguments after the command's own name.
    QStringList positionals() const { return parser.positionalArguments(); }

    QString m_name;
};

void parseList(const QStringList &arguments, CliArguments &result)
{
    CommandParser command(QStringLiteral("list"), QStringLiteral("Lists the attached devices: serial number and status."),
                          QString());
    if (command.parse(arguments, result))
        return;
    if (!command.positionals().isEmpty())
        usageError(QStringLiteral("list: unexpected argument '%1'").arg(command.positionals().first()));
}

QString takeSerial(const QStringList &positionals, const QString &command)
{
    if (positionals.isEmpty())
        usageError(QStringLiteral("%1: missing serial number").arg(command));
    return serialOf(positionals.first());
}

void parseInfo(const QStringList &arguments, CliArguments &result)
{
    CommandParser command(QStringLiteral("info"),
                          QStringLiteral("Activates the device and prints its detector, pixel count, versions and "
                                         "wavelength range."),
                          QStringLiteral("SERIAL"));
    if (command.parse(arguments, result))
        return;
    result.serial = takeSerial(command.positionals(), QStringLiteral("info"));
    if (command.positionals().size() > 1)
        usageError(QStringLiteral("info: unexpected argument '%1'").arg(command.positionals().at(1)));
}

void parseMeasure(const QStringList &arguments, CliArguments &result)
{
    CommandParser command(
        QStringLiteral("measure"),
        QStringLiteral("Measures spectra and writes them as CSV (pixel, wavelength in nm, counts, saturated), each with "
                       "its # header, to a file or standard output. Settings not given are the program's defaults; "
                       "--from-eeprom takes the device's stand-alone set-up instead."),
        QStringLiteral("SERIAL"));
    QCommandLineParser &parser = command.parser;
    const QCommandLineOption scans(QStringLiteral("scans"), QStringLiteral("Spectra to measure, 1 to 32767, or -1 until interrupted (default 1)."), QStringLiteral("N"));
    const QCommandLineOption integration(QStringLiteral("integration-time"), QStringLiteral("Integration time in ms (default 100)."), QStringLiteral("MS"));
    const QCommandLineOption averages(QStringLiteral("averages"), QStringLiteral("Spectra averaged into one (default 1)."), QStringLiteral("N"));
    const QCommandLineOption start(QStringLiteral("start-pixel"), QStringLiteral("First pixel (default 0)."), QStringLiteral("N"));
    const QCommandLineOption stop(QStringLiteral("stop-pixel"), QStringLiteral("Last pixel (default: the device's last)."), QStringLiteral("N"));
    const QCommandLineOption delay(QStringLiteral("delay"), QStringLiteral("Integration delay in ns (default 0)."), QStringLiteral("NS"));
    const QCommandLineOption fromEeprom(QStringLiteral("from-eeprom"), QStringLiteral("Measures with the stand-alone set-up stored in the device."));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("Writes the spectra to FILE instead of standard output."), QStringLiteral("FILE"));
    const QCommandLineOption dark(QStringLiteral("dark"), QStringLiteral("Takes N dark spectra first, with the light shut off, and subtracts their mean."), QStringLiteral("N"));
    const QCommandLineOption shutter(QStringLiteral("shutter-output"), QStringLiteral("Digital output 0-9 that closes a shutter while high, for --dark; without it the operator is asked to cover the entrance (on a terminal only)."), QStringLiteral("K"));
    for (const QCommandLineOption &option : {scans, integration, averages, start, stop, delay, fromEeprom, output, dark, shutter})
        parser.addOption(option);
    if (command.parse(arguments, result))
        return;
    result.serial = takeSerial(command.positionals(), QStringLiteral("measure"));
    if (command.positionals().size() > 1)
        usageError(QStringLiteral("measure: unexpected argument '%1'").arg(command.positionals().at(1)));

    MeasureArguments &measure = result.measure;
    if (parser.isSet(scans)) {
        measure.scans = boundedInteger(parser.value(scans), -1, MostScans, QStringLiteral("--scans"));
        if (measure.scans == 0)
            usageError(QStringLiteral("--scans: '0' is not -1 or a number from 1 to %1").arg(MostScans));
    }
    measure.integrationTime = parser.value(integration);
    measure.averages = parser.value(averages);
    measure.startPixel = parser.value(start);
    measure.stopPixel = parser.value(stop);
    measure.delay = parser.value(delay);
    measure.fromEeprom = parser.isSet(fromEeprom);
    if (measure.fromEeprom) {
        for (const QCommandLineOption &option : {integration, averages, start, stop, delay})
            if (parser.isSet(option))
                usageError(QStringLiteral("--from-eeprom takes the device's settings: --%1 cannot be given with it")
                               .arg(option.names().constLast()));
    }
    if (parser.isSet(dark))
        measure.darkScans = boundedInteger(parser.value(dark), 1, MostScans, QStringLiteral("--dark"));
    if (parser.isSet(shutter)) {
        if (!parser.isSet(dark))
            usageError(QStringLiteral("--shutter-output is only used with --dark"));
        measure.shutterOutput = boundedInteger(parser.value(shutter), 0, LastDigitalOutput, QStringLiteral("--shutter-output"));
    }
    result.output = parser.value(output);
    if (result.json && result.output.isEmpty())
        usageError(QStringLiteral("measure --json prints a summary: the spectra need --output FILE"));
}

void parseEeprom(const QStringList &arguments, CliArguments &result)
{
    CommandParser command(
        QStringLiteral("eeprom"),
        QStringLiteral("Reads and writes the parameter record. Fields are named by their path in the record, e.g. "
                       "Detector.SensorType, StandAlone.Meas.IntegrationTime, Detector.WaveLengthCalibration[2]; values "
                       "are written as the parameter window shows them (a point as decimal separator, delays and laser "
                       "times in ns, check marks 0 or 1, the detector by its code).\n"
                       "  get [FIELD...]          prints the fields (all of them without a FIELD)\n"
                       "  set FIELD=VALUE...      changes exactly these fields\n"
                       "  dump FILE               writes the whole record to FILE\n"
                       "  load FILE               writes FILE to the device, after checking its length"),
        QStringLiteral("SERIAL get|set|dump|load [ARGUMENTS...]"));
    if (command.parse(arguments, result))
        return;
    const QStringList positionals = command.positionals();
    result.serial = takeSerial(positionals, QStringLiteral("eeprom"));
    if (positionals.size() < 2)
        usageError(QStringLiteral("eeprom: missing get, set, dump or load"));
    EepromArguments &eeprom = result.eeprom;
    eeprom.action = positionals.at(1);
    const QStringList rest = positionals.mid(2);
    if (eeprom.action == QLatin1String("get")) {
        eeprom.fields = rest;
    } else if (eeprom.action == QLatin1String("set")) {
        if (rest.isEmpty())
            usageError(QStringLiteral("eeprom set: missing FIELD=VALUE"));
        eeprom.fields = rest;
    } else if (eeprom.action == QLatin1String("dump") || eeprom.action == QLatin1String("load")) {
        if (rest.size() != 1)
            usageError(QStringLiteral("eeprom %1: expected one FILE").arg(eeprom.action));
        eeprom.file = rest.first();
    } else {
        usageError(QStringLiteral("eeprom: '%1' is not get, set, dump or load").arg(eeprom.action));
    }
}

void parseIo(const QStringList &arguments, CliArguments &result)
{
    CommandParser command(QStringLiteral("io"),
                          QStringLiteral("Sets the board's outputs, then reads its inputs. Ports are the library's: "
                                         "digital outputs 0-9 (DO1-DO10), PWM on 0, 1, 2, 4, 5, 6, digital inputs 0-2, "
                                         "analog outputs 0-1, analog inputs 0-7 (5 and 4 on the connector, the others "
                                         "on board)."),
                          QStringLiteral("SERIAL"));
    QCommandLineParser &parser = command.parser;
    const QCommandLineOption digital(QStringLiteral("do"), QStringLiteral("Sets digital output PORT to LEVEL (0 or 1)."), QStringLiteral("PORT=LEVEL"));
    const QCommandLineOption pwm(QStringLiteral("pwm"), QStringLiteral("Drives PORT with FREQUENCY (500-300000 Hz) at DUTY (0-100 %)."), QStringLiteral("PORT=FREQUENCY:DUTY"));
    const QCommandLineOption analog(QStringLiteral("ao"), QStringLiteral("Sets analog output PORT to VOLTS."), QStringLiteral("PORT=VOLTS"));
    const QCommandLineOption readDigital(QStringLiteral("read-digital"), QStringLiteral("Reads the digital inputs."));
    const QCommandLineOption readAnalog(QStringLiteral("read-analog"), QStringLiteral("Reads the analog inputs, on the connector and on board."));
    for (const QCommandLineOption &option : {digital, pwm, analog, readDigital, readAnalog})
        parser.addOption(option);
    if (command.parse(arguments, result))
        return;
    result.serial = takeSerial(command.positionals(), QStringLiteral("io"));
    if (command.positionals().size() > 1)
        usageError(QStringLiteral("io: unexpected argument '%1'").arg(command.positionals().at(1)));

    IoArguments &io = result.io;
    for (const QString &text : parser.values(digital)) {
        const auto [port, level] = portAndValue(text, LastDigitalOutput, QStringLiteral("--do"));
        io.digitalOutputs.emplace_back(port, boundedInteger(level, 0, 1, QStringLiteral("--do level")));
    }
    for (const QString &text : parser.values(pwm)) {
        const auto [port, setting] = portAndValue(text, LastDigitalOutput, QStringLiteral("--pwm"));
        if (std::find(std::begin(PwmPorts), std::end(PwmPorts), port) == std::end(PwmPorts))
            usageError(QStringLiteral("--pwm: port %1 has no PWM (ports 0, 1, 2, 4, 5, 6)").arg(port));
        const qsizetype colon = setting.indexOf(QLatin1Char(':'));
        if (colon < 0)
            usageError(QStringLiteral("--pwm: '%1' is not PORT=FREQUENCY:DUTY").arg(text));
        io.pwmOutputs.push_back({port,
                                 boundedInteger(setting.left(colon), MinimumPwmFrequency, MaximumPwmFrequency, QStringLiteral("--pwm frequency")),
                                 boundedInteger(setting.mid(colon + 1), 0, MaximumDuty, QStringLiteral("--pwm duty"))});
    }
    for (const QString &text : parser.values(analog))
        io.analogOutputs.push_back(portAndValue(text, LastAnalogOutput, QStringLiteral("--ao")));
    io.readDigital = parser.isSet(readDigital);
    io.readAnalog = parser.isSet(readAnalog);
    if (io.digitalOutputs.empty() && io.pwmOutputs.empty() && io.analogOutputs.empty() && !io.readDigital && !io.readAnalog)
        usageError(QStringLiteral("io: nothing to do (give --do, --pwm, --ao, --read-digital or --read-analog)"));
}

void parseAccept(const QStringList &arguments, CliArguments &result)
{
    CommandParser command(
        QStringLiteral("accept"),
        QStringLiteral("Runs the acceptance test of the spectrometer and its board: every check's figures against the "
                       "detector's limits, a verdict, the report (acceptance.json) and the frames' recordings in DIR. "
                       "Exit status 0 when the device passes, 1 when it fails."),
        QStringLiteral("SERIAL"));
    QCommandLineParser &parser = command.parser;
    const QCommandLineOption report(QStringLiteral("report"), QStringLiteral("Folder for the report and the recordings (made if missing)."), QStringLiteral("DIR"));
    const QCommandLineOption limits(QStringLiteral("limits"), QStringLiteral("A limits file laid over the shipped limits."), QStringLiteral("FILE"));
    const QCommandLineOption shutter(QStringLiteral("shutter-output"), QStringLiteral("Digital output 0-9 that closes the shutter in front of the light while high (default 9)."), QStringLiteral("K"));
    for (const QCommandLineOption &option : {report, limits, shutter})
        parser.addOption(option);
    if (command.parse(arguments, result))
        return;
    result.serial = takeSerial(command.positionals(), QStringLiteral("accept"));
    if (command.positionals().size() > 1)
        usageError(QStringLiteral("accept: unexpected argument '%1'").arg(command.positionals().at(1)));
    if (!parser.isSet(report) || parser.value(report).isEmpty())
        usageError(QStringLiteral("accept: --report DIR is missing"));
    result.accept.reportFolder = parser.value(report);
    result.accept.limitsFile = parser.value(limits);
    if (parser.isSet(shutter))
        result.accept.shutterOutput = boundedInteger(parser.value(shutter), 0, LastDigitalOutput, QStringLiteral("--shutter-output"));
}

} // namespace

QString cliOverview()
{
    return QStringLiteral(
               "Usage: %1 [--help] [--version] COMMAND [OPTIONS] ...\n"
               "Command line for MX7730 spectrometers, for test benches and scripts.\n"
               "\n"
               "Commands:\n"
               "  list                      the attached devices, one per line\n"
               "  info SERIAL               detector, pixels, versions, wavelength range\n"
               "  measure SERIAL            measures spectra into a CSV file\n"
               "  eeprom SERIAL get|set|dump|load ...\n"
               "                            reads and writes the parameter record\n"
               "  io SERIAL                 sets outputs, reads inputs\n"
               "  accept SERIAL --report DIR\n"
               "                            the acceptance test: figures, limits, a verdict\n"
               "\n"
               "Every command takes --help and --json. '%1 COMMAND --help' describes its options.\n"
               "\n")
               .arg(QCoreApplication::applicationName())
           + ExitStatusText;
}

CliArguments parseCliArguments(const QStringList &arguments)
{
    CliArguments result;
    const QString program = arguments.value(0);
    const QStringList rest = arguments.mid(1);
    if (rest.isEmpty())
        usageError(QStringLiteral("missing command (list, info, measure, eeprom, io); see --help"));
    const QString first = rest.first();
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        result.answer = cliOverview();
        return result;
    }
    if (first == QLatin1String("--version") || first == QLatin1String("-v")) {
        result.answer = QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion()
                        + QLatin1Char('\n');
        return result;
    }
    const QStringList commandArguments = QStringList{program} + rest.mid(1);
    if (first == QLatin1String("list")) {
        result.command = CliCommand::List;
        parseList(commandArguments, result);
    } else if (first == QLatin1String("info")) {
        result.command = CliCommand::Info;
        parseInfo(commandArguments, result);
    } else if (first == QLatin1String("measure")) {
        result.command = CliCommand::Measure;
        parseMeasure(commandArguments, result);
    } else if (first == QLatin1String("eeprom")) {
        result.command = CliCommand::Eeprom;
        parseEeprom(commandArguments, result);
    } else if (first == QLatin1String("io")) {
        result.command = CliCommand::Io;
        parseIo(commandArguments, result);
    } else if (first == QLatin1String("accept")) {
        result.command = CliCommand::Accept;
        parseAccept(commandArguments, result);
    } else {
        usageError(QStringLiteral("'%1' is not a command (list, info, measure, eeprom, io); see --help").arg(first));
    }
    return result;
}
