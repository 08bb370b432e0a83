/*
 * Turns the text that describes hardware defects into a Defects record. The text is split at
 * commas, each entry is split at its first equals sign and trimmed, and the value is checked
 * against the range of its name. Everything is gathered in a local record that reaches the caller
 * only when the whole text has been accepted.
 */
#include "defects.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace mx7730sim {

namespace {

bool parseValue(const std::string &text, double minimum, double maximum, double &value)
{
    if (text.empty())
        return false;
    // strtod sets errno on overflow but never clears it, so an older error would otherwise refuse
    // a good value.
    errno = 0;
    char *end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    // The number must use up the whole text: "5x" stops at the x and is refused. strtod also reads
    // "inf" and "nan", which isfinite() turns away.
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed) || parsed < minimum || parsed > maximum)
        return false;
    value = parsed;
    return true;
}

std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    // For " lag " the first kept character is at 1 and the last at 3, so 3 - 1 + 1 = 3 characters
    // remain.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

bool Defects::any() const
{
    // Input 0 is a real input, so a stuck one is recognised by >= 0 and not by being nonzero.
    return hotPixels > 0 || nonlinearityPercent != 0.0 || wavelengthShiftNm != 0.0 || lagPercent != 0.0 ||
           stuckInput >= 0 || analogOffsetVolts != 0.0 || dropPercent != 0.0;
}

bool parseDefects(const std::string &text, Defects &defects, std::string &error)
{
    Defects parsed;
    std::istringstream stream(text);
    std::string entry;
    while (std::getline(stream, entry, ',')) {
        entry = trimmed(entry);
        // Empty entries are allowed, so a trailing comma does no harm. If a name occurs twice, the
        // later value wins.
        if (entry.empty())
            continue;
        const auto equals = entry.find('=');
        const std::string name = equals == std::string::npos ? entry : trimmed(entry.substr(0, equals));
        // A name without an equals sign gets an empty value, which parseValue() refuses.
        const std::string valueText = equals == std::string::npos ? std::string() : trimmed(entry.substr(equals + 1));
        double value = 0.0;
        bool ok = false;
        if (name == "hot-pixels") {
            // 2.5 lies in the range but differs from its floor, 2, and is refused.
            ok = parseValue(valueText, 0, 4096, value) && value == std::floor(value);
            parsed.hotPixels = static_cast<int>(value);
        } else if (name == "nonlinearity") {
            ok = parseValue(valueText, -50.0, 50.0, value);
            parsed.nonlinearityPercent = value;
        } else if (name == "wavelength-shift") {
            ok = parseValue(valueText, -100.0, 100.0, value);
            parsed.wavelengthShiftNm = value;
        } else if (name == "lag") {
            ok = parseValue(valueText, 0.0, 100.0, value);
            parsed.lagPercent = value;
        } else if (name == "stuck-input") {
            ok = parseValue(valueText, 0, 2, value) && value == std::floor(value);
            parsed.stuckInput = static_cast<int>(value);
        } else if (name == "analog-offset") {
            ok = parseValue(valueText, -5.0, 5.0, value);
            parsed.analogOffsetVolts = value;
        } else if (name == "drop") {
            ok = parseValue(valueText, 0.0, 100.0, value);
            parsed.dropPercent = value;
        } else {
            error = "unknown defect '" + name + "'";
            return false;
        }
        if (!ok) {
            error = "bad value in '" + entry + "'";
            return false;
        }
    }
    defects = parsed;
    return true;
}

}  // namespace mx7730sim
