// The whole parameter record as JSON text, exact to the byte, and back.
//
//   {
//     "format": "mx7730 parameter record",
//     "formatVersion": 1,
//     "serialNumber": "2301001U1",
//     "fields": { "<record path>": value, ... },
//     "tail": "<hex>"
//   }
//
// "fields" holds every member of the record by its path (record_paths), an array as a JSON array
// (a two-dimensional one as an array of rows). Values are what the record stores, not what the
// window shows: integers as integers (delays in clock counts, flags and the detector as their
// byte), names as strings of their Latin-1 characters with the trailing NULs left off, floats as
// the shortest decimal that reads back to the same bits, with a ".0" where it would look like an
// integer. JSON has no NaN or infinity, and its readers may turn -0.0 into the integer 0: these
// are the strings "Infinity", "-Infinity", "-0.0" and "NaN(0x7fc00001)", the NaN with its bits
// in hex, 8 digits for a single and 16 for a double ("NaN" alone reads as the usual quiet NaN). "tail" is the record's
// bytes after the known fields in hex. "serialNumber" names the device the record was read from;
// it is optional on import.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace record_paths {
struct RecordField;
}

QByteArray recordToJson(const std::vector<uint8_t> &record, const QString &serialNumber);

// A record read from JSON, every value checked.
struct RecordFromJson {
    std::vector<uint8_t> bytes;
    QString serialNumber;   // empty when the text names none
};

// What is wrong with a record's text: one line per problem, in the order found.
class RecordTextError {
public:
    explicit RecordTextError(QStringList problems) : m_problems(std::move(problems)) {}
    const QStringList &problems() const { return m_problems; }
    QString message() const;

private:
    QStringList m_problems;
};

// Throws RecordTextError naming each unknown, missing, ill-typed or out-of-range value, each array
// of the wrong length, and a StructureLength that does not match the record's length.
RecordFromJson recordFromJson(const QByteArray &text);

// The value of one field as the JSON text holds it: exact where the window's text rounds.
QString exactValueText(const record_paths::RecordField &field, const uint8_t *record);
