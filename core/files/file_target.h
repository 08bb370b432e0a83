// Whether a path names something a file may be written to or read from: a regular file (through
// symbolic links), or nothing yet for a write. A device, FIFO, socket or directory is refused
// before anything is opened, so that a typing slip never writes over a disk nor waits on a FIFO.
#pragma once

#include <QFile>
#include <QString>

struct WriteTarget {
    QString path;    // where the bytes go: the regular file a symbolic link ends at, or the path itself
    QString error;   // why nothing may be written there ("it is a FIFO"); empty when it may
    bool ok() const { return error.isEmpty(); }
};

// The target of writing to `path`.
WriteTarget writeTarget(const QString &path);

// Opens the regular file `path` into `file` to read; empty when opened, otherwise why not ("it is
// a FIFO", "No such file or directory"). Opened without waiting, so a FIFO is refused unread. A
// path beginning with ':' is one of the program's resources.
QString openFileToRead(QFile &file, const QString &path);

// The system's message for the error number `code`, e.g. "No space left on device".
QString systemMessage(int code);
