// Texts an operator (or a cat on the keyboard) might leave in an edit field, drawn from a seeded
// generator: valid numbers, numbers beyond every field's range, garbage and nothing at all.
#pragma once

#include <QString>

#include <random>

class RandomTexts {
public:
    explicit RandomTexts(std::mt19937_64 &random) : m_random(random) {}

    int between(int low, int high);               // inclusive
    double uniform(double low, double high);
    bool chance(double probability);

    QString integer(long long low, long long high);   // decimal, within [low, high]
    QString decimal(double low, double high, int decimals);
    QString huge();      // integers and floats no field can hold
    QString garbage();   // what does not convert: letters, stray signs, a comma separator, ...
    QString name(int maxLength);   // printable characters, also beyond 7 bits

    // A valid integer of [low, high] most of the time, else huge, garbage or empty.
    QString integerField(long long low, long long high);
    // The same for a number with a decimal separator.
    QString decimalField(double low, double high, int decimals);
    // Anything: for fields whose valid texts do not matter to the caller.
    QString anyField();

private:
    std::mt19937_64 &m_random;
};
