// Whether a path names something a file may be written to or read from: a regular file (through
// symbolic links), or nothing yet for a write. A device, FIFO, socket or directory is refused
// before anything is opened, so that a typing slip never writes over a disk nor waits on a FIFO.
#pragma once

#include <QString>

struct WriteTarget {
    QString path;    // where the bytes go: the regular file a symbolic link ends at, or the path itself
    QString error;   // why nothing may be written there ("it is a FIFO"); empty when it may
    bool ok() const { return error.isEmpty(); }
};

// The target of writing to `path`.
WriteTarget writeTarget(const QString &path);

// Why `path` is not a file to read ("it is a FIFO"); empty when it is one, or when it does not
// exist (opening it then says so).
QString readTargetProblem(const QString &path);

// The system's message for the error number `code`, e.g. "No space left on device".
QString systemMessage(int code);
