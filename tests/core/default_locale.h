// Fixes QLocale's default for one test, since formats and conversions take their decimal
// separator from it, and puts the previous default back afterwards.
#pragma once

#include "qstring_printer.h"

#include <QLocale>
#include <QString>

#include <ostream>
#include <string>

class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_previous); }
    DefaultLocale(const DefaultLocale &) = delete;
    DefaultLocale &operator=(const DefaultLocale &) = delete;

private:
    QLocale m_previous;
};

// The two separators every locale-dependent table runs with.
inline QLocale pointLocale() { return QLocale::c(); }
inline QLocale commaLocale() { return QLocale(QLocale::German, QLocale::Germany); }

// "Point" or "Comma", for the names of tests that run under both.
inline std::string separatorName(const QLocale &locale)
{
    return locale.decimalPoint() == QLatin1String(",") ? "Comma" : "Point";
}

// A number text written with '.' as it reads under `locale`.
inline QString withLocalePoint(const char *text, const QLocale &locale)
{
    return QString::fromLatin1(text).replace(QLatin1Char('.'), locale.decimalPoint());
}


inline void PrintTo(const QLocale &locale, std::ostream *out)
{
    *out << locale.name().toStdString();
}
