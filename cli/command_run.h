// A measurement run as a command follows it: on the event loop, ended by the interrupt, and how
// it ended turned into the command's error.
#pragma once

#include "exit_codes.h"
#include "session/measurement_run.h"

#include <cstdint>
#include <functional>
#include <optional>

class InterruptSignal;
class StartGate;

struct CommandRun {
    MeasurementRun::End end = MeasurementRun::End::Done;
    // Why the run failed: its start, a measurement, a handler, the device, or `measured`.
    std::optional<CommandError> error;
};

// Starts `count` measurements (-1: until interrupted) and follows them until the run ends. Each
// measurement goes to `measured`, which may end the run by throwing a CommandError; `everySecond`
// is called once a second. An interrupt already raised starts nothing. With `together`, the run
// starts once every device of the command has come there (StartGate).
CommandRun followMeasurements(MeasurementRun &run, InterruptSignal &interrupt, int16_t count,
                              const std::function<void(const ScanReport &)> &measured,
                              const std::function<void()> &everySecond = {}, StartGate *together = nullptr);
