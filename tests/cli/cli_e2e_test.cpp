// mx7730-cli end to end: every command in text and JSON on the simulated library, the record
// changed byte for byte as asked and no more, measurements into CSV, an interrupted endless run,
// and bad input refused with its message and status before it reaches the device.
#include "cli_process.h"
#include "qstring_printer.h"

#include "mx7730.h"
#include "mx7730_sim.h"
#include "spectrum/spectrum_modes.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <vector>

namespace {

// One spectrum of a CSV file: its comment lines and its rows.
struct CsvSpectrum {
    // The comment lines are kept whole, with their '# ', so tests look for an entire line such as
    // '# integration time: 2.50 ms'. The four vectors below grow together: index i is the same row
    // in each, and it equals the pixel number when the range starts at pixel 0.
    QStringList comments;
    std::vector<int> pixels;
    std::vector<double> wavelengths;
    std::vector<double> counts;
    std::vector<int> saturated;
};

// The spectra of a file; `complete` is false when a line is cut short or out of place.
std::vector<CsvSpectrum> readSpectra(const QString &text, bool &complete)
{
    // Empty text counts as complete and yields no spectra, so a caller must check the number of
    // spectra as well. Text without a final line break was cut in its last line.
    complete = text.isEmpty() || text.endsWith(QLatin1Char('\n'));
    std::vector<CsvSpectrum> spectra;
    // True from a spectrum's first comment line until its column line. Rows are accepted only
    // outside a header, and a comment line met outside one opens the next spectrum, which is how
    // several spectra in one file are told apart.
    bool inHeader = false;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("# "))) {
            if (!inHeader)
                spectra.emplace_back();
            inHeader = true;
            spectra.back().comments << line;
            continue;
        }
        // Only the counts columns are known here. The column line of another mode would fall
        // through to the rows, be met inside a header and make the file incomplete; modeValues()
        // reads those files.
        if (line == QLatin1String("pixel,wavelength_nm,counts,saturated")) {
            complete = complete && inHeader;
            inHeader = false;
            continue;
        }
        const QStringList cells = line.split(QLatin1Char(','));
        // The empty() test also keeps back() below from being called on an empty vector. A refused
        // row is dropped and the reading goes on, so the spectra around it can still be looked at
        // after a failure.
        if (spectra.empty() || inHeader || cells.size() != 4) {
            complete = false;
            continue;
        }
        CsvSpectrum &spectrum = spectra.back();
        spectrum.pixels.push_back(cells[0].toInt());
        spectrum.wavelengths.push_back(cells[1].toDouble());
        spectrum.counts.push_back(cells[2].toDouble());
        spectrum.saturated.push_back(cells[3].toInt());
    }
    return spectra;
}

// An unreadable file gives the same empty array as an empty one. readSpectra() calls that
// complete, so it is the check on the number of spectra that catches a file that was not written.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// All of standard output must be one JSON document: a stray line before or after it is a parse
// error. After such a failure the object is empty, and look-ups in it give undefined values rather
// than stopping the test.
QJsonObject jsonOf(const CliResult &result)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(result.out.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << result.out.toStdString();
    return document.object();
}

class Cli : public CliProcessTest {
protected:
    QString path(const char *name) const { return stateFolder.filePath(QLatin1String(name)); }

    // The record as the device holds it, through the program's own dump.
    QByteArray record(const char *serial = Serial3648)
    {
        // Each call writes over the same record.bin. A test that needs the older bytes keeps the
        // returned array, or copies the file first as the dump and load test does.
        const QString file = path("record.bin");
        const CliResult dumped = run({"eeprom", serial, "dump", file});
        EXPECT_EQ(dumped.status, 0) << dumped.err.toStdString();
        return fileBytes(file);
    }

    // The device's wavelengths, asked of the library in this process on the same state folder.
    std::vector<double> wavelengths(const char *serial, uint16_t pixels)
    {
        // These settings go into this test process's own environment and are in place before the
        // library is reset and initialised below, so that it works on the same simulated devices
        // as the program.
        qputenv("MX7730_SIM_STATE_DIR", QFile::encodeName(stateFolder.path()));
        qputenv("MX7730_SIM_DEVICES", devices);
        qputenv("MX7730_SIM_PORT", "usb");
        mx7730sim::reset();
        // MXS_GetLambda is given a bare pointer and no length, so the pixels passed in must be at
        // least those of the device.
        std::vector<double> lambda(pixels, 0.0);
        EXPECT_GT(MXS_Init(0), 0);
        DeviceIdentity identity{};
        // The structure is zeroed first and the copy is cut to the field's size. The nine
        // characters of 2301001U1 go in without their terminator, and what remains of the field
        // stays zero.
        std::memcpy(identity.SerialNumber, serial, std::min(std::strlen(serial), sizeof identity.SerialNumber));
        const DeviceHandle handle = MXS_Activate(&identity);
        EXPECT_NE(handle, InvalidDeviceHandle);
        EXPECT_EQ(MXS_GetLambda(handle, lambda.data()), 0);
        // Giving the device back matters: a device held by one process is in use for the others,
        // so a later run() would be refused with status 1 if this were left out.
        MXS_Deactivate(handle);
        MXS_Done();
        return lambda;
    }
};

TEST_F(Cli, AnswersVersionAndHelpOfEveryCommand)
{
    const CliResult version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, QStringLiteral("mx7730-cli " MX_EXPECTED_VERSION "\n"));

    const CliResult overview = run({"--help"});
    EXPECT_EQ(overview.status, 0);
    EXPECT_TRUE(overview.out.contains(QLatin1String("Exit status:")));
    // 130 is the exit status of an interrupted run; the help of each command listed here has to
    // name it, along with --json.
    for (const char *command : {"list", "info", "measure", "peaks", "eeprom", "io"}) {
        const CliResult help = run({command, "--help"});
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_TRUE(help.out.contains(QLatin1String("Usage: mx7730-cli ") + QLatin1String(command))) << help.out.toStdString();
        EXPECT_TRUE(help.out.contains(QLatin1String("--json"))) << command;
        EXPECT_TRUE(help.out.contains(QLatin1String("130"))) << command;
    }
    const CliResult measureHelp = run({"measure", "--help"});
    for (const char *option : {"--scans", "--integration-time", "--averages", "--start-pixel", "--stop-pixel",
                               "--output", "--from-eeprom", "--dark", "--shutter-output", "--reference", "--mode",
                               "--peaks", "--accept-other-settings"})
        EXPECT_TRUE(measureHelp.out.contains(QLatin1String(option))) << option;
}

TEST_F(Cli, ListsTheDevicesWithTheirStatus)
{
    // An entry is the serial number, the detector code and the pixels, with an optional fourth
    // part: 2301002U2:10:2048:other is a device with detector code 10 and 2048 pixels that another
    // process holds. It has to be set before the first run().
    devices = "2301001U1:5:3648,2301002U2:10:2048:other";
    const CliResult text = run({"list"});
    EXPECT_EQ(text.status, 0) << text.err.toStdString();
    EXPECT_EQ(text.out, QStringLiteral("2301001U1\tAVAILABLE\n2301002U2\tIN_USE_BY_OTHER\n"));

    const QJsonArray listed = jsonOf(run({"list", "--json"}))[QLatin1String("devices")].toArray();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0][QLatin1String("serialNumber")].toString(), QLatin1String(Serial3648));
    EXPECT_EQ(listed[1][QLatin1String("status")].toString(), QLatin1String("IN_USE_BY_OTHER"));
    EXPECT_EQ(listed[1][QLatin1String("statusCode")].toInt(), 3);

    // The windows refuse a device in use; so does every command that opens one.
    const CliResult inUse = run({"info", Serial2048});
    // Listing a device in use succeeds; opening it does not. The status is 1, as for library
    // errors, and not the 2 of bad arguments, since the command line itself was right.
    EXPECT_EQ(inUse.status, 1);
    EXPECT_EQ(inUse.err, QStringLiteral("mx7730-cli: Device 2301002U2 is in use: IN_USE_BY_OTHER\n"));

    // Asked for JSON, a script finds the failure there as well.
    const CliResult asJson = run({"info", Serial2048, "--json"});
    EXPECT_EQ(asJson.status, 1);
    const QJsonObject failure = jsonOf(asJson);
    EXPECT_EQ(failure[QLatin1String("error")].toString(), QLatin1String("Device 2301002U2 is in use: IN_USE_BY_OTHER"));
    EXPECT_EQ(failure[QLatin1String("exitStatus")].toInt(), 1);
}

TEST_F(Cli, InfoShowsDetectorPixelsVersionsAndWavelengths)
{
    const std::vector<double> lambda = wavelengths(Serial2048, 2048);
    const CliResult text = run({"info", Serial2048});
    ASSERT_EQ(text.status, 0) << text.err.toStdString();
    EXPECT_TRUE(text.out.contains(QLatin1String("Detector: ILX511\n"))) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QLatin1String("Pixels: 2048\n")));
    for (const char *label : {"FPGA version: ", "Firmware version: ", "Library version: ", "Wavelength range: "})
        EXPECT_TRUE(text.out.contains(QLatin1String(label))) << label;

    const QJsonObject json = jsonOf(run({"info", Serial2048, "--json"}));
    EXPECT_EQ(json[QLatin1String("pixels")].toInt(), 2048);
    EXPECT_EQ(json[QLatin1String("detector")][QLatin1String("code")].toInt(), 10);
    EXPECT_EQ(json[QLatin1String("detector")][QLatin1String("name")].toString(), QLatin1String("ILX511"));
    EXPECT_FALSE(json[QLatin1String("firmwareVersion")].toString().isEmpty());
    // Compared as full doubles, where the CSV test allows 0.00005 nm: the JSON must carry the
    // wavelengths unrounded.
    EXPECT_DOUBLE_EQ(json[QLatin1String("wavelengthRange")][QLatin1String("first")].toDouble(), lambda.front());
    EXPECT_DOUBLE_EQ(json[QLatin1String("wavelengthRange")][QLatin1String("last")].toDouble(), lambda.back());
}

TEST_F(Cli, MeasureWritesEachSpectrumWithTheLibrarysWavelengths)
{
    const std::vector<double> lambda = wavelengths(Serial3648, 3648);
    const QString file = path("spectra.csv");
    const CliResult result = run({"measure", Serial3648, "--scans", "5", "--integration-time", "2.5", "-o", file});
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_TRUE(result.out.isEmpty());

    bool complete = false;
    const std::vector<CsvSpectrum> spectra = readSpectra(QString::fromUtf8(fileBytes(file)), complete);
    EXPECT_TRUE(complete);
    ASSERT_EQ(spectra.size(), 5u);
    for (const CsvSpectrum &spectrum : spectra) {
        ASSERT_EQ(spectrum.pixels.size(), 3648u);
        EXPECT_TRUE(spectrum.comments.contains(QLatin1String("# serial number: 2301001U1")));
        EXPECT_TRUE(spectrum.comments.contains(QLatin1String("# integration time: 2.50 ms")));
        for (std::size_t i = 0; i < 3648; ++i) {
            // ASSERT stops at the first wrong row instead of reporting up to 3648 of them. The
            // 0.00005 nm allowed below is half the last printed digit, the most that rounding
            // should change a value.
            ASSERT_EQ(spectrum.pixels[i], int(i));
            // Written to 0.0001 nm.
            ASSERT_NEAR(spectrum.wavelengths[i], lambda[i], 0.00005) << i;
        }
    }
    // Five spectra, not five copies of one.
    EXPECT_NE(spectra[0].counts, spectra[4].counts);
}

TEST_F(Cli, MeasureTakesItsPixelRangeAndWritesToStandardOutput)
{
    // Both ends belong to the range: 100 to 199 makes 100 rows. Without --scans one spectrum is
    // written, and without -o it goes to standard output, where no other text may mix with it.
    const CliResult result = run({"measure", Serial2048, "--start-pixel", "100", "--stop-pixel", "199",
                                  "--averages", "2", "--delay", "0"});
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    bool complete = false;
    const std::vector<CsvSpectrum> spectra = readSpectra(result.out, complete);
    EXPECT_TRUE(complete);
    ASSERT_EQ(spectra.size(), 1u);
    ASSERT_EQ(spectra[0].pixels.size(), 100u);
    EXPECT_EQ(spectra[0].pixels.front(), 100);
    EXPECT_EQ(spectra[0].pixels.back(), 199);

    const QString file = path("summary.csv");
    // With -o the spectra go to the file and --json leaves a summary on standard output, so
    // jsonOf() can read that output as one document.
    const QJsonObject json = jsonOf(run({"measure", Serial2048, "--scans", "3", "--json", "-o", file}));
    EXPECT_EQ(json[QLatin1String("spectraWritten")].toInt(), 3);
    EXPECT_EQ(json[QLatin1String("pixels")].toInt(), 2048);
    EXPECT_FALSE(json[QLatin1String("interrupted")].toBool());
}

TEST_F(Cli, MeasureFromEepromUsesTheStandAloneSetUp)
{
    // One process stores these values in the device's record and the next one reads them, so the
    // test also covers that they outlast the program that set them.
    ASSERT_EQ(run({"eeprom", Serial2048, "set", "StandAlone.Meas.StartPixel=10", "StandAlone.Meas.StopPixel=19",
                   "StandAlone.Meas.IntegrationTime=3"}).status, 0);
    const CliResult result = run({"measure", Serial2048, "--from-eeprom", "--scans", "2"});
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    bool complete = false;
    const std::vector<CsvSpectrum> spectra = readSpectra(result.out, complete);
    ASSERT_EQ(spectra.size(), 2u);
    // The pixels 10 to 19, both included, and the 3 ms come from the record, since the measure
    // command names neither. The number of scans is still taken from the command line.
    EXPECT_EQ(spectra[0].pixels, (std::vector<int>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    EXPECT_TRUE(spectra[0].comments.contains(QLatin1String("# integration time: 3.00 ms")));
}

// The shutter shuts the light off for the dark spectra, whose mean is taken off every spectrum:
// where no light falls, the corrected counts are about zero; the lines stay.
TEST_F(Cli, DarkSpectraThroughTheShutterAreSubtracted)
{
    // Averages the first 40 pixels, where the lamp has no line; the mean evens out the noise of
    // single pixels. At least 40 rows are needed, and the runs below measure the full 3648 pixels.
    const auto darkRegionMean = [](const CsvSpectrum &spectrum) {
        double sum = 0;
        for (std::size_t i = 0; i < 40; ++i)
            sum += spectrum.counts[i];
        return sum / 40;
    };
    bool complete = false;
    const CliResult plain = run({"measure", Serial3648, "--integration-time", "50"});
    ASSERT_EQ(plain.status, 0) << plain.err.toStdString();
    const std::vector<CsvSpectrum> raw = readSpectra(plain.out, complete);
    ASSERT_EQ(raw.size(), 1u);
    // This level is what the dark has to take off. Unless it is well above the 30 counts allowed
    // further down, a corrected mean near zero would prove nothing.
    EXPECT_GT(darkRegionMean(raw[0]), 500.0);

    const CliResult corrected = run({"measure", Serial3648, "--integration-time", "50", "--dark", "4",
                                     "--shutter-output", "9", "--scans", "2"});
    ASSERT_EQ(corrected.status, 0) << corrected.err.toStdString();
    const std::vector<CsvSpectrum> spectra = readSpectra(corrected.out, complete);
    ASSERT_EQ(spectra.size(), 2u);
    // The second spectrum is looked at because the dark must be taken off every scan of the run,
    // not just the first.
    EXPECT_NEAR(darkRegionMean(spectra[1]), 0.0, 30.0);
    // A shutter left shut after the dark scans would also give a mean near zero, but then the
    // whole spectrum would be about zero. Lines above 5000 counts show that light reached the
    // detector again for the measurement.
    EXPECT_GT(*std::max_element(spectra[1].counts.begin(), spectra[1].counts.end()), 5000.0);
    EXPECT_TRUE(spectra[1].comments.join(QLatin1Char('\n')).contains(QLatin1String("; the mean of 4 dark spectra subtracted")));

    // The shutter is open again afterwards.
    const CliResult after = run({"measure", Serial3648, "--integration-time", "50"});
    EXPECT_GT(darkRegionMean(readSpectra(after.out, complete)[0]), 500.0);
}

// The values column of each point of a CSV in a mode; an empty cell (no value) is left out.
std::vector<double> modeValues(const QString &text, const QString &header)
{
    // The caller passes the exact column line of its mode, and everything before that line is
    // passed over. The points of all spectra in the text end up in one list.
    std::vector<double> values;
    bool points = false;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line == header) {
            points = true;
            continue;
        }
        const QStringList cells = line.split(QLatin1Char(','));
        if (points && cells.size() == 4 && !cells[2].isEmpty())
            values.push_back(cells[2].toDouble());
    }
    return values;
}

// Takes a copy because nth_element reorders it. For an even count it gives the upper of the two
// middle values: of 1, 2, 3, 4 it picks index 2, which is 3. An empty list gives NaN, with which
// EXPECT_NEAR fails, as a comparison with NaN is false.
double median(std::vector<double> values)
{
    if (values.empty())
        return std::nan("");
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// A reference the command itself wrote, and a dark made of it: the lamp against itself is 100 %
// and no absorbance; a dark of other settings is refused unless accepted; the lamp's lines are
// listed.
TEST_F(Cli, ModesCorrectWithADarkAndReferenceFromFiles)
{
    const QString dark = path("dark.csv"), reference = path("reference.csv"), spectra = path("spectra.csv");
    // 50 ms and 4 averages become the settings of the reference and of the dark made from it. The
    // commands below repeat them, as a dark taken at other settings is refused.
    ASSERT_EQ(run({"measure", Serial3648, "--integration-time", "50", "--averages", "4", "-o", reference}).status, 0);
    {
        // The same file with every count at a level below the lowest measured: a flat dark.
        QStringList lines = QString::fromUtf8(fileBytes(reference)).split(QLatin1Char('\n'));
        for (QString &line : lines) {
            const QStringList cells = line.split(QLatin1Char(','));
            // The column line has four cells too, hence the test on 'pixel'. Comment lines stay as
            // they are, so the flat dark still states the settings of the reference it is copied
            // from.
            if (cells.size() == 4 && cells[0] != QLatin1String("pixel"))
                line = QStringList{cells[0], cells[1], QStringLiteral("500"), QStringLiteral("0")}.join(QLatin1Char(','));
        }
        // The enclosing braces end this QFile's life, which flushes and closes it before the
        // program is started to read it.
        QFile file(dark);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines.join(QLatin1Char('\n')).toUtf8());
    }

    // The lamp saturates a few pixels of the reference: refused unless accepted.
    const CliResult refused = run({"measure", Serial3648, "--integration-time", "50", "--averages", "4", "--dark", dark,
                                   "--reference", reference, "--mode", "transmittance"});
    // Status 6 sets this refusal apart from a bad command line, and the message names the option
    // that lifts it. Standard output must stay empty, so no part of a spectrum may be written
    // before the refusal.
    EXPECT_EQ(refused.status, 6);
    EXPECT_TRUE(refused.err.contains(QLatin1String("saturated pixels"))) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QLatin1String("--accept-saturated-reference"))) << refused.err.toStdString();
    EXPECT_TRUE(refused.out.isEmpty());

    const QStringList common = {"measure", Serial3648, "--integration-time", "50", "--averages", "4", "--dark", dark,
                                "--reference", reference, "--accept-saturated-reference"};
    CliResult result = run(common + QStringList{"--mode", "transmittance"});
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_TRUE(result.out.contains(QLatin1String("# mode: Transmittance %\n")));
    std::vector<double> values = modeValues(result.out, QStringLiteral("pixel,wavelength_nm,transmittance_percent,saturated"));
    ASSERT_GT(values.size(), 1000u);
    // Lamp and reference agree, so (lamp - dark) / (reference - dark) is about 1, shown as 100 %.
    // The median is used because pixels with little light above the dark divide two small numbers
    // and scatter widely.
    EXPECT_NEAR(median(values), 100.0, 3.0);

    result = run(common + QStringList{"--mode", "absorbance", "--json", "-o", spectra});
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(jsonOf(result).value(QLatin1String("mode")).toString(), "absorbance");
    values = modeValues(QString::fromUtf8(fileBytes(spectra)), QStringLiteral("pixel,wavelength_nm,absorbance,saturated"));
    ASSERT_GT(values.size(), 1000u);
    // A ratio of 1 has the absorbance -log10(1) = 0. The 0.02 allowed corresponds to a
    // transmittance of about 95.5 %, since -log10(0.955) is 0.020.
    EXPECT_NEAR(median(values), 0.0, 0.02);

    // Each mode's `# mode` line and value column are those the chart's CSV has.
    for (const SpectrumMode mode : SpectrumModes) {
        SCOPED_TRACE(spectrumModeName(mode).toStdString());
        const ModeDescription description = describeMode(mode);
        result = run(common + QStringList{"--mode", spectrumModeName(mode)});
        ASSERT_EQ(result.status, 0) << result.err.toStdString();
        // Comparing two truth values checks both directions: a mode with a csvMode has the line,
        // one without has none. With an empty csvMode this looks for '# mode: ' and a line break
        // at once, so the next check rules out a '# mode:' line with any other text.
        EXPECT_EQ(result.out.contains(QStringLiteral("# mode: %1\n").arg(description.csvMode)), !description.csvMode.isEmpty());
        EXPECT_EQ(result.out.contains(QLatin1String("# mode:")), !description.csvMode.isEmpty());
        const QString column = description.valueColumn.isEmpty() ? QStringLiteral("counts") : description.valueColumn;
        EXPECT_TRUE(result.out.contains(QStringLiteral("pixel,wavelength_nm,%1,saturated\n").arg(column)));
    }

    // The dark was taken at 50 ms.
    result = run({"measure", Serial3648, "--integration-time", "60", "--averages", "4", "--dark", dark});
    // The dark says 50 ms, the command 60 ms. That counts as a usage error, status 2, and the
    // message quotes the dark's own settings; --accept-other-settings lets the same command
    // through.
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.err.contains(QLatin1String("was taken at other settings (pixels 0-3647, 50 ms, 4 averages)")))
        << result.err.toStdString();
    result = run({"measure", Serial3648, "--integration-time", "60", "--averages", "4", "--dark", dark, "--accept-other-settings"});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();

    result = run({"peaks", Serial3648, "--integration-time", "50", "--json"});
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    const QJsonArray peaks = jsonOf(result).value(QLatin1String("peaks")).toArray();
    ASSERT_FALSE(peaks.isEmpty());
    for (const QJsonValue &peak : peaks) {
        EXPECT_GT(peak.toObject().value(QLatin1String("wavelength_nm")).toDouble(), 100.0);
        EXPECT_GT(peak.toObject().value(QLatin1String("height")).toDouble(), 0.0);
    }
    result = run({"measure", Serial3648, "--integration-time", "50", "--peaks", "--peak-fraction", "0.2"});
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_TRUE(result.out.contains(QLatin1String("\npixel,wavelength_nm,fwhm_nm,height,saturated\n")));
    // Two lines are taken off for what stands above the peaks: the column line and a line before
    // it. The rest are peaks, and a fraction of 0.2 may not list more of them than the default
    // did.
    EXPECT_LE(result.out.count(QLatin1Char('\n')) - 2, peaks.size());
}

TEST_F(Cli, InterruptedEndlessRunLeavesWholeSpectraAndTheDeviceFree)
{
    const QString file = path("endless.csv");
    QProcess process;
    // -1 asks for an endless run, and start() returns while the program is still measuring,
    // whereas run() waits for its end.
    start(process, {"measure", Serial3648, "--scans", "-1", "--integration-time", "10", "-o", file});
    // Until a few spectra are in the file.
    for (int i = 0; i < 600 && QFile(file).size() < 400000; ++i)
        QThread::msleep(50);
    // The wait ends after 600 x 50 ms = 30 s at the latest; this check tells a file that grew from
    // a wait that ran out.
    ASSERT_GE(QFile(file).size(), 400000);
    // Held by the running process, the device is in use for any other, as the windows show it.
    const CliResult held = run({"eeprom", Serial3648, "get", "Detector.SensorType"});
    EXPECT_EQ(held.status, 1);
    EXPECT_EQ(held.err, QStringLiteral("mx7730-cli: Device 2301001U1 is in use: IN_USE_BY_OTHER\n"));
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(5000));
    // NormalExit shows that the program caught the signal and ended by itself; killed by SIGINT it
    // would be CrashExit, and its exit code would mean nothing. 130 is the shell's 128 + 2 for
    // SIGINT.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 130);
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError()).contains(QLatin1String("Interrupted after")));

    bool complete = false;
    // The signal can come at any point of a spectrum. The file must still end in a full line, and
    // 3648 rows in each spectrum show that the last one was not left half written.
    const std::vector<CsvSpectrum> spectra = readSpectra(QString::fromUtf8(fileBytes(file)), complete);
    EXPECT_TRUE(complete);
    ASSERT_GE(spectra.size(), 3u);
    for (const CsvSpectrum &spectrum : spectra)
        EXPECT_EQ(spectrum.pixels.size(), 3648u);

    // Deactivated and released: another process takes the device at once.
    EXPECT_EQ(run({"info", Serial3648}).status, 0);
}

TEST_F(Cli, SigtermEndsARunLikeSigint)
{
    QProcess process;
    const QString file = path("term.csv");
    start(process, {"measure", Serial3648, "--scans", "-1", "-o", file});
    // Until the run is under way.
    for (int i = 0; i < 600 && QFile(file).size() == 0; ++i)
        QThread::msleep(50);
    // Any content is enough here, where the test above waits for several spectra: the signal
    // merely has to find the run started.
    ASSERT_GT(QFile(file).size(), 0);
    ::kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(5000));
    // SIGTERM gives 130 as well, not the 143 (128 + 15) a shell would show for it, so scripts meet
    // one status for a run that was ended early.
    EXPECT_EQ(process.exitCode(), 130);
    EXPECT_EQ(run({"list"}).out, QStringLiteral("2301001U1\tAVAILABLE\n2301002U2\tAVAILABLE\n"));
}

TEST_F(Cli, EepromGetShowsFieldsAsTheWindowDoes)
{
    // Detector.Gain is an array named without an index, which gives one line for each element, so
    // the four fields asked for make five lines. Floats come with two decimals, integers plain.
    const CliResult text = run({"eeprom", Serial3648, "get", "Detector.SensorType", "Detector.NrOfPixels",
                                "StandAlone.Meas.IntegrationTime", "Detector.Gain"});
    ASSERT_EQ(text.status, 0) << text.err.toStdString();
    EXPECT_EQ(text.out, QStringLiteral("Detector.SensorType=5\nDetector.NrOfPixels=3648\n"
                                       "StandAlone.Meas.IntegrationTime=100.00\n"
                                       "Detector.Gain[0]=1.00\nDetector.Gain[1]=0.00\n"));

    const QJsonArray fields = jsonOf(run({"eeprom", Serial3648, "get", "StructureLength", "--json"}))[QLatin1String("fields")].toArray();
    ASSERT_EQ(fields.size(), 1);
    EXPECT_EQ(fields[0][QLatin1String("field")].toString(), QLatin1String("StructureLength"));
    // A number is a number in JSON.
    EXPECT_EQ(fields[0][QLatin1String("value")], QJsonValue(49664));

    // Without fields: every value of the record, each once.
    const CliResult all = run({"eeprom", Serial3648, "get"});
    // As many '=' as line breaks means one value on each line. This holds as long as no text value
    // in the record contains '=' itself.
    EXPECT_EQ(all.out.count(QLatin1Char('\n')), all.out.count(QLatin1Char('=')));
    EXPECT_TRUE(all.out.contains(QLatin1String("\nSpectrumCorrection[4095]=")));
}

TEST_F(Cli, EepromSetChangesExactlyTheNamedFields)
{
    const QByteArray before = record();
    ASSERT_EQ(before.size(), 49664);
    const CliResult set = run({"eeprom", Serial3648, "set", "StandAlone.Meas.IntegrationTime=12.5",
                               "Detector.WaveLengthCalibration[2]=-1.5E-5", "--json"});
    ASSERT_EQ(set.status, 0) << set.err.toStdString();
    EXPECT_EQ(jsonOf(set)[QLatin1String("fields")].toArray().size(), 2);
    const QByteArray after = record();
    ASSERT_EQ(after.size(), before.size());

    // 12.5 is exact as a float but -1.5e-5 is not, so the bytes match only if the program rounds
    // its text to the same float as the compiler.
    const float time = 12.5f, coefficient = -1.5e-5f;
    QByteArray expected = before;
    // Four bytes replaced by four keep the length, so the offsets of later fields still hold for
    // the next replacement.
    expected.replace(offsetof(DeviceParameters, StandAlone.Meas.IntegrationTime), 4, reinterpret_cast<const char *>(&time), 4);
    // Element 2 of a float array begins 2 x 4 = 8 bytes after its start.
    expected.replace(offsetof(DeviceParameters, Detector.WaveLengthCalibration) + 8, 4, reinterpret_cast<const char *>(&coefficient), 4);
    // Comparing the whole record, not just the two fields, catches a write that touches a
    // neighbour.
    EXPECT_EQ(after, expected);

    EXPECT_EQ(run({"eeprom", Serial3648, "get", "StandAlone.Meas.IntegrationTime"}).out,
              QStringLiteral("StandAlone.Meas.IntegrationTime=12.50\n"));
}

TEST_F(Cli, EepromDumpThenLoadGivesTheSameBytes)
{
    const QByteArray original = record();
    const QString saved = path("saved.bin");
    // record() has left its dump in record.bin and will write over it at the next call, hence the
    // copy under another name.
    ASSERT_TRUE(QFile::copy(path("record.bin"), saved));
    ASSERT_EQ(run({"eeprom", Serial3648, "set", "UserFriendlyName=changed", "Detector.DefectivePixels[3]=77"}).status, 0);
    // If set had changed nothing, the final comparison would hold without load doing any work.
    ASSERT_NE(record(), original);

    const CliResult load = run({"eeprom", Serial3648, "load", saved});
    ASSERT_EQ(load.status, 0) << load.err.toStdString();
    EXPECT_EQ(record(), original);
}

TEST_F(Cli, IoSetsOutputsAndReadsInputs)
{
    // The simulated board feeds its outputs back into its inputs: output 0 set to 1 appears as
    // DI1. The names count from 1, the ports from 0.
    const CliResult digital = run({"io", Serial3648, "--do", "0=1", "--do", "2=0", "--read-digital"});
    ASSERT_EQ(digital.status, 0) << digital.err.toStdString();
    EXPECT_EQ(digital.out, QStringLiteral("DI1 (port 0)=1\nDI2 (port 1)=0\nDI3 (port 2)=0\n"));

    // The 2.5 V of analog output 0 come back on port 5, the first of the eight analog inputs. A
    // PWM of 100 % duty is a steady high level, so digital input 1 reads 1, where the run before
    // read 0.
    const QJsonObject analog = jsonOf(run({"io", Serial3648, "--ao", "0=2.5", "--pwm", "1=1000:100", "--read-analog",
                                           "--read-digital", "--json"}));
    const QJsonArray inputs = analog[QLatin1String("analogInputs")].toArray();
    ASSERT_EQ(inputs.size(), 8);
    EXPECT_EQ(inputs[0][QLatin1String("port")].toInt(), 5);
    EXPECT_NEAR(inputs[0][QLatin1String("volts")].toDouble(), 2.5, 0.01);
    EXPECT_EQ(analog[QLatin1String("digitalInputs")].toArray()[1][QLatin1String("level")].toInt(), 1);
}

// Bad input: the message and the status, and the record as it was.
TEST_F(Cli, BadInputIsRefusedWithItsMessageAndStatus)
{
    const QString missing = path("missing.bin");
    const QString shortFile = path("short.bin");
    const QString wrongLength = path("wrong-length.bin");
    {
        QFile file(shortFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(100, '\0'));
    }
    {
        // A record's length, but its StructureLength says otherwise.
        QByteArray bytes = record();
        // 49664 is 0xC200, stored low byte first at the start of the record. Changing byte 0 from
        // 0x00 to 0x10 makes it 0xC210 = 49680, while the file keeps its 49664 bytes.
        bytes[0] = char(0x10);
        QFile file(wrongLength);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const QByteArray before = record();

    // The status must match exactly, while the message need only be contained in the output, so a
    // row can leave out the prefix and the rest of the sentence. In these rows 2 is for arguments,
    // 3 for files and 1 for the device or the library.
    const struct {
        QStringList arguments;
        int status;
        QString message;
    } cases[] = {
        {{}, 2, "missing command"},
        {{"fly"}, 2, "'fly' is not a command"},
        {{"list", "--frobnicate"}, 2, "Unknown option 'frobnicate'"},
        {{"info"}, 2, "info: missing serial number"},
        {{"info", "NOSUCHDEV"}, 1, "No device with serial number NOSUCHDEV"},
        {{"info", "ABCDEFGHIJK"}, 2, "'ABCDEFGHIJK' is not a serial number"},
        {{"measure", Serial3648, "--scans", "0"}, 2, "--scans: '0' is not -1 or a number"},
        {{"measure", Serial3648, "--scans", "40000"}, 2, "--scans: '40000' is not a number from -1 to 32767"},
        {{"measure", Serial3648, "--stop-pixel", "3648"}, 2, "--stop-pixel: '3648' is not a pixel of the device (0 to 3647)"},
        {{"measure", Serial3648, "--start-pixel", "200", "--stop-pixel", "100"}, 2, "--start-pixel 200 is beyond --stop-pixel 100"},
        {{"measure", Serial3648, "--integration-time", "fast"}, 2, "'fast' is not a valid floating point value"},
        {{"measure", Serial3648, "--integration-time", "1,5"}, 2, "'1,5' is not a valid floating point value"},
        {{"measure", Serial3648, "--averages", "0"}, 2, "--averages: '0' is not a number from 1 on"},
        // Refused rather than changed: wrapped to other counts, or taken for the default.
        {{"measure", Serial3648, "--delay", "1e20"}, 2, "--delay: '1e20' is out of range (0 to 89478485302)"},
        {{"measure", Serial3648, "--integration-time", ""}, 2, "--integration-time: '' is not a valid floating point value"},
        {{"record", Serial3648, "x.h5", "--averages", " "}, 2, "--averages: ' ' is not a valid integer value"},
        {{"measure", Serial3648, "--integration-time", "0.001"}, 1, "Error in MXS_PrepareMeasure, code -13"},
        {{"measure", Serial3648, "--from-eeprom", "--averages", "2"}, 2, "--averages cannot be given with it"},
        {{"measure", Serial3648, "--dark", "2"}, 2, "needs a terminal"},
        {{"measure", Serial3648, "--shutter-output", "3"}, 2, "--shutter-output is only used with --dark"},
        {{"measure", Serial3648, "--dark", "1", "--shutter-output", "10"}, 2, "--shutter-output: '10' is not a number from 0 to 9"},
        {{"measure", Serial3648, "--format", "tall"}, 2, "--format: 'tall' is not csv, wide or json"},
        {{"measure", Serial3648, "--mode", "sideways"}, 2, "--mode: 'sideways' is not counts, dark, transmittance or absorbance"},
        {{"measure", Serial3648, "--mode", "dark"}, 2, "--mode dark needs --dark"},
        {{"measure", Serial3648, "--mode", "absorbance", "--dark", missing}, 2, "--mode absorbance needs --reference"},
        {{"measure", Serial3648, "--dark", missing}, 3, "Cannot read " + missing},
        {{"measure", Serial3648, "--dark", shortFile}, 3, "is not a dark spectrum"},
        {{"measure", Serial3648, "--peaks", "--peak-fraction", "2"}, 2, "--peak-fraction: '2' is not a number from 0 to 1"},
        {{"measure", Serial3648, "-o", "/nonexistent-folder/x.csv"}, 3, "Cannot write /nonexistent-folder/x.csv"},
        {{"eeprom", Serial3648}, 2, "eeprom: missing get, set, dump, load, diff, restore, export or import"},
        {{"eeprom", Serial3648, "erase"}, 2, "'erase' is not get, set, dump, load, diff, restore, export or import"},
        {{"eeprom", Serial3648, "get", "Detector.Colour"}, 2, "'Detector.Colour' is not a field of the parameter record"},
        {{"eeprom", Serial3648, "get", "Detector.Gain[2]"}, 2, "'Detector.Gain[2]' is not a field"},
        {{"eeprom", Serial3648, "set", "Detector.NrOfPixels"}, 2, "'Detector.NrOfPixels' is not FIELD=VALUE"},
        {{"eeprom", Serial3648, "set", "Detector.NrOfPixels=12x"}, 2, "Detector.NrOfPixels: '12x' is not a valid integer value"},
        {{"eeprom", Serial3648, "set", "Detector.Gain[0]=2", "Detector.NLEnable=2"}, 2, "Detector.NLEnable: '2' is not 0 or 1"},
        {{"eeprom", Serial3648, "set", "StructureLength=100"}, 2, "StructureLength cannot be changed"},
        {{"eeprom", Serial3648, "set", "Detector.SensorType=42"}, 2, "'42' is not a detector code from 1 to 18"},
        {{"eeprom", Serial3648, "set", "UserFriendlyName=日本語テスト"}, 2, "UserFriendlyName: '日' is not a Latin-1 character"},
        {{"eeprom", Serial3648, "set", "SDCard.FileRootName=abcdefghij"}, 2, "SDCard.FileRootName: 10 characters, at most 6"},
        {{"eeprom", Serial3648, "load", missing}, 3, "Cannot read " + missing},
        {{"eeprom", Serial3648, "load", shortFile}, 3, "is not a parameter record: 100 bytes"},
        {{"eeprom", Serial3648, "load", wrongLength}, 3, "its StructureLength 49680 does not match its 49664 bytes"},
        {{"eeprom", Serial2048, "dump"}, 2, "eeprom dump: expected one FILE"},
        {{"io", Serial3648}, 2, "io: nothing to do"},
        {{"io", Serial3648, "--do", "10=1"}, 2, "--do port: '10' is not a number from 0 to 9"},
        {{"io", Serial3648, "--do", "1=2"}, 2, "--do level: '2' is not a number from 0 to 1"},
        {{"io", Serial3648, "--pwm", "3=1000:50"}, 2, "--pwm: port 3 (DO4) has no PWM"},
        {{"io", Serial3648, "--pwm", "0=100:50"}, 2, "--pwm frequency: '100' is not a number from 500 to 300000"},
        {{"io", Serial3648, "--ao", "0=high"}, 2, "--ao: 'high' is not a valid floating point value"},
        {{"io", Serial3648, "--ao", "1=9"}, 1, "error in MXS_SetAnalogOut, code -12"},
    };
    for (const auto &c : cases) {
        const CliResult result = run(c.arguments);
        const std::string name = c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(result.status, c.status) << name << ": " << result.err.toStdString();
        // These checks hold the form scripts rely on: the program's name first, exactly one line
        // on standard error, and nothing on standard output, so a failed command passes no half
        // result down a pipe.
        EXPECT_TRUE(result.err.startsWith(QLatin1String("mx7730-cli: "))) << name << ": " << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(c.message)) << name << ": " << result.err.toStdString();
        EXPECT_EQ(result.err.count(QLatin1Char('\n')), 1) << name << ": " << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty()) << name << ": " << result.out.toStdString();
    }
    // This also covers the row that sets Detector.Gain[0]=2 and then a bad Detector.NLEnable: the
    // valid first assignment must not reach the device when the second is refused.
    EXPECT_EQ(record(), before);
}

// A failing library call names the operation and its code.
TEST_F(Cli, LibraryErrorsNameTheOperationAndCode)
{
    // The setting names the call that is to fail and the code it gives; the same -18 then has to
    // turn up in the message.
    extraEnvironment.insert(QStringLiteral("MX7730_SIM_FAULTS"), QStringLiteral("MXS_SetParameter:-18:0"));
    const CliResult result = run({"eeprom", Serial3648, "set", "Detector.Gain[0]=2"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, QStringLiteral("mx7730-cli: Error in MXS_SetParameter, code -18\n"));

    // insert() replaces the value under the same key, so one fault is in force at a time.
    extraEnvironment.insert(QStringLiteral("MX7730_SIM_FAULTS"), QStringLiteral("Measurement:-5:1"));
    const CliResult failed = run({"measure", Serial3648, "--scans", "3"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, QStringLiteral("mx7730-cli: Measurement failed, code -5\n"));

    // A measurement without a spectrum to fetch: the others are written, and the run is no success.
    extraEnvironment.insert(QStringLiteral("MX7730_SIM_FAULTS"), QStringLiteral("MXS_GetScopeData:-10:1"));
    const QString file = path("gap.csv");
    const CliResult gap = run({"measure", Serial3648, "--scans", "3", "-o", file});
    // One of three spectra is lost, and the other two are still in the file as whole spectra. The
    // status is 1 all the same, so that a script does not take the file for a full run.
    EXPECT_EQ(gap.status, 1);
    EXPECT_EQ(gap.err, QStringLiteral("mx7730-cli: 1 measurements delivered no spectrum (MXS_GetScopeData had none)\n"));
    bool complete = false;
    EXPECT_EQ(readSpectra(QString::fromUtf8(fileBytes(file)), complete).size(), 2u);
    EXPECT_TRUE(complete);

    // The fault set before is still in the environment but plays no part: without a port, opening
    // the communication fails first.
    extraEnvironment.insert(QStringLiteral("MX7730_SIM_PORT"), QStringLiteral("none"));
    const CliResult closed = run({"list"});
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err, QStringLiteral("mx7730-cli: Open communication failed\n"));
}

} // namespace

int main(int argc, char **argv)
{
    // QProcess needs a QCoreApplication, so it is made before the first test and lives until the
    // last has ended.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
