// The record command: prepares the device as measure does, records every spectrum of the run into
// one HDF5 file on the recorder's own thread, and closes the file in order however the run ends
// (its count, a failure, Ctrl+C).
#pragma once

#include "cli_arguments.h"

class DeviceSession;
class InterruptSignal;

// Returns the exit status or throws CommandError.
int runRecord(DeviceSession &session, const CliArguments &arguments, InterruptSignal &interrupt);
