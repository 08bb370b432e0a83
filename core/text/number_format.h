// The number formats shown by every window. All use the locale's decimal separator (QLocale())
// and no thousands separator; a NaN shows as "NAN", an infinity as "INF" or "-INF".
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

// The value in decimal, with a minus sign when negative.
QString formatInteger(int64_t value);

// Rounded to `precision` significant digits and written with exactly `decimals` digits after
// the decimal separator; digits beyond the significant ones come out as 0. A value whose
// integer part needs more than `precision` digits is written in exponent form instead, with up
// to `precision` significant digits and no sign for a positive exponent: 8.947849E10.
QString formatFixed(double value, int precision, int decimals);

// One digit, the separator, precision - 1 digits, "E", the exponent's sign and its digits
// without leading zeros: 1.000000E+0, 1.2345000E-4.
QString formatScientific(double value, int precision);

// The characters of a char[n] field up to its first NUL, or all n.
QString textOfField(const char *field, std::size_t length);
