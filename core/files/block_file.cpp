/*
 * Writes blocks to a descriptor and keeps in m_size the length of the whole blocks so far, the
 * point to which a failed write is cut back. open() has to succeed before write(). Standard output
 * shares the write loop but is never cut back, flushed to disk or closed here.
 */
#include "files/block_file.h"

#include "files/file_target.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

BlockFile::~BlockFile()
{
    if (m_descriptor >= 0 && m_regular)
        ::close(m_descriptor);
}

QString BlockFile::open(const QString &path)
{
    if (path.isEmpty()) {
        m_descriptor = STDOUT_FILENO;
        m_name = QStringLiteral("standard output");
        return {};
    }
    m_name = path;
    const WriteTarget target = writeTarget(path);
    if (!target.ok())
        return target.error;
    // Opened without truncating and without waiting, so that what turned up under the name since
    // the check is still refused untouched.
    const int descriptor = ::open(QFile::encodeName(target.path).constData(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return systemMessage(errno);
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        const int failure = errno;
        ::close(descriptor);
        return S_ISREG(status.st_mode) ? systemMessage(failure) : QStringLiteral("it is not a regular file");
    }
    // The file is emptied only now that the descriptor is known to be a regular file; clearing the
    // flags takes O_NONBLOCK off again for the writes.
    if (::ftruncate(descriptor, 0) != 0 || ::fcntl(descriptor, F_SETFL, 0) != 0) {
        const int failure = errno;
        ::close(descriptor);
        return systemMessage(failure);
    }
    m_descriptor = descriptor;
    m_regular = true;
    m_size = 0;
    return {};
}

QString BlockFile::write(const QByteArray &block)
{
    if (m_descriptor < 0)
        return QStringLiteral("the file is not open");
    if (m_descriptor == STDOUT_FILENO)
        std::fflush(stdout);   // what the program printed before comes first
    const char *bytes = block.constData();
    qsizetype left = block.size();
    // A write may take just part of the block, so the loop goes on with the rest; an interrupted
    // call is repeated.
    while (left > 0) {
        const ssize_t written = ::write(m_descriptor, bytes, std::size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0) {
            const int failure = errno;
            // With two blocks of 100 bytes written and a third failing after 40, the file is cut
            // from 240 back to 200. The offset must go back as well, or the next block would start
            // at 240 and leave a gap.
            if (m_regular && ::ftruncate(m_descriptor, m_size) == 0)
                ::lseek(m_descriptor, m_size, SEEK_SET);
            return systemMessage(failure);
        }
        bytes += written;
        left -= written;
    }
    m_size += block.size();
    return {};
}

QString BlockFile::close()
{
    if (m_descriptor < 0 || !m_regular) {
        m_descriptor = -1;
        return {};
    }
    // The first failure is the one reported; the descriptor is closed even when the flush failed.
    int failure = ::fsync(m_descriptor) == 0 ? 0 : errno;
    if (::close(m_descriptor) != 0 && failure == 0)
        failure = errno;
    m_descriptor = -1;
    return failure == 0 ? QString() : systemMessage(failure);
}
