#include "measure_command.h"

#include "cli_output.h"
#include "detector_names.h"
#include "device_connection.h"
#include "device_session.h"
#include "exit_codes.h"
#include "interrupt_signal.h"
#include "measurement_settings.h"
#include "number_format.h"
#include "program_version.h"
#include "spectrum_export.h"
#include "system_clock.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonObject>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// A run shorter than this shows no progress.
constexpr int ProgressAfterMs = 3000;

// The settings the options describe, converted by the rules of the main window's fields; what
// the options leave out is what that window starts with, the stop pixel the device's last.
MeasurementSettings settingsOfOptions(const MeasureArguments &options, uint16_t pixels)
{
    MeasurementFields fields;
    MeasurementFieldTexts &texts = fields.texts;
    texts.startPixel = options.startPixel.isEmpty() ? QStringLiteral("0") : options.startPixel;
    texts.stopPixel = options.stopPixel.isEmpty() ? QString::number(pixels - 1) : options.stopPixel;
    texts.integrationTime = options.integrationTime.isEmpty() ? QStringLiteral("100") : options.integrationTime;
    texts.integrationDelay = options.delay.isEmpty() ? QStringLiteral("0") : options.delay;
    texts.nrOfAverages = options.averages.isEmpty() ? QStringLiteral("1") : options.averages;
    texts.saturationLevel = QStringLiteral("0");
    texts.darkHist = QStringLiteral("100");
    texts.smoothModel = QStringLiteral("0");
    texts.smoothPix = QStringLiteral("0");
    texts.flashesPerScan = QStringLiteral("0");
    texts.laserDelay = QStringLiteral("0");
    texts.laserWidth = QStringLiteral("10000");
    texts.laserWavelength = QStringLiteral("785");
    texts.ramSpectra = QStringLiteral("0");

    // Pixels and averages are checked as typed: the conversion keeps the low bits of a field,
    // which would turn a pixel beyond the device into another one inside it.
    const auto pixelOf = [pixels](const QString &text, const char *option) {
        bool ok = false;
        const int pixel = text.trimmed().toInt(&ok);
        if (!ok || pixel < 0 || pixel >= pixels)
            throw CommandError{ExitUsageError, QStringLiteral("--%1: '%2' is not a pixel of the device (0 to %3)")
                                                   .arg(QLatin1String(option), text)
                                                   .arg(pixels - 1)};
        return pixel;
    };
    if (pixelOf(texts.startPixel, "start-pixel") > pixelOf(texts.stopPixel, "stop-pixel"))
        throw CommandError{ExitUsageError, QStringLiteral("--start-pixel %1 is beyond --stop-pixel %2")
                                               .arg(texts.startPixel, texts.stopPixel)};
    bool ok = false;
    const int averages = texts.nrOfAverages.trimmed().toInt(&ok);
    if (!ok || averages < 1)
        throw CommandError{ExitUsageError, QStringLiteral("--averages: '%1' is not a number from 1 on").arg(texts.nrOfAverages)};
    try {
        return measurementSettingsFromFields(fields);
    } catch (const FieldConversionError &error) {
        throw CommandError{ExitUsageError, QLatin1String(error.control()) + QStringLiteral(": ") + error.message()};
    }
}

// Where the spectra go; each spectrum is one write, so what is written is whole.
class SpectrumWriter {
public:
    explicit SpectrumWriter(const QString &path)
    {
        const bool opened = path.isEmpty() ? m_file.open(stdout, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)
                                           : (m_file.setFileName(path), m_file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (!opened)
            throw CommandError{ExitFileError, QStringLiteral("Cannot write %1: %2").arg(path, m_file.errorString())};
        m_name = path.isEmpty() ? QStringLiteral("standard output") : path;
    }

    // Appends one spectrum as CSV to a buffer kept from spectrum to spectrum and writes it.
    void write(const SeriesView &spectrum, const SpectrumInfo &info)
    {
        m_text.resize(0);   // keeps the capacity
        appendSpectrumCsv(m_text, spectrum, info);
        if (m_file.write(m_text) != m_text.size() || !m_file.flush())
            throw CommandError{ExitFileError, QStringLiteral("Cannot write %1: %2").arg(m_name, m_file.errorString())};
    }

private:
    QFile m_file;
    QString m_name;
    QByteArray m_text;
};

// Progress on a terminal: spectra, rate, elapsed time, on one line rewritten each second.
class Progress {
public:
    explicit Progress(bool enabled) : m_enabled(enabled) { m_clock.start(); }
    ~Progress() { finish(); }

    // Ends the progress line, so that what follows on standard error starts a line of its own.
    void finish()
    {
        if (m_shown)
            std::fputc('\n', stderr);
        m_shown = false;
        m_enabled = false;
    }

    void show(uint64_t spectra)
    {
        const qint64 elapsed = m_clock.elapsed();
        if (!m_enabled || elapsed < ProgressAfterMs)
            return;
        m_shown = true;
        std::fprintf(stderr, "\r%llu spectra, %.1f per second, %lld s   ", static_cast<unsigned long long>(spectra),
                     double(spectra) * 1000.0 / double(elapsed), static_cast<long long>(elapsed / 1000));
        std::fflush(stderr);
    }

private:
    bool m_enabled;
    bool m_shown = false;
    QElapsedTimer m_clock;
};

// One run of `count` measurements on the event loop: every spectrum goes to `onSpectrum`.
// Ends when the count is done, a measurement fails, or the interrupt arrives.
class ScanRun {
public:
    enum class End { Done, Failed, Interrupted };

    ScanRun(DeviceSession &session, InterruptSignal &interrupt) : m_session(session), m_interrupt(interrupt) {}

    template <class OnSpectrum>
    End run(int16_t count, OnSpectrum onSpectrum, Progress *progress = nullptr)
    {
        QEventLoop loop;
        End end = End::Done;
        int finished = 0;
        const auto measurementDone = [&] {
            if (count > 0 && ++finished >= count)
                loop.quit();
        };
        const auto take = [&](const ScanReport &report) {
            if (!report.fetched) {
                ++m_missing;
                return;
            }
            try {
                onSpectrum(m_session.showFetchedSpectrum());
            } catch (const CommandError &error) {
                m_error = error;
                end = End::Failed;
                loop.quit();
            }
        };
        QList<QMetaObject::Connection> connections;
        connections << QObject::connect(&m_session, &DeviceSession::scanFinished, &loop, [&](const ScanReport &report) {
            take(report);
            measurementDone();
        });
        connections << QObject::connect(&m_session, &DeviceSession::ramSpectrumRead, &loop,
                                        [&](const ScanReport &report, bool) { take(report); });
        connections << QObject::connect(&m_session, &DeviceSession::ramReadingFinished, &loop, measurementDone);
        connections << QObject::connect(&m_session, &DeviceSession::scanFailed, &loop, [&](int32_t code) {
            m_error = CommandError{ExitDeviceError, QStringLiteral("Measurement failed, code ") + formatInteger(code)};
            end = End::Failed;
            loop.quit();
        });
        connections << QObject::connect(&m_session, &DeviceSession::handlerFailed, &loop, [&](const QString &message) {
            m_error = CommandError{ExitDeviceError, message};
            end = End::Failed;
            loop.quit();
        });
        connections << QObject::connect(&m_interrupt, &InterruptSignal::interrupted, &loop, [&] {
            end = End::Interrupted;
            loop.quit();
        });
        QTimer progressTimer;
        if (progress) {
            QObject::connect(&progressTimer, &QTimer::timeout, &loop, [&] { progress->show(m_written); });
            progressTimer.start(1000);
        }

        if (InterruptSignal::raised())
            return End::Interrupted;
        const int32_t code = m_session.startMeasurement(count);
        if (code != 0) {
            for (const auto &connection : connections)
                QObject::disconnect(connection);
            throw CommandError{ExitDeviceError, QStringLiteral("Error in MXS_Measure, code ") + formatInteger(code)};
        }
        loop.exec();
        // Nothing more is posted once the stop has returned; what was posted before it is dropped
        // with the connections.
        if (end != End::Done || count < 0)
            m_session.stopMeasurement();
        for (const auto &connection : connections)
            QObject::disconnect(connection);
        return end;
    }

    void countWritten() { ++m_written; }
    uint64_t written() const { return m_written; }
    uint64_t missing() const { return m_missing; }
    const CommandError &error() const { return m_error; }

private:
    DeviceSession &m_session;
    InterruptSignal &m_interrupt;
    uint64_t m_written = 0;
    uint64_t m_missing = 0;
    CommandError m_error{ExitSuccess, QString()};
};

bool onTerminal(FILE *stream)
{
    return ::isatty(::fileno(stream)) == 1;
}

void askOperator(const QString &question)
{
    std::fputs((question + QStringLiteral(" and press Enter: ")).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    char line[256];
    if (!std::fgets(line, sizeof line, stdin))
        throw CommandError{ExitUsageError, QStringLiteral("No answer on standard input")};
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
    const uint16_t pixels = session.device().PixelCount;

    MeasurementSettings settings{};
    int scans = options.scans;
    if (options.fromEeprom) {
        ParameterRecord record;
        const ParameterRecord::ReadResult read = session.readParameters(record);
        if (!read.ok)
            throw CommandError{ExitDeviceError, parameterReadErrorText(read.code)};
        settings = record.fields().StandAlone.Meas;
        if (settings.StartPixel > settings.StopPixel || settings.StopPixel >= pixels)
            throw CommandError{ExitDeviceError, QStringLiteral("The stand-alone pixel range %1-%2 is outside the device (0 to %3)")
                                                    .arg(settings.StartPixel)
                                                    .arg(settings.StopPixel)
                                                    .arg(pixels - 1)};
    } else {
        settings = settingsOfOptions(options, pixels);
    }
    if (ramRuleForcesSingleScan(settings.Control.RamSpectra, int16_t(scans))) {
        printError(ramRuleMessage(settings.Control.RamSpectra));
        scans = 1;
    }

    if (const int32_t code = session.prepareMeasurement(settings); code != 0)
        throw CommandError{ExitDeviceError, QStringLiteral("Error in MXS_PrepareMeasure, code ") + formatInteger(code)};
    if (!session.readWavelengths())
        throw CommandError{ExitDeviceError, QStringLiteral("Error in MXS_GetLambda")};

    SpectrumWriter writer(arguments.output);
    SpectrumInfo info;
    info.serialNumber = arguments.serial;
    info.detector = detectorName(connection.information().sensorType);
    describeRunSettings(info, settings);
    if (options.darkScans > 0)
        info.darkCorrection += QStringLiteral("; the mean of %1 dark spectra subtracted").arg(options.darkScans);
    info.programVersion = programVersion();

    ScanRun run(session, interrupt);
    ScanRun::End end = ScanRun::End::Done;

    // The mean dark spectrum, one value per pixel of the range.
    std::vector<double> dark;
    if (options.darkScans > 0) {
        if (options.shutterOutput) {
            if (const int32_t code = session.setDigitalOutput(uint8_t(*options.shutterOutput), 1); code != 0)
                throw CommandError{ExitDeviceError, QStringLiteral("error, code ") + formatInteger(code)};
        } else {
            askOperator(QStringLiteral("Cover the entrance"));
        }
        ScanRun darkRun(session, interrupt);
        int taken = 0;
        end = darkRun.run(int16_t(options.darkScans), [&](const SeriesView &spectrum) {
            if (dark.size() != spectrum.count)
                dark.assign(spectrum.count, 0.0);
            for (std::size_t i = 0; i < spectrum.count; ++i)
                dark[i] += spectrum.y[i];
            ++taken;
        });
        if (options.shutterOutput)
            session.setDigitalOutput(uint8_t(*options.shutterOutput), 0);
        if (end == ScanRun::End::Failed)
            throw darkRun.error();
        if (end == ScanRun::End::Done && taken == 0)
            throw CommandError{ExitDeviceError, QStringLiteral("No dark spectrum was delivered")};
        for (double &value : dark)
            value /= taken;
        if (end == ScanRun::End::Done && !options.shutterOutput)
            askOperator(QStringLiteral("Uncover the entrance"));
    }

    std::vector<double> corrected;
    Progress progress(onTerminal(stderr));
    if (end == ScanRun::End::Done) {
        end = run.run(int16_t(scans), [&](SeriesView spectrum) {
            if (!dark.empty() && dark.size() == spectrum.count) {
                corrected.resize(spectrum.count);
                for (std::size_t i = 0; i < spectrum.count; ++i)
                    corrected[i] = spectrum.y[i] - dark[i];
                spectrum.y = corrected.data();
            }
            info.timeStamp = formatInteger(session.run().LastTimeStamp) + QStringLiteral(" x 10 us");
            info.fetched = localDateTime();
            writer.write(spectrum, info);
            run.countWritten();
        }, &progress);
    }
    progress.finish();
    if (end == ScanRun::End::Failed)
        throw run.error();

    const bool interrupted = end == ScanRun::End::Interrupted;
    if (arguments.json)
        printJson({{QStringLiteral("serialNumber"), arguments.serial},
                   {QStringLiteral("file"), arguments.output},
                   {QStringLiteral("spectra"), qint64(run.written())},
                   {QStringLiteral("measurementsWithoutSpectrum"), qint64(run.missing())},
                   {QStringLiteral("pixels"), int(settings.StopPixel - settings.StartPixel + 1)},
                   {QStringLiteral("interrupted"), interrupted}});
    if (interrupted) {
        printError(CommandLineProgramName + QStringLiteral(": Interrupted after %1 spectra").arg(run.written()));
        return ExitInterrupted;
    }
    // Fewer spectra than asked for is not a success a script may trust.
    if (run.missing() > 0) {
        printError(CommandLineProgramName + QStringLiteral(": %1 measurements delivered no spectrum (MXS_GetScopeData had none)")
                                                .arg(run.missing()));
        return ExitDeviceError;
    }
    return ExitSuccess;
}
