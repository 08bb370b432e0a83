// Arbitrary doubles through the fixed and scientific formats, under a point and a comma locale,
// and arbitrary bytes through textOfField. A format never comes out empty and is NAN, INF, -INF
// or a number in exactly its shape: [-]digits[separator digits][E[sign]digits], the separator
// being the locale's, the digit counts those the precision and decimals ask for, no minus on a
// number shown as zero; it reads back as the value within the digits shown. A field's text is
// its bytes up to the first NUL, never past the length given.
//
// Input: byte 0 picks the locale, bytes 1-8 are the double, byte 9 the precision (1..17),
// byte 10 the decimals (0..10), the rest is the field.
#include "fuzz_check.h"
#include "fuzz_locale.h"
#include "text/number_format.h"
#include "read_back.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// The parts of a finite number as shown.
struct Shape {
    bool minus = false;
    QString integerDigits;
    std::optional<QString> fraction;   // after the separator
    std::optional<QString> exponent;   // after "E", with its sign if any
};

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

QString digitsAt(const QString &text, qsizetype &pos)
{
    const qsizetype start = pos;
    while (pos < text.size() && isDigit(text[pos]))
        ++pos;
    return text.mid(start, pos - start);
}

// Splits `text`, or fails the run when it is not a number of the shape above.
Shape shapeOf(const QString &text)
{
    const QString separator = QLocale().decimalPoint();
    Shape shape;
    qsizetype pos = 0;
    if (text.startsWith(u'-')) {
        shape.minus = true;
        ++pos;
    }
    shape.integerDigits = digitsAt(text, pos);
    FUZZ_CHECK(!shape.integerDigits.isEmpty(), text);
    if (QStringView(text).mid(pos).startsWith(separator)) {
        pos += separator.size();
        shape.fraction = digitsAt(text, pos);
        FUZZ_CHECK(!shape.fraction->isEmpty(), text);
    }
    if (pos < text.size() && text[pos] == u'E') {
        ++pos;
        QString exponent;
        if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-'))
            exponent += text[pos++];
        const QString digits = digitsAt(text, pos);
        FUZZ_CHECK(!digits.isEmpty() && (digits == QLatin1String("0") || !digits.startsWith(u'0')), text);
        shape.exponent = exponent + digits;
    }
    FUZZ_CHECK(pos == text.size(), text);
    return shape;
}

bool showsOnlyZeros(const Shape &shape)
{
    const QString mantissa = shape.integerDigits + shape.fraction.value_or(QString());
    return std::all_of(mantissa.cbegin(), mantissa.cend(), [](QChar c) { return c == u'0'; });
}

void checkNonFinite(double value, const QString &shown)
{
    const QString expected = std::isnan(value) ? QStringLiteral("NAN")
                             : value < 0       ? QStringLiteral("-INF")
                                               : QStringLiteral("INF");
    FUZZ_CHECK(shown == expected, shown);
}

void checkSign(double value, const Shape &shape, const QString &shown)
{
    FUZZ_CHECK(shape.minus == (std::signbit(value) && !showsOnlyZeros(shape)), shown);
}

void checkFixed(double value, int precision, int decimals)
{
    const QString shown = formatFixed(value, precision, decimals);
    FUZZ_CHECK(!shown.isEmpty(), shown);
    if (!std::isfinite(value)) {
        checkNonFinite(value, shown);
        return;
    }
    const Shape shape = shapeOf(shown);
    checkSign(value, shape, shown);
    if (shape.exponent) {
        // Only an integer part longer than the precision goes to exponent form: one digit, up to
        // precision - 1 more without trailing zeros, a positive exponent without a sign.
        FUZZ_CHECK(shape.integerDigits.size() == 1 && shape.integerDigits != QLatin1String("0"), shown);
        FUZZ_CHECK(!shape.fraction || (shape.fraction->size() <= precision - 1 && !shape.fraction->endsWith(u'0')), shown);
        FUZZ_CHECK(!shape.exponent->startsWith(u'+') && !shape.exponent->startsWith(u'-'), shown);
        FUZZ_CHECK(shape.exponent->toInt() >= precision, shown);
    } else {
        FUZZ_CHECK(shape.integerDigits.size() <= precision, shown);
        FUZZ_CHECK(shape.integerDigits.size() == 1 || !shape.integerDigits.startsWith(u'0'), shown);
        FUZZ_CHECK(shape.fraction.value_or(QString()).size() == decimals, shown);
    }
    checkReadsBack(value, shown, precision, decimals);
}

void checkScientific(double value, int precision)
{
    const QString shown = formatScientific(value, precision);
    FUZZ_CHECK(!shown.isEmpty(), shown);
    if (!std::isfinite(value)) {
        checkNonFinite(value, shown);
        return;
    }
    const Shape shape = shapeOf(shown);
    checkSign(value, shape, shown);
    FUZZ_CHECK(shape.integerDigits.size() == 1, shown);
    FUZZ_CHECK(shape.fraction.value_or(QString()).size() == precision - 1, shown);
    FUZZ_CHECK(shape.exponent && (shape.exponent->startsWith(u'+') || shape.exponent->startsWith(u'-')), shown);
    // A leading zero only for zero itself.
    FUZZ_CHECK(shape.integerDigits != QLatin1String("0") || value == 0, shown);
    checkReadsBack(value, shown, precision, std::nullopt);
}

void checkField(const uint8_t *bytes, std::size_t length)
{
    // A buffer of exactly `length` bytes, so that reading past it is caught.
    const std::vector<char> field(bytes, bytes + length);
    const QString text = textOfField(field.data(), field.size());
    const std::size_t end = std::find(field.begin(), field.end(), '\0') - field.begin();
    FUZZ_CHECK(std::size_t(text.size()) == end, text);
    for (std::size_t i = 0; i < end; ++i)
        FUZZ_CHECK(text[qsizetype(i)].unicode() == uint8_t(field[i]), text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 11)
        return 0;
    useSeparatorLocale(data[0]);
    double value;
    std::memcpy(&value, data + 1, sizeof value);
    const int precision = 1 + data[9] % 17;
    const int decimals = data[10] % 11;

    checkFixed(value, precision, decimals);
    checkScientific(value, precision);
    checkField(data + 11, size - 11);
    return 0;
}
