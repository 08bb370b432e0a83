// The settings a run of measure or record is prepared with: from the options, by the rules of the
// main window's fields, or the device's stand-alone set-up with --from-eeprom.
#pragma once

#include "cli_arguments.h"
#include "mx7730.h"

class DeviceSession;

// Throws CommandError: a value that does not convert or lies outside the device, or a record
// that cannot be read or holds a range outside the device.
MeasurementSettings runSettings(DeviceSession &session, const MeasureArguments &options);
