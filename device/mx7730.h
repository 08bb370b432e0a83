// Binding of the MX7730 device library (libmx7730.so): operations, records and constants.
//
// The records cross the boundary to the library and are stored inside the board, so their
// layouts are fixed to the byte: packed, little-endian, checked at compile time below.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(MX7730_BUILDING_LIBRARY)
#define MX7730_API __attribute__((visibility("default")))
#else
#define MX7730_API
#endif

// Handle of an activated device; InvalidDeviceHandle means none is active or activation failed.
using DeviceHandle = int32_t;
constexpr DeviceHandle InvalidDeviceHandle = 1000;

// Posted to the measuring window once per finished measurement; WParam carries the result code.
constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t MeasurementReadyMessage = WM_USER + 1;

// Result codes the program relies on. Every other code is the library's own.
constexpr int32_t ResultSuccess = 0;
constexpr int32_t ResultInvalidParameter = -1;   // MXS_Measure rejected an argument
constexpr int32_t ResultBufferTooSmall = -9;     // the required size has been written

// DeviceIdentity.Status
enum DeviceStatus : uint8_t {
    StatusUnknown = 0,
    StatusAvailable = 1,
    StatusInUseByApplication = 2,
    StatusInUseByOther = 3,
};

#pragma pack(push, 1)

// One entry of the device list.
struct DeviceIdentity {
    char SerialNumber[10];   // ends at its first NUL or fills all 10 bytes
    char UserText[64];       // the library's own text; the program neither reads nor fills it
    uint8_t Status;          // DeviceStatus
};

struct DarkCorrectionType {
    uint8_t Enable;
    uint8_t HistPercent;
};

struct SmoothingType {
    uint16_t SmoothPix;
    uint8_t SmoothModel;
};

struct TriggerType {
    uint8_t Mode;     // 0 software, 1 hardware
    uint8_t Source;   // 0 external, 1 synchronized
    uint8_t Type;     // 0 edge, 1 level
};

struct ControlSettingsType {
    uint16_t FlashesPerScan;
    uint32_t LaserDelay;       // clock counts of 125/6 ns
    uint32_t LaserWidth;       // clock counts of 125/6 ns
    float LaserWavelength;     // nm
    uint16_t RamSpectra;       // spectra stored in the board's RAM per measurement; 0 = none
};

// Configuration of a measurement run, as MXS_PrepareMeasure takes it.
struct MeasurementSettings {
    uint16_t StartPixel;
    uint16_t StopPixel;          // inclusive
    float IntegrationTime;       // ms
    uint32_t IntegrationDelay;   // count n stands for (n - 1) * 125/6 ns
    uint32_t NrOfAverages;
    DarkCorrectionType DarkCorrection;
    SmoothingType Smoothing;
    uint8_t SaturationDetection;
    TriggerType Trigger;
    ControlSettingsType Control;
};

struct DetectorType {
    uint8_t SensorType;                 // 1..18, see detector_names.h
    uint16_t NrOfPixels;
    float WaveLengthCalibration[5];     // intercept, X1..X4
    uint8_t NLEnable;
    double NLCalibration[8];            // intercept, X1..X7
    double LoCounts;
    double HiCounts;
    float Gain[2];
    uint8_t Reserved[4];                // never read or changed by the program
    float Offset[2];
    float ExtOffset;
    uint16_t DefectivePixels[30];
};

constexpr int CalibrationTableLength = 4096;

struct IrradianceType {
    SmoothingType Smoothing;
    float CalibrationIntTime;
    float Conversion[CalibrationTableLength];
    uint8_t CalibrationType;
    uint32_t FiberDiameter;             // micron
};

struct SpectrumCalibrationType {
    SmoothingType Smoothing;
    float CalibrationIntTime;
    float Conversion[CalibrationTableLength];
};

struct StandAloneType {
    uint8_t Enable;
    MeasurementSettings Meas;
    int16_t NrOfMeasurements;
};

struct TimeStampType {
    uint16_t DateNr;   // FAT date: day bits 0-4, month 5-8, years since 1980 9-15
    uint16_t TimeNr;   // FAT time: half-seconds bits 0-4, minutes 5-10, hours 11-15
};

struct SDCardType {
    uint8_t Enable;
    uint8_t SpectrumType;
    char FileRootName[6];
    TimeStampType TimeStamp;
};

struct TecControlType {
    uint8_t Enable;
    float SetPoint;                     // degrees C
    float DacCoefficients[2];
};

// The parameter record kept in the board's EEPROM: the fields the program knows. The record
// the library hands out may be longer; bytes from sizeof(DeviceParameters) on belong to it.
struct DeviceParameters {
    uint16_t StructureLength;
    uint16_t StructureVersion;
    char UserFriendlyName[64];
    DetectorType Detector;
    IrradianceType Irradiance;
    SpectrumCalibrationType Reflectance;
    float SpectrumCorrection[CalibrationTableLength];
    StandAloneType StandAlone;
    SDCardType SDCard;
    float TemperatureSensors[3][5];     // NTC1, NTC2, thermistor: intercept, X1..X4
    TecControlType TecControl;
};

#pragma pack(pop)

// A window that accepts posted messages. The library may call post() from any of its threads;
// the message is delivered later, in posting order, on the window's own thread.
extern "C" {
typedef struct MessageWindow {
    void (*post)(struct MessageWindow *window, uint32_t message, intptr_t wParam, intptr_t lParam);
} MessageWindow;

MX7730_API int32_t MXS_Init(int16_t port);
MX7730_API int32_t MXS_Register(MessageWindow *window);
MX7730_API int32_t MXS_Done(void);
MX7730_API int32_t MXS_GetNrOfDevices(void);
MX7730_API int32_t MXS_GetList(uint32_t listSize, uint32_t *requiredSize, DeviceIdentity *list);
MX7730_API int32_t MXS_Activate(DeviceIdentity *identity);
MX7730_API int32_t MXS_Deactivate(int32_t handle);
MX7730_API int32_t MXS_GetVersionInfo(int32_t handle, char *fpga, char *firmware, char *library);
MX7730_API int32_t MXS_GetNumPixels(int32_t handle, uint16_t *pixels);
MX7730_API int32_t MXS_GetParameter(int32_t handle, uint32_t size, uint32_t *requiredSize,
                                    DeviceParameters *record);
MX7730_API int32_t MXS_SetParameter(int32_t handle, const DeviceParameters *record);
MX7730_API int32_t MXS_GetLambda(int32_t handle, double *wavelengths);
MX7730_API int32_t MXS_PrepareMeasure(int32_t handle, const MeasurementSettings *settings);
MX7730_API int32_t MXS_Measure(int32_t handle, MessageWindow *window, int16_t count);
MX7730_API int32_t MXS_StopMeasure(int32_t handle);
MX7730_API int32_t MXS_GetScopeData(int32_t handle, uint32_t *timeStamp, double *spectrum);
MX7730_API int32_t MXS_GetSaturatedPixels(int32_t handle, uint8_t *saturated);
MX7730_API int32_t MXS_SetPrescanMode(int32_t handle, bool on);
MX7730_API int32_t MXS_SetDigOut(int32_t handle, uint8_t port, uint8_t value);
MX7730_API int32_t MXS_SetPwmOut(int32_t handle, uint8_t port, uint32_t frequency, uint8_t duty);
MX7730_API int32_t MXS_GetDigIn(int32_t handle, uint8_t port, uint8_t *value);
MX7730_API int32_t MXS_SetAnalogOut(int32_t handle, uint8_t port, float value);
MX7730_API int32_t MXS_GetAnalogIn(int32_t handle, uint8_t port, float *value);
}

// Sizes the versions buffers of MXS_GetVersionInfo must have.
constexpr int VersionTextLength = 16;
// The shortest parameter record the program works with, and the longest a 16-bit
// StructureLength can describe.
constexpr uint32_t MinimumParameterRecordSize = 49556;
constexpr uint32_t MaximumParameterRecordSize = 65535;

// The layouts, to the byte.
static_assert(sizeof(DeviceIdentity) == 75);
static_assert(offsetof(DeviceIdentity, Status) == 74);

static_assert(sizeof(MeasurementSettings) == 41);
static_assert(offsetof(MeasurementSettings, StopPixel) == 2);
static_assert(offsetof(MeasurementSettings, IntegrationTime) == 4);
static_assert(offsetof(MeasurementSettings, IntegrationDelay) == 8);
static_assert(offsetof(MeasurementSettings, NrOfAverages) == 12);
static_assert(offsetof(MeasurementSettings, DarkCorrection) == 16);
static_assert(offsetof(MeasurementSettings, Smoothing) == 18);
static_assert(offsetof(MeasurementSettings, SaturationDetection) == 21);
static_assert(offsetof(MeasurementSettings, Trigger) == 22);
static_assert(offsetof(MeasurementSettings, Control) == 25);
static_assert(offsetof(MeasurementSettings, Control) + offsetof(ControlSettingsType, LaserDelay) == 27);
static_assert(offsetof(MeasurementSettings, Control) + offsetof(ControlSettingsType, LaserWidth) == 31);
static_assert(offsetof(MeasurementSettings, Control) + offsetof(ControlSettingsType, LaserWavelength) == 35);
static_assert(offsetof(MeasurementSettings, Control) + offsetof(ControlSettingsType, RamSpectra) == 39);

#define MX_DP_OFFSET(member, expected) \
    static_assert(offsetof(DeviceParameters, member) == (expected), #member)
MX_DP_OFFSET(StructureVersion, 2);
MX_DP_OFFSET(UserFriendlyName, 4);
MX_DP_OFFSET(Detector.SensorType, 68);
MX_DP_OFFSET(Detector.NrOfPixels, 69);
MX_DP_OFFSET(Detector.WaveLengthCalibration, 71);
MX_DP_OFFSET(Detector.NLEnable, 91);
MX_DP_OFFSET(Detector.NLCalibration, 92);
MX_DP_OFFSET(Detector.LoCounts, 156);
MX_DP_OFFSET(Detector.HiCounts, 164);
MX_DP_OFFSET(Detector.Gain, 172);
MX_DP_OFFSET(Detector.Reserved, 180);
MX_DP_OFFSET(Detector.Offset, 184);
MX_DP_OFFSET(Detector.ExtOffset, 192);
MX_DP_OFFSET(Detector.DefectivePixels, 196);
MX_DP_OFFSET(Irradiance.Smoothing.SmoothPix, 256);
MX_DP_OFFSET(Irradiance.Smoothing.SmoothModel, 258);
MX_DP_OFFSET(Irradiance.CalibrationIntTime, 259);
MX_DP_OFFSET(Irradiance.Conversion, 263);
MX_DP_OFFSET(Irradiance.CalibrationType, 16647);
MX_DP_OFFSET(Irradiance.FiberDiameter, 16648);
MX_DP_OFFSET(Reflectance.Smoothing.SmoothPix, 16652);
MX_DP_OFFSET(Reflectance.Smoothing.SmoothModel, 16654);
MX_DP_OFFSET(Reflectance.CalibrationIntTime, 16655);
MX_DP_OFFSET(Reflectance.Conversion, 16659);
MX_DP_OFFSET(SpectrumCorrection, 33043);
MX_DP_OFFSET(StandAlone.Enable, 49427);
MX_DP_OFFSET(StandAlone.Meas, 49428);
MX_DP_OFFSET(StandAlone.Meas.StopPixel, 49430);
MX_DP_OFFSET(StandAlone.NrOfMeasurements, 49469);
MX_DP_OFFSET(SDCard.Enable, 49471);
MX_DP_OFFSET(SDCard.SpectrumType, 49472);
MX_DP_OFFSET(SDCard.FileRootName, 49473);
MX_DP_OFFSET(SDCard.TimeStamp.DateNr, 49479);
MX_DP_OFFSET(SDCard.TimeStamp.TimeNr, 49481);
MX_DP_OFFSET(TemperatureSensors, 49483);
MX_DP_OFFSET(TecControl.Enable, 49543);
MX_DP_OFFSET(TecControl.SetPoint, 49544);
MX_DP_OFFSET(TecControl.DacCoefficients, 49548);
#undef MX_DP_OFFSET
static_assert(sizeof(DeviceParameters) == MinimumParameterRecordSize);
static_assert(sizeof(SpectrumCalibrationType) == 16391);
