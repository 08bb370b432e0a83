// One EEPROM image per device on disk, so that the board keeps its records between runs.
//
// The file holds the record followed by an 8-byte trailer ("MXEE" and the CRC-32 of the
// record). It is replaced atomically: written to a temporary file in the same folder, flushed
// to the disk, renamed over the old one, and the folder flushed. A crash at any point leaves
// either the old or the new record. Writers hold the device's image lock (state_locks.h), so two
// processes never replace one image at once; readers take no lock, as the rename swaps the whole
// file.
#pragma once

#include "eeprom_record.h"

#include <string>

namespace mx7730sim {

enum class LoadOutcome { Loaded, Missing, Damaged };

std::string defaultStateFolder();
std::string recordFilePath(const std::string &folder, const std::string &serial);

// Fills `image` only when the outcome is Loaded. Removes temporary files that writers killed
// mid-write left behind.
LoadOutcome loadRecordFile(const std::string &path, RecordImage &image);

// Creates the folder when needed. On failure `error` tells why and the old file is untouched.
bool saveRecordFile(const std::string &path, const RecordImage &image, std::string &error);

}  // namespace mx7730sim
