// Readable QString values in test failures and test parameters: the text in double quotes. The
// one definition for every test program.
#pragma once

#include <QString>
#include <ostream>

inline std::ostream &operator<<(std::ostream &out, const QString &text)
{
    return out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << text;
}
