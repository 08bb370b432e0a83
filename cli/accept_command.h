// The accept command: the acceptance test of one device, its report written into a folder, the
// verdict as the exit status.
#pragma once

#include "cli_arguments.h"

class DeviceSession;
class InterruptSignal;

// Returns ExitSuccess on pass, ExitDeviceError on fail, or throws CommandError.
int runAccept(DeviceSession &session, const CliArguments &arguments, InterruptSignal &interrupt);
