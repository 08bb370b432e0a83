/*
 * Produces the random numbers and field texts for the edits, all drawn from one generator, so the
 * same calls in the same order from the same state repeat the same texts. The field functions mix
 * well-formed input with huge numbers, garbage and empty texts.
 */
#include "random_texts.h"

#include <QLocale>

#include <array>

// Both ends can be drawn; low must not exceed high.
int RandomTexts::between(int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(m_random);
}

double RandomTexts::uniform(double low, double high)
{
    return std::uniform_real_distribution<double>(low, high)(m_random);
}

bool RandomTexts::chance(double probability)
{
    return std::bernoulli_distribution(probability)(m_random);
}

QString RandomTexts::integer(long long low, long long high)
{
    return QString::number(std::uniform_int_distribution<long long>(low, high)(m_random));
}

QString RandomTexts::decimal(double low, double high, int decimals)
{
    // The separator of the locale the program parses with.
    return QLocale().toString(uniform(low, high), 'f', decimals);
}

QString RandomTexts::huge()
{
    // Several sit just past a type's range: 65536 for 16 bits, 4294967296 for unsigned 32 bits,
    // 1e39 for float.
    static const std::array<const char *, 10> texts = {
        "99999999999999999999", "-99999999999999999999", "4294967296", "2147483648", "-2147483649",
        "1e300", "-1e300", "1e39", "18446744073709551616", "65536"};
    return QString::fromLatin1(texts[std::size_t(between(0, int(texts.size()) - 1))]);
}

QString RandomTexts::garbage()
{
    // Some of these can still parse: where the comma is the decimal separator, "1,5" is a number.
    static const std::array<const char *, 18> texts = {
        "abc", "1..2", "--1", "12a", "1,5", " ", "+", "-", ".", "e5", "0x10", "NaN", "inf", "-inf",
        "1e", "1 2", "\xc2\xb5s", "\t7"};
    return QString::fromUtf8(texts[std::size_t(between(0, int(texts.size()) - 1))]);
}

QString RandomTexts::name(int maxLength)
{
    QString text;
    // Counts characters, not bytes; those from 0xa0 up take two bytes each in UTF-8.
    const int length = between(0, maxLength);
    for (int i = 0; i < length; ++i) {
        // Mostly ASCII, now and then a character beyond Latin-1's first half.
        const char16_t code = chance(0.9) ? char16_t(between(0x20, 0x7e)) : char16_t(between(0xa0, 0x17f));
        text.append(QChar(code));
    }
    return text;
}

QString RandomTexts::integerField(long long low, long long high)
{
    // 80 percent in range, 8 huge, 8 garbage and 4 empty.
    const int pick = between(0, 99);
    if (pick < 80)
        return integer(low, high);
    if (pick < 88)
        return huge();
    if (pick < 96)
        return garbage();
    return QString();
}

QString RandomTexts::decimalField(double low, double high, int decimals)
{
    const int pick = between(0, 99);
    if (pick < 80)
        return decimal(low, high, decimals);
    if (pick < 88)
        return huge();
    if (pick < 96)
        return garbage();
    return QString();
}

QString RandomTexts::anyField()
{
    switch (between(0, 5)) {
    case 0: return integer(-70000, 70000);
    case 1: return decimal(-1e4, 1e4, between(0, 8));
    case 2: return QLocale().toString(uniform(-1e-3, 1e-3), 'e', between(0, 9));
    case 3: return huge();
    case 4: return garbage();
    default: return chance(0.5) ? QString() : name(12);
    }
}
