// What the module raises, as C++ exceptions that the bindings turn into mx7730.DeviceError,
// DeviceInUse, NoSpectrum and ValueError.
#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>
#include <string>

// A library call that failed: the call, its code, and what the code means (empty when the
// library's list does not hold it).
class DeviceError : public std::runtime_error {
public:
    DeviceError(std::string operation, int32_t code, const QString &message);
    const std::string &operation() const { return m_operation; }
    int32_t code() const { return m_code; }
    const std::string &meaning() const { return m_meaning; }

private:
    std::string m_operation;
    int32_t m_code;
    std::string m_meaning;
};

// The device is active in another program or another Spectrometer.
class DeviceInUse : public std::runtime_error {
public:
    explicit DeviceInUse(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Measurements that delivered no spectrum.
class NoSpectrum : public std::runtime_error {
public:
    explicit NoSpectrum(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// A value the windows' fields would refuse, with their message.
class SettingError : public std::invalid_argument {
public:
    explicit SettingError(const QString &message) : std::invalid_argument(message.toStdString()) {}
};

// Throws DeviceError for a code other than 0.
void checkCode(const char *operation, int32_t code);

// A file that cannot be written or read as what it should be; raised as OSError.
class FileError : public std::runtime_error {
public:
    explicit FileError(const QString &message) : std::runtime_error(message.toStdString()) {}
};
