// Names of the detector types of Detector.SensorType (codes 1 to 18).
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

constexpr int DetectorTypeCount = 18;

// The name the main window shows: "TCD1304", "HAMS10420_2048x64"; "???????" for an unknown code.
QString detectorName(uint8_t code);

// The parameter editor's list, in code order (entry = code - 1), dimensions with an upper-case
// "X": "HAMS10420_2048X64".
QStringList detectorListNames();
