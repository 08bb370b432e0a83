// Arbitrary text as typed into an edit field, under a point and a comma locale. Only
// ConversionError may leave the conversions, and its message quotes the text exactly. What they
// accept and the values they give agree with the C library's strtoll and strtod on the same text
// (trimmed, separator turned into '.', and nothing but sign, digits, separator and exponent in
// it); a single is the float nearest the double, or an overflow where that rounds to infinity;
// an accepted integer survives formatInteger; the fixed and scientific formats of an accepted
// value read back as the value, within the digits they show.
//
// Input: byte 0 picks the locale, byte 1 the precision (1..17) and decimals (0..10) of the
// formats, the rest is the text in UTF-8.
#include "fuzz_check.h"
#include "fuzz_locale.h"
#include "text/number_format.h"
#include "read_back.h"
#include "text/text_conversion.h"

#include <QLocale>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The trimmed text in ASCII with '.' for the locale's separator, if it holds nothing but signs,
// digits, exponent marks and separators (the C library then decides whether they make a number).
std::optional<std::string> numberCharacters(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QString separator = QLocale().decimalPoint();
    std::string ascii;
    for (qsizetype pos = 0; pos < trimmed.size();) {
        const QChar c = trimmed[pos];
        if (QStringView(trimmed).mid(pos).startsWith(separator)) {
            ascii += '.';
            pos += separator.size();
        } else if (isDigit(c) || c == u'+' || c == u'-' || c == u'e' || c == u'E') {
            ascii += char(c.unicode());
            ++pos;
        } else {
            return std::nullopt;
        }
    }
    return ascii;
}

// What strtoll makes of the text: a decimal integer in range, or nothing.
std::optional<int32_t> referenceInteger(const QString &text)
{
    const std::optional<std::string> ascii = numberCharacters(text);
    if (!ascii || ascii->empty() || ascii->find_first_not_of("+-0123456789") != std::string::npos)
        return std::nullopt;
    errno = 0;
    char *end = nullptr;
    const long long value = std::strtoll(ascii->c_str(), &end, 10);
    if (end == ascii->c_str() || *end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return int32_t(value);
}

// What strtod makes of the text: a number (infinite on overflow), or nothing.
std::optional<double> referenceFloat(const QString &text)
{
    const std::optional<std::string> ascii = numberCharacters(text);
    if (!ascii || ascii->empty())
        return std::nullopt;
    char *end = nullptr;
    const double value = std::strtod(ascii->c_str(), &end);
    if (end == ascii->c_str() || *end != '\0')
        return std::nullopt;
    return value;
}

std::optional<int32_t> integerOf(const QString &text)
{
    try {
        return parseInteger(text);
    } catch (const ConversionError &error) {
        FUZZ_CHECK(error.message() == QLatin1Char('\'') + text + QStringLiteral("' is not a valid integer value"), text);
        return std::nullopt;
    }
}

void checkInteger(const QString &text)
{
    const std::optional<int32_t> value = integerOf(text);
    FUZZ_CHECK(value == referenceInteger(text), text);
    if (!value)
        return;
    FUZZ_CHECK(integerOf(formatInteger(*value)) == value, text);
}

void checkFloat(const QString &text, const ParsedFloat &parsed)
{
    const std::optional<double> reference = referenceFloat(text);
    if (!reference) {
        FUZZ_CHECK(parsed.message == notFloatMessage(text), text);
    } else if (std::isinf(*reference)) {
        FUZZ_CHECK(parsed.overflowed(), text);
    } else {
        FUZZ_CHECK(parsed.value && *parsed.value == *reference, text);
    }
}

void checkSingle(const QString &text, const ParsedFloat &asDouble)
{
    std::optional<float> single;
    QString message;
    try {
        single = parseSingle(text);
    } catch (const ConversionError &error) {
        message = error.message();
    }
    if (!asDouble.value) {
        FUZZ_CHECK(!single && message == asDouble.message, text);
        return;
    }
    // A double rounds to the float infinity from halfway between FLT_MAX and 2^128 on.
    const double value = *asDouble.value;
    const double floatOverflow = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
    if (std::fabs(value) >= floatOverflow) {
        FUZZ_CHECK(!single && message == FloatOverflowMessage, text);
        return;
    }
    FUZZ_CHECK(single && std::isfinite(*single), text);
    if (std::fabs(value) > double(FLT_MAX)) {
        FUZZ_CHECK(*single == (value < 0 ? -FLT_MAX : FLT_MAX), text);
        return;
    }
    // Half a float step, relative above the subnormals and 2^-150 among them.
    const double halfStep = std::fabs(double(*single)) * FLT_EPSILON / 2 + std::ldexp(1.0, -150);
    FUZZ_CHECK(std::fabs(double(*single) - value) <= halfStep, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    useSeparatorLocale(data[0]);
    const int precision = 1 + data[1] % 17;
    const int decimals = data[1] / 17 % 11;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));

    checkInteger(text);
    const ParsedFloat value = floatOf(text);
    checkFloat(text, value);
    checkSingle(text, value);
    if (value.value) {
        checkReadsBack(*value.value, formatFixed(*value.value, precision, decimals), precision, decimals);
        checkReadsBack(*value.value, formatScientific(*value.value, precision), precision, std::nullopt);
    }
    return 0;
}
