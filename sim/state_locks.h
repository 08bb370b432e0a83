// The processes that share a state folder share one board. Each device has a lock file there,
// <serial>.lock, and a lock on one byte of it for each purpose:
//   byte 0 (activation): held by the process that has the device activated;
//   byte 1 (image): held while a process replaces the device's EEPROM image.
// They are open-file-description locks (F_OFD_*): they belong to one descriptor, so closing any
// other descriptor of the file keeps them, and two descriptors of one process conflict like two
// processes do. The kernel drops them with the last descriptor, however the process ends.
// Lock files are never removed: a process could lock a file another one is about to unlink.
#pragma once

#include <string>

namespace mx7730sim {

std::string lockFilePath(const std::string &folder, const std::string &serial);

// This process's hold on an activated device; released when destroyed.
class ActivationClaim {
public:
    enum class Result { Taken, HeldByOther, Failed };

    ActivationClaim() = default;
    ActivationClaim(const ActivationClaim &) = delete;
    ActivationClaim &operator=(const ActivationClaim &) = delete;
    ActivationClaim(ActivationClaim &&other) noexcept;
    ActivationClaim &operator=(ActivationClaim &&other) noexcept;
    ~ActivationClaim();

    // Does not wait. Creates the folder and the lock file when needed; `error` tells why it
    // Failed.
    Result take(const std::string &folder, const std::string &serial, std::string &error);
    bool held() const { return m_fd >= 0; }
    // Whether the claim is on this very file (the same folder under another name included).
    bool isOn(const std::string &lockPath) const;
    void release();

private:
    int m_fd = -1;
};

// Whether some descriptor holds the activation byte; takes nothing, so it never gets in the way
// of another process's activation. Ask only about devices this process has not claimed.
bool activatedElsewhere(const std::string &folder, const std::string &serial);

// Holds the image byte for its lifetime, waiting first for another process's write to end.
class ImageLock {
public:
    ImageLock(const std::string &folder, const std::string &serial);
    ImageLock(const ImageLock &) = delete;
    ImageLock &operator=(const ImageLock &) = delete;
    ~ImageLock();

    bool held() const { return m_fd >= 0; }
    const std::string &error() const { return m_error; }

private:
    int m_fd = -1;
    std::string m_error;
};

}  // namespace mx7730sim
