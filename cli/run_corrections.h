// The dark and reference a run's spectra are corrected with, and its mode, as measure, record,
// calibrate and show take them: files read back and checked against the run's settings, a dark
// taken on the device, and the refusal of a lit or saturated one unless the operator confirms.
#pragma once

#include "cli_arguments.h"
#include "command_run.h"
#include "spectrum/spectrum_modes.h"
#include "spectrum/stored_spectrum.h"

class DeviceSession;
class InterruptSignal;
class MeasurementRun;
struct StoredSpectrumCheck;

struct RunCorrections {
    SpectrumMode mode = SpectrumMode::Counts;
    StoredSpectrum dark, reference;
    QString darkDescription;   // for the CSV's dark-correction line; empty without a dark
    // How the taking of the dark ended; Done when none was taken.
    CommandRun taking;
};

// A dark or reference saved as CSV, checked against `settings`. Throws CommandError.
StoredSpectrum readStoredSpectrum(const QString &path, const QString &kind, const MeasurementSettings &settings,
                                  bool acceptOtherSettings);

// Keeps a dark or reference that needs no confirmation; one that does is kept when --accept-lit-dark
// was given or the operator answers yes on a terminal (the warning is printed either way), and is
// refused otherwise (ExitSpectrumRefused).
void confirmStoredSpectrum(const StoredSpectrumCheck &check, const QString &source, bool accepted);

// Before the device is opened: --dark N without a shutter asks the operator, which needs a
// terminal. Throws CommandError.
void checkCorrectionsCanRun(const MeasureArguments &options);

// The files of `options` read, and --dark N taken on the open, prepared device through `run`.
// Throws CommandError; an interrupt during the dark ends `taking` Interrupted.
RunCorrections prepareCorrections(DeviceSession &session, MeasurementRun &run, InterruptSignal &interrupt,
                                  const MeasureArguments &options, const MeasurementSettings &settings);

// Asks the operator on the terminal to do `what` and press Enter. Throws CommandError when
// standard input ends or the program is interrupted.
void askOperator(const QString &question);
