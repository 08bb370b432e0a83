/*
 * Loads a whole recording into flat arrays with one row per spectrum. The header and spectrum
 * count size the arrays, the time line is checked against that count, and then each spectrum is
 * copied into its row. The first failure throws, so a caller never gets a partly filled result.
 */
#include "recording_file.h"

#include "device_errors.h"
#include "recording/recording_reader.h"

#include <algorithm>
#include <cstring>

RecordingContents readRecording(const QString &path)
{
    RecordingReader reader;
    if (!reader.open(path))
        throw FileError(reader.error());
    RecordingContents contents;
    contents.header = reader.header();
    const std::size_t pixels = reader.pixels();
    contents.rows = std::size_t(reader.spectrumCount());
    contents.counts.resize(contents.rows * pixels);
    contents.saturated.resize(contents.rows * pixels);
    if (!reader.readTimeline(contents.timestamps, contents.sequence))
        throw FileError(reader.error());
    if (contents.timestamps.size() != contents.rows || contents.sequence.size() != contents.rows)
        throw FileError(QStringLiteral("%1: the time line does not hold one entry per spectrum").arg(path));
    RecordedSpectrum spectrum;
    for (std::size_t row = 0; row < contents.rows; ++row) {
        if (!reader.read(row, spectrum))
            throw FileError(reader.error());
        // Checked before the copy, because memcpy reads `pixels` values however short the vector
        // is.
        if (spectrum.counts.size() != pixels || spectrum.saturated.size() != pixels)
            throw FileError(QStringLiteral("%1: spectrum %2 does not hold one value per pixel").arg(path).arg(row));
        std::memcpy(&contents.counts[row * pixels], spectrum.counts.data(), pixels * sizeof(double));
        // Row r starts at r * pixels: with 4 pixels, row 2 fills 8 to 11. Nonzero flags become 1.
        std::transform(spectrum.saturated.begin(), spectrum.saturated.end(), &contents.saturated[row * pixels],
                       [](uint8_t flag) { return uint8_t(flag != 0); });
    }
    return contents;
}
