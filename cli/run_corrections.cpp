/*
 * Gathers the dark and reference a run is corrected with, from CSV files or from a series measured
 * on the spot, and turns down those that do not fit. prepareCorrections leads: a file goes through
 * readStoredSpectrum, which compares its settings with the run's, then through
 * confirmStoredSpectrum, which acts on the check's warning. The dark measured on the device comes
 * last, so an unusable file ends the command before the operator is asked or the shutter output is
 * set. Refusals travel as CommandError with the exit status; an interrupt during the series is
 * returned in the result instead.
 */
#include "run_corrections.h"

#include "cli_output.h"
#include "exit_codes.h"
#include "interrupt_signal.h"
#include "progress_line.h"
#include "session/device_session.h"
#include "session/program_version.h"
#include "session/system_clock.h"
#include "spectrum/stored_spectrum_check.h"
#include "spectrum/stored_spectrum_taking.h"
#include "text/number_format.h"

#include <cstdio>
#include <cstring>

StoredSpectrum readStoredSpectrum(const QString &path, const QString &kind, const MeasurementSettings &settings,
                                  bool acceptOtherSettings)
{
    StoredSpectrumFile read = readStoredSpectrumFile(path);
    switch (read.failure) {
    case StoredSpectrumFile::Failure::Unreadable:
        // One arg call puts in both texts at once, so a %2 within the path is not taken for a
        // place to fill.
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
        // The spectrum keeps the conditions it was taken at; the consent is noted beside them, for
        // these settings only.
        spectrum.confirmedFor = live;
    }
    return spectrum;
}

void askOperator(const QString &question)
{
    std::fputs((question + QStringLiteral(" and press Enter: ")).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    // What is typed is not looked at; that a line arrived is the answer.
    char line[256];
    if (!InterruptSignal::readLine(line, sizeof line)) {
        // readLine fails on an interrupt as well as on missing input; the flag tells which, and so
        // decides the exit status.
        if (InterruptSignal::raised())
            throw CommandError{ExitInterrupted, QStringLiteral("Interrupted")};
        throw CommandError{ExitUsageError, QStringLiteral("No answer on standard input")};
    }
}

void confirmStoredSpectrum(const StoredSpectrumCheck &check, const QString &source, bool accepted)
{
    if (!check.needsConfirmation())
        return;
    const QString warning = check.warning() + QStringLiteral(" (") + source + QLatin1Char(')');
    const QString option = check.kind == StoredSpectrumCheck::Kind::Dark ? QStringLiteral("--accept-lit-dark")
                                                                          : QStringLiteral("--accept-saturated-reference");
    if (accepted) {
        // arg applies to the last literal alone, as it binds tighter than +, so a %1 in the
        // source's file name stays as it is.
        printError(CommandLineProgramName + QStringLiteral(": ") + warning + QStringLiteral("; used as %1 asks").arg(option));
        return;
    }
    // Both are needed: the warning is shown on standard error and the answer comes from standard
    // input. A no falls through to the refusal below.
    if (onTerminal(stdin) && onTerminal(stderr)) {
        printError(warning + QLatin1Char('.'));
        if (askYesOrNo(QStringLiteral("Use it all the same?"), QStringLiteral("Interrupted")))
            return;
    }
    throw CommandError{ExitSpectrumRefused, warning + QStringLiteral("; %1 uses it all the same").arg(option)};
}

void checkCorrectionsCanRun(const MeasureArguments &options)
{
    // A script that gives --dark 10 with its input redirected is refused here; with a shutter
    // output nobody has to answer, so no terminal is needed.
    if (options.darkScans > 0 && !options.shutterOutput && !onTerminal(stdin))
        throw CommandError{ExitUsageError, QStringLiteral("--dark without --shutter-output asks the operator to cover the "
                                                          "entrance, which needs a terminal")};
}

RunCorrections prepareCorrections(DeviceSession &session, MeasurementRun &run, InterruptSignal &interrupt,
                                  const MeasureArguments &options, const MeasurementSettings &settings)
{
    RunCorrections corrections;
    // A name that is no mode, or none at all, gives plain counts rather than an error.
    corrections.mode = spectrumModeOfName(options.mode).value_or(SpectrumMode::Counts);
    if (!options.darkFile.isEmpty()) {
        corrections.dark = readStoredSpectrum(options.darkFile, QStringLiteral("dark"), settings, options.acceptOtherSettings);
        confirmStoredSpectrum(checkDark(corrections.dark), options.darkFile, options.acceptLitDark);
        corrections.darkDescription = QStringLiteral("; the dark spectrum of %1 subtracted").arg(options.darkFile);
    }
    if (!options.referenceFile.isEmpty()) {
        corrections.reference = readStoredSpectrum(options.referenceFile, QStringLiteral("reference"), settings,
                                                   options.acceptOtherSettings);
        confirmStoredSpectrum(checkReference(corrections.reference), options.referenceFile, options.acceptSaturatedReference);
    }
    if (options.darkScans <= 0)
        return corrections;

    using End = MeasurementRun::End;
    if (options.shutterOutput) {
        if (const int32_t code = session.setDigitalOutput(uint8_t(*options.shutterOutput), 1); code != 0)
            throw CommandError{ExitDeviceError, QStringLiteral("error, code ") + formatInteger(code)};
    } else {
        askOperator(QStringLiteral("Cover the entrance"));
    }
    StoredSpectrumTaking take;
    take.begin(options.darkScans);
    corrections.taking = followMeasurements(run, interrupt, int16_t(options.darkScans), [&](const ScanReport &report) {
        // A measurement without a fetched spectrum adds nothing to the mean, so taken() can stay
        // below the number asked for.
        if (!report.fetched)
            return;
        const SeriesView spectrum = session.showFetchedSpectrum();
        take.add(spectrum.y, spectrum.saturated, spectrum.count, spectrum.firstPixel, &settings);
    });
    // Comes before the two throws below, so that neither a failed series nor an empty one skips
    // setting the output back.
    if (options.shutterOutput)
        session.setDigitalOutput(uint8_t(*options.shutterOutput), 0);
    if (corrections.taking.error)
        throw *corrections.taking.error;
    // A series can run to its end with each spectrum missing; without this test a mean of nothing
    // would go on as the dark.
    if (corrections.taking.end == End::Done && take.taken() == 0)
        throw CommandError{ExitDeviceError, QStringLiteral("No dark spectrum was delivered")};
    corrections.dark = take.finish(session.device().Wavelengths, localDateTime());
    // After an interrupt neither question is asked: the caller learns of it from taking.end.
    if (corrections.taking.end == End::Done && !options.shutterOutput)
        askOperator(QStringLiteral("Uncover the entrance"));
    if (corrections.taking.end == End::Done)
        confirmStoredSpectrum(checkDark(corrections.dark),
                              QStringLiteral("the mean of %1 dark spectra").arg(options.darkScans), options.acceptLitDark);
    corrections.darkDescription = QStringLiteral("; the mean of %1 dark spectra subtracted").arg(options.darkScans);
    return corrections;
}
