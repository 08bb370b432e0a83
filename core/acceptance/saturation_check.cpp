/*
 * Takes the highest value of an overexposed frame as full scale and counts the pixels whose
 * saturation flag does not match their level.
 */
#include "acceptance/saturation_check.h"

#include <algorithm>

CheckResult saturationCheck(const Frame &frame, const std::vector<uint8_t> &flags, const AcceptanceLimits &limits)
{
    if (frame.empty() || flags.size() != frame.size())
        return notMeasured(QStringLiteral("saturation"), QStringLiteral("no saturated frame with its flags"));
    const double fullScale = *std::max_element(frame.begin(), frame.end());
    std::size_t clipped = 0, disagreeing = 0;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const bool atTop = frame[i] >= fullScale - 0.5;
        clipped += atTop ? 1 : 0;
        // Counts both ways of disagreeing: a pixel at the top without a flag, and a flag on a
        // pixel below it. With full scale at 4000, a pixel at 3999.5 is at the top.
        disagreeing += atTop != (flags[i] != 0) ? 1 : 0;
    }
    CheckResult result;
    result.id = QStringLiteral("saturation");
    // Any frame has a highest value, so this lower limit is what tells a dim frame from a
    // saturated one.
    result.figures.push_back({QStringLiteral("full-scale level"), fullScale, limits.fullScaleMinCounts,
                              QStringLiteral("counts"), Figure::Bound::AtLeast});
    result.figures.push_back({QStringLiteral("flags disagreeing with clipped pixels"), double(disagreeing), 0.0,
                              QStringLiteral("pixels")});
    result.figures.push_back({QStringLiteral("clipped pixels"), double(clipped), 1.0, QStringLiteral("pixels"),
                              Figure::Bound::AtLeast});
    return result;
}
