// The loopback checks: the board's outputs driven and read back on the inputs wired to them.
#pragma once

#include "acceptance/acceptance_limits.h"
#include "acceptance/check_result.h"

#include <cstdint>
#include <vector>

struct DigitalProbe {
    uint8_t output = 0, input = 0;
    uint8_t levelSet = 0, levelRead = 0;
    int32_t code = 0;   // the library's code for the set or the read; not 0 counts as a mismatch
};

struct AnalogProbe {
    uint8_t output = 0, input = 0;
    double voltsSet = 0, voltsRead = 0;
    int32_t code = 0;
};

CheckResult digitalLoopbackCheck(const std::vector<DigitalProbe> &probes);
CheckResult analogLoopbackCheck(const std::vector<AnalogProbe> &probes, const AcceptanceLimits &limits);
