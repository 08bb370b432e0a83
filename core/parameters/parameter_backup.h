// Copies of the parameter record as a device held it before each write, so that a wrong write
// can be undone. One folder per device below the user's data folder; each copy is the record's
// bytes exactly as the library delivered them, beside a SHA-256 checksum file in the format of
// `sha256sum`; both written atomically, never deleted by the program.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

class ParameterBackups {
public:
    // Below `root`; the default is <user data folder>/mx7730/parameter-backups.
    explicit ParameterBackups(QString root = defaultRoot());
    static QString defaultRoot();

    struct Saved {
        bool ok = false;
        QString path;    // the record's file (where it was to go, on failure)
        QString error;   // why it could not be saved
    };
    // Saves `bytes` as the record of the device `serialNumber` at `time` (UTC in the name).
    Saved save(const QString &serialNumber, const std::vector<uint8_t> &bytes,
               const QDateTime &time = QDateTime::currentDateTimeUtc()) const;

    // The folder of one device; a serial number's characters that could leave or name another
    // folder are replaced, so the library's text never steers the path.
    QString folderOf(const QString &serialNumber) const;

    struct Backup {
        QString path;
        QDateTime time;   // UTC, from the file's name
        int sequence;     // 1, or n for the n-th backup made within the same millisecond
    };
    // The backups of the device `serialNumber`, newest first.
    std::vector<Backup> list(const QString &serialNumber) const;

    // The serial number as it stands in folder and file names.
    static QString nameOf(const QString &serialNumber);
    // The serial number's name and the time of a backup's file name; false for a name save()
    // does not make.
    static bool parseFileName(const QString &fileName, QString &serialName, QDateTime &time, int *sequence = nullptr);
    // Why the checksum file beside `path` does not vouch for `bytes`; empty when it does.
    static QString checksumProblem(const QString &path, const QByteArray &bytes);

private:
    QString m_root;
};

// The checksum file's line for `bytes` saved as `fileName`: "<sha256 hex>  <file name>\n".
QByteArray checksumLine(const QByteArray &bytes, const QString &fileName);
