// What a recording holds beside its spectra, and where in the file each thing lives: one place
// for the writer and the reader, and what the README describes.
#pragma once

#include "mx7730.h"

#include <QString>

#include <cstdint>
#include <vector>

// A dark or reference spectrum the live spectrum was corrected with: one value per pixel from
// firstPixel on. Empty: none was used.
struct RecordedCorrection {
    std::vector<double> counts;
    uint16_t firstPixel = 0;
    int32_t spectra = 0;   // averaged into it
    QString taken;         // ISO 8601 with offset
};

// The run as the session knew it when recording began.
struct RecordingHeader {
    QString programName;
    QString programVersion;
    QString startTime;               // ISO 8601 with offset
    QString serialNumber;
    QString detectorName;
    uint8_t detectorCode = 0;
    uint16_t pixelCount = 0;         // of the device
    QString fpgaVersion, firmwareVersion, libraryVersion;
    MeasurementSettings settings{};  // as the device accepted them
    std::vector<uint8_t> parameterRecord;   // the whole record as read; may be empty
    uint16_t firstPixel = 0;         // of the recorded range
    std::vector<double> wavelengths; // nm, one per recorded pixel
    RecordedCorrection dark, reference;
    // The mode the run was measured in ("counts", "dark", "transmittance", "absorbance"); the
    // counts are stored as measured whatever it is. Empty: not said (older files).
    QString mode;
};

namespace recording_layout {

inline constexpr const char *Entry = "/entry";
inline constexpr const char *Detector = "/entry/instrument/detector";
inline constexpr const char *Settings = "/entry/instrument/detector/measurement_settings";
inline constexpr const char *Data = "/entry/data";
inline constexpr const char *Counts = "/entry/data/counts";
inline constexpr const char *Saturated = "/entry/data/saturated";
inline constexpr const char *Timestamp = "/entry/data/timestamp";
inline constexpr const char *Sequence = "/entry/data/sequence";
// The computer's clock when each spectrum was fetched, to align the recordings of several devices
// made together; files written before it was kept have none.
inline constexpr const char *HostTime = "/entry/data/host_time";
inline constexpr const char *HostTimeUnit = "ns since 1970-01-01 UTC";
inline constexpr const char *Wavelength = "/entry/data/wavelength";
inline constexpr const char *Pixel = "/entry/data/pixel";
// The dark and reference in use, when there were: counts with `first_pixel`, `spectra_averaged`
// and `taken` attributes.
inline constexpr const char *Dark = "/entry/instrument/dark";
inline constexpr const char *Reference = "/entry/instrument/reference";
inline constexpr const char *Mode = "/entry/instrument/mode";
// On /entry: spectra the recorder had to drop, and whether the recording was closed in order.
inline constexpr const char *NotStoredAttribute = "spectra_not_stored";
inline constexpr const char *TimestampUnit = "10 us";
inline constexpr std::size_t TimeTextLength = 40;

}  // namespace recording_layout

namespace recording_layout {

// The measurement settings, one scalar dataset per field, named as in the record.
struct SettingsField {
    const char *name;
    std::size_t offset;   // in MeasurementSettings
    enum Type { U8, U16, U32, F32 } type;
};
inline constexpr SettingsField SettingsFields[] = {
    {"StartPixel", 0, SettingsField::U16},
    {"StopPixel", 2, SettingsField::U16},
    {"IntegrationTime", 4, SettingsField::F32},
    {"IntegrationDelay", 8, SettingsField::U32},
    {"NrOfAverages", 12, SettingsField::U32},
    {"DarkCorrection.Enable", 16, SettingsField::U8},
    {"DarkCorrection.HistPercent", 17, SettingsField::U8},
    {"Smoothing.SmoothPix", 18, SettingsField::U16},
    {"Smoothing.SmoothModel", 20, SettingsField::U8},
    {"SaturationDetection", 21, SettingsField::U8},
    {"Trigger.Mode", 22, SettingsField::U8},
    {"Trigger.Source", 23, SettingsField::U8},
    {"Trigger.Type", 24, SettingsField::U8},
    {"Control.FlashesPerScan", 25, SettingsField::U16},
    {"Control.LaserDelay", 27, SettingsField::U32},
    {"Control.LaserWidth", 31, SettingsField::U32},
    {"Control.LaserWavelength", 35, SettingsField::F32},
    {"Control.RamSpectra", 39, SettingsField::U16},
};

}  // namespace recording_layout
