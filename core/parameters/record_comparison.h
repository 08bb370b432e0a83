// Two parameter records side by side: the fields that differ, each with its value in both.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

struct FieldComparison {
    QString path;     // the record path, "bytes N to M" past the known fields, or "length"
    QString first;    // the value in the first record
    QString second;   // and in the second
};

// The differing fields in record order, each valued as the parameter window shows it; where the
// window's texts are the same for different bytes (the display rounds), the exact values of the
// record's JSON text. Bytes past the known fields are compared in differing stretches, in hex.
// Empty when the two are the same bytes.
std::vector<FieldComparison> compareRecords(const std::vector<uint8_t> &first, const std::vector<uint8_t> &second);

// "3 fields differ: Detector.SensorType, Detector.WaveLengthCalibration[0], ..." naming at most
// `named` paths; "no field differs" when none does.
QString comparisonSummary(const std::vector<FieldComparison> &differences, int named = 5);
