/*
 * Checks how numbers become text in fixed, scientific and plain integer form, and how fixed-size
 * character fields are read. The fixed and scientific cases stand in tables written with a point;
 * each row runs once under a point locale and once under a comma locale. A test makes its locale
 * the default before it formats, since the formatting functions are not passed one, and converts
 * the expected text to the same separator.
 */
#include "default_locale.h"
#include "text/number_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iterator>
#include <limits>
#include <memory>
#include <tuple>

namespace {

// Builds the name of a test from its separator and its index. The index runs through all
// combinations of locale and case, which keeps the names unique, as gtest requires.
template <class Case>
std::string caseName(const testing::TestParamInfo<std::tuple<QLocale, Case>> &param)
{
    return separatorName(std::get<0>(param.param)) + std::to_string(param.index);
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

struct FixedCase {
    double value;
    int precision;
    int decimals;
    const char *expected;   // with '.' for the locale's separator
};

// Found by gtest when it prints a failing parameter. Seventeen digits tell neighbouring doubles
// apart, so 2.675 appears as 2.6749999999999998, which explains why it rounds down.
void PrintTo(const FixedCase &c, std::ostream *out)
{
    *out << std::setprecision(17) << "fixed(" << c.precision << ", " << c.decimals << ") of " << c.value;
}

const FixedCase fixedCases[] = {
    // digits beyond the precision-th significant one are zeros
    {123456.789, 7, 2, "123456.80"},
    {1234567.891, 7, 2, "1234568.00"},
    {1.0 / 3, 7, 10, "0.3333333000"},
    {1234.56789012, 8, 6, "1234.567900"},
    // the decimals decide where they end first
    {3, 7, 2, "3.00"},
    {-0.5, 7, 2, "-0.50"},
    {double(1.2f), 7, 2, "1.20"},
    {785, 7, 3, "785.000"},
    {0.000123456789, 8, 6, "0.000123"},
    {99.999, 7, 2, "100.00"},
    {-99.9999999, 7, 2, "-100.00"},
    {104.1666, 7, 0, "104"},
    {-20.8333, 7, 0, "-21"},
    {10000, 7, 0, "10000"},
    {9999999.4, 7, 0, "9999999"},
    // rounding of the exact binary value: 1.005 and 2.675 lie just below their halves
    {1.005, 7, 2, "1.00"},
    {2.675, 7, 2, "2.67"},
    // exact halves go away from zero
    {0.125, 7, 2, "0.13"},
    {2062.5, 7, 0, "2063"},
    {-0.5, 7, 0, "-1"},
    {12345665, 7, 0, "1.234567E7"},
    {205107.384521484375, 17, 11, "205107.38452148438"},   // finer than a double's spacing
    // an integer part longer than the precision turns into exponent form
    {89478485187.5, 7, 0, "8.947849E10"},
    {-89478485187.5, 7, 0, "-8.947849E10"},
    {1e7, 7, 0, "1E7"},
    {9999999.5, 7, 0, "1E7"},
    {12345678.0, 7, 2, "1.234568E7"},
    {double(3.4e38f), 7, 2, "3.4E38"},
    // zero never shows a minus sign
    {0, 7, 0, "0"},
    {-0.0, 7, 2, "0.00"},
    {-0.001, 7, 2, "0.00"},
    {double(1.5e-38f), 7, 2, "0.00"},
    {std::numeric_limits<double>::denorm_min(), 7, 2, "0.00"},
    // not numbers
    {NaN, 7, 2, "NAN"},
    {-NaN, 7, 2, "NAN"},
    {Inf, 7, 0, "INF"},
    {-Inf, 7, 2, "-INF"},
};

struct ScientificCase {
    double value;
    int precision;
    const char *expected;
};

void PrintTo(const ScientificCase &c, std::ostream *out)
{
    *out << std::setprecision(17) << "scientific(" << c.precision << ") of " << c.value;
}

// The precision counts the digit before the separator, so 7 gives six decimals, and trailing zeros
// stay, unlike in the exponent form of the fixed format. 9.9999999 carries over to 1.000000E+1,
// and the exact half in 12345665 goes away from zero to 1.234567E+7.
const ScientificCase scientificCases[] = {
    {1.0, 7, "1.000000E+0"},
    {0.00012345, 8, "1.2345000E-4"},
    {0, 7, "0.000000E+0"},
    {-0.0, 7, "0.000000E+0"},
    {-2.5, 8, "-2.5000000E+0"},
    {-1.0 / 3, 7, "-3.333333E-1"},
    {123456789, 8, "1.2345679E+8"},
    {9.9999999, 7, "1.000000E+1"},
    {12345665, 7, "1.234567E+7"},
    {-205107.384521484375, 17, "-2.0510738452148438E+5"},
    {double(1.5e-38f), 7, "1.500000E-38"},
    {double(3.4e38f), 7, "3.400000E+38"},
    {std::numeric_limits<double>::denorm_min(), 7, "4.940656E-324"},
    {std::numeric_limits<double>::max(), 8, "1.7976931E+308"},
    {NaN, 7, "NAN"},
    {Inf, 8, "INF"},
    {-Inf, 7, "-INF"},
};

class FixedFormat : public testing::TestWithParam<std::tuple<QLocale, FixedCase>> {};

TEST_P(FixedFormat, WritesTheRoundedDigits)
{
    const auto &[locale, c] = GetParam();
    // Has to be in place before formatFixed is called, and is a named object so that it lasts
    // until the end of the test.
    const DefaultLocale scope(locale);
    EXPECT_EQ(formatFixed(c.value, c.precision, c.decimals), withLocalePoint(c.expected, locale));
}

INSTANTIATE_TEST_SUITE_P(PointAndComma, FixedFormat,
                         testing::Combine(testing::Values(pointLocale(), commaLocale()),
                                          testing::ValuesIn(fixedCases)),
                         caseName<FixedCase>);

class ScientificFormat : public testing::TestWithParam<std::tuple<QLocale, ScientificCase>> {};

TEST_P(ScientificFormat, WritesOneDigitBeforeTheSeparator)
{
    const auto &[locale, c] = GetParam();
    const DefaultLocale scope(locale);
    EXPECT_EQ(formatScientific(c.value, c.precision), withLocalePoint(c.expected, locale));
}

INSTANTIATE_TEST_SUITE_P(PointAndComma, ScientificFormat,
                         testing::Combine(testing::Values(pointLocale(), commaLocale()),
                                          testing::ValuesIn(scientificCases)),
                         caseName<ScientificCase>);

TEST(IntegerFormat, WritesPlainDecimal)
{
    const DefaultLocale scope(commaLocale());   // its group separator must not appear
    // 4294967295 does not fit into 32 signed bits, and the smallest int64_t has no positive
    // counterpart, so writing it by negating first would overflow.
    const std::pair<int64_t, const char *> cases[] = {
        {0, "0"},
        {-1, "-1"},
        {65535, "65535"},
        {4294967295, "4294967295"},
        {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(formatInteger(value), QString::fromLatin1(expected));
}

TEST(TextOfField, EndsAtTheFirstNul)
{
    const char field[8] = {'a', 'b', 'c', '\0', 'd', 'e', 'f', '\0'};
    EXPECT_EQ(textOfField(field, sizeof field), QStringLiteral("abc"));
    // Starts on the NUL itself: the text is empty although more letters follow it within the
    // field.
    EXPECT_EQ(textOfField(field + 3, 5), QString());
}

TEST(TextOfField, UsesAllCharactersOfAFieldWithoutNul)
{
    // On the heap and exactly six bytes long, so that reading past the field is caught.
    const auto field = std::make_unique<char[]>(6);
    // The byte E9 is one Latin-1 character, é, and must come out as U+00E9; read as UTF-8 it would
    // be an incomplete sequence.
    const char name[] = {'L', 'a', 'm', 'p', '\xE9', '1'};
    std::copy(std::begin(name), std::end(name), field.get());
    EXPECT_EQ(textOfField(field.get(), 6), QStringLiteral(u"Lamp\u00E91"));
    // The given length ends the text even where more characters follow in memory.
    EXPECT_EQ(textOfField(field.get(), 2), QStringLiteral("La"));
}

} // namespace
