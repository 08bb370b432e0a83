// The calibrate command: one spectrum of a line lamp measured with measure's settings, the
// wavelength polynomial fitted to its lines, printed, and on --write stored through the record's
// guarded write.
#pragma once

#include "cli_arguments.h"

class DeviceSession;
class InterruptSignal;

// Returns the exit status (ExitCalibrationRefused when the fit is refused) or throws CommandError.
int runCalibrate(DeviceSession &session, const CliArguments &arguments, InterruptSignal &interrupt);
