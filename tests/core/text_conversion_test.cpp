/*
 * Checks which texts convert to integers, range-limited integers, doubles and floats, and the
 * exact message a refused text gives. Tables of cases feed the tests: accepted texts are compared
 * by value, refused ones by running the conversion through failureOf and comparing with the
 * wording built by notInteger, notFloat or overflow. The integer tests run once with no locale set
 * up. The floating point tests run once with a decimal point and once with a decimal comma, with
 * the case texts rewritten for the locale under test.
 */
#include "default_locale.h"
#include "text/text_conversion.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <tuple>

namespace {

// The message a conversion fails with, or an empty one when it succeeds.
QString failureOf(const std::function<void()> &conversion)
{
    try {
        // The parsed value is dropped; only the exception matters. An exception of another type is
        // not caught here and fails the test.
        conversion();
    } catch (const ConversionError &error) {
        return error.message();
    }
    // No expected message is empty, so a text that is wrongly accepted shows up as a mismatch.
    return {};
}

QString notFloat(const QString &text)
{
    return QLatin1Char('\'') + text + QStringLiteral("' is not a valid floating point value");
}

QString notInteger(const QString &text)
{
    return QLatin1Char('\'') + text + QStringLiteral("' is not a valid integer value");
}

// Unlike the other two messages this one does not quote the text, so the tests using it stream the
// text to tell which case failed.
const QString overflow = QStringLiteral("Floating point overflow");

TEST(ParseInteger, AcceptsSignedDecimalInt32)
{
    const std::pair<const char *, int32_t> cases[] = {
        {"0", 0},
        {"42", 42},
        {"-1", -1},
        {"+15", 15},
        {"007", 7},
        {" 42 ", 42},
        {"\t-7\n", -7},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
    };
    for (const auto &[text, value] : cases)
        EXPECT_EQ(parseInteger(QString::fromLatin1(text)), value) << text;
}

TEST(ParseInteger, RejectsEverythingElseQuotingTheTextAsTyped)
{
    // The limits are missed by one on either side, and 99999999999999999999 would not fit 64 bits
    // either. The last text is a digit to Unicode, yet only ASCII digits count.
    const QString cases[] = {
        QString(), QStringLiteral("  "), QStringLiteral("+"), QStringLiteral("-"),
        QStringLiteral("2147483648"), QStringLiteral("-2147483649"),
        QStringLiteral("99999999999999999999"), QStringLiteral("1.0"), QStringLiteral("1,0"),
        QStringLiteral("1e3"), QStringLiteral("0x10"), QStringLiteral("$10"),
        QStringLiteral("12a"), QStringLiteral("1 2"), QStringLiteral("--1"),
        QStringLiteral("+-1"), QStringLiteral(" 4x "), QStringLiteral(u"\u0663"),   // Arabic-Indic 3
    };
    for (const QString &text : cases)
        EXPECT_EQ(failureOf([&] { parseInteger(text); }), notInteger(text)) << text;
}

TEST(ParseInteger, MessageKeepsSurroundingBlanks)
{
    EXPECT_EQ(failureOf([] { parseInteger(QStringLiteral(" 4x ")); }),
              QStringLiteral("' 4x ' is not a valid integer value"));
}

// A field's width bounds what is stored: inside, the value as typed (a negative number keeps
// its two's complement bits when stored); one beyond either end, the range message.
struct RangeCase {
    IntegerRange range;
    const char *text;
    const char *failure;   // nullptr: accepted
};

TEST(ParseIntegerInRange, AcceptsTheFieldsRangeAndRefusesBeyond)
{
    // An unsigned field also takes the negative numbers of its width: with 8 bits the range is
    // -128 to 255, so -1 passes while -129 and 256 fail. A signed 16-bit field stops at 32767.
    const RangeCase cases[] = {
        {unsignedFieldRange(8), "100", nullptr},
        {unsignedFieldRange(8), "-128", nullptr},
        {unsignedFieldRange(8), "255", nullptr},
        {unsignedFieldRange(8), "-1", nullptr},
        {unsignedFieldRange(8), "256", "'256' is out of range (-128 to 255)"},
        {unsignedFieldRange(8), "-129", "'-129' is out of range (-128 to 255)"},
        {unsignedFieldRange(8), "300", "'300' is out of range (-128 to 255)"},
        {unsignedFieldRange(16), "-32768", nullptr},
        {unsignedFieldRange(16), "65535", nullptr},
        {unsignedFieldRange(16), "-1", nullptr},
        {unsignedFieldRange(16), "65536", "'65536' is out of range (-32768 to 65535)"},
        {unsignedFieldRange(16), "-32769", "'-32769' is out of range (-32768 to 65535)"},
        {unsignedFieldRange(16), " 70000 ", "' 70000 ' is out of range (-32768 to 65535)"},
        {signedFieldRange(16), "-32768", nullptr},
        {signedFieldRange(16), "32767", nullptr},
        {signedFieldRange(16), "-1", nullptr},
        {signedFieldRange(16), "32768", "'32768' is out of range (-32768 to 32767)"},
        {signedFieldRange(16), "-32769", "'-32769' is out of range (-32768 to 32767)"},
        {signedFieldRange(16), "65537", "'65537' is out of range (-32768 to 32767)"},
        {unsignedFieldRange(32), "-2147483648", nullptr},
        {unsignedFieldRange(32), "2147483647", nullptr},
    };
    for (const RangeCase &c : cases) {
        const QString text = QString::fromLatin1(c.text);
        if (c.failure) {
            EXPECT_EQ(failureOf([&] { parseIntegerInRange(text, c.range); }), QString::fromLatin1(c.failure));
        } else {
            // The accepted value comes back unwrapped: "-1" for an unsigned 8-bit field gives -1,
            // not 255.
            EXPECT_EQ(parseIntegerInRange(text, c.range), parseInteger(text)) << c.text;
        }
    }
    // Beyond 32 bits the text is no integer at all, as before.
    EXPECT_EQ(failureOf([] { parseIntegerInRange(QStringLiteral("4294967295"), unsignedFieldRange(32)); }),
              notInteger(QStringLiteral("4294967295")));
    // Text that is no integer gets the integer message rather than the range message.
    EXPECT_EQ(failureOf([] { parseIntegerInRange(QStringLiteral("x"), unsignedFieldRange(8)); }),
              notInteger(QStringLiteral("x")));
}

struct FloatCase {
    const char *text;   // with '.' for the locale's separator
    double value;
};

// Values are compared exactly, so each text has to give the nearest double, including the largest
// one and the smallest denormal.
const FloatCase floatCases[] = {
    {"1.5", 1.5},
    {"0.1", 0.1},
    {" 2 ", 2},
    {"-0.25", -0.25},
    {"+3", 3},
    {".5", 0.5},
    {"5.", 5},
    {"1e3", 1000},
    {"1E-3", 0.001},
    {"2.5e+2", 250},
    {"123456.789", 123456.789},
    {"1.7976931348623157e308", DBL_MAX},
    {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
    {"1e-400", 0},   // underflow is no error
};

// Blanks are allowed around a number but not inside it, so "1 000" fails although " 2 " is read.
// The spellings of NaN and infinity are refused in either case.
const char *const notFloatCases[] = {
    "", " ", ".", "-", "+.", "e5", "1e", "1e+", "1.2.3", "--1", "1d", "0x10", "1 000",
    "NAN", "nan", "INF", "inf", "-INF", "Infinity",
};

// parseFloat and parseSingle are given no locale, so the fixture holds a DefaultLocale for the
// parameter as a member, which lasts for the whole test body.
class ParseFloat : public testing::TestWithParam<QLocale> {
protected:
    ParseFloat() : m_scope(GetParam()) {}
    QString localised(const char *text) const { return withLocalePoint(text, GetParam()); }

private:
    DefaultLocale m_scope;
};

TEST_P(ParseFloat, ReadsTheLocaleSeparator)
{
    for (const FloatCase &c : floatCases)
        EXPECT_EQ(parseFloat(localised(c.text)), c.value) << localised(c.text);
}

TEST_P(ParseFloat, RejectsWhatIsNotANumber)
{
    for (const char *text : notFloatCases)
        EXPECT_EQ(failureOf([&] { parseFloat(localised(text)); }), notFloat(localised(text)));
}

TEST_P(ParseFloat, RejectsTheOtherSeparatorAndGroupSeparators)
{
    // With a decimal comma the two texts below become "1.5" and "1.000,5"; with a decimal point,
    // "1,5" and "1,000.5". Dropping the foreign separator would silently read the first as 15.
    const QString other = GetParam().decimalPoint() == QLatin1String(",") ? QStringLiteral(".")
                                                                          : QStringLiteral(",");
    for (const QString &text : {QStringLiteral("1") + other + QStringLiteral("5"),
                                QStringLiteral("1") + other + localised("000.5")})
        EXPECT_EQ(failureOf([&] { parseFloat(text); }), notFloat(text));
}

TEST_P(ParseFloat, BeyondDoubleRangeIsAnOverflow)
{
    // 1.8e308 lies just above the largest double, about 1.797e308. The last exponent does not fit
    // 64 bits itself and must still count as an overflow, not as malformed text.
    for (const char *text : {"1e309", "-1e400", "1.8e308", "1e99999999999999999999"})
        EXPECT_EQ(failureOf([&] { parseFloat(localised(text)); }), overflow) << text;
}

TEST_P(ParseFloat, SingleIsTheNearestFloat)
{
    EXPECT_EQ(parseSingle(localised("100")), 100.0f);
    EXPECT_EQ(parseSingle(localised("0.1")), 0.1f);
    EXPECT_EQ(parseSingle(localised("-3.4e38")), -3.4e38f);
    // between FLT_MAX and the midpoint to the next power of two: still rounds to FLT_MAX
    EXPECT_EQ(parseSingle(localised("3.4028235e38")), FLT_MAX);
    // Far below the smallest float denormal, about 1.4e-45: underflow gives zero here as it does
    // for doubles.
    EXPECT_EQ(parseSingle(localised("1e-50")), 0.0f);
}

TEST_P(ParseFloat, SingleBeyondFloatRangeIsAnOverflow)
{
    // 2^128 - 2^103 is the midpoint between FLT_MAX and 2^128, which rounds to infinity.
    for (const char *text : {"340282356779733661637539395458142568448", "-3.5e38", "1e39", "1e309"})
        EXPECT_EQ(failureOf([&] { parseSingle(localised(text)); }), overflow) << text;
    // Malformed text keeps its own message, so overflow is reported only for real numbers.
    EXPECT_EQ(failureOf([&] { parseSingle(localised("x")); }), notFloat(QStringLiteral("x")));
}

INSTANTIATE_TEST_SUITE_P(PointAndComma, ParseFloat, testing::Values(pointLocale(), commaLocale()),
                         [](const testing::TestParamInfo<QLocale> &param) {
                             // The suffix names the separator, so a failing test shows which
                             // locale it ran under.
                             return separatorName(param.param);
                         });

TEST(ConversionError, CarriesTheMessage)
{
    const ConversionError error(QStringLiteral(u"'\u00B5' is not a valid integer value"));
    EXPECT_EQ(error.message(), QStringLiteral(u"'\u00B5' is not a valid integer value"));
    // what() carries the message as UTF-8, in which U+00B5 is the two bytes C2 B5.
    EXPECT_STREQ(error.what(), "'\xC2\xB5' is not a valid integer value");
}

} // namespace
