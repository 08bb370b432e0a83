// The measure command: prepares the device from the options (or its stand-alone set-up), takes
// the dark spectra when asked, then runs the scans on the event loop and writes each spectrum as
// it arrives, so the file is complete up to the last spectrum whenever the run ends.
#pragma once

#include "cli_arguments.h"

class DeviceSession;
class InterruptSignal;

// Returns the exit status or throws CommandError.
int runMeasure(DeviceSession &session, const CliArguments &arguments, InterruptSignal &interrupt);
