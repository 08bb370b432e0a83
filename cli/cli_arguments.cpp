/*
 * Turns the command line into a CliArguments value or a usage error. parseCliArguments looks the
 * first word up in a static table, builds a CommandParser for that entry and calls the entry's
 * parse function. That function registers its options, lets CommandParser::parse read the
 * arguments, and only then copies and checks the values; an option not registered by then is
 * refused. Option groups that several commands share are small structs with an addTo and a read
 * step. Help and version requests come back as text in the answer field, so a caller has to look
 * there first.
 */
#include "cli_arguments.h"

#include "session/board_facts.h"
#include "results/results_location.h"
#include "spectrum/spectrum_modes.h"

#include "exit_codes.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

// The bounds come from the board's own constants, so the range checks here follow them; the help
// texts below spell the numbers out and have to be changed by hand.
constexpr int LastDigitalOutput = mxboard::LastDigitalOutput;
constexpr int LastAnalogOutput = mxboard::LastAnalogOutput;
constexpr int MinimumPwmFrequency = int(mxboard::MinimumPwmFrequency);
constexpr int MaximumPwmFrequency = int(mxboard::MaximumPwmFrequency);
constexpr int MaximumDuty = mxboard::MaximumDuty;
constexpr int MostScans = 32767;        // MXS_Measure takes a signed 16-bit count

// Appended to the overview and to every command's help, so a new exit status has to be described
// here once.
const QString ExitStatusText = QStringLiteral(
    "Exit status:\n"
    "  0    success\n"
    "  1    device or library error (no such device, device in use, a library call failed;\n"
    "       the operation and the library's code are printed)\n"
    "  2    usage error (unknown command, option, field or serial number, a value that does\n"
    "       not convert, a pixel range outside the device)\n"
    "  3    file error (cannot read or write a file, a record file that does not fit the device\n"
    "       or is refused)\n"
    "  4    eeprom diff: the device's record and the file's differ\n"
    "  5    calibrate: the lines found do not support the fit (too few for the order, none matched)\n"
    "  6    a dark that holds saturated pixels or light above the detector's dark level, or a\n"
    "       saturated reference, refused (--accept-lit-dark, --accept-saturated-reference)\n"
    "  7    accept: no check failed, but one could not be measured (the test is incomplete)\n"
    "  130  interrupted by SIGINT or SIGTERM\n");

// Ends parsing by throwing, so code after a failed check can rely on the checked value; the
// noreturn mark tells the compiler that these paths do not go on.
[[noreturn]] void usageError(const QString &message)
{
    throw CommandError{ExitUsageError, message};
}

// Reads a whole number and insists on both limits, inclusive. Blanks around it are ignored, while
// empty text, trailing letters and a number too large for int all make toInt fail and end in the
// same message. With limits 0 and 9, ' 7 ' gives 7, and '10', '7V' and '' are refused. `what`
// names the option or field in the message.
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
    // Splits at the first equals sign only, so the value may hold further ones, and returns the
    // value as text because the callers read it differently. With a last port of 9, '3=1' gives
    // port 3 and '1'; '=1' fails as an empty port number and '12=1' as one out of range.
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals < 0)
        usageError(QStringLiteral("%1: '%2' is not PORT=VALUE").arg(option, text));
    return {boundedInteger(text.left(equals), 0, lastPort, option + QStringLiteral(" port")), text.mid(equals + 1)};
}

// Comparing the two encodings admits ASCII alone: a character beyond it takes at least two bytes
// in UTF-8 but one in Latin-1, so the byte arrays differ. The text is not trimmed, so a blank
// counts as one of the ten characters.
QString serialOf(const QString &text)
{
    // The library's field holds 10 characters; a longer or empty name can name no device.
    if (text.isEmpty() || text.size() > 10 || text.toLatin1() != text.toUtf8())
        usageError(QStringLiteral("'%1' is not a serial number (1 to 10 characters)").arg(text));
    return text;
}

// SERIAL,SERIAL,... of a command that runs on several devices at once.
QStringList serialsOf(const QString &text)
{
    // Each part goes through serialOf, and split keeps empty parts, so 'A,,B' and a trailing comma
    // are refused. The order is kept as typed, and a serial number named twice is refused.
    QStringList serials;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QString serial = serialOf(part);
        if (serials.contains(serial))
            usageError(QStringLiteral("%1 is given twice").arg(serial));
        serials << serial;
    }
    return serials;
}

// Decides whether SERIAL may be 'all' or a comma-separated list. The peaks command is included,
// since its table entry carries the Measure command; for the remaining commands 'all' or a comma
// is just part of an ordinary serial number.
bool runsOnSeveralDevices(CliCommand command)
{
    return command == CliCommand::Measure || command == CliCommand::Record || command == CliCommand::Accept;
}

// Declared early because CommandEntry holds a function pointer taking a CommandParser, while
// CommandParser in turn holds a reference to a CommandEntry.
struct CommandParser;

// A positional argument every use of a command needs: as its usage names it, and as a missing one
// is reported ("missing serial number").
struct Positional {
    QString name;
    QString missing;
};

// One command of the command line: its name, the positionals it needs, and the help texts.
struct CommandEntry {
    QString name;
    CliCommand command;
    std::vector<Positional> positionals;
    bool morePositionals;   // the command reads further positionals itself
    QString usage;          // after the name in the command's help; empty: the positionals' names
    QString synopsis;       // the overview's left column
    QString summary;        // the overview's right column
    QString description;    // the command's help
    // Called with a parser that knows just --help and --json; it adds the command's own options
    // and then has to call CommandParser::parse before it reads a value.
    void (*parse)(CommandParser &command, CliArguments &result);
};

// CommandParser::parse recognises a serial positional by this name, so an entry that spells it
// differently would never fill the serial fields.
const Positional Serial{QStringLiteral("SERIAL"), QStringLiteral("serial number")};
const Positional File{QStringLiteral("FILE"), QStringLiteral("FILE")};

// Wraps Qt's parser for one command: the constructor prepares the shared options and the usage
// line, the command's parse function adds its own options, and parse() then does the checks that
// the commands have in common.
struct CommandParser {
    QCommandLineParser parser;
    // An ordinary option instead of Qt's built-in help option, used with the parser's parse()
    // instead of process(), so that help comes back as text and nothing here exits the program.
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help.")};
    QCommandLineOption json{QStringLiteral("json"), QStringLiteral("Prints one JSON document instead of text.")};

    CommandParser(const CommandEntry &entry, const QStringList &arguments) : m_entry(entry), m_arguments(arguments)
    {
        // Without a usage text of its own the entry's positional names serve, such as 'SERIAL
        // FILE' for record; eeprom and results have a text because they read further positionals
        // that the list does not show.
        QStringList names;
        for (const Positional &positional : entry.positionals)
            names << positional.name;
        const QString usage = entry.usage.isEmpty() ? names.join(QLatin1Char(' ')) : entry.usage;
        // Makes '-json' mean '--json' instead of a bundle of one-letter options; jsonAsked()
        // accepts the same two spellings and has to stay in step.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.setApplicationDescription(entry.description);
        parser.addOption(help);
        parser.addOption(json);
        // Serves the help text alone: the command's name is not among the arguments parsed, so it
        // is put into the usage line this way, and the first real positional has index 0.
        parser.addPositionalArgument(entry.name, QString(), entry.name + QLatin1Char(' ') + usage);
    }

    // Parses the options added by then. True when help was asked for, with `answer` set; else
    // the positionals the command needs are there, no more unless it reads them itself, and
    // a SERIAL is in `result.serial`.
    bool parse(CliArguments &result)
    {
        // The command's options must have been added by now, since Qt reports an unknown one as an
        // error here, even when --help is given beside it.
        if (!parser.parse(m_arguments))
            usageError(parser.errorText());
        // Help is answered before the positionals are checked, so that 'measure --help' works
        // without a serial number.
        if (parser.isSet(help)) {
            QString text = parser.helpText();
            // Qt names the program as it was started and puts the options first.
            text.replace(QStringLiteral("Usage: ") + m_arguments.constFirst() + QStringLiteral(" [options] ") + m_entry.name,
                         QStringLiteral("Usage: ") + QCoreApplication::applicationName() + QLatin1Char(' ') + m_entry.name
                             + QStringLiteral(" [options]"));
            // The usage entry was registered without a description, so Qt's list of arguments
            // would add nothing. It is the last section, and the pattern option lets the dot run
            // over line ends, so everything from its heading on is removed.
            text.remove(QRegularExpression(QStringLiteral("\nArguments:\n.*$"), QRegularExpression::DotMatchesEverythingOption));
            result.answer = text + QLatin1Char('\n') + ExitStatusText;
            return true;
        }
        result.json = parser.isSet(json);
        const QStringList given = positionals();
        const std::size_t needed = m_entry.positionals.size();
        // Walks the needed positionals in order and stops at the first that was not given: 'record
        // S1' has one of two and is reported as a missing FILE. Only SERIAL is stored here; the
        // others are read by the command's own function through positionals().
        for (std::size_t i = 0; i < needed; ++i) {
            if (qsizetype(i) >= given.size())
                usageError(QStringLiteral("%1: missing %2").arg(m_entry.name, m_entry.positionals[i].missing));
            if (m_entry.positionals[i].name != Serial.name)
                continue;
            const QString &serial = given.at(qsizetype(i));
            // One of three fields is filled: allDevices for 'all', serials for a list, serial for
            // a single name. The comma alone makes it a list, so 'A,B' is split for measure but
            // taken whole as one serial number by a command for one device.
            if (runsOnSeveralDevices(m_entry.command) && serial == QLatin1String("all"))
                result.allDevices = true;
            else if (runsOnSeveralDevices(m_entry.command) && serial.contains(QLatin1Char(',')))
                result.serials = serialsOf(serial);
            else
                result.serial = serialOf(serial);
        }
        // Commands that read further positionals check them themselves; for the others the first
        // surplus one is named, as with 'info S1 S2', which complains about 'S2'.
        if (!m_entry.morePositionals && given.size() > qsizetype(needed))
            usageError(QStringLiteral("%1: unexpected argument '%2'").arg(m_entry.name, given.at(qsizetype(needed))));
        return false;
    }

    // The positional arguments after the command's own name.
    QStringList positionals() const { return parser.positionalArguments(); }
    // Tells peaks from measure, which share a command value and a parse function.
    const QString &name() const { return m_entry.name; }

private:
    // A reference into the static command table, which outlives the parser.
    const CommandEntry &m_entry;
    QStringList m_arguments;
};

// Takes no options of its own: the shared parse() has done everything, whichever way it returns.
void parseList(CommandParser &command, CliArguments &result)
{
    if (command.parse(result))
        return;
}

void parseInfo(CommandParser &command, CliArguments &result)
{
    if (command.parse(result))
        return;
}

// The options that set up a run, shared by measure, record and (without --scans) calibrate.
struct RunOptions {
    // Has to be set before addTo and left alone until read, as both use it to decide whether
    // --scans exists.
    bool withScans = true;
    QCommandLineOption scans{QStringLiteral("scans"), QStringLiteral("Spectra to measure, 1 to 32767, or -1 until interrupted (default 1)."), QStringLiteral("N")};
    QCommandLineOption integration{QStringLiteral("integration-time"), QStringLiteral("Integration time in ms (default 100)."), QStringLiteral("MS")};
    QCommandLineOption averages{QStringLiteral("averages"), QStringLiteral("Spectra averaged into one (default 1)."), QStringLiteral("N")};
    QCommandLineOption start{QStringLiteral("start-pixel"), QStringLiteral("First pixel (default 0)."), QStringLiteral("N")};
    QCommandLineOption stop{QStringLiteral("stop-pixel"), QStringLiteral("Last pixel (default: the device's last)."), QStringLiteral("N")};
    QCommandLineOption delay{QStringLiteral("delay"), QStringLiteral("Integration delay in ns (default 0)."), QStringLiteral("NS")};
    QCommandLineOption fromEeprom{QStringLiteral("from-eeprom"), QStringLiteral("Measures with the stand-alone set-up stored in the device.")};

    void addTo(QCommandLineParser &parser) const
    {
        if (withScans)
            parser.addOption(scans);
        for (const QCommandLineOption &option : {integration, averages, start, stop, delay, fromEeprom})
            parser.addOption(option);
    }

    void read(const QCommandLineParser &parser, MeasureArguments &measure) const
    {
        if (withScans && parser.isSet(scans)) {
            // The range check lets 0 through, as it lies between -1 and 32767, so 0 needs a
            // refusal of its own; -2 and 32768 already fail in boundedInteger.
            measure.scans = boundedInteger(parser.value(scans), -1, MostScans, QStringLiteral("--scans"));
            if (measure.scans == 0)
                usageError(QStringLiteral("--scans: '0' is not -1 or a number from 1 to %1").arg(MostScans));
        }
        // An empty value given is refused as its field would refuse it, not taken for the default.
        for (const QCommandLineOption *option : {&integration, &averages, &start, &stop, &delay})
            if (parser.isSet(*option) && parser.value(*option).trimmed().isEmpty())
                usageError(QStringLiteral("--%1: '%2' is not a valid %3 value")
                               .arg(option->names().constLast(), parser.value(*option),
                                    option == &integration || option == &delay ? QStringLiteral("floating point") : QStringLiteral("integer")));
        // An option that was not given yields an empty string, and after the loop above empty can
        // mean nothing else. The texts are handed on as typed; number format and range are not
        // checked here.
        measure.integrationTime = parser.value(integration);
        measure.averages = parser.value(averages);
        measure.startPixel = parser.value(start);
        measure.stopPixel = parser.value(stop);
        measure.delay = parser.value(delay);
        measure.fromEeprom = parser.isSet(fromEeprom);
        // The stored set-up supplies these five values, so giving one of them beside it is a
        // contradiction; --scans is not in the list and may be combined.
        if (measure.fromEeprom) {
            for (const QCommandLineOption &option : {integration, averages, start, stop, delay})
                if (parser.isSet(option))
                    usageError(QStringLiteral("--from-eeprom takes the device's settings: --%1 cannot be given with it")
                                   .arg(option.names().constLast()));
        }
    }
};

// The dark, reference and mode of a run, shared by measure, record and calibrate; show takes the
// files and the mode (withCount false: a recording has no device to take a dark with).
struct CorrectionOptions {
    // Selects which of the two --dark options below is registered, as they share one name, and
    // whether the shutter and acceptance options exist. Both addTo and read depend on it, so it is
    // set before either.
    bool withDevice = true;
    QCommandLineOption dark{QStringLiteral("dark"), QStringLiteral("Takes N dark spectra first, with the light shut off, and subtracts their mean; or subtracts the dark spectrum saved in FILE (CSV, as the main window saves it)."), QStringLiteral("N|FILE")};
    QCommandLineOption darkFile{QStringLiteral("dark"), QStringLiteral("Subtracts the dark spectrum saved in FILE (CSV, as the main window saves it) instead of the recording's own."), QStringLiteral("FILE")};
    QCommandLineOption reference{QStringLiteral("reference"), QStringLiteral("The reference spectrum saved in FILE (CSV), for --mode transmittance or absorbance."), QStringLiteral("FILE")};
    QCommandLineOption mode{QStringLiteral("mode"), QStringLiteral("What each spectrum's values are: counts, dark (counts minus the dark), transmittance (%), absorbance. Default: dark with --dark, else counts. Pixels without a value are left empty."), QStringLiteral("MODE")};
    QCommandLineOption otherSettings{QStringLiteral("accept-other-settings"), QStringLiteral("Uses a dark or reference file taken at other settings (pixels, integration time, averages) than the measurement's.")};
    QCommandLineOption shutter{QStringLiteral("shutter-output"), QStringLiteral("Digital output port 0-9 (DO1-DO10) that closes a shutter while high, for --dark; without it the operator is asked to cover the entrance (on a terminal only)."), QStringLiteral("K")};
    QCommandLineOption acceptLitDark{QStringLiteral("accept-lit-dark"), QStringLiteral("Uses a dark that holds saturated pixels or light above the detector's dark level; without it such a dark is refused (exit status 6), or on a terminal the operator is asked.")};
    QCommandLineOption acceptSaturatedReference{QStringLiteral("accept-saturated-reference"), QStringLiteral("Uses a reference that holds saturated pixels; without it such a reference is refused (exit status 6), or on a terminal the operator is asked.")};

    void addTo(QCommandLineParser &parser) const
    {
        parser.addOption(withDevice ? dark : darkFile);
        for (const QCommandLineOption &option : {reference, mode, otherSettings})
            parser.addOption(option);
        if (withDevice) {
            parser.addOption(shutter);
            parser.addOption(acceptLitDark);
            parser.addOption(acceptSaturatedReference);
        }
    }

    // `recordingHasDark`, `recordingHasReference`: show's recording brings its own.
    void read(const QCommandLineParser &parser, MeasureArguments &measure, bool recordingHasDark = false,
              bool recordingHasReference = false) const
    {
        const QCommandLineOption &darkOption = withDevice ? dark : darkFile;
        if (parser.isSet(darkOption)) {
            // A number is a count of spectra to take; anything else names a file.
            const QString value = parser.value(darkOption).trimmed();
            // The minus sign counts as part of a number so that '-5' is refused as a count instead
            // of being looked for as a file. '20' is twenty spectra and 'dark20.csv' a file; a
            // file whose name is digits and dashes alone can be given with its folder, as './20'.
            // Without a device there is no count, and '20' is a file name.
            const bool count = withDevice && !value.isEmpty()
                               && std::all_of(value.begin(), value.end(), [](QChar c) { return c.isDigit() || c == u'-'; });
            if (count)
                measure.darkScans = boundedInteger(value, 1, MostScans, QStringLiteral("--dark"));
            else if (value.isEmpty())
                usageError(QStringLiteral("--dark needs a value"));
            else
                measure.darkFile = parser.value(darkOption);
        }
        measure.referenceFile = parser.value(reference);
        if (parser.isSet(reference) && measure.referenceFile.isEmpty())
            usageError(QStringLiteral("--reference needs a FILE"));
        measure.mode = parser.value(mode);
        if (!measure.mode.isEmpty() && !spectrumModeOfName(measure.mode))
            usageError(QStringLiteral("--mode: '%1' is not counts, dark, transmittance or absorbance").arg(measure.mode));
        // The recording's own dark satisfies a mode that needs one but does not change the
        // default: without --mode, show gives counts unless --dark is on the command line.
        const bool hasDark = parser.isSet(darkOption) || recordingHasDark;
        if (measure.mode.isEmpty())
            measure.mode = parser.isSet(darkOption) ? QStringLiteral("dark") : QStringLiteral("counts");
        // Cannot be empty: the name was either checked above or is one of the two defaults.
        const SpectrumMode chosen = *spectrumModeOfName(measure.mode);
        if (modeNeedsDark(chosen) && !hasDark)
            usageError(QStringLiteral("--mode %1 needs --dark").arg(measure.mode));
        if (modeNeedsReference(chosen) && measure.referenceFile.isEmpty() && !recordingHasReference)
            usageError(QStringLiteral("--mode %1 needs --reference").arg(measure.mode));
        measure.acceptOtherSettings = parser.isSet(otherSettings);
        // The options below were not registered for a recording, so they are not asked for either.
        if (!withDevice)
            return;
        measure.acceptLitDark = parser.isSet(acceptLitDark);
        measure.acceptSaturatedReference = parser.isSet(acceptSaturatedReference);
        if (parser.isSet(shutter)) {
            // darkScans is set only by a count given to --dark, so a shutter beside a dark file,
            // or without --dark, is refused.
            if (measure.darkScans == 0)
                usageError(QStringLiteral("--shutter-output is only used with --dark N"));
            measure.shutterOutput = boundedInteger(parser.value(shutter), 0, LastDigitalOutput, QStringLiteral("--shutter-output"));
        }
    }
};

// Serves measure and peaks alike. The checks run from single options to combinations, because the
// last ones need the output file, the format, the peaks flag and the choice of devices settled.
void parseMeasure(CommandParser &command, CliArguments &result)
{
    QCommandLineParser &parser = command.parser;
    const RunOptions run;
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("Writes the spectra to FILE instead of standard output."), QStringLiteral("FILE"));
    const CorrectionOptions corrections;
    const QCommandLineOption peaks(QStringLiteral("peaks"), QStringLiteral("Prints the lines found on each spectrum instead of its points."));
    const QCommandLineOption peakFraction(QStringLiteral("peak-fraction"), QStringLiteral("A line's least height as a fraction of the spectrum's highest point (default 0.05)."), QStringLiteral("F"));
    const QCommandLineOption peakHeight(QStringLiteral("peak-height"), QStringLiteral("A line's least height above its baseline, in the mode's unit (default 0)."), QStringLiteral("H"));
    const QCommandLineOption peakSeparation(QStringLiteral("peak-separation"), QStringLiteral("The least distance between two lines' tops in nm (default 1)."), QStringLiteral("NM"));
    const QCommandLineOption format(QStringLiteral("format"), QStringLiteral("csv: each spectrum with its # header (default); wide: one header of wavelengths and one row of values per spectrum; json: one document with the spectra as arrays (what --json prints without --output)."), QStringLiteral("FORMAT"));
    run.addTo(parser);
    corrections.addTo(parser);
    for (const QCommandLineOption &option : {output, format, peaks, peakFraction, peakHeight, peakSeparation})
        parser.addOption(option);
    // The options are all registered at this point. When help was asked for, the answer is set and
    // the values below must not be checked, since the command line may be incomplete.
    if (command.parse(result))
        return;

    MeasureArguments &measure = result.measure;
    run.read(parser, measure);
    corrections.read(parser, measure);
    // The peaks command is measure with this flag set, so 'peaks S1' and 'measure S1 --peaks' give
    // the same arguments.
    measure.peaks = command.name() == QLatin1String("peaks") || parser.isSet(peaks);
    // Reads a decimal number into `into`, or leaves the default there when the option is absent.
    // The C locale makes the point the decimal separator whatever the desktop's language.
    const auto fraction = [&](const QCommandLineOption &option, double least, double most, double &into) {
        if (!parser.isSet(option))
            return;
        bool ok = false;
        const double value = QLocale::c().toDouble(parser.value(option), &ok);
        // Written as a negated range test so that NaN, for which both comparisons are false, is
        // refused along with numbers outside the limits.
        if (!ok || !(value >= least && value <= most))
            usageError(QStringLiteral("--%1: '%2' is not a number from %3 to %4")
                           .arg(option.names().constFirst(), parser.value(option))
                           .arg(least)
                           .arg(most));
        into = value;
    };
    fraction(peakFraction, 0.0, 1.0, measure.peakFraction);
    fraction(peakHeight, 0.0, 1e12, measure.peakHeight);
    fraction(peakSeparation, 0.0, 1e6, measure.peakSeparation);
    result.output = parser.value(output);
    // Without --format the default in MeasureArguments stands. A table of lines has no spectrum
    // format, so the option is refused together with peaks, whether those come from the flag or
    // the command's name.
    if (parser.isSet(format)) {
        measure.format = parser.value(format);
        if (!QStringList{QStringLiteral("csv"), QStringLiteral("wide"), QStringLiteral("json")}.contains(measure.format))
            usageError(QStringLiteral("--format: '%1' is not csv, wide or json").arg(measure.format));
        if (measure.peaks)
            usageError(QStringLiteral("--format is for spectra; the lines are written as a table"));
    }
    // Without a file, --json is the document with the spectra; with one, the file holds the
    // spectra in their format and the JSON is the summary.
    if (result.severalDevices() && result.output.isEmpty())
        usageError(QStringLiteral("%1: several devices write to files: give --output FILE (one per device, -SERIAL before "
                                  "its extension)").arg(command.name()));
    // Plain --json therefore selects the json format by itself, while '--json --format wide' is
    // refused until --output is given. With a file the chosen format stays as it is, and peaks are
    // left alone because they have no spectrum format.
    if (result.json && result.output.isEmpty() && !measure.peaks) {
        if (parser.isSet(format) && measure.format != QLatin1String("json"))
            usageError(QStringLiteral("--json prints JSON on standard output: --format %1 needs --output FILE").arg(measure.format));
        measure.format = QStringLiteral("json");
    }
}

void parseRecord(CommandParser &command, CliArguments &result)
{
    QCommandLineParser &parser = command.parser;
    const RunOptions run;
    const CorrectionOptions corrections;
    const QCommandLineOption overwrite(QStringLiteral("overwrite"), QStringLiteral("Replaces FILE when it exists."));
    run.addTo(parser);
    corrections.addTo(parser);
    parser.addOption(overwrite);
    if (command.parse(result))
        return;
    // Position 0 is the serial number and position 1 the file; parse() has already refused a
    // command line without both, so at(1) is in range.
    const QStringList positionals = command.positionals();
    result.record.file = positionals.at(1);
    result.record.overwrite = parser.isSet(overwrite);
    run.read(parser, result.measure);
    corrections.read(parser, result.measure);
}

void parseShow(CommandParser &command, CliArguments &result)
{
    QCommandLineParser &parser = command.parser;
    const QCommandLineOption spectrum(QStringLiteral("spectrum"), QStringLiteral("Writes spectrum N (from 1) as CSV."), QStringLiteral("N"));
    const QCommandLineOption all(QStringLiteral("all"), QStringLiteral("Writes every spectrum as CSV, one after the other."));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("Writes the CSV to FILE instead of standard output."), QStringLiteral("FILE"));
    CorrectionOptions corrections;
    // Must come before addTo, which would otherwise register the options that need a device.
    corrections.withDevice = false;
    for (const QCommandLineOption &option : {spectrum, all, output})
        parser.addOption(option);
    corrections.addTo(parser);
    if (command.parse(result))
        return;
    // Whether the recording brings a dark and a reference is known once it is open.
    corrections.read(parser, result.measure, true, true);
    const QStringList positionals = command.positionals();
    ShowArguments &show = result.show;
    show.file = positionals.first();
    if (parser.isSet(spectrum)) {
        bool ok = false;
        // Numbers count from 1; 0, negative numbers and text that is no number are refused. No
        // upper bound is checked, because the length of the recording is not known yet.
        const qint64 number = parser.value(spectrum).trimmed().toLongLong(&ok);
        if (!ok || number < 1)
            usageError(QStringLiteral("--spectrum: '%1' is not a spectrum number from 1 on").arg(parser.value(spectrum)));
        show.spectrum = number;
    }
    show.all = parser.isSet(all);
    // The remaining checks sort out three uses: the figures (neither option), one spectrum, or all
    // of them. --output and the corrections need spectra, and --json goes with the figures alone.
    if (show.all && show.spectrum)
        usageError(QStringLiteral("show: --spectrum and --all cannot be given together"));
    result.output = parser.value(output);
    if (!result.output.isEmpty() && !show.all && !show.spectrum)
        usageError(QStringLiteral("show: --output writes spectra: give --spectrum N or --all"));
    if (result.json && (show.all || show.spectrum))
        usageError(QStringLiteral("show --json prints the figures; spectra are written as CSV without it"));
    // Asks the parser and not result.measure, because read() has already filled in 'counts' or
    // 'dark' as the mode, so the stored mode no longer tells whether --mode was given.
    if (!show.all && !show.spectrum
        && (parser.isSet(corrections.darkFile) || parser.isSet(corrections.reference) || parser.isSet(corrections.mode)))
        usageError(QStringLiteral("show: --dark, --reference and --mode are for spectra: give --spectrum N or --all"));
}

// Where a run is stored and who made it.
struct StoreOptions {
    QCommandLineOption database{QStringLiteral("database"), QStringLiteral("The results database: a SQLite file, or the line's server as postgresql://user@host:port/dbname (its password from PGPASSWORD or PGPASSFILE). Default: the bench's results.sqlite; a server gets the run after the bench."), QStringLiteral("URL|FILE")};
    QCommandLineOption bench{QStringLiteral("bench"), QStringLiteral("The bench's name in the results (default: the host name)."), QStringLiteral("NAME")};
    QCommandLineOption operatorName{QStringLiteral("operator"), QStringLiteral("The operator's name in the results (default: the login name)."), QStringLiteral("NAME")};

    void addTo(QCommandLineParser &parser, bool stores) const
    {
        // `stores` is false for results, which has a --bench of its own as a filter; a second
        // option of that name could not be registered beside it.
        parser.addOption(database);
        if (stores) {
            parser.addOption(bench);
            parser.addOption(operatorName);
        }
    }
    void read(const QCommandLineParser &parser, StoreArguments &store, bool stores) const
    {
        store.database = parser.value(database);
        // Qt looks options up by name, so without this test the results command's --bench filter
        // would be read as the name of the storing bench.
        if (stores) {
            store.bench = parser.value(bench);
            store.operatorName = parser.value(operatorName);
        }
        // The location is parsed only to find a mistake early; the parsed form is dropped and the
        // text itself is handed on.
        ResultsLocation location;
        QString error;
        if (!store.database.isEmpty() && !parseResultsLocation(store.database, location, error))
            usageError(QStringLiteral("--database: ") + error);
        // An option given with an empty value is refused; it would otherwise look like an absent
        // one, for which the help promises a default.
        if ((parser.isSet(database) && store.database.isEmpty())
            || (stores && ((parser.isSet(bench) && store.bench.isEmpty()) || (parser.isSet(operatorName) && store.operatorName.isEmpty()))))
            usageError(QStringLiteral("--database, --bench and --operator need a value"));
    }
};

void parseCalibrate(CommandParser &command, CliArguments &result)
{
    QCommandLineParser &parser = command.parser;
    RunOptions run;
    run.withScans = false;   // one spectrum
    const QCommandLineOption order(QStringLiteral("order"), QStringLiteral("Order of the polynomial, 1 to 4 (default 2); it needs at least N + 1 matched lines."), QStringLiteral("N"));
    const QCommandLineOption write(QStringLiteral("write"), QStringLiteral("Writes the fitted polynomial to the device's record."));
    const QCommandLineOption lines(QStringLiteral("lines"), QStringLiteral("The known lines from FILE (JSON, as the calibration window saves them) instead of the saved list."), QStringLiteral("FILE"));
    const StoreOptions store;
    const CorrectionOptions corrections;
    run.addTo(parser);
    corrections.addTo(parser);
    for (const QCommandLineOption &option : {order, write, lines})
        parser.addOption(option);
    store.addTo(parser, true);
    if (command.parse(result))
        return;
    store.read(parser, result.store, true);

    run.read(parser, result.measure);
    corrections.read(parser, result.measure);
    CalibrateArguments &calibrate = result.calibrate;
    // A polynomial of order N has N + 1 coefficients and so needs that many lines: order 2 needs
    // three, order 4 five. Whether enough were matched is known only after the measurement; here
    // the order alone is checked.
    if (parser.isSet(order))
        calibrate.order = boundedInteger(parser.value(order), 1, 4, QStringLiteral("--order"));
    calibrate.write = parser.isSet(write);
    calibrate.lines = parser.value(lines);
}

// Sorts the actions by what follows them: get takes fields or nothing, set at least one
// assignment, and the six others exactly one file. The flags are checked last, once the action is
// known.
void parseEeprom(CommandParser &command, CliArguments &result)
{
    const QCommandLineOption yes(QStringLiteral("yes"), QStringLiteral("import: writes without asking (needed when not run from a terminal)."));
    const QCommandLineOption otherDevice(QStringLiteral("other-device"), QStringLiteral("restore, import: also writes a record read from another device or with another detector."));
    const StoreOptions store;
    command.parser.addOption(yes);
    command.parser.addOption(otherDevice);
    store.addTo(command.parser, true);
    if (command.parse(result))
        return;
    store.read(command.parser, result.store, true);
    const QStringList positionals = command.positionals();
    EepromArguments &eeprom = result.eeprom;
    // Position 0 is the serial number; parse() has made sure that position 1 exists, but not that
    // it is a known action.
    eeprom.action = positionals.at(1);
    const QStringList rest = positionals.mid(2);
    if (eeprom.action == QLatin1String("get")) {
        eeprom.fields = rest;
    } else if (eeprom.action == QLatin1String("set")) {
        if (rest.isEmpty())
            usageError(QStringLiteral("eeprom set: missing FIELD=VALUE"));
        // The assignments are kept as typed; a missing equals sign or an unknown field is not
        // noticed here.
        eeprom.fields = rest;
    } else if (QStringList{QStringLiteral("dump"), QStringLiteral("load"), QStringLiteral("diff"), QStringLiteral("restore"),
                           QStringLiteral("export"), QStringLiteral("import")}
                   .contains(eeprom.action)) {
        if (rest.size() != 1)
            usageError(QStringLiteral("eeprom %1: expected one FILE").arg(eeprom.action));
        eeprom.file = rest.first();
    } else {
        usageError(QStringLiteral("eeprom: '%1' is not get, set, dump, load, diff, restore, export or import").arg(eeprom.action));
    }
    eeprom.yes = command.parser.isSet(yes);
    eeprom.otherDevice = command.parser.isSet(otherDevice);
    // A flag that the action would not use is refused and not silently ignored.
    if (eeprom.yes && eeprom.action != QLatin1String("import"))
        usageError(QStringLiteral("--yes is only used with eeprom import"));
    if (eeprom.otherDevice && eeprom.action != QLatin1String("restore") && eeprom.action != QLatin1String("import"))
        usageError(QStringLiteral("--other-device is only used with eeprom restore and import"));
}

void parseIo(CommandParser &command, CliArguments &result)
{
    QCommandLineParser &parser = command.parser;
    const QCommandLineOption digital(QStringLiteral("do"), QStringLiteral("Sets digital output PORT to LEVEL (0 or 1)."), QStringLiteral("PORT=LEVEL"));
    const QCommandLineOption pwm(QStringLiteral("pwm"), QStringLiteral("Drives PORT with FREQUENCY (500-300000 Hz) at DUTY (0-100 %)."), QStringLiteral("PORT=FREQUENCY:DUTY"));
    const QCommandLineOption analog(QStringLiteral("ao"), QStringLiteral("Sets analog output PORT to VOLTS."), QStringLiteral("PORT=VOLTS"));
    const QCommandLineOption readDigital(QStringLiteral("read-digital"), QStringLiteral("Reads the digital inputs."));
    const QCommandLineOption readAnalog(QStringLiteral("read-analog"), QStringLiteral("Reads the analog inputs, on the connector and on board."));
    for (const QCommandLineOption &option : {digital, pwm, analog, readDigital, readAnalog})
        parser.addOption(option);
    if (command.parse(result))
        return;

    IoArguments &io = result.io;
    // values() returns one text for each time the option was given, in that order, so several
    // ports can be set in one call. '--do 9=1' becomes the pair 9 and 1; a level other than 0 or 1
    // is refused.
    for (const QString &text : parser.values(digital)) {
        const auto [port, level] = portAndValue(text, LastDigitalOutput, QStringLiteral("--do"));
        io.digitalOutputs.emplace_back(port, boundedInteger(level, 0, 1, QStringLiteral("--do level")));
    }
    for (const QString &text : parser.values(pwm)) {
        const auto [port, setting] = portAndValue(text, LastDigitalOutput, QStringLiteral("--pwm"));
        // Being a digital output is not enough: port 3 passes the range check in portAndValue but
        // is refused here, as it has no PWM.
        if (!mxboard::isPwmPort(unsigned(port)))
            usageError(QStringLiteral("--pwm: port %1 (DO%2) has no PWM (ports 0, 1, 2, 4, 5, 6: DO1-DO3 and DO5-DO7)").arg(port).arg(port + 1));
        // The rest is split at the first colon: '0=1000:50' gives port 0, 1000 Hz and 50 %, while
        // '0=1000' has no duty and is refused. boundedInteger checks both halves, so a fraction
        // such as '12.5' is refused too.
        const qsizetype colon = setting.indexOf(QLatin1Char(':'));
        if (colon < 0)
            usageError(QStringLiteral("--pwm: '%1' is not PORT=FREQUENCY:DUTY").arg(text));
        io.pwmOutputs.push_back({port,
                                 boundedInteger(setting.left(colon), MinimumPwmFrequency, MaximumPwmFrequency, QStringLiteral("--pwm frequency")),
                                 boundedInteger(setting.mid(colon + 1), 0, MaximumDuty, QStringLiteral("--pwm duty"))});
    }
    // The voltage stays text; the port is checked here, the value is not.
    for (const QString &text : parser.values(analog))
        io.analogOutputs.push_back(portAndValue(text, LastAnalogOutput, QStringLiteral("--ao")));
    io.readDigital = parser.isSet(readDigital);
    io.readAnalog = parser.isSet(readAnalog);
    if (io.digitalOutputs.empty() && io.pwmOutputs.empty() && io.analogOutputs.empty() && !io.readDigital && !io.readAnalog)
        usageError(QStringLiteral("io: nothing to do (give --do, --pwm, --ao, --read-digital or --read-analog)"));
}

void parseResults(CommandParser &command, CliArguments &result)
{
    QCommandLineParser &parser = command.parser;
    const StoreOptions store;
    const QCommandLineOption serial(QStringLiteral("serial"), QStringLiteral("Runs of this serial number only."), QStringLiteral("S"));
    const QCommandLineOption bench(QStringLiteral("bench"), QStringLiteral("Runs of this bench only."), QStringLiteral("B"));
    const QCommandLineOption kind(QStringLiteral("kind"), QStringLiteral("Runs of this kind only: acceptance, calibration, record-write."), QStringLiteral("K"));
    const QCommandLineOption verdict(QStringLiteral("verdict"), QStringLiteral("Runs with this verdict only: pass or fail."), QStringLiteral("V"));
    const QCommandLineOption since(QStringLiteral("since"), QStringLiteral("Runs started on or after DATE (ISO 8601, UTC)."), QStringLiteral("DATE"));
    const QCommandLineOption until(QStringLiteral("until"), QStringLiteral("Runs started on or before DATE (ISO 8601, UTC; a date alone: through its end)."), QStringLiteral("DATE"));
    const QCommandLineOption check(QStringLiteral("check"), QStringLiteral("stats: the check's id."), QStringLiteral("ID"));
    const QCommandLineOption figure(QStringLiteral("figure"), QStringLiteral("stats: the figure's name."), QStringLiteral("NAME"));
    const QCommandLineOption by(QStringLiteral("by"), QStringLiteral("stats: a group per bench, detector or day."), QStringLiteral("bench|detector|day"));
    const QCommandLineOption format(QStringLiteral("format"), QStringLiteral("export: csv, json or junit."), QStringLiteral("FORMAT"));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("export: the file to write."), QStringLiteral("FILE"));
    // false leaves out the store's own --bench and --operator; this command's --bench is the
    // filter defined above.
    store.addTo(parser, false);
    for (const QCommandLineOption &option : {serial, bench, kind, verdict, since, until, check, figure, by, format, output})
        parser.addOption(option);
    if (command.parse(result))
        return;
    store.read(parser, result.store, false);
    const QStringList positionals = command.positionals();
    const QStringList actions{QStringLiteral("list"), QStringLiteral("show"), QStringLiteral("stats"), QStringLiteral("export"), QStringLiteral("sync")};
    // The table lists no needed positionals for results, so parse() has checked nothing about
    // them: the action and what follows it are checked here.
    if (positionals.isEmpty() || !actions.contains(positionals.first()))
        usageError(QStringLiteral("results: give list, show, stats, export or sync"));
    ResultsArguments &results = result.results;
    results.action = positionals.first();
    const bool isShow = results.action == QLatin1String("show");
    if (isShow && positionals.size() != 2)
        usageError(QStringLiteral("results show: expected one RUN_ID"));
    if (!isShow && positionals.size() > 1)
        usageError(QStringLiteral("results %1: unexpected argument '%2'").arg(results.action, positionals.at(1)));
    // value() gives an empty string where there is no such position, which at() would not allow.
    results.runId = positionals.value(1);
    // The filters are kept as text, and an empty one counts as not given; the checks of their
    // values below skip it.
    results.serial = parser.value(serial);
    results.bench = parser.value(bench);
    results.kind = parser.value(kind);
    results.verdict = parser.value(verdict);
    results.since = parser.value(since);
    results.until = parser.value(until);
    results.check = parser.value(check);
    results.figure = parser.value(figure);
    results.by = parser.value(by);
    results.format = parser.value(format);
    result.output = parser.value(output);
    if (!results.kind.isEmpty() && !QStringList{QStringLiteral("acceptance"), QStringLiteral("calibration"), QStringLiteral("record-write")}.contains(results.kind))
        usageError(QStringLiteral("--kind: '%1' is not acceptance, calibration or record-write").arg(results.kind));
    if (!results.verdict.isEmpty() && results.verdict != QLatin1String("pass") && results.verdict != QLatin1String("fail"))
        usageError(QStringLiteral("--verdict: '%1' is not pass or fail").arg(results.verdict));
    // A time and a bare date are both accepted, tried one after the other. The text is passed on
    // unchanged, so the difference between the two, which matters for --until, is not lost.
    for (const auto &[name, value] : {std::pair{"--since", results.since}, std::pair{"--until", results.until}})
        if (!value.isEmpty() && !QDateTime::fromString(value, Qt::ISODate).isValid() && !QDate::fromString(value, Qt::ISODate).isValid())
            usageError(QStringLiteral("%1: '%2' is not an ISO 8601 date or time").arg(QLatin1String(name), value));
    if (!results.by.isEmpty() && !QStringList{QStringLiteral("bench"), QStringLiteral("detector"), QStringLiteral("day")}.contains(results.by))
        usageError(QStringLiteral("--by: '%1' is not bench, detector or day").arg(results.by));
    if (results.action == QLatin1String("stats") && (results.check.isEmpty() || results.figure.isEmpty()))
        usageError(QStringLiteral("results stats: give --check ID and --figure NAME"));
    if (results.action == QLatin1String("export")) {
        if (!QStringList{QStringLiteral("csv"), QStringLiteral("json"), QStringLiteral("junit")}.contains(results.format))
            usageError(QStringLiteral("results export: give --format csv, json or junit"));
        if (result.output.isEmpty())
            usageError(QStringLiteral("results export: give -o FILE"));
    }
    // store.read has already parsed the address; this test adds that it must be a server, since a
    // SQLite file is a valid database elsewhere but nothing to sync to. A missing --database fails
    // here as well, because an empty text has no such prefix.
    if (results.action == QLatin1String("sync") && !result.store.database.startsWith(QLatin1String("postgres")))
        usageError(QStringLiteral("results sync: give the line's server as --database postgresql://user@host:port/dbname"));
}

void parseAccept(CommandParser &command, CliArguments &result)
{
    QCommandLineParser &parser = command.parser;
    const QCommandLineOption report(QStringLiteral("report"), QStringLiteral("Folder for the report and the recordings (made if missing; never overwritten)."), QStringLiteral("DIR"));
    const QCommandLineOption limits(QStringLiteral("limits"), QStringLiteral("A limits file laid over the shipped limits."), QStringLiteral("FILE"));
    const QCommandLineOption shutter(QStringLiteral("shutter-output"), QStringLiteral("Digital output port 0-9 (DO1-DO10) that closes the shutter in front of the light while high (default 9, DO10); SERIAL=K: that device's own (with several devices, may be given once for each); 'none': the operator is asked to cover and uncover the entrance (on a terminal only, one device)."), QStringLiteral("K"));
    const StoreOptions store;
    for (const QCommandLineOption &option : {report, limits, shutter})
        parser.addOption(option);
    store.addTo(parser, true);
    if (command.parse(result))
        return;
    store.read(parser, result.store, true);
    if (!parser.isSet(report) || parser.value(report).isEmpty())
        usageError(QStringLiteral("accept: --report DIR is missing"));
    result.accept.reportFolder = parser.value(report);
    result.accept.limitsFile = parser.value(limits);
    // The option may be repeated. 'SERIAL=K' goes into the map for that device, a plain number
    // replaces the common output, and 'none' clears it; of several plain values the last one
    // stands. '--shutter-output 3 --shutter-output S1=7' leaves 3 as the common output and 7 for
    // S1.
    for (const QString &value : parser.values(shutter)) {
        const qsizetype equals = value.indexOf(QLatin1Char('='));
        if (equals >= 0) {
            const QString serial = serialOf(value.left(equals));
            result.accept.shutterOutputOf[serial] =
                boundedInteger(value.mid(equals + 1), 0, LastDigitalOutput, QStringLiteral("--shutter-output ") + serial);
        } else if (value == QLatin1String("none")) {
            // The output has a default, so an empty one has to be asked for; runAccept takes it as
            // the sign to prompt the operator.
            result.accept.shutterOutput.reset();
        } else {
            result.accept.shutterOutput = boundedInteger(value, 0, LastDigitalOutput, QStringLiteral("--shutter-output"));
        }
    }
    // Several devices are tested at once: nobody can be asked to cover this one or that one.
    if (result.severalDevices() && !result.accept.shutterOutput)
        usageError(QStringLiteral("accept: several devices are tested without questions: give each a --shutter-output"));
    // A mistyped serial number in SERIAL=K would otherwise go unnoticed, and its output would
    // never reach the device meant. With 'all' each entry is accepted, as the attached devices are
    // not known while parsing.
    for (const auto &[serial, output] : result.accept.shutterOutputOf) {
        const bool given = result.severalDevices() ? result.allDevices || result.serials.contains(serial) : serial == result.serial;
        if (!given)
            usageError(QStringLiteral("--shutter-output %1=%2: %1 is not tested").arg(serial).arg(output));
    }
}

// Part of the help of measure, record and accept; it has to say the same as runsOnSeveralDevices()
// and the checks in CommandParser::parse.
const QString SeveralDevicesText = QStringLiteral(
    "SERIAL may name several devices, SERIAL,SERIAL,... or all (every attached device): they run at once, each on "
    "its own (measure and record start their runs together); the text is printed device by device, each line after its serial number, "
    "and --json prints {\"devices\": [one document per device], \"exitStatus\": N}.");

// Every command, in the order of the overview.
const std::vector<CommandEntry> &commandTable()
{
    // Built on the first call, so the strings and positionals it uses at namespace scope exist by
    // the time main is running, and kept until the program ends, because parsers hold references
    // to its entries. Each entry follows the member order of CommandEntry. peaks is an entry of
    // its own with measure's command value and parse function, so it differs by name and texts
    // alone.
    static const std::vector<CommandEntry> table = {
    {QStringLiteral("list"), CliCommand::List, {}, false, QString(), QStringLiteral("list"),
     QStringLiteral("the attached devices, one per line"),
     QStringLiteral("Lists the attached devices: serial number and status."),
     parseList},
    {QStringLiteral("info"), CliCommand::Info, {Serial}, false, QString(), QStringLiteral("info SERIAL"),
     QStringLiteral("detector, pixels, versions, wavelength range"),
     QStringLiteral("Activates the device and prints its detector, pixel count, versions and "
                                         "wavelength range."),
     parseInfo},
    {QStringLiteral("measure"), CliCommand::Measure, {Serial}, false, QString(), QStringLiteral("measure SERIAL"),
     QStringLiteral("measures spectra into a CSV file"),
     QStringLiteral("Measures spectra and writes them as CSV (pixel, wavelength in nm, counts, saturated), each with "
                       "its # header, to a file or standard output. Settings not given are the program's defaults; "
                       "--from-eeprom takes the device's stand-alone set-up instead. ") + SeveralDevicesText
                       + QStringLiteral(" Each device writes its own --output file, with -SERIAL before its extension, "
                                        "and each spectrum's # header says when the computer fetched it (host time, ns "
                                        "since 1970 UTC)."),
     parseMeasure},
    {QStringLiteral("peaks"), CliCommand::Measure, {Serial}, false, QString(), QStringLiteral("peaks SERIAL"),
     QStringLiteral("measures spectra and lists the lines on each"),
     QStringLiteral("Measures spectra and prints the lines found on each (pixel of the top, centroid "
                       "wavelength, FWHM, height above the baseline), as measure --peaks does; it takes the "
                       "same options."),
     parseMeasure},
    {QStringLiteral("eeprom"), CliCommand::Eeprom, {Serial, {QStringLiteral("get|set|dump|load|diff|restore|export|import"), QStringLiteral("get, set, dump, load, diff, restore, export or import")}}, true, QStringLiteral("SERIAL get|set|dump|load|diff|restore|export|import [ARGUMENTS...]"), QStringLiteral("eeprom SERIAL get|set|dump|load|diff|restore|export|import ..."),
     QStringLiteral("reads, writes, compares and restores the parameter record"),
     QStringLiteral("Reads and writes the parameter record. Fields are named by their path in the record, e.g. "
                       "Detector.SensorType, StandAlone.Meas.IntegrationTime, Detector.WaveLengthCalibration[2]; values "
                       "are written as the parameter window shows them (a point as decimal separator, delays and laser "
                       "times in ns, check marks 0 or 1, the detector by its code).\n"
                       "  get [FIELD...]          prints the fields (all of them without a FIELD)\n"
                       "  set FIELD=VALUE...      changes exactly these fields\n"
                       "  dump FILE               writes the whole record to FILE\n"
                       "  load FILE               writes FILE to the device, after checking its length\n"
                       "  diff FILE               prints the fields in which the device's record and FILE (a backup, a\n"
                       "                          dump or an export) differ: path, device's value, file's value; exit\n"
                       "                          status 0 when they are the same, 4 when they differ\n"
                       "  restore FILE            writes a backup back, checked by its checksum\n"
                       "  export FILE             writes the whole record to FILE as JSON, floats exact\n"
                       "  import FILE             checks the JSON of FILE, shows how it differs, asks, and writes it\n"
                       "Every write keeps the record as it was in a backup first."),
     parseEeprom},
    {QStringLiteral("io"), CliCommand::Io, {Serial}, false, QString(), QStringLiteral("io SERIAL"),
     QStringLiteral("sets outputs, reads inputs"),
     QStringLiteral("Sets the board's outputs, then reads its inputs. Ports are the library's: "
                                         "digital outputs 0-9 (DO1-DO10), PWM on 0, 1, 2, 4, 5, 6, digital inputs 0-2, "
                                         "analog outputs 0-1, analog inputs 0-7 (5 and 4 on the connector, the others "
                                         "on board)."),
     parseIo},
    {QStringLiteral("record"), CliCommand::Record, {Serial, File}, false, QString(), QStringLiteral("record SERIAL FILE"),
     QStringLiteral("records every spectrum of a run into an HDF5 file"),
     QStringLiteral("Records every spectrum of a run, as the library delivers it, into one HDF5 file (NeXus layout) "
                       "that other programs can read while it grows. The run's options are measure's; Ctrl+C ends the "
                       "run and closes the file in order. Prints the spectra recorded and not stored, the rate and the "
                       "file's size. ") + SeveralDevicesText
                       + QStringLiteral(" Each device writes its own FILE, with -SERIAL before its extension; every "
                                        "spectrum keeps the computer's time beside the device's (host_time, ns since "
                                        "1970 UTC), so that the devices' spectra can be aligned."),
     parseRecord},
    {QStringLiteral("show"), CliCommand::Show, {File}, false, QString(), QStringLiteral("show FILE"),
     QStringLiteral("a recording's settings and figures; its spectra as CSV"),
     QStringLiteral("Prints a recording's device, settings and figures; with --spectrum or --all, writes spectra "
                       "as CSV instead, as measure writes them. Also reads a recording still being written."),
     parseShow},
    {QStringLiteral("calibrate"), CliCommand::Calibrate, {Serial}, false, QString(), QStringLiteral("calibrate SERIAL"),
     QStringLiteral("fits the wavelength polynomial to a line lamp's spectrum"),
     QStringLiteral("Measures a spectrum of a line lamp (mercury-argon), finds its lines, matches them to the known "
                       "lines with the device's wavelength polynomial as the first guess, and fits the polynomial "
                       "anew. Prints each line's residual and the RMS; --write stores the polynomial in the record, "
                       "after a backup of the record. The spectrum's settings are measure's; lines that saturate "
                       "take no part, so choose an integration time where the lamp's lines stay on scale."),
     parseCalibrate},
    {QStringLiteral("accept"), CliCommand::Accept, {Serial}, false, QString(), QStringLiteral("accept SERIAL --report DIR"),
     QStringLiteral("the acceptance test: figures, limits, a verdict"),
     QStringLiteral("Runs the acceptance test of the spectrometer and its board: every check's figures against the "
                       "detector's limits, a verdict, the report (acceptance.json, acceptance.pdf) and the frames' "
                       "recordings in DIR; when DIR holds an earlier report, in a new folder SERIAL-DATE-TIME inside "
                       "it. Exit status 0 when the device passes, 1 when it fails, 7 when it is incomplete (no check "
                       "failed, but one could not be measured: the report says what to do), 130 when stopped. ") + SeveralDevicesText + QStringLiteral(" Each device gets its own folder DIR/SERIAL; the exit status is 0 only when every device passed."),
     parseAccept},
    {QStringLiteral("results"), CliCommand::Results, {}, true, QStringLiteral("list|show|stats|export|sync [RUN_ID]"),
     QStringLiteral("results list|show|stats|export|sync"),
     QStringLiteral("the test results kept on the bench or the line's server"),
     QStringLiteral("The test results kept on this bench or on the line's server.\n"
                    "  list                    the runs, newest first\n"
                    "  show RUN_ID             a run with every check and figure\n"
                    "  stats --check ID --figure NAME\n"
                    "                          count, mean, standard deviation, extremes, Cpk and yield of a figure\n"
                    "  export --format csv|json|junit -o FILE\n"
                    "                          the runs for other tools (JUnit: a test suite per run)\n"
                    "  sync                    sends the bench's runs the server does not have yet"),
     parseResults},
    };
    return table;
}

// The commands' names, for the messages that list them.
QString commandNames()
{
    QStringList names;
    for (const CommandEntry &entry : commandTable())
        names << entry.name;
    return names.join(QStringLiteral(", "));
}

} // namespace

// Builds the text for a bare --help from the table, so a new entry appears in it by itself.
QString cliOverview()
{
    // The synopsis in a column of its own; one too wide for it gets a line of its own.
    constexpr qsizetype SynopsisWidth = 26;
    QString commands;
    for (const CommandEntry &entry : commandTable()) {
        commands += QStringLiteral("  ") + entry.synopsis;
        // Padding brings the summaries to one column: 'list' has 4 characters and gets 22 blanks.
        // A synopsis of 26 characters, such as 'accept SERIAL --report DIR', would leave no gap
        // before its summary, so the test is 'less than' and it wraps; the two extra blanks on the
        // next line match the indent.
        if (entry.synopsis.size() < SynopsisWidth)
            commands += QString(SynopsisWidth - entry.synopsis.size(), QLatin1Char(' '));
        else
            commands += QLatin1Char('\n') + QString(SynopsisWidth + 2, QLatin1Char(' '));
        commands += entry.summary + QLatin1Char('\n');
    }
    // Both texts go in with a single arg() call, which replaces %1 in each place and does not
    // search the inserted text again, so a percent sign in a command's text stays as it is.
    return QStringLiteral(
               "Usage: %1 [--help] [--version] COMMAND [OPTIONS] ...\n"
               "Command line for MX7730 spectrometers, for test benches and scripts.\n"
               "\n"
               "Commands:\n"
               "%2"
               "\n"
               "Every command takes --help and --json. '%1 COMMAND --help' describes its options.\n"
               "\n")
               .arg(QCoreApplication::applicationName(), commands)
           + ExitStatusText;
}

// Looks for the flag without a parser, so it gives an answer even for a command line that
// parseCliArguments refuses. The program's name is skipped, and a bare '--' ends the search, since
// what follows it is a positional argument.
bool jsonAsked(const QStringList &arguments)
{
    for (const QString &argument : arguments.mid(1)) {
        if (argument == QLatin1String("--"))
            return false;
        if (argument == QLatin1String("--json") || argument == QLatin1String("-json"))
            return true;
    }
    return false;
}

// Returns the arguments of one command, or an answer to be printed in place of running one; a
// mistake is thrown as CommandError by usageError.
CliArguments parseCliArguments(const QStringList &arguments)
{
    CliArguments result;
    const QString program = arguments.value(0);
    const QStringList rest = arguments.mid(1);
    if (rest.isEmpty())
        usageError(QStringLiteral("missing command (%1); see --help").arg(commandNames()));
    const QString first = rest.first();
    // Only as the first word do these belong to the program; after a command's name --help is the
    // command's own, and --version is not an option there.
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        result.answer = cliOverview();
        return result;
    }
    if (first == QLatin1String("--version") || first == QLatin1String("-v")) {
        result.answer = QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion()
                        + QLatin1Char('\n');
        return result;
    }
    // The command's name is taken out and the program's kept in front, because Qt skips the first
    // element. 'prog measure S1 --scans 5' becomes 'prog S1 --scans 5', and S1 is the first
    // positional.
    const QStringList commandArguments = QStringList{program} + rest.mid(1);
    const std::vector<CommandEntry> &table = commandTable();
    const auto entry = std::find_if(table.begin(), table.end(), [&](const CommandEntry &e) { return e.name == first; });
    if (entry == table.end())
        usageError(QStringLiteral("'%1' is not a command (%2); see --help").arg(first, commandNames()));
    result.command = entry->command;
    CommandParser command(*entry, commandArguments);
    // `command` lives only for this call, so the parse function has to copy what it needs into
    // `result`.
    entry->parse(command, result);
    return result;
}
