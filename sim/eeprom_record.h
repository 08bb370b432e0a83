// The EEPROM parameter record of a simulated spectrometer: its factory content and the facts
// the library reads back from it.
//
// The record is longer than the DeviceParameters the program knows: from byte
// sizeof(DeviceParameters) on, the tail belongs to the library (a signature, the serial and
// detector it was made for, and reserved bytes). The library stores whatever tail it is given.
#pragma once

#include "detector.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mx7730sim {

constexpr uint32_t RecordLength = 49664;
constexpr uint16_t RecordVersion = 3;

using RecordImage = std::vector<uint8_t>;

// A complete, plausible record as the factory writes it for this device.
RecordImage factoryRecord(const std::string &serial, uint8_t detectorCode, uint16_t pixels);

// Whether an image has the length and StructureLength of a record of this library.
bool hasRecordShape(const RecordImage &image);

// The wavelength polynomial as stored (X1..X4 of Detector.WaveLengthCalibration).
WavelengthPolynomial storedWavelengthPolynomial(const RecordImage &image);

}  // namespace mx7730sim
