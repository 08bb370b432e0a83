// A command on several devices at once (measure, record and accept with SERIAL,SERIAL,... or
// all): in this process, one thread and one session per device, each running the command's own
// code as it runs for one device, so that a device that is slow, removed or failing ends or
// delays only its own run. What each prints is kept and printed in the order the devices were
// given; the exit status is 0 only when every device's is.
#pragma once

#include "cli_arguments.h"
#include "files/device_path.h"

class DeviceSession;
class InterruptSignal;

using DeviceCommand = int (*)(DeviceSession &session, const CliArguments &arguments, InterruptSignal &interrupt);

int runOnSeveralDevices(const CliArguments &arguments, InterruptSignal &interrupt, DeviceCommand command);
