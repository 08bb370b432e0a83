/*
 * Checks what kind of thing a path names before it is read or written, and words the refusal for
 * the user. Reading checks twice, by name and again on the open descriptor; writing only resolves
 * and judges the path, and the caller opens it. Errors are returned as text, with an empty string
 * for success.
 */
#include "files/file_target.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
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

QString openFileToRead(QFile &file, const QString &path)
{
    // Resources exist only inside Qt and have no descriptor, so QFile opens them itself and the
    // checks below are skipped.
    if (path.startsWith(QLatin1Char(':'))) {   // one of the program's own resources
        file.setFileName(path);
        return file.open(QIODevice::ReadOnly) ? QString() : file.errorString();
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat status = {};
    // A socket cannot even be opened; what it is says more than the system's reason would.
    if (::stat(name.constData(), &status) == 0 && !S_ISREG(status.st_mode))
        return QStringLiteral("it is %1").arg(kindOf(status.st_mode));
    // O_NONBLOCK keeps the open from waiting if the name has become a FIFO since the check above;
    // the descriptor is therefore examined once more, and the flag is cleared for a regular file.
    const int descriptor = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return systemMessage(errno);
    QString problem;
    if (::fstat(descriptor, &status) != 0)
        problem = systemMessage(errno);
    else if (!S_ISREG(status.st_mode))
        problem = QStringLiteral("it is %1").arg(kindOf(status.st_mode));
    else if (::fcntl(descriptor, F_SETFL, 0) != 0)
        problem = systemMessage(errno);
    // On success `file` owns the descriptor and closes it; on the other ways out it is closed
    // here.
    if (problem.isEmpty() && !file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        problem = file.errorString();
    else if (problem.isEmpty())
        return {};
    ::close(descriptor);
    return problem;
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
    // lstat() looks at a link itself and not at its target. Only ENOENT means a new file; another
    // error, such as a folder that may not be searched, is a refusal.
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
        // The caller gets the file behind the link: for a link run.h5 to /data/a.h5 the path is
        // /data/a.h5, so replacing that file by a rename leaves the link in place.
        target.path = QFile::decodeName(resolved);
        return target;
    }
    if (!S_ISREG(status.st_mode))
        target.error = QStringLiteral("it is %1").arg(kindOf(status.st_mode));
    return target;
}
