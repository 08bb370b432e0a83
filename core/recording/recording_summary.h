// What a recording says about its run, for the recording window and the command line's `show`:
// figures from its time line, its header and figures as labelled lines, and what a spectrum of it
// exported as CSV names.
#pragma once

#include "recording/recording_layout.h"
#include "spectrum/spectrum_export.h"

#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <vector>

class RecordingReader;

// Figures of the time stamps and numbers of a recording's spectra, taken in one part after the
// other, so that a file still being written is followed without reading it all again.
class TimelineFigures {
public:
    void add(const uint32_t *timeStamps, const uint32_t *sequence, std::size_t rows);

    uint64_t rows() const { return m_rows; }
    // Numbers left out between spectra (and before the first): measurements of the run that the
    // file does not hold.
    uint64_t missing() const { return m_missing; }
    // Spectra whose number does not rise above the one before: a damaged or altered file.
    uint64_t outOfOrder() const { return m_outOfOrder; }
    uint32_t firstTimeStamp() const { return m_first; }
    // From the first spectrum to the last, by the device's clock (10 us units, across wrap-arounds).
    double seconds() const { return double(m_span) * 1e-5; }
    // 0 with fewer than two spectra.
    double meanIntervalMs() const;
    double spectraPerSecond() const;

private:
    uint64_t m_rows = 0;
    uint64_t m_missing = 0;
    uint64_t m_outOfOrder = 0;
    uint64_t m_span = 0;
    uint32_t m_first = 0;
    uint32_t m_lastStamp = 0;
    uint32_t m_lastNumber = 0;
};

struct RecordingLine {
    QString name;
    QString value;
    QString key;      // for JSON: lower camel case
    QJsonValue json;  // the value for JSON: a number where it is one
    bool setting = false;   // a measurement setting, named as in the record
};

// The header, the run's settings and the figures of an open recording.
std::vector<RecordingLine> describeRecording(const RecordingReader &reader, const TimelineFigures &figures,
                                             uint64_t fileBytes);

// A file size as the status bar and the recording window show it: bytes, kB, MB or GB.
QString fileSizeText(uint64_t bytes);

// What an exported recorded spectrum names: the device and settings of the recording, its time
// stamp, and its time: the recording's start plus the device's time since the first spectrum.
SpectrumInfo recordedSpectrumInfo(const RecordingHeader &header, uint32_t timeStamp, uint32_t firstTimeStamp);
