// The commands that ask the device and answer at once: list, info, eeprom and io. Each returns
// its exit status or throws CommandError; bad input is refused before the library is called.
#pragma once

#include "cli_arguments.h"

class DeviceSession;

int runList(DeviceSession &session, const CliArguments &arguments);
int runInfo(DeviceSession &session, const CliArguments &arguments);
int runEeprom(DeviceSession &session, const CliArguments &arguments);
int runIo(DeviceSession &session, const CliArguments &arguments);
