// A recording read whole through the core's reader, for mx7730.open_recording.
#pragma once

#include "recording/recording_layout.h"

#include <QString>

#include <cstdint>
#include <vector>

struct RecordingContents {
    RecordingHeader header;
    std::size_t rows = 0;
    std::vector<double> counts;       // rows x pixels
    std::vector<uint8_t> saturated;   // rows x pixels, 0 or 1
    std::vector<uint32_t> timestamps, sequence;
};

// Throws FileError with the reader's message for a file that is not a readable recording.
RecordingContents readRecording(const QString &path);
