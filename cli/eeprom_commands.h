// The eeprom commands that take the record as a whole against a file: diff, restore, export and
// import. Each returns its exit status or throws CommandError; a file is read and checked before
// the device is opened.
#pragma once

#include "cli_arguments.h"
#include "exit_codes.h"

class DeviceSession;
struct ParameterUpdateResult;

// The error of a guarded write that failed: a record or a backup that a file or the disk did not
// take is a file error, the rest the device's.
CommandError updateFailure(const ParameterUpdateResult &result);

int runEepromDiff(DeviceSession &session, const CliArguments &arguments);
int runEepromRestore(DeviceSession &session, const CliArguments &arguments);
int runEepromExport(DeviceSession &session, const CliArguments &arguments);
int runEepromImport(DeviceSession &session, const CliArguments &arguments);
