#include "text/text_conversion.h"

#include <QLocale>

#include <cfloat>
#include <climits>
#include <cmath>
#include <locale.h>
#include <stdlib.h>
#include <string>

ConversionError::ConversionError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

[[noreturn]] void throwNotInteger(const QString &text)
{
    throw ConversionError(QLatin1Char('\'') + text + QStringLiteral("' is not a valid integer value"));
}

[[noreturn]] void throwNotFloat(const QString &text)
{
    throw ConversionError(QLatin1Char('\'') + text + QStringLiteral("' is not a valid floating point value"));
}

[[noreturn]] void throwOverflow()
{
    throw ConversionError(QStringLiteral("Floating point overflow"));
}

// The "C" locale for strtod_l: the number text is normalised to '.' first, so the result must
// not depend on whatever LC_NUMERIC the process runs under (QApplication sets it from the
// environment).
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    return locale;
}

// `text`, already trimmed, as an ASCII number with '.' as its point, or an empty string when it
// is not [sign] digits [separator digits] [e|E [sign] digits] with at least one mantissa digit.
std::string normalisedFloat(const QString &text)
{
    const QString point = QLocale().decimalPoint();
    std::string ascii;
    ascii.reserve(std::size_t(text.size()));
    qsizetype pos = 0;
    const qsizetype size = text.size();
    if (pos < size && (text[pos] == u'+' || text[pos] == u'-'))
        ascii += char(text[pos++].unicode());

    bool digits = false;
    bool seenPoint = false;
    while (pos < size) {
        if (isAsciiDigit(text[pos])) {
            ascii += char(text[pos++].unicode());
            digits = true;
        } else if (!seenPoint && QStringView(text).mid(pos).startsWith(point)) {
            ascii += '.';
            pos += point.size();
            seenPoint = true;
        } else {
            break;
        }
    }
    if (!digits)
        return {};

    if (pos < size && (text[pos] == u'e' || text[pos] == u'E')) {
        ascii += 'e';
        ++pos;
        if (pos < size && (text[pos] == u'+' || text[pos] == u'-'))
            ascii += char(text[pos++].unicode());
        const qsizetype exponentStart = pos;
        while (pos < size && isAsciiDigit(text[pos]))
            ascii += char(text[pos++].unicode());
        if (pos == exponentStart)
            return {};
    }
    return pos == size ? ascii : std::string();
}

// Nearest integer, ties to even, independent of the floating-point environment's rounding
// mode. Exact for every long double: below 2^63 in magnitude value - floor(value) loses nothing,
// and from there on every long double is already an integer.
long double nearestEven(long double value)
{
    const long double below = std::floor(value);
    const long double fraction = value - below;
    if (fraction > 0.5L)
        return below + 1;
    if (fraction < 0.5L)
        return below;
    return std::fmod(below, 2.0L) == 0 ? below : below + 1;
}

} // namespace

int32_t parseInteger(const QString &text)
{
    const QString trimmed = text.trimmed();
    qsizetype pos = 0;
    bool negative = false;
    if (pos < trimmed.size() && (trimmed[pos] == u'+' || trimmed[pos] == u'-'))
        negative = trimmed[pos++] == u'-';
    if (pos == trimmed.size())
        throwNotInteger(text);

    // Accumulated as a negative number, whose range reaches INT32_MIN.
    int64_t value = 0;
    for (; pos < trimmed.size(); ++pos) {
        if (!isAsciiDigit(trimmed[pos]))
            throwNotInteger(text);
        value = value * 10 - (trimmed[pos].unicode() - u'0');
        if (value < INT32_MIN)
            throwNotInteger(text);
    }
    if (!negative) {
        value = -value;
        if (value > INT32_MAX)
            throwNotInteger(text);
    }
    return int32_t(value);
}

int32_t parseIntegerInRange(const QString &text, IntegerRange range)
{
    const int32_t value = parseInteger(text);
    if (value < range.minimum || value > range.maximum)
        throw ConversionError(QStringLiteral("'%1' is out of range (%2 to %3)")
                                  .arg(text, QString::number(range.minimum), QString::number(range.maximum)));
    return value;
}

double parseFloat(const QString &text)
{
    const std::string ascii = normalisedFloat(text.trimmed());
    if (ascii.empty())
        throwNotFloat(text);
    // The syntax above admits nothing strtod could read as hexadecimal, INF or NAN, so an
    // infinite result can only be an overflow. An underflow gives 0 or a denormal, as it should.
    const double value = strtod_l(ascii.c_str(), nullptr, cLocale());
    if (std::isinf(value))
        throwOverflow();
    return value;
}

float parseSingle(const QString &text)
{
    const double value = parseFloat(text);
    // Under round-to-nearest a double reaches the float infinity from 2^128 - 2^103 on (the
    // midpoint between FLT_MAX and 2^128, a tie that goes to the even infinity); anything in
    // between rounds down to FLT_MAX. Converting out-of-range values is left to no cast.
    constexpr double FloatOverflow = 340282356779733661637539395458142568448.0; // 2^128 - 2^103
    if (std::fabs(value) >= FloatOverflow)
        throwOverflow();
    if (std::fabs(value) > double(FLT_MAX))
        return value < 0 ? -FLT_MAX : FLT_MAX;
    return float(value);
}

int64_t roundHalfEven(long double value)
{
    if (std::isnan(value))
        return 0;
    const long double rounded = nearestEven(value);
    // Saturate beyond int64_t; 2^63 itself is exactly representable as a long double.
    constexpr long double Limit = 9223372036854775808.0L;
    if (rounded >= Limit)
        return INT64_MAX;
    if (rounded < -Limit)
        return INT64_MIN;
    return int64_t(rounded);
}

uint32_t nanosecondsToCounts(double nanoseconds, double offsetNs)
{
    const long double counts = (static_cast<long double>(nanoseconds) + offsetNs) * 6 / 125;
    if (!std::isfinite(counts))
        return 0;
    // The field keeps the low 32 bits, as a two's complement store would: wrap in floating
    // point, where fmod is exact, before anything is cast.
    constexpr long double Modulus = 4294967296.0L;
    long double low = std::fmod(nearestEven(counts), Modulus);
    if (low < 0)
        low += Modulus;
    return uint32_t(low);
}

uint32_t nanosecondsTextToCounts(const QString &text, double offsetNs)
{
    const double nanoseconds = parseFloat(text);
    const long double counts = nearestEven((static_cast<long double>(nanoseconds) + offsetNs) * 6 / 125);
    if (nanoseconds < 0 || counts > 4294967295.0L) {
        const auto largest = int64_t(std::floor((4294967295.5L * 125 / 6 - offsetNs)));
        throw ConversionError(QStringLiteral("'%1' is out of range (0 to %2)").arg(text).arg(largest));
    }
    return uint32_t(counts);
}

double countsToNanoseconds(uint32_t counts)
{
    return double(counts) * 125 / 6;
}

double integrationDelayCountsToNanoseconds(uint32_t counts)
{
    return (double(counts) - 1.0) * 125 / 6;
}

uint16_t packFatDate(int years, int month, int day)
{
    return uint16_t((unsigned(day) & 0x1Fu) | (unsigned(month) & 0x0Fu) << 5 | (unsigned(years) & 0x7Fu) << 9);
}

uint16_t packFatTime(int hours, int minutes, int halfSeconds)
{
    return uint16_t((unsigned(halfSeconds) & 0x1Fu) | (unsigned(minutes) & 0x3Fu) << 5
                    | (unsigned(hours) & 0x1Fu) << 11);
}

FatDate unpackFatDate(uint16_t dateNr)
{
    return {dateNr & 0x1F, (dateNr >> 5) & 0x0F, dateNr >> 9};
}

FatTime unpackFatTime(uint16_t timeNr)
{
    return {timeNr & 0x1F, (timeNr >> 5) & 0x3F, timeNr >> 11};
}
