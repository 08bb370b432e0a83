// The saturation check: a frame exposed beyond full scale and the library's saturation flags.
#pragma once

#include "acceptance/acceptance_limits.h"
#include "acceptance/check_result.h"
#include "acceptance/frame_statistics.h"

#include <cstdint>

// The full-scale level is the highest value of the frame; a pixel's flag must be set exactly
// where the pixel reads that level (within half a count).
CheckResult saturationCheck(const Frame &frame, const std::vector<uint8_t> &flags, const AcceptanceLimits &limits);
