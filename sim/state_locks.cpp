/*
 * Keeps processes that share a folder from using a device or writing its image at the same time,
 * by locking single bytes of one file per device. Holding a lock is the same as keeping its
 * descriptor open: both classes store the descriptor only once the lock is granted, and closing it
 * gives the lock back. An activation is tried once and reports a conflict, while an image lock
 * waits its turn.
 */
#include "state_locks.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace mx7730sim {

namespace {

constexpr off_t ActivationByte = 0;
constexpr off_t ImageByte = 1;

struct flock byteLock(off_t byte, short type)
{
    // The braces zero the whole structure; the F_OFD_* commands refuse a lock whose l_pid is not
    // 0.
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return lock;
}

int openLockFile(const std::string &folder, const std::string &serial, std::string &error)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        error = "cannot create " + folder + ": " + ec.message();
        return -1;
    }
    const std::string path = lockFilePath(folder, serial);
    // O_CLOEXEC keeps the descriptor out of programs this process starts; one that inherited it
    // would keep the lock alive after it is closed here.
    int fd;
    do
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        error = "cannot open " + path + ": " + std::strerror(errno);
    return fd;
}

void closeQuietly(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

}  // namespace

std::string lockFilePath(const std::string &folder, const std::string &serial)
{
    return (fs::path(folder) / (serial + ".lock")).string();
}

ActivationClaim::ActivationClaim(ActivationClaim &&other) noexcept : m_fd(other.m_fd)
{
    // Two objects with the same descriptor would both close it, and the first to go would drop the
    // other's lock.
    other.m_fd = -1;
}

ActivationClaim &ActivationClaim::operator=(ActivationClaim &&other) noexcept
{
    if (this != &other) {
        release();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

ActivationClaim::~ActivationClaim()
{
    release();
}

ActivationClaim::Result ActivationClaim::take(const std::string &folder, const std::string &serial, std::string &error)
{
    // An earlier claim goes first, even if the new one then fails: on the same file, its lock
    // would conflict with the new descriptor.
    release();
    const int fd = openLockFile(folder, serial, error);
    if (fd < 0)
        return Result::Failed;
    struct flock lock = byteLock(ActivationByte, F_WRLCK);
    int result;
    do
        result = ::fcntl(fd, F_OFD_SETLK, &lock);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Saved now because close may overwrite errno.
        const int cause = errno;
        ::close(fd);
        // POSIX allows either code for a conflicting lock. `error` stays untouched, as this is an
        // expected answer.
        if (cause == EAGAIN || cause == EACCES)
            return Result::HeldByOther;
        error = "cannot lock " + lockFilePath(folder, serial) + ": " + std::strerror(cause);
        return Result::Failed;
    }
    m_fd = fd;
    return Result::Taken;
}

bool ActivationClaim::isOn(const std::string &lockPath) const
{
    struct stat held {}, other {};
    return m_fd >= 0 && ::fstat(m_fd, &held) == 0 && ::stat(lockPath.c_str(), &other) == 0 &&
           held.st_dev == other.st_dev && held.st_ino == other.st_ino;
}

void ActivationClaim::release()
{
    // Closing the only descriptor of the description drops its lock.
    closeQuietly(m_fd);
    m_fd = -1;
}

bool activatedElsewhere(const std::string &folder, const std::string &serial)
{
    // Opened without O_CREAT, so that asking leaves no file behind.
    const int fd = ::open(lockFilePath(folder, serial).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;   // nobody has ever activated it here
    struct flock lock = byteLock(ActivationByte, F_WRLCK);
    // The kernel tests whether the lock could be placed: if so it sets l_type to F_UNLCK,
    // otherwise it fills in the lock that stands in the way.
    const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

ImageLock::ImageLock(const std::string &folder, const std::string &serial)
{
    const int fd = openLockFile(folder, serial, m_error);
    if (fd < 0)
        return;
    struct flock lock = byteLock(ImageByte, F_WRLCK);
    int result;
    do
        result = ::fcntl(fd, F_OFD_SETLKW, &lock);
    while (result != 0 && errno == EINTR);
    // The constructor does not throw: on failure m_fd stays -1, so callers have to ask held()
    // before they write.
    if (result != 0) {
        m_error = "cannot lock " + lockFilePath(folder, serial) + ": " + std::strerror(errno);
        ::close(fd);
        return;
    }
    m_fd = fd;
}

ImageLock::~ImageLock()
{
    closeQuietly(m_fd);
}

}  // namespace mx7730sim
