// The parameter record's fields named as the record declares them: "Detector.SensorType",
// "StandAlone.Meas.IntegrationTime", "Detector.WaveLengthCalibration[2]",
// "TemperatureSensors[1][4]". Each path is one value, shown and converted back by the rule of
// the parameter window's control for those bytes (parameter_fields), so a value typed here and
// the same text typed in the window give the same record.
#pragma once

#include "parameters/parameter_fields.h"

#include <QJsonValue>
#include <QString>
#include <cstdint>
#include <vector>

namespace record_paths {

struct RecordField {
    QString path;
    // The conversion: the window's field for these bytes, narrowed to this one value (an entry
    // of a memo is converted as one line of it). A field the window never writes back keeps
    // its bytes and is shown as a plain integer.
    parameter_fields::Field field;
    bool writable = false;
};

// Every value of the record, in record order, arrays entry by entry.
const std::vector<RecordField> &recordFields();

// The record's members as declared: one value, or an array of one or two dimensions whose
// entries are `rows` x `columns` consecutive fields of recordFields() from `firstField` on.
struct RecordMember {
    QString path;
    std::size_t firstField;
    int rows;      // 0: one value
    int columns;   // 0: one dimension
};
const std::vector<RecordMember> &recordMembers();

// The field of `path`; nullptr when the record has no such value. An array named without its
// indices is not a value.
const RecordField *findField(const QString &path);
// The values of `path`: the one field, or every entry of an array named without indices.
std::vector<const RecordField *> fieldsOfPath(const QString &path);

// The value as the window shows it.
QString fieldText(const RecordField &field, const uint8_t *record);

// Stores `text` into the record. A text equal to the one shown keeps the bytes as they are (the
// display rounds). Throws ConversionError with the window's message when the text does not
// convert, and for a field that cannot be written; the record is then unchanged.
void storeFieldText(const RecordField &field, const QString &text, uint8_t *record);

// A value of `path` as the window shows it (fieldText, or a comparison's value), for JSON: a
// number where the field holds one, else the text. Paths that name no field keep their text.
QJsonValue fieldJsonValue(const QString &path, const QString &text);

} // namespace record_paths
