// Waiting for the core's measurement run on the device thread, for a caller that may be
// interrupted, and leaving no message of it behind for the next run.
#pragma once

#include "session/measurement_run.h"

#include <functional>

// Runs the event loop until `run` has ended; interrupts it as soon as `cancelled` says so.
MeasurementRun::Outcome waitForRun(MeasurementRun &run, const std::function<bool()> &cancelled);

// Handles what the library posted before a stop, with nobody following, so that the next run
// counts none of it.
void workOffQueue(DeviceSession &session);

// Throws DeviceError for a run that ended by a failure or the device's removal.
void checkOutcome(const MeasurementRun::Outcome &outcome);
