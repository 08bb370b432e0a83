// The command line's arguments read in this process, with no device: what each command needs,
// the one check of its positionals, and the commands' list written once.
#include "cli_arguments.h"
#include "exit_codes.h"
#include "several_devices.h"
#include "start_gate.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace {

// The usage error `arguments` give, none when they parse.
std::optional<QString> usageErrorOf(const QStringList &arguments)
{
    // The program name is put in front because parseCliArguments takes the whole argument list, so
    // the tables below start at the command itself. An exception of another type than CommandError
    // passes through and fails the test.
    try {
        parseCliArguments(QStringList{QStringLiteral("mx7730-cli")} + arguments);
    } catch (const CommandError &error) {
        EXPECT_EQ(error.status, ExitUsageError);
        return error.message;
    }
    // Callers turn this into an empty string with value_or(QString()), which is how an empty
    // UsageCase::error comes to mean that the arguments parse.
    return std::nullopt;
}

struct UsageCase {
    QStringList arguments;
    QString error;   // empty: the arguments parse
};

TEST(CliArguments, EachCommandChecksItsPositionalsUnderItsOwnName)
{
    const QString list = QStringLiteral("list, info, measure, peaks, eeprom, io, record, show, calibrate, accept, results");
    // The rows sit around each command's limits: too few positionals, one too many, and just
    // enough. SERIAL12345 has 11 characters, one more than a serial number may have. Messages are
    // compared in full, so rewording an error in the program means changing its row here.
    const std::vector<UsageCase> cases = {
        {{}, QStringLiteral("missing command (%1); see --help").arg(list)},
        {{"scan"}, QStringLiteral("'scan' is not a command (%1); see --help").arg(list)},
        {{"list"}, {}},
        {{"list", "SN1"}, "list: unexpected argument 'SN1'"},
        {{"info"}, "info: missing serial number"},
        {{"info", "SN1", "x"}, "info: unexpected argument 'x'"},
        {{"measure"}, "measure: missing serial number"},
        {{"peaks"}, "peaks: missing serial number"},
        {{"peaks", "SN1", "more"}, "peaks: unexpected argument 'more'"},
        {{"measure", "SERIAL12345"}, "'SERIAL12345' is not a serial number (1 to 10 characters)"},
        {{"record", "SN1"}, "record: missing FILE"},
        {{"record", "SN1", "a.h5", "b.h5"}, "record: unexpected argument 'b.h5'"},
        {{"record", "SN1", "a.h5"}, {}},
        {{"show"}, "show: missing FILE"},
        {{"show", "a.h5"}, {}},
        {{"eeprom", "SN1"}, "eeprom: missing get, set, dump, load, diff, restore, export or import"},
        {{"eeprom", "SN1", "get", "Detector.SensorType", "StandAlone.Meas.StartPixel"}, {}},
        {{"eeprom", "SN1", "dump"}, "eeprom dump: expected one FILE"},
        {{"io", "SN1", "x"}, "io: unexpected argument 'x'"},
        {{"calibrate"}, "calibrate: missing serial number"},
        {{"accept", "SN1", "x", "--report", "r"}, "accept: unexpected argument 'x'"},
        {{"accept", "SN1"}, "accept: --report DIR is missing"},
    };
    for (const UsageCase &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(usageErrorOf(c.arguments).value_or(QString()), c.error);
    }
}

// Several devices: measure, record and accept take SERIAL,SERIAL,... or all; each device's own
// file, folder and shutter output are derived from what is given once.
TEST(CliArguments, SeveralDevicesAreNamedOnceAndEachGetsItsOwnFile)
{
    // The list is split at its commas, so 'A1,' gives a second, empty serial number and is refused
    // for it. A shutter output is checked against the named devices and the port range: C3 is not
    // among A1 and B2, and 10 is beyond port 9.
    const std::vector<UsageCase> cases = {
        {{"record", "A1,B2", "run.h5"}, {}},
        {{"record", "all", "run.h5"}, {}},
        {{"record", "A1,A1", "run.h5"}, "A1 is given twice"},
        {{"record", "A1,", "run.h5"}, "'' is not a serial number (1 to 10 characters)"},
        {{"measure", "A1,B2"}, "measure: several devices write to files: give --output FILE (one per device, -SERIAL before its extension)"},
        {{"measure", "all", "-o", "s.csv"}, {}},
        {{"accept", "A1,B2", "--report", "r"}, {}},
        {{"accept", "A1,B2", "--report", "r", "--shutter-output", "none"}, "accept: several devices are tested without questions: give each a --shutter-output"},
        {{"accept", "A1,B2", "--report", "r", "--shutter-output", "C3=4"}, "--shutter-output C3=4: C3 is not tested"},
        {{"accept", "A1,B2", "--report", "r", "--shutter-output", "B2=10"}, "--shutter-output B2: '10' is not a number from 0 to 9"},
    };
    for (const UsageCase &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(usageErrorOf(c.arguments).value_or(QString()), c.error);
    }

    // The bare 5 and the B2=3 are kept apart: the first goes to shutterOutput, the second to
    // shutterOutputOf under its serial number, so neither overwrites the other.
    const CliArguments named = parseCliArguments({"mx7730-cli", "accept", "A1,B2", "--report", "r", "--shutter-output", "5",
                                                  "--shutter-output", "B2=3"});
    EXPECT_EQ(named.serials, QStringList({"A1", "B2"}));
    EXPECT_TRUE(named.serial.isEmpty());
    EXPECT_EQ(named.accept.shutterOutput, std::optional<int>(5));
    EXPECT_EQ(named.accept.shutterOutputOf.at(QStringLiteral("B2")), 3);
    EXPECT_TRUE(parseCliArguments({"mx7730-cli", "record", "all", "run.h5"}).allDevices);
    EXPECT_FALSE(parseCliArguments({"mx7730-cli", "record", "A1", "run.h5"}).severalDevices());

    // The serial goes before the last dot of the file name alone: b.c.csv becomes b.c-A1.csv. A
    // dot in a folder's name (out.d/run) or at the start of the name (.hidden) begins no
    // extension, so there the serial goes at the end.
    const struct {
        const char *path, *own;
    } files[] = {
        {"run.h5", "run-A1.h5"},
        {"out/run.h5", "out/run-A1.h5"},
        {"out.d/run", "out.d/run-A1"},
        {"a/b.c.csv", "a/b.c-A1.csv"},
        {".hidden", ".hidden-A1"},
    };
    for (const auto &file : files)
        EXPECT_EQ(pathForDevice(QString::fromLatin1(file.path), QStringLiteral("A1")).toStdString(), file.own);
}

// Devices that start together: each waits for the others, one that ends before its run holds
// up nobody, and an interrupt ends the waiting.
TEST(StartGate, EveryDeviceWaitsForTheOthersOrTheirEnd)
{
    // The gate is told of three devices. Two arrive and the third leaves without arriving, so a
    // device that ended must count towards the three just as an arrival does.
    StartGate gate(3);
    std::atomic<int> started{0};
    std::thread first([&] {
        if (gate.arrive())
            ++started;
    });
    std::thread second([&] {
        if (gate.arrive())
            ++started;
    });
    // The pause gives both threads time to reach the gate. A slow machine cannot make the next
    // check fail wrongly: a thread that has not arrived yet leaves the count at 0 as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(started.load(), 0);   // the third device has neither come nor ended
    std::thread third([&] { gate.leave(); });
    // The joins come before the count is read again, so both increments are done by then. If
    // leave() did not release the waiting threads, the test would hang in the next join rather
    // than fail.
    third.join();
    first.join();
    second.join();
    EXPECT_EQ(started.load(), 2);
}

// The dark, reference and mode: measure's options in record and calibrate, the files and the
// mode in show (whose recording may bring its own), and the checks they share.
TEST(CliArguments, RecordShowAndCalibrateTakeTheDarkReferenceAndMode)
{
    for (const char *command : {"measure", "record", "calibrate"}) {
        SCOPED_TRACE(command);
        QStringList arguments = {"mx7730-cli", command, "SN1"};
        if (QLatin1String(command) == QLatin1String("record"))
            arguments << "run.h5";
        // --dark takes either a number of scans or a file: 5 lands in darkScans here, while the
        // d.csv given to show further down lands in darkFile.
        const CliArguments taken = parseCliArguments(arguments + QStringList{"--dark", "5", "--shutter-output", "9",
                                                                             "--reference", "lamp.csv", "--mode", "absorbance",
                                                                             "--accept-lit-dark"});
        EXPECT_EQ(taken.measure.darkScans, 5);
        EXPECT_EQ(taken.measure.shutterOutput, 9);
        EXPECT_EQ(taken.measure.referenceFile, QStringLiteral("lamp.csv"));
        EXPECT_EQ(taken.measure.mode, QStringLiteral("absorbance"));
        EXPECT_TRUE(taken.measure.acceptLitDark);
        EXPECT_FALSE(taken.measure.acceptSaturatedReference);
        EXPECT_EQ(parseCliArguments(arguments + QStringList{"--dark", "dark.csv"}).measure.mode, QStringLiteral("dark"));
        // mid(1) drops the program name, which usageErrorOf() puts back. The dark is given so that
        // the reference is what is missing.
        EXPECT_EQ(usageErrorOf(arguments.mid(1) + QStringList{"--mode", "transmittance", "--dark", "dark.csv"}),
                  QStringLiteral("--mode transmittance needs --reference"));
    }
    const CliArguments shown = parseCliArguments({"mx7730-cli", "show", "run.h5", "--all", "--mode", "absorbance"});
    EXPECT_EQ(shown.measure.mode, QStringLiteral("absorbance"));
    EXPECT_EQ(parseCliArguments({"mx7730-cli", "show", "run.h5", "--all", "--dark", "d.csv"}).measure.darkFile, QStringLiteral("d.csv"));

    // show has no --shutter-output at all, so the message is the one for an unknown option, while
    // record has it and refuses it for want of --dark N.
    const std::vector<UsageCase> cases = {
        {{"show", "run.h5", "--mode", "dark"}, "show: --dark, --reference and --mode are for spectra: give --spectrum N or --all"},
        {{"show", "run.h5", "--all", "--dark", "3", "--shutter-output", "9"}, "Unknown option 'shutter-output'."},
        {{"record", "SN1", "run.h5", "--shutter-output", "9"}, "--shutter-output is only used with --dark N"},
        {{"measure", "SN1", "--format", "wide", "--peaks"}, "--format is for spectra; the lines are written as a table"},
        {{"measure", "SN1", "--json", "--format", "csv"}, "--json prints JSON on standard output: --format csv needs --output FILE"},
    };
    for (const UsageCase &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(usageErrorOf(c.arguments).value_or(QString()), c.error);
    }
    // Without a file, --json is measure's document with the spectra; with one, the file keeps its format.
    EXPECT_EQ(parseCliArguments({"mx7730-cli", "measure", "SN1", "--json"}).measure.format, QStringLiteral("json"));
    EXPECT_EQ(parseCliArguments({"mx7730-cli", "measure", "SN1", "--json", "-o", "x.csv"}).measure.format, QStringLiteral("csv"));
}

// JSON is known before the arguments parse, for the usage error's document.
TEST(CliArguments, JsonIsAskedWhereverItStandsBeforeTheEndOfOptions)
{
    // These lists carry the program name, unlike the usage tables, since jsonAsked() passes over
    // the first element. It has to work on arguments that do not parse, such as --bogus in the
    // first row, and to stop at --, after which --json is a positional.
    const struct {
        QStringList arguments;
        bool json;
    } cases[] = {
        {{"mx7730-cli", "measure", "--json", "--bogus"}, true},
        {{"mx7730-cli", "--json"}, true},
        {{"mx7730-cli", "info", "-json"}, true},
        {{"mx7730-cli", "info", "SN1"}, false},
        {{"mx7730-cli", "show", "--", "--json"}, false},
        {{"--json"}, false},   // the program's own name
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(jsonAsked(c.arguments), c.json);
    }
}

TEST(CliArguments, PeaksIsMeasureWithThePeakListAndTheSerialIsTaken)
{
    // peaks has no command value of its own: it comes out as Measure with the peaks flag set, so
    // code that handles Measure handles it too.
    const CliArguments peaks = parseCliArguments({"mx7730-cli", "peaks", "SN1", "--scans", "3"});
    EXPECT_EQ(peaks.command, CliCommand::Measure);
    EXPECT_TRUE(peaks.measure.peaks);
    EXPECT_EQ(peaks.measure.scans, 3);
    EXPECT_EQ(peaks.serial, QStringLiteral("SN1"));
    const CliArguments record = parseCliArguments({"mx7730-cli", "record", "SN2", "run.h5", "--overwrite"});
    EXPECT_EQ(record.command, CliCommand::Record);
    EXPECT_EQ(record.serial, QStringLiteral("SN2"));
    EXPECT_EQ(record.record.file, QStringLiteral("run.h5"));
    EXPECT_TRUE(record.record.overwrite);
}

TEST(CliArguments, TheOverviewListsEveryCommandAndEachCommandHasItsHelp)
{
    const QString overview = cliOverview();
    // Summaries start at column 28. The record entry takes 2 + 18 characters and is padded with 8
    // spaces; the accept entry takes 2 + 26 = 28, which leaves no gap, so its summary moves down a
    // line.
    EXPECT_NE(overview.indexOf(QStringLiteral("  record SERIAL FILE        records every spectrum of a run into an HDF5 file\n")), -1);
    // Too wide for the column: the summary on the next line.
    EXPECT_NE(overview.indexOf(QStringLiteral("  accept SERIAL --report DIR\n                            the acceptance test")), -1);
    for (const char *name : {"list", "info", "measure", "peaks", "eeprom", "io", "record", "show", "calibrate", "accept"}) {
        SCOPED_TRACE(name);
        // --help wins over the checks of the positionals: no serial number or file is given here,
        // and nothing is thrown.
        const CliArguments help = parseCliArguments({"mx7730-cli", name, "--help"});
        ASSERT_TRUE(help.answer);
        EXPECT_TRUE(help.answer->contains(QStringLiteral("[options]")));
        // The line break, the two spaces and the space behind tie the name to the start of an
        // entry; the bare word could also turn up in a summary.
        EXPECT_TRUE(overview.contains(QStringLiteral("\n  ") + QLatin1String(name) + QLatin1Char(' ')));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mx7730-cli"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
