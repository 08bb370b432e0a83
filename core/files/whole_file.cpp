#include "files/whole_file.h"

#include "files/file_target.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every byte of `bytes` to `descriptor`, or false with errno set.
bool writeAll(int descriptor, const char *bytes, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(descriptor, bytes, std::size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

// The mode a new file gets, as open() would give it.
mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The rename itself reaches the disk only once the folder is flushed; a file system that cannot
// flush a folder has nothing to lose by it.
bool syncFolder(const QByteArray &folder)
{
    const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return true;
    const bool synced = ::fsync(descriptor) == 0 || errno == EINVAL || errno == ENOTSUP;
    const int savedErrno = errno;
    ::close(descriptor);
    errno = savedErrno;
    return synced;
}

}  // namespace

QString writeWholeFile(const QString &path, const QByteArray &bytes)
{
    const WriteTarget target = writeTarget(path);
    if (!target.ok())
        return target.error;
    const QFileInfo info(target.path);
    const QByteArray finalName = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    QByteArray temporary = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()) + ".XXXXXX";

    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        return systemMessage(errno);
    struct stat existing = {};
    const mode_t mode = ::stat(finalName.constData(), &existing) == 0 ? existing.st_mode & 07777 : newFileMode();
    const bool written = ::fchmod(descriptor, mode) == 0 && writeAll(descriptor, bytes.constData(), bytes.size())
                         && ::fsync(descriptor) == 0;
    int failure = written ? 0 : errno;
    if (::close(descriptor) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && ::rename(temporary.constData(), finalName.constData()) != 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(temporary.constData());
        return systemMessage(failure);
    }
    if (!syncFolder(folder))
        return systemMessage(errno);
    return {};
}
