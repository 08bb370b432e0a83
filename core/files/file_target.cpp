#include "files/file_target.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

}  // namespace

QString systemMessage(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString readTargetProblem(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || S_ISREG(status.st_mode))
        return {};
    return QStringLiteral("it is %1").arg(kindOf(status.st_mode));
}

WriteTarget writeTarget(const QString &path)
{
    WriteTarget target{path, {}};
    if (path.isEmpty()) {
        target.error = QStringLiteral("the file name is empty");
        return target;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat status = {};
    if (::lstat(name.constData(), &status) != 0) {
        if (errno != ENOENT)
            target.error = systemMessage(errno);
        return target;   // nothing there yet: a new file
    }
    if (S_ISLNK(status.st_mode)) {
        // Followed only to a regular file, which is then replaced in its own folder.
        if (::stat(name.constData(), &status) != 0) {
            target.error = QStringLiteral("it is a symbolic link to nothing that exists");
            return target;
        }
        if (!S_ISREG(status.st_mode)) {
            target.error = QStringLiteral("it is a symbolic link to %1").arg(kindOf(status.st_mode));
            return target;
        }
        char resolved[PATH_MAX];
        if (!::realpath(name.constData(), resolved)) {
            target.error = systemMessage(errno);
            return target;
        }
        target.path = QFile::decodeName(resolved);
        return target;
    }
    if (!S_ISREG(status.st_mode))
        target.error = QStringLiteral("it is %1").arg(kindOf(status.st_mode));
    return target;
}
