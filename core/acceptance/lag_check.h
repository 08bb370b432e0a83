// The lag check: a run of frames with light, then the light shut off, and the share of the last
// bright exposure that the first dark frame still holds.
#pragma once

#include "acceptance/acceptance_limits.h"
#include "acceptance/check_result.h"
#include "acceptance/frame_statistics.h"

#include <cstdint>
#include <optional>

// Carry-over in % of one such run over `pixels`: frames are lit or dark by their mean against the
// middle of the brightest and darkest; the first dark frame after a lit one against the dark
// frames after it (the dark level) and the lit frames before it. Empty when the run has no lit
// frame followed by at least two dark ones.
std::optional<double> carryOverPercent(const std::vector<Frame> &frames, const std::vector<std::size_t> &pixels);

// Whether the time stamps of such a run show a spectrum lost (a gap over 1.5 times the usual
// one) just before the first dark frame or just after it: its carry-over would then be another
// frame's.
bool spectrumLostAtTheShutting(const std::vector<Frame> &frames, const std::vector<std::size_t> &pixels,
                               const std::vector<uint32_t> &stamps);

// withPrescan: the run with prescan on, on a detector that has it; empty otherwise, and the
// limit for the lag then applies to the run without it.
CheckResult lagCheck(std::optional<double> withPrescan, std::optional<double> withoutPrescan, bool prescanSupported,
                     const AcceptanceLimits &limits);
