// A file written whole or not at all: the bytes go to a new file beside the target, which is
// written, flushed to the disk and checked at every step before it takes the target's name. On
// any failure the new file is removed, an older file under the name stays as it was, and the
// caller gets the system's reason ("No space left on device").
#pragma once

#include <QByteArray>
#include <QString>

// Writes `bytes` as the file `path`; empty when done, otherwise why not (the reason alone, for
// the caller's "Cannot write <path>: <reason>"). Only a regular file or a new name is written.
QString writeWholeFile(const QString &path, const QByteArray &bytes);
