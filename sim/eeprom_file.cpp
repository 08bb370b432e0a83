/*
 * Stores a record as its bytes plus a trailer with a checksum. Loading checks the length, trailer,
 * CRC and record shape before it hands anything out. Saving takes the image lock, writes a
 * temporary file and renames it over the target. Replacing a damaged image takes the same lock,
 * loads once more, secures the damaged file under another name and then writes the same way. The
 * inner writer does not lock, so its callers must hold the lock first.
 */
#include "eeprom_file.h"

#include "state_locks.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace mx7730sim {

namespace {

constexpr char TrailerMagic[4] = {'M', 'X', 'E', 'E'};
// Four bytes of TrailerMagic, then four of CRC.
constexpr std::size_t TrailerLength = 8;
constexpr char TempMarker[] = ".tmp-";
constexpr char DamagedMarker[] = ".damaged-";
// Bounds the search for a free name in keepDamaged().
constexpr int MaxKeptPerSecond = 1000;

// The common reflected CRC-32, a byte at a time: each table entry holds the effect of eight
// single-bit steps. The text 123456789 gives 0xCBF43926. Changing any constant here would make
// every existing image load as Damaged.
uint32_t crc32(const uint8_t *data, std::size_t length)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// write() may take fewer bytes than asked or be interrupted by a signal, so it goes on from where
// the last call stopped.
bool writeAll(int fd, const uint8_t *data, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

bool fsyncFolder(const std::string &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Temporary files are named <record file>.tmp-<pid>-<n>; one whose writer is gone is litter.
// Only that prefix is matched: kept damaged images (.damaged-) are the user's to remove.
void removeAbandonedTemporaries(const fs::path &recordPath)
{
    std::error_code ec;
    const std::string prefix = recordPath.filename().string() + TempMarker;
    // The error_code forms do not throw for a folder that cannot be read: on a first run, without
    // a folder, the loop simply does not start.
    for (fs::directory_iterator it(recordPath.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // strtol stops at the dash after the pid: a name ending in .tmp-123-0 yields 123. Without
        // digits it yields 0, which the test below skips, as kill() would take 0 for the caller's
        // own process group.
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        // Signal 0 only asks whether the process exists. ESRCH alone proves it gone; EPERM means
        // it lives under another user, and its file must stay.
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

}  // namespace

// Variables that are unset, empty or hold a relative path are passed over, so the result does not
// depend on the working directory.
std::string defaultStateFolder()
{
    const char *state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return (fs::path(state) / "mx7730-sim").string();
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/')
        return (fs::path(home) / ".local" / "state" / "mx7730-sim").string();
    return "/tmp/mx7730-sim-" + std::to_string(::getuid());
}

std::string recordFilePath(const std::string &folder, const std::string &serial)
{
    // The writers get the serial back from this name with stem() to choose the image lock, so the
    // serial must stay the whole part before the last dot.
    return (fs::path(folder) / (serial + ".eeprom")).string();
}

LoadOutcome loadRecordFile(const std::string &path, RecordImage &image)
{
    removeAbandonedTemporaries(fs::path(path));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Only a file that does not exist is Missing. One that cannot be opened for another reason
    // counts as Damaged, so it is not silently taken for a new device.
    if (fd < 0)
        return errno == ENOENT ? LoadOutcome::Missing : LoadOutcome::Damaged;

    // One byte more than expected tells a file that is too long.
    RecordImage content(RecordLength + TrailerLength + 1);
    std::size_t total = 0;
    while (total < content.size()) {
        const ssize_t got = ::read(fd, content.data() + total, content.size() - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    ::close(fd);
    // Only 49664 + 8 = 49672 bytes pass. A read error that cuts the content short ends here too.
    if (total != RecordLength + TrailerLength)
        return LoadOutcome::Damaged;

    const uint8_t *trailer = content.data() + RecordLength;
    uint32_t storedCrc = 0;
    // The CRC is stored in the byte order of the machine, as the writer copies it out the same
    // way.
    std::memcpy(&storedCrc, trailer + 4, sizeof(storedCrc));
    if (std::memcmp(trailer, TrailerMagic, 4) != 0 || storedCrc != crc32(content.data(), RecordLength))
        return LoadOutcome::Damaged;

    content.resize(RecordLength);
    if (!hasRecordShape(content))
        return LoadOutcome::Damaged;
    // The only place that touches `image`; every earlier return leaves it as it was.
    image = std::move(content);
    return LoadOutcome::Loaded;
}

namespace {

// The caller holds the image lock.
bool writeRecordFile(const std::string &path, const RecordImage &image, std::string &error)
{
    if (image.size() != RecordLength) {
        error = "record has the wrong length";
        return false;
    }
    const fs::path target(path);
    const std::string folder = target.parent_path().string();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        error = "cannot create " + folder + ": " + ec.message();
        return false;
    }

    // The pid keeps names apart between processes and the counter within one, across threads too.
    // The pid also tells removeAbandonedTemporaries() whose file it is.
    static std::atomic<unsigned> sequence{0};
    const std::string temporary =
        path + TempMarker + std::to_string(::getpid()) + "-" + std::to_string(sequence++);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot create " + temporary + ": " + std::strerror(errno);
        return false;
    }

    uint8_t trailer[TrailerLength];
    std::memcpy(trailer, TrailerMagic, 4);
    const uint32_t crc = crc32(image.data(), image.size());
    std::memcpy(trailer + 4, &crc, sizeof(crc));

    bool ok = writeAll(fd, image.data(), image.size()) && writeAll(fd, trailer, sizeof(trailer));
    // Flushed before the rename; otherwise a crash could leave the final name on a file whose
    // content never reached the disk.
    ok = ok && ::fsync(fd) == 0;
    // Saved because close() and later calls may overwrite errno.
    const int savedErrno = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) {
        // The rename is only durable once the folder is on the disk too.
        fsyncFolder(folder);
        return true;
    }
    // If `ok` is still set, it was the rename that failed and errno is its own.
    error = "cannot write " + path + ": " + std::strerror(ok ? errno : savedErrno);
    ::unlink(temporary.c_str());
    return false;
}

std::string localTimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = "";
    if (::localtime_r(&now, &local))
        std::strftime(text, sizeof(text), "%Y%m%dT%H%M%S", &local);
    return text;
}

// A free name is chosen and taken under the image lock, so no other process takes it meanwhile.
bool keepDamaged(const std::string &path, std::string &keptAs, std::string &error)
{
    const std::string base = path + DamagedMarker + localTimeStamp();
    // The first name has no number, the next ones end in -2, -3 and so on up to -1000.
    for (int n = 1; n <= MaxKeptPerSecond; ++n) {
        const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
        // A second name: the image stays in place until its replacement is renamed over it.
        if (::link(path.c_str(), name.c_str()) == 0) {
            keptAs = name;
            return true;
        }
        if (errno == EEXIST)
            continue;
        // Some file systems have no hard links; there the file moves.
        struct stat existing {};
        // rename() would overwrite an existing file, where link() refuses, so the name is checked
        // first. lstat() also sees a symbolic link whose target is gone.
        if (::lstat(name.c_str(), &existing) == 0)
            continue;
        if (::rename(path.c_str(), name.c_str()) == 0) {
            keptAs = name;
            return true;
        }
        error = "cannot keep " + path + " as " + name + ": " + std::strerror(errno);
        return false;
    }
    error = "cannot keep " + path + ": every name for this second is taken";
    return false;
}

}  // namespace

bool saveRecordFile(const std::string &path, const RecordImage &image, std::string &error)
{
    const fs::path target(path);
    const ImageLock lock(target.parent_path().string(), target.stem().string());
    if (!lock.held()) {
        error = lock.error();
        return false;
    }
    return writeRecordFile(path, image, error);
}

Replacement replaceDamagedRecordFile(const std::string &path, const RecordImage &replacement, RecordImage &image)
{
    Replacement result;
    const fs::path target(path);
    const ImageLock lock(target.parent_path().string(), target.stem().string());
    if (!lock.held()) {
        // `found` stays Damaged and the file is not touched, yet the caller still gets a usable
        // record in `image`.
        result.error = lock.error();
        image = replacement;
        return result;
    }
    result.found = loadRecordFile(path, image);
    if (result.found == LoadOutcome::Loaded)
        return result;
    image = replacement;
    // The replacement is written only once the damaged content has another name, so it is not
    // lost. For a Missing file nothing is written.
    if (result.found == LoadOutcome::Damaged && keepDamaged(path, result.keptAs, result.error))
        writeRecordFile(path, replacement, result.error);
    return result;
}

}  // namespace mx7730sim
