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

struct Replacement {
    LoadOutcome found = LoadOutcome::Damaged;   // what the second look under the image lock found
    std::string keptAs;                         // where the damaged file now is; empty: left in place
    std::string error;                          // why it was not kept, or not replaced
};

// For an image that loadRecordFile found damaged. Under the image lock it looks again, since
// another process may have replaced it meanwhile: a good image is loaded into `image` as it is.
// A damaged one is kept beside as <path>.damaged-<YYYYMMDDTHHMMSS>[-n] and `replacement` is
// written in its place; one that cannot be kept stays as it is. `image` gets `replacement`
// unless a good image was found.
Replacement replaceDamagedRecordFile(const std::string &path, const RecordImage &replacement, RecordImage &image);

}  // namespace mx7730sim
