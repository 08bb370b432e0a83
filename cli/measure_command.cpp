#include "measure_command.h"

#include "cli_output.h"
#include "command_run.h"
#include "detector_names.h"
#include "device_connection.h"
#include "session/device_session.h"
#include "exit_codes.h"
#include "files/block_file.h"
#include "files/file_target.h"
#include "interrupt_signal.h"
#include "parameters/measurement_settings.h"
#include "text/number_format.h"
#include "spectrum/peak_finder.h"
#include "spectrum/peak_list.h"
#include "spectrum/spectrum_modes.h"
#include "spectrum/stored_spectrum.h"
#include "spectrum/stored_spectrum_taking.h"
#include "text/text_conversion.h"
#include "session/program_version.h"
#include "progress_line.h"
#include "run_settings.h"
#include "spectrum/spectrum_export.h"
#include "session/system_clock.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// Where the spectra go; each spectrum is one block, whole in the file or not in it at all.
class SpectrumWriter {
public:
    explicit SpectrumWriter(const QString &path)
    {
        check(m_file.open(path));
    }
    ~SpectrumWriter() { m_file.close(); }

    // Appends one spectrum as CSV to a buffer kept from spectrum to spectrum and writes it.
    void write(const SeriesView &spectrum, const SpectrumInfo &info)
    {
        m_text.resize(0);   // keeps the capacity
        appendSpectrumCsv(m_text, spectrum, info);
        check(m_file.write(m_text));
    }

    void write(const QString &text) { check(m_file.write(text.toUtf8())); }

    // Flushed to the disk: a spectrum the disk did not take is an error, not a success.
    void close() { check(m_file.close()); }

private:
    void check(const QString &error) const
    {
        if (!error.isEmpty())
            throw CommandError{ExitFileError, QStringLiteral("Cannot write %1: %2").arg(m_file.name(), error)};
    }

    BlockFile m_file;
    QByteArray m_text;
};

// A dark or reference spectrum saved earlier, checked against the settings measured with.
StoredSpectrum readStoredSpectrum(const QString &path, const QString &kind, const MeasurementSettings &settings,
                                  bool acceptOtherSettings)
{
    StoredSpectrumFile read = readStoredSpectrumFile(path);
    switch (read.failure) {
    case StoredSpectrumFile::Failure::Unreadable:
        throw CommandError{ExitFileError, QStringLiteral("Cannot read %1: %2").arg(path, read.detail)};
    case StoredSpectrumFile::Failure::TooLarge:
        throw CommandError{ExitFileError, QStringLiteral("%1 is too large for a spectrum").arg(path)};
    case StoredSpectrumFile::Failure::NotASpectrum:
        throw CommandError{ExitFileError, QStringLiteral("%1 is not a %2 spectrum: %3").arg(path, kind, read.detail)};
    case StoredSpectrumFile::Failure::None:
        break;
    }
    StoredSpectrum spectrum = std::move(read.spectrum);
    const SpectrumConditions live = conditionsOf(settings);
    if (spectrum.conditions != live) {
        if (!acceptOtherSettings)
            throw CommandError{ExitUsageError, QStringLiteral("The %1 in %2 was taken at other settings (%3) than these (%4); "
                                                              "--accept-other-settings uses it all the same")
                                                   .arg(kind, path, conditionsText(spectrum.conditions), conditionsText(live))};
        spectrum.confirmedFor = live;
    }
    return spectrum;
}


void askOperator(const QString &question)
{
    std::fputs((question + QStringLiteral(" and press Enter: ")).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    char line[256];
    if (!InterruptSignal::readLine(line, sizeof line)) {
        if (InterruptSignal::raised())
            throw CommandError{ExitInterrupted, QStringLiteral("Interrupted")};
        throw CommandError{ExitUsageError, QStringLiteral("No answer on standard input")};
    }
}

} // namespace

int runMeasure(DeviceSession &session, const CliArguments &arguments, InterruptSignal &interrupt)
{
    const MeasureArguments &options = arguments.measure;
    const bool askForCover = options.darkScans > 0 && !options.shutterOutput;
    if (askForCover && !onTerminal(stdin))
        throw CommandError{ExitUsageError, QStringLiteral("--dark without --shutter-output asks the operator to cover the "
                                                          "entrance, which needs a terminal")};

    const DeviceConnection connection(session, arguments.serial);

    const MeasurementSettings settings = runSettings(session, options);
    int scans = options.scans;
    if (ramRuleForcesSingleScan(settings.Control.RamSpectra, int16_t(scans))) {
        printError(ramRuleMessage(settings.Control.RamSpectra));
        scans = 1;
    }

    if (const int32_t code = session.prepareMeasurement(settings); code != 0)
        throw CommandError{ExitDeviceError, QStringLiteral("Error in MXS_PrepareMeasure, code ") + formatInteger(code)};
    if (!session.readWavelengths())
        throw CommandError{ExitDeviceError, QStringLiteral("Error in MXS_GetLambda")};

    const SpectrumMode mode = spectrumModeOfName(options.mode).value_or(SpectrumMode::Counts);
    StoredSpectrum storedDark, storedReference;
    if (!options.darkFile.isEmpty())
        storedDark = readStoredSpectrum(options.darkFile, QStringLiteral("dark"), settings, options.acceptOtherSettings);
    if (!options.referenceFile.isEmpty())
        storedReference = readStoredSpectrum(options.referenceFile, QStringLiteral("reference"), settings, options.acceptOtherSettings);

    SpectrumWriter writer(arguments.output);
    SpectrumInfo info;
    info.serialNumber = arguments.serial;
    info.detector = detectorName(connection.information().sensorType);
    describeRunSettings(info, settings);
    if (options.darkScans > 0)
        info.darkCorrection += QStringLiteral("; the mean of %1 dark spectra subtracted").arg(options.darkScans);
    else if (!options.darkFile.isEmpty())
        info.darkCorrection += QStringLiteral("; the dark spectrum of %1 subtracted").arg(options.darkFile);
    const ModeDescription description = describeMode(mode);
    info.mode = description.csvMode;
    info.valueColumn = description.valueColumn;
    info.programVersion = programVersion();

    using End = MeasurementRun::End;
    MeasurementRun run(session);
    CommandRun followed;

    if (options.darkScans > 0) {
        if (options.shutterOutput) {
            if (const int32_t code = session.setDigitalOutput(uint8_t(*options.shutterOutput), 1); code != 0)
                throw CommandError{ExitDeviceError, QStringLiteral("error, code ") + formatInteger(code)};
        } else {
            askOperator(QStringLiteral("Cover the entrance"));
        }
        StoredSpectrumTaking take;
        take.begin(options.darkScans);
        followed = followMeasurements(run, interrupt, int16_t(options.darkScans), [&](const ScanReport &report) {
            if (!report.fetched)
                return;
            const SeriesView spectrum = session.showFetchedSpectrum();
            take.add(spectrum.y, spectrum.saturated, spectrum.count, spectrum.firstPixel, &settings);
        });
        if (options.shutterOutput)
            session.setDigitalOutput(uint8_t(*options.shutterOutput), 0);
        if (followed.error)
            throw *followed.error;
        if (followed.end == End::Done && take.taken() == 0)
            throw CommandError{ExitDeviceError, QStringLiteral("No dark spectrum was delivered")};
        storedDark = take.finish(session.device().Wavelengths, localDateTime());
        if (followed.end == End::Done && !options.shutterOutput)
            askOperator(QStringLiteral("Uncover the entrance"));
    }

    SpectrumProcessor processor;
    processor.setStored(storedDark, storedReference);
    const PeakSearch search{options.peakHeight, options.peakFraction, options.peakSeparation};
    QJsonArray lastPeaks;
    Progress progress(onTerminal(stderr));
    uint64_t written = 0;
    uint64_t missing = 0;
    if (followed.end == End::Done) {
        followed = followMeasurements(run, interrupt, int16_t(scans), [&](const ScanReport &report) {
            if (!report.fetched)
                return;
            const SeriesView raw = session.showFetchedSpectrum();
            const SeriesView spectrum = processor.process(raw, mode);
            info.timeStamp = formatInteger(session.run().LastTimeStamp) + QStringLiteral(" x 10 us");
            info.fetched = localDateTime();
            if (options.peaks) {
                const std::vector<PeakMeasurement> peaks = findPeaks(spectrum, search);
                if (arguments.json)
                    lastPeaks = peakJson(peaks, spectrum);
                if (!arguments.json || !arguments.output.isEmpty())
                    writer.write(QStringLiteral("# spectrum %1, %2\n").arg(written + 1).arg(info.fetched.toString(Qt::ISODateWithMs))
                             + peakTable(peaks, spectrum, ','));
            } else {
                writer.write(spectrum, info);
            }
            ++written;
        }, [&] { progress.show(written); });
        missing = run.counts().missing;
    }
    progress.finish();
    if (followed.error)
        throw *followed.error;
    writer.close();

    const bool interrupted = followed.end == End::Interrupted;
    if (arguments.json) {
        QJsonObject summary{{QStringLiteral("serialNumber"), arguments.serial},
                            {QStringLiteral("file"), arguments.output},
                            {QStringLiteral("spectra"), qint64(written)},
                            {QStringLiteral("measurementsWithoutSpectrum"), qint64(missing)},
                            {QStringLiteral("pixels"), int(settings.StopPixel - settings.StartPixel + 1)},
                            {QStringLiteral("interrupted"), interrupted},
                            {QStringLiteral("mode"), spectrumModeName(mode)}};
        if (options.peaks)
            summary.insert(QStringLiteral("peaks"), lastPeaks);
        printJson(summary);
    }
    if (interrupted) {
        printError(CommandLineProgramName + QStringLiteral(": Interrupted after %1 spectra").arg(written));
        return ExitInterrupted;
    }
    // Fewer spectra than asked for is not a success a script may trust.
    if (missing > 0) {
        printError(CommandLineProgramName + QStringLiteral(": %1 measurements delivered no spectrum (MXS_GetScopeData had none)")
                                                .arg(missing));
        return ExitDeviceError;
    }
    return ExitSuccess;
}
