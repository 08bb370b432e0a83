// The measurement settings as rows of a form: the main window's settings group and the parameter
// window's stand-alone page lay out the same rows, so both take their names, captions and units
// from here. Each window arranges the rows in its own way.
#pragma once

// A field or a check box: its control's objectName, its caption and its unit (none when null).
struct SettingsRow {
    const char *name;
    const char *caption;
    const char *unit = nullptr;
};

// A caption over two boxes that are each other's opposite.
struct SettingsPairRow {
    const char *caption;
    SettingsRow first;
    SettingsRow second;
};

namespace settings_rows {

inline constexpr SettingsRow General[] = {
    {"edtStartPixel", "Start pixel"},
    {"edtStopPixel", "Stop pixel"},
    {"edtIntegrationTime", "Integration time", "ms"},
    {"edtIntegrationDelay", "Integration Delay", "ns"},
    {"edtNrOfAverages", "Number of averages"},
    {"edtSaturationLevel", "Saturation detection"},
};

inline constexpr const char *TriggerTitle = "Trigger Settings";
inline constexpr SettingsPairRow Trigger[] = {
    {"Trigger mode", {"chkTrigModeHw", "Hardware"}, {"chkTrigModeSw", "Software"}},
    {"Trigger source", {"chkTrigSourceExtHw", "External"}, {"chkTrigSourceSync", "Synchronized"}},
    {"Trigger type", {"chkTrigTypeEdge", "Edge"}, {"chkTrigTypeLevel", "Level"}},
};

// The percentage has no caption of its own: the box beside or above it names it.
inline constexpr const char *DarkCorrectionTitle = "Dark Correction Settings";
inline constexpr SettingsRow DarkCorrectionEnable = {"chkEnableDarkCorrection", "Enable"};
inline constexpr SettingsRow DarkCorrectionPercent = {"edtDarkHist", "", "% "};

inline constexpr const char *SmoothingTitle = "Smoothing Settings";
inline constexpr SettingsRow Smoothing[] = {
    {"edtSmoothModel", "Model"},
    {"edtSmoothPix", "Nr Of Pixels"},
};

inline constexpr const char *ControlTitle = "Control Settings";
inline constexpr SettingsRow Control[] = {
    {"edtFlashesPerScan", "Flashes per Scan"},
    {"edtLaserDelay", "Laser delay", "ns"},
    {"edtLaserWidth", "Laser width", "ns"},
    {"edtLaserWavelength", "Laser wavelength", "nm"},
};
inline constexpr SettingsRow RamSpectra = {"edtRamSpectra", "Spectra stored to RAM"};

}  // namespace settings_rows
