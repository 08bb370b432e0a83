// Conversions of the texts typed into edit fields, and the integer arithmetic the board's
// fields need. A text that does not convert throws ConversionError carrying the exact message
// the operator sees; event handlers reach the operator through runGuarded (event_guard.h).
#pragma once

#include <QString>
#include <cstdint>
#include <stdexcept>

class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A signed 32-bit decimal integer; otherwise "'<text>' is not a valid integer value".
int32_t parseInteger(const QString &text);

// The integers a field of a given width takes without losing a bit of what was typed.
struct IntegerRange {
    int32_t minimum;
    int32_t maximum;
};
// An unsigned field takes the smallest signed to the largest unsigned number of its width (so -1
// still stores all ones); a signed field its signed range. 32-bit fields take every int32_t.
constexpr IntegerRange unsignedFieldRange(int bits)
{
    return bits >= 32 ? IntegerRange{INT32_MIN, INT32_MAX}
                      : IntegerRange{-(int32_t(1) << (bits - 1)), int32_t((int64_t(1) << bits) - 1)};
}
constexpr IntegerRange signedFieldRange(int bits)
{
    return bits >= 32 ? IntegerRange{INT32_MIN, INT32_MAX}
                      : IntegerRange{-(int32_t(1) << (bits - 1)), (int32_t(1) << (bits - 1)) - 1};
}

// parseInteger, and within `range`; otherwise "'<text>' is out of range (<minimum> to <maximum>)".
// A number that would not fit is refused, not stored with its low bits.
int32_t parseIntegerInRange(const QString &text, IntegerRange range);

// A floating-point number with the locale's decimal separator; otherwise
// "'<text>' is not a valid floating point value" ("NAN" and "INF" are not numbers), or
// "Floating point overflow" beyond the range of a double.
double parseFloat(const QString &text);

// parseFloat, then the nearest single; "Floating point overflow" beyond the range of a float.
float parseSingle(const QString &text);

// Round to the nearest integer, exact halves to the even neighbour.
int64_t roundHalfEven(long double value);

// Clock counts of 125/6 ns. Delays and widths in nanoseconds become the nearest count of
// (ns + offset) * 6 / 125, computed in that order in extended precision, halves to even, low
// 32 bits kept. The integration delay uses offset 20.84, the laser fields 0.
constexpr double IntegrationDelayOffsetNs = 20.84;
uint32_t nanosecondsToCounts(double nanoseconds, double offsetNs);
// The same for a typed text, refused rather than wrapped where the counts would not fit 32 bits:
// "'<text>' is out of range (0 to <largest>)", the largest in whole nanoseconds.
uint32_t nanosecondsTextToCounts(const QString &text, double offsetNs);
// And back: n counts are n * 125 / 6 ns; an integration delay of n counts is (n - 1) * 125 / 6.
double countsToNanoseconds(uint32_t counts);
double integrationDelayCountsToNanoseconds(uint32_t counts);

// The packed FAT date and time of the SD card time stamp.
struct FatDate {
    int day;     // bits 0-4
    int month;   // bits 5-8
    int years;   // bits 9-15, years since 1980
};
struct FatTime {
    int halfSeconds;   // bits 0-4
    int minutes;       // bits 5-10
    int hours;         // bits 11-15
};
uint16_t packFatDate(int years, int month, int day);
uint16_t packFatTime(int hours, int minutes, int halfSeconds);
FatDate unpackFatDate(uint16_t dateNr);
FatTime unpackFatTime(uint16_t timeNr);
