#include "text/number_format.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// A double has at most 767 significant decimal digits and 1074 digits after the point; asking
// for more only pads with zeros, so these bounds keep a wild argument from allocating gigabytes.
constexpr int MaxPrecision = 800;
constexpr int MaxDecimals = 1100;

// The shortest correct text of a magnitude in exponent ("1.234568e+05") or fixed ("123456.79")
// notation with the given digits after the point. std::to_chars rounds the exact binary value
// correctly, like printf, without printf's cost or its dependence on the C locale.
std::string printed(double magnitude, std::chars_format format, int digitsAfterPoint)
{
    // Room for 309 integer digits, the point, the exponent and the requested digits.
    std::string text(std::size_t(digitsAfterPoint) + 330, '\0');
    const auto result = std::to_chars(text.data(), text.data() + text.size(), magnitude, format, digitsAfterPoint);
    text.resize(result.ec == std::errc() ? std::size_t(result.ptr - text.data()) : 0);
    return text;
}

// Whether the positive, finite `magnitude` lies exactly halfway between two multiples of
// 10^-place (place may be negative: -2 means hundreds). Writing magnitude = odd * 2^shift, it
// is such a midpoint when magnitude * 10^place = odd * 5^place * 2^(shift + place) has the
// fraction 1/2, which needs shift + place = -1 and, for a negative place, odd divisible by
// 5^-place.
bool isExactHalf(double magnitude, int place)
{
    if (!(magnitude > 0) || !std::isfinite(magnitude))
        return false;
    int exponent = 0;
    auto odd = static_cast<uint64_t>(std::ldexp(std::frexp(magnitude, &exponent), 53));
    int shift = exponent - 53;
    while ((odd & 1u) == 0) {
        odd >>= 1;
        ++shift;
    }
    if (shift + place != -1)
        return false;
    if (place >= 0)
        return true;
    uint64_t power = 1;
    for (int i = 0; i < -place; ++i) {
        if (power > odd / 5)   // 5^-place beyond odd: cannot divide it
            return false;
        power *= 5;
    }
    return odd % power == 0;
}

// Adds one to the last digit of a run of decimal digits, carrying to the left; returns whether
// the carry ran out of the first digit (999 became 000).
bool incrementLastDigit(std::string &digits)
{
    for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit) {
        if (*digit != '9') {
            ++*digit;
            return false;
        }
        *digit = '0';
    }
    return true;
}

// The significant digits and decimal exponent of a magnitude rounded to `precision` digits:
// 123456.789 with 7 digits gives "1234568" and 5.
struct Digits {
    std::string digits;
    int exponent = 0;
};

Digits parseExponentForm(const std::string &text)
{
    // "d.ddddde+XX"
    Digits result;
    const std::size_t e = std::min(text.find('e'), text.size());
    for (std::size_t i = 0; i < e; ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            result.digits += text[i];
    }
    if (e < text.size())
        result.exponent = std::atoi(text.c_str() + e + 1);
    return result;
}

// Correct rounding of the exact binary value sends an exact half to
// the even digit; shown numbers round it away from zero (a delay of 2062.5 ns shows as 2063).
// An exact half has one more digit exactly, a 5, which is dropped and carried up by hand.
Digits significantDigits(double magnitude, int precision)
{
    Digits rounded = parseExponentForm(printed(magnitude, std::chars_format::scientific, precision - 1));
    // A carry into a new leading digit (9.9999995 to 10.00000) comes only from all nines,
    // where both rules round up, so the rounded exponent names the rounding place whenever a
    // half matters.
    if (!isExactHalf(magnitude, precision - 1 - rounded.exponent))
        return rounded;
    rounded = parseExponentForm(printed(magnitude, std::chars_format::scientific, precision));
    rounded.digits.pop_back();
    if (incrementLastDigit(rounded.digits)) {
        rounded.digits.insert(rounded.digits.begin(), '1');
        rounded.digits.pop_back();
        ++rounded.exponent;
    }
    return rounded;
}

// A magnitude rounded to `decimals` places: its integer digits and exactly `decimals` fraction
// digits, an exact half going away from zero as above.
struct FixedDigits {
    std::string integerPart;
    std::string fraction;
};

FixedDigits fixedDigits(double magnitude, int decimals)
{
    const bool half = isExactHalf(magnitude, decimals);
    // The integer part is the leading run of digits and the fraction the trailing one,
    // around the point.
    const std::string text = printed(magnitude, std::chars_format::fixed, half ? decimals + 1 : decimals);
    const std::size_t integerDigits = std::min(text.find_first_not_of("0123456789"), text.size());
    FixedDigits result{text.substr(0, integerDigits),
                       integerDigits < text.size() ? text.substr(text.find_last_not_of("0123456789") + 1)
                                                   : std::string()};
    if (half) {
        std::string digits = result.integerPart + result.fraction;
        digits.pop_back();
        if (incrementLastDigit(digits))
            digits.insert(digits.begin(), '1');
        const std::size_t fractionStart = digits.size() - std::size_t(decimals);
        result = {digits.substr(0, fractionStart), digits.substr(fractionStart)};
    }
    return result;
}

QString nonFinite(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Prefixes the minus sign unless every digit of the number (the exponent aside) came out as
// zero: "0.00", never "-0.00".
QString withSign(bool negative, const QString &magnitude)
{
    const auto end = std::find(magnitude.cbegin(), magnitude.cend(), QLatin1Char('E'));
    const bool allZero = std::none_of(magnitude.cbegin(), end,
                                      [](QChar c) { return c >= u'1' && c <= u'9'; });
    return negative && !allZero ? QLatin1Char('-') + magnitude : magnitude;
}

// An integer part and its fraction joined by the locale's separator; no separator without a
// fraction.
QString withSeparator(const std::string &integerPart, const std::string &fraction)
{
    QString text = QString::fromLatin1(integerPart.data(), qsizetype(integerPart.size()));
    if (!fraction.empty())
        text += QLocale().decimalPoint() + QString::fromLatin1(fraction.data(), qsizetype(fraction.size()));
    return text;
}

// Exponent form of the fixed format: trailing zeros of the mantissa dropped and no "+" before
// the exponent (8.947849E10, 1E7).
QString fixedExponentForm(std::string mantissa, int exponent)
{
    while (mantissa.size() > 1 && mantissa.back() == '0')
        mantissa.pop_back();
    return withSeparator(mantissa.substr(0, 1), mantissa.substr(1)) + QLatin1Char('E')
           + QString::number(exponent);
}

} // namespace

QString formatInteger(int64_t value)
{
    return QString::number(value);
}

QString formatFixed(double value, int precision, int decimals)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    precision = std::clamp(precision, 1, MaxPrecision);
    decimals = std::clamp(decimals, 0, MaxDecimals);
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);

    const Digits rounded = significantDigits(magnitude, precision);
    if (rounded.exponent + 1 > precision)
        return withSign(negative, fixedExponentForm(rounded.digits, rounded.exponent));

    // When the decimals end at or before the precision-th significant digit, they alone decide
    // the rounding (rounding once, not first to digits and then to decimals). Testing the
    // rounded exponent is enough: a carry that makes it differ from the exact one lands both
    // roundings on the same power of ten, and a carry that would give the integer part
    // precision + 1 digits has already chosen the exponent form above.
    if (rounded.exponent + 1 + decimals <= precision) {
        const FixedDigits places = fixedDigits(magnitude, decimals);
        return withSign(negative, withSeparator(places.integerPart, places.fraction));
    }

    // Otherwise the significant digits decide, and the places after them are zeros. They all
    // fit: the decimals reach past the last significant digit here.
    std::string integerPart;
    std::string fraction;
    if (rounded.exponent >= 0) {
        const std::size_t integerDigits = std::size_t(rounded.exponent) + 1;
        integerPart = rounded.digits.substr(0, integerDigits);
        fraction = rounded.digits.substr(std::min(integerDigits, rounded.digits.size()));
    } else {
        integerPart = "0";
        fraction = std::string(std::size_t(-rounded.exponent - 1), '0') + rounded.digits;
    }
    fraction.resize(std::size_t(decimals), '0');
    return withSign(negative, withSeparator(integerPart, fraction));
}

QString formatScientific(double value, int precision)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    precision = std::clamp(precision, 1, MaxPrecision);
    const Digits rounded = significantDigits(std::fabs(value), precision);
    QString text = withSeparator(rounded.digits.substr(0, 1), rounded.digits.substr(1));
    text += rounded.exponent < 0 ? QStringLiteral("E-") : QStringLiteral("E+");
    text += QString::number(std::abs(rounded.exponent));
    return withSign(std::signbit(value), text);
}

QString textOfField(const char *field, std::size_t length)
{
    if (field == nullptr)
        return {};
    const char *end = field;
    while (end != field + length && *end != '\0')
        ++end;
    return QString::fromLatin1(field, qsizetype(end - field));
}
