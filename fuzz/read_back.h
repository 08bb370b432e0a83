// Parsing that keeps the outcome instead of the exception, checking that a failure carries one
// of the messages the operator may see, and the check that a shown number reads back as the
// value it shows.
#pragma once

#include "fuzz_check.h"
#include "text/text_conversion.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>

inline const QString FloatOverflowMessage = QStringLiteral("Floating point overflow");

inline QString notFloatMessage(const QString &text)
{
    return QLatin1Char('\'') + text + QStringLiteral("' is not a valid floating point value");
}

struct ParsedFloat {
    std::optional<double> value;
    QString message;   // when there is no value
    bool overflowed() const { return !value && message == FloatOverflowMessage; }
};

inline ParsedFloat floatOf(const QString &text)
{
    try {
        const double value = parseFloat(text);
        FUZZ_CHECK(std::isfinite(value), text);
        return {value, {}};
    } catch (const ConversionError &error) {
        FUZZ_CHECK(error.message() == notFloatMessage(text) || error.message() == FloatOverflowMessage, text);
        return {std::nullopt, error.message()};
    }
}

// `shown` is `value` rounded to `precision` significant digits, or to `decimals` places after the
// separator where those are fewer (formatFixed): it must parse, and back to within half a unit of
// the coarser of the two places. Rounding a value near the top of the double range up may leave
// it; then, and only then, the text reads as an overflow.
inline void checkReadsBack(double value, const QString &shown, int precision, std::optional<int> decimals)
{
    const long double magnitude = std::fabs(static_cast<long double>(value));
    long double unit = magnitude * std::pow(10.0L, 1 - precision);
    if (decimals)
        unit = std::max(unit, std::pow(10.0L, -*decimals));
    const long double halfUnit = unit / 2 * (1 + 1e-9L);

    const ParsedFloat back = floatOf(shown);
    if (back.overflowed()) {
        FUZZ_CHECK(magnitude + halfUnit > DBL_MAX, shown);
        return;
    }
    FUZZ_CHECK(back.value.has_value(), shown);
    // Reading the decimal text back rounds once more, to the nearest double.
    const long double tolerance = halfUnit + magnitude * DBL_EPSILON + DBL_TRUE_MIN;
    FUZZ_CHECK(std::fabs(static_cast<long double>(*back.value) - value) <= tolerance, shown);
}
