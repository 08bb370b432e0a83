/*
 * Maps detector codes to names through one fixed table whose order is the code order: entry 0
 * belongs to code 1.
 */
#include "detector_names.h"

#include <array>

namespace {
constexpr std::array<const char *, DetectorTypeCount> Names = {
    "HAMS8378_256",      "HAMS8378_1024",     "ILX554",            "HAMS9201",
    "TCD1304",           "TSL1301",           "TSL1401",           "HAMS8378_512",
    "HAMS9840",          "ILX511",            "HAMS10420_2048x64", "HAMS11071_2048x64",
    "HAMS7031_1024x122", "HAMS7031_1024x58",  "HAMS11071_2048x16", "HAMS11155",
    "SU256LSB",          "SU512LDB",
};
}  // namespace

QString detectorName(uint8_t code)
{
    // Code 0 has to be refused as well, since code - 1 would index before the table; code 18 reads
    // the last entry.
    if (code < 1 || code > DetectorTypeCount)
        return QStringLiteral("???????");
    return QString::fromLatin1(Names[code - 1]);
}

QStringList detectorListNames()
{
    QStringList names;
    for (const char *name : Names)
        names << QString::fromLatin1(name).toUpper();
    return names;
}
