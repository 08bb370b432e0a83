// What the recording tests share: a header of a small made-up run, spectra to record, and
// bit-for-bit comparison.
#pragma once

#include "recording/recording_layout.h"
#include "recording/recording_reader.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// The fields get differing, mostly non-zero values, so that one left out or swapped shows when the
// header is read back.
inline RecordingHeader smallRunHeader(std::size_t pixels = 16)
{
    RecordingHeader header;
    header.programName = QStringLiteral("recorder-tests");
    header.programVersion = QStringLiteral("0.1.0");
    header.startTime = QStringLiteral("2026-12-15T10:00:00.000+01:00");
    header.serialNumber = QStringLiteral("2301001U1");
    header.detectorName = QStringLiteral("TCD1304");
    header.detectorCode = 5;
    header.pixelCount = 3648;
    header.fpgaVersion = QStringLiteral("1.0.0.0");
    header.firmwareVersion = QStringLiteral("2.1.0.3");
    header.libraryVersion = QStringLiteral("9.9.9.9");
    // Gives the fields not set below, and any padding, a known value; tests compare the structure
    // with memcmp.
    std::memset(&header.settings, 0, sizeof header.settings);
    header.settings.StartPixel = 100;
    // The last pixel is included: 16 pixels from 100 end at 115.
    header.settings.StopPixel = uint16_t(100 + pixels - 1);
    header.settings.IntegrationTime = 2.5f;
    header.settings.IntegrationDelay = 7;
    header.settings.NrOfAverages = 3;
    header.settings.DarkCorrection.HistPercent = 42;
    header.settings.Trigger.Type = 1;
    // The bytes of this value and of LaserDelay differ from each other, so a wrong byte order
    // would be seen.
    header.settings.Control.FlashesPerScan = 0x1234;
    header.settings.Control.LaserDelay = 0x01020304;
    header.settings.Control.LaserWidth = 480;
    header.settings.Control.LaserWavelength = 785.25f;
    header.settings.Control.RamSpectra = 9;
    header.parameterRecord.resize(300);
    for (std::size_t i = 0; i < header.parameterRecord.size(); ++i)
        header.parameterRecord[i] = uint8_t(i * 7 + 3);
    header.firstPixel = 100;
    // The tiny square term fills the low bits of the double, so wavelengths stored as float would
    // not come back the same.
    for (std::size_t i = 0; i < pixels; ++i)
        header.wavelengths.push_back(200.0 + 0.25 * double(i) + 1e-9 * double(i * i));
    return header;
}

// Spectra as the library could deliver them.
struct SpectrumRows {
    // Taken from the spectrum added last. All spectra must have the same length, because row r is
    // looked up at r * pixels.
    std::size_t pixels = 0;
    std::vector<double> values;    // rows x pixels
    std::vector<uint8_t> flags;
    std::vector<uint32_t> timeStamps;
    std::vector<uint32_t> sequence;
    std::vector<int64_t> hostTimes;

    std::size_t rows() const { return timeStamps.size(); }
    void add(const std::vector<double> &spectrum, uint32_t timeStamp, uint32_t number)
    {
        pixels = spectrum.size();
        values.insert(values.end(), spectrum.begin(), spectrum.end());
        // Counts from 60000 up get a flag between 1 and 255, others 0. The remainder is taken
        // before 1 is added, so a flag never wraps to 0: number 1 at pixel 254 gives 1 + 255 % 255
        // = 1.
        for (std::size_t i = 0; i < spectrum.size(); ++i)
            flags.push_back(spectrum[i] >= 60000.0 ? uint8_t(1 + (number + i) % 255) : uint8_t(0));
        timeStamps.push_back(timeStamp);
        sequence.push_back(number);
        hostTimes.push_back(int64_t(1797000000) * 1000000000 + int64_t(timeStamp) * 10000);
    }
};

// Every value is a whole number from 0 to 65535, so it fits uint16. In row 0, pixel 1 is 4099,
// pixel 15 is 61485 and so flagged, and pixel 16 wraps to 48.
inline SpectrumRows wholeSpectra(std::size_t rows, std::size_t pixels)
{
    SpectrumRows spectra;
    for (std::size_t r = 0; r < rows; ++r) {
        std::vector<double> spectrum(pixels);
        for (std::size_t i = 0; i < pixels; ++i)
            spectrum[i] = double((r * 977 + i * 4099) % 65536);
        spectra.add(spectrum, uint32_t(1000 + 370 * r), uint32_t(r + 1));
    }
    return spectra;
}

// Compares bytes because == would call a NaN different from itself and -0.0 the same as 0.0.
inline bool sameBits(const double *a, const double *b, std::size_t count)
{
    return std::memcmp(a, b, count * sizeof(double)) == 0;
}

// Every row of `spectra` read back from `path`, bit for bit.
inline void expectRecorded(const QString &path, const SpectrumRows &spectra)
{
    // Opens the file afresh, so the writer must have finished it. The size checks come first
    // because the comparisons below rely on them.
    RecordingReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.error().toStdString();
    ASSERT_EQ(reader.spectrumCount(), spectra.rows());
    ASSERT_EQ(reader.pixels(), spectra.pixels);
    RecordedSpectrum row;
    for (std::size_t r = 0; r < spectra.rows(); ++r) {
        ASSERT_TRUE(reader.read(r, row)) << reader.error().toStdString();
        EXPECT_TRUE(sameBits(row.counts.data(), &spectra.values[r * spectra.pixels], spectra.pixels)) << "row " << r;
        EXPECT_EQ(0, std::memcmp(row.saturated.data(), &spectra.flags[r * spectra.pixels], spectra.pixels)) << "row " << r;
        EXPECT_EQ(row.timeStamp, spectra.timeStamps[r]);
        EXPECT_EQ(row.sequence, spectra.sequence[r]);
    }
}
