// A file written block by block, each block whole or not at all: a block that does not fit is
// cut off again, so that what the file holds after a failure (a full disk, a size limit) ends with
// the last whole block. Standard output takes the blocks as they come.
#pragma once

#include <QByteArray>
#include <QString>

class BlockFile {
public:
    BlockFile() = default;
    ~BlockFile();
    BlockFile(const BlockFile &) = delete;
    BlockFile &operator=(const BlockFile &) = delete;

    // Empty when opened (the file emptied), otherwise why not. Only a regular file or a new
    // name is opened; an empty path is standard output.
    QString open(const QString &path);
    // The file's name for messages: the path, or "standard output".
    const QString &name() const { return m_name; }

    // Empty when the whole block was written, otherwise why not (the file then ends as before).
    QString write(const QByteArray &block);
    // Flushes the file to the disk and closes it; empty when done, otherwise why not.
    QString close();

private:
    int m_descriptor = -1;
    bool m_regular = false;
    qint64 m_size = 0;
    QString m_name;
};
