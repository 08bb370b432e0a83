#include "number_format.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A double has at most 767 significant decimal digits and 1074 digits after the point; asking
// for more only pads with zeros, so these bounds keep a wild argument from allocating gigabytes.
constexpr int MaxPrecision = 800;
constexpr int MaxDecimals = 1100;

// printf into a std::string of the right size.
template <class... Args>
std::string printed(const char *format, Args... args)
{
    const int length = std::snprintf(nullptr, 0, format, args...);
    if (length <= 0)
        return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.resize(static_cast<std::size_t>(length));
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

// The C library's %e and %f round the exact binary value correctly, with an exact half going
// to the even digit. Shown numbers round an exact half away from zero instead (a delay of
// 2062.5 ns shows as 2063), so such a value is printed as its upper neighbour, which lies
// strictly between the midpoint and the next one and so rounds the same way.
double awayFromZeroAtHalf(double magnitude, int place)
{
    return isExactHalf(magnitude, place) ? std::nextafter(magnitude, HUGE_VAL) : magnitude;
}

// The significant digits and decimal exponent of a magnitude rounded to `precision` digits:
// 123456.789 with 7 digits gives "1234568" and 5.
struct Digits {
    std::string digits;
    int exponent = 0;
};

Digits parseExponentForm(const std::string &text)
{
    // "d.ddddde+XX"; the point is skipped by kind, not by character, since it is the one of
    // the process's C locale.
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

Digits significantDigits(double magnitude, int precision)
{
    Digits rounded = parseExponentForm(printed("%.*e", precision - 1, magnitude));
    // A carry into a new leading digit (9.9999995 to 10.00000) happens only from all nines,
    // where the even and the away-from-zero rule agree, so the rounded exponent names the
    // rounding place correctly whenever it matters.
    const int place = precision - 1 - rounded.exponent;
    if (isExactHalf(magnitude, place))
        rounded = parseExponentForm(printed("%.*e", precision - 1, awayFromZeroAtHalf(magnitude, place)));
    return rounded;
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
        // The integer part is the leading run of digits and the fraction the trailing one,
        // whatever point the C locale writes between them.
        const std::string text = printed("%.*f", decimals, awayFromZeroAtHalf(magnitude, decimals));
        const std::size_t integerDigits = std::min(text.find_first_not_of("0123456789"), text.size());
        const std::string fraction =
            decimals > 0 ? text.substr(text.find_last_not_of("0123456789") + 1) : std::string();
        return withSign(negative, withSeparator(text.substr(0, integerDigits), fraction));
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
