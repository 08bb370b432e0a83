/*
 * Builds the simulator's start configuration from defaults and MX7730_SIM_ environment variables.
 * configFromEnvironment() sets each default first and replaces it only when the variable's value
 * parses, so one bad variable costs a warning on stderr and leaves the others in force. The list
 * parsers collect into a local vector and hand it over at the end, so the caller's list is
 * unchanged on failure.
 */
#include "sim_config.h"

#include "detector.h"
#include "eeprom_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace mx7730sim {

namespace {

constexpr char DefaultDevices[] = "2301001U1:5:3648,2301002U2:10:2048";

std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    // getline() yields no empty last part, so it is added here. "A," thus gives "A" and "", and
    // the device list parser rejects the stray comma instead of overlooking it. Empty text still
    // gives no parts at all.
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

std::string trim(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Accepts a decimal number only if it uses up the whole text and lies within min and max, both
// included. The empty text needs its own test, because strtoll() would stop at its end and give 0.
// On failure value keeps what it had.
bool parseInteger(const std::string &text, long long min, long long max, long long &value)
{
    if (text.empty())
        return false;
    errno = 0;
    char *end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < min || parsed > max)
        return false;
    value = parsed;
    return true;
}

bool parseNumber(const char *text, double &value)
{
    errno = 0;
    char *end = nullptr;
    const double parsed = std::strtod(text, &end);
    // strtod() also reads "inf" and "nan", which the finiteness test rejects. end == text catches
    // text without a number, the empty one included.
    if (errno != 0 || end == text || *end != '\0' || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

void warn(const char *variable, const std::string &why)
{
    std::fprintf(stderr, "mx7730 simulator: %s ignored: %s\n", variable, why.c_str());
}

}  // namespace

// The allowed characters exclude the ',' and ':' that separate the list's entries and fields. They
// also exclude '/' and '.', which matters because each serial has an EEPROM image file of its own.
bool isValidSerial(const std::string &serial)
{
    if (serial.empty() || serial.size() > 10)
        return false;
    for (char c : serial) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

bool isValidTimeScale(double scale)
{
    return std::isfinite(scale) && scale > 0.0 && scale <= MaxTimeScale;
}

// Reads entries of the form SERIAL[:DETECTOR[:PIXELS[:other]]]. Blank text is valid and means no
// devices. A single bad entry or a repeated serial rejects the whole list, with the reason in
// error.
bool parseDeviceList(const std::string &text, std::vector<DeviceDescription> &devices, std::string &error)
{
    std::vector<DeviceDescription> parsed;
    if (trim(text).empty()) {
        devices.clear();
        return true;
    }
    for (const std::string &entry : split(text, ',')) {
        const std::vector<std::string> fields = split(trim(entry), ':');
        DeviceDescription description;
        // An empty entry splits into no fields at all, so fields[0] may not exist.
        description.serial = fields.empty() ? std::string() : fields[0];
        if (!isValidSerial(description.serial)) {
            error = "bad serial number in '" + entry + "'";
            return false;
        }
        long long value = 0;
        if (fields.size() > 1) {
            if (!parseInteger(fields[1], FirstDetectorCode, LastDetectorCode, value)) {
                error = "detector code must be 1 to 18 in '" + entry + "'";
                return false;
            }
            description.detectorCode = static_cast<uint8_t>(value);
        }
        // The detector's own pixel count applies unless a third field overrides it, so this must
        // follow the parsing of the detector code.
        description.pixels = detectorTraits(description.detectorCode).pixels;
        if (fields.size() > 2) {
            if (!parseInteger(fields[2], 1, MaxPixels, value)) {
                error = "pixel count must be 1 to 4096 in '" + entry + "'";
                return false;
            }
            description.pixels = static_cast<uint16_t>(value);
        }
        if (fields.size() > 3) {
            if (fields[3] != "other" || fields.size() > 4) {
                error = "unknown flag in '" + entry + "'";
                return false;
            }
            description.inUseByOther = true;
        }
        for (const DeviceDescription &earlier : parsed) {
            if (earlier.serial == description.serial) {
                error = "serial " + description.serial + " twice";
                return false;
            }
        }
        parsed.push_back(description);
    }
    devices = std::move(parsed);
    return true;
}

// Reads entries of the form OPERATION:CODE[:CALLS]. "GetScopeData:-10:3" makes three calls answer
// -10; without the last field one call fails, and 0 means every call. The operation name is only
// checked for being non-empty, so a misspelt one is accepted here.
bool parseFaultList(const std::string &text, std::vector<FaultSpec> &faults, std::string &error)
{
    std::vector<FaultSpec> parsed;
    if (trim(text).empty()) {
        faults.clear();
        return true;
    }
    for (const std::string &entry : split(text, ',')) {
        const std::vector<std::string> fields = split(trim(entry), ':');
        long long code = 0;
        long long calls = 1;
        if (fields.size() < 2 || fields.size() > 3 || fields[0].empty() ||
            !parseInteger(fields[1], INT32_MIN, INT32_MAX, code) ||
            (fields.size() == 3 && !parseInteger(fields[2], 0, 1000000, calls))) {
            error = "expected OPERATION:CODE[:CALLS] in '" + entry + "'";
            return false;
        }
        parsed.push_back({fields[0], static_cast<int32_t>(code), static_cast<int>(calls)});
    }
    faults = std::move(parsed);
    return true;
}

SimConfig configFromEnvironment()
{
    SimConfig config;
    std::string error;

    // The built-in list goes through the same parser. A rejected MX7730_SIM_DEVICES leaves it in
    // place, whereas a blank one replaces it with no devices.
    parseDeviceList(DefaultDevices, config.devices, error);
    if (const char *devices = std::getenv("MX7730_SIM_DEVICES")) {
        if (!parseDeviceList(devices, config.devices, error))
            warn("MX7730_SIM_DEVICES", error);
    }

    if (const char *port = std::getenv("MX7730_SIM_PORT")) {
        const std::string name = port;
        if (name == "usb")
            config.port = Port::Usb;
        else if (name == "serial")
            config.port = Port::Serial;
        else if (name == "none")
            config.port = Port::None;
        else
            warn("MX7730_SIM_PORT", "expected usb, serial or none");
    }

    config.stateFolder = defaultStateFolder();
    if (const char *folder = std::getenv("MX7730_SIM_STATE_DIR")) {
        // An empty value counts as unset and keeps the default folder, without a warning.
        if (folder[0] != '\0')
            config.stateFolder = folder;
    }

    if (const char *scale = std::getenv("MX7730_SIM_TIME_SCALE")) {
        double value = 0.0;
        if (parseNumber(scale, value) && isValidTimeScale(value))
            config.timeScale = value;
        else
            warn("MX7730_SIM_TIME_SCALE", "expected a number above 0 and at most 1000");
    }

    config.triggerHz = DefaultTriggerHz;
    if (const char *rate = std::getenv("MX7730_SIM_TRIGGER_HZ")) {
        double value = 0.0;
        if (parseNumber(rate, value) && value >= 0.0 && value <= 1e6)
            config.triggerHz = value;
        else
            warn("MX7730_SIM_TRIGGER_HZ", "expected a rate from 0 to 1000000");
    }

    if (const char *shutter = std::getenv("MX7730_SIM_SHUTTER_DO")) {
        long long value = 0;
        if (parseInteger(shutter, 0, 9, value))
            config.shutterOutput = static_cast<uint8_t>(value);
        else
            warn("MX7730_SIM_SHUTTER_DO", "expected a digital output from 0 to 9");
    }

    if (const char *seed = std::getenv("MX7730_SIM_SEED")) {
        long long value = 0;
        // The upper limit is INT64_MAX because parseInteger() works on signed numbers, so the top
        // half of the uint64_t seeds cannot be given here.
        if (parseInteger(seed, 0, INT64_MAX, value))
            config.seed = static_cast<uint64_t>(value);
        else
            warn("MX7730_SIM_SEED", "expected a non-negative integer");
    }

    if (const char *faults = std::getenv("MX7730_SIM_FAULTS")) {
        if (!parseFaultList(faults, config.faults, error))
            warn("MX7730_SIM_FAULTS", error);
    }
    if (const char *defects = std::getenv("MX7730_SIM_DEFECTS")) {
        if (!parseDefects(defects, config.defects, error))
            warn("MX7730_SIM_DEFECTS", error);
    }
    return config;
}

}  // namespace mx7730sim
