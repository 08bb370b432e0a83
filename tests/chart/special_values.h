// The values beside ordinary numbers that the chart's tables of cases feed it.
#pragma once

#include <limits>

namespace special_values {
inline const double nan = std::numeric_limits<double>::quiet_NaN();
inline const double inf = std::numeric_limits<double>::infinity();
}  // namespace special_values
