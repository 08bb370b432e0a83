// The dark check: frames with no light at a short and a long integration time.
#pragma once

#include "acceptance/acceptance_limits.h"
#include "acceptance/check_result.h"
#include "acceptance/frame_statistics.h"

struct DarkFrames {
    std::vector<Frame> shortFrames;   // temporal noise needs at least two
    double shortMs = 0;
    std::vector<Frame> longFrames;
    double longMs = 0;
};

// Offset (mean of the short frames), temporal noise (per pixel over the short frames, then the
// median), DSNU (spread of the pixels' mean dark signal, without the hot pixels, which are a
// figure of their own) and the hot pixels: dark current above the median by more than the limit.
// The positions of the hot pixels go into the note.
CheckResult darkCheck(const DarkFrames &frames, const AcceptanceLimits &limits);
