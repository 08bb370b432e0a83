// A parameter record kept in a file, read back for a comparison, a restore or an import: a
// backup (the record's bytes beside their checksum), a dump (the bytes alone), or JSON text.
#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>
#include <vector>

struct RecordFile {
    enum class Kind { Backup, Bytes, Json };
    Kind kind = Kind::Bytes;
    std::vector<uint8_t> bytes;
    // The device the record was read from, as the file names it: a backup's serial number as it
    // stands in its name, the serialNumber of JSON text; empty when the file does not say.
    QString serialName;
};

class RecordFileError : public std::runtime_error {
public:
    explicit RecordFileError(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// JSON text when the file begins with '{', otherwise the record's bytes: as long as a record can
// be, with a StructureLength that says so. A file with a checksum file beside it is a backup,
// refused when the checksum does not match. Throws RecordFileError with the reason, the file's
// path first.
RecordFile readRecordFile(const QString &path);

// Why the record of `file` may be another device's than that of the device `serialNumber`,
// which holds `deviceRecord`: another serial number, none named, or another detector. The serial
// number is the one inside the record, where the library's tail of the device's own record names
// it; the file's name or its JSON's serialNumber only where the tail does not. Empty when it is
// the same device's.
QString otherDeviceReason(const RecordFile &file, const QString &serialNumber, const std::vector<uint8_t> &deviceRecord);
