// How the command line ends, for scripts: the exit statuses and the error that carries one.
#pragma once

#include <QString>

enum ExitStatus : int {
    ExitSuccess = 0,
    ExitDeviceError = 1,    // no such device, device in use, or a library call failed
    ExitUsageError = 2,     // the command line or a value in it is not usable
    ExitFileError = 3,      // a file could not be read or written, or does not fit the device
    ExitRecordsDiffer = 4,  // eeprom diff: the device's record and the file's differ
    ExitCalibrationRefused = 5,  // calibrate: the lines found do not support the fit asked for
    ExitSpectrumRefused = 6,     // a dark that is lit or saturated, a saturated reference, not confirmed
    ExitIncomplete = 7,          // accept: no check failed, but one could not be measured
    ExitInterrupted = 130,  // stopped by SIGINT or SIGTERM
};

// A command that cannot go on: the one line for standard error, and the exit status.
struct CommandError {
    ExitStatus status;
    QString message;
    // The command's JSON document already names the error: main() prints none of its own.
    bool jsonPrinted = false;
};
