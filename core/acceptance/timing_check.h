// The timing check: the frame period against the integration time set, and spectra lost at
// the detector's fastest rate, both from the device's time stamps (10 us units).
#pragma once

#include "acceptance/acceptance_limits.h"
#include "acceptance/check_result.h"

#include <cstdint>
#include <vector>

struct TimingRuns {
    double integrationMs = 0;              // of the paced run
    std::vector<uint32_t> pacedStamps;     // a run at that integration time
    std::vector<uint32_t> fastStamps;      // a run at the fastest rate
    uint64_t measurementsWithoutSpectrum = 0;   // messages that found no spectrum to fetch
};

// Spectra missing between time stamps: each interval longer than 1.5 times the median one
// stands for round(interval / median) - 1 lost spectra. Wrapping time stamps are allowed for.
uint64_t lostBetween(const std::vector<uint32_t> &stamps);

CheckResult timingCheck(const TimingRuns &runs, const AcceptanceLimits &limits);
