// The parameter window on the scripted fake library, with a record whose values the display
// cannot show exactly, so that any silent change of stored bytes shows up.
#pragma once

#include "default_locale.h"   // also prints QString readably
#include "parameter_window.h"
#include "fake_mx7730.h"
#include "session/device_session.h"
#include "session/system_clock.h"
#include "window_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

// A record length beyond the known fields, so the library's own tail is part of every record.
constexpr std::size_t TestRecordSize = MinimumParameterRecordSize + 100;

// Values with more digits than their formats show, check flags other than 0 and 1, a name of all
// 64 characters. Control.RamSpectra is 0 and the detector code valid: the two fields a save
// rewrites on purpose.
inline void fillAwkwardRecord(DeviceParameters &p)
{
    std::memset(p.UserFriendlyName, 'N', sizeof p.UserFriendlyName);
    p.Detector.SensorType = 10;
    p.Detector.NrOfPixels = 2048;
    const float wavelength[5] = {200.123456f, 0.4512345678f, -1.23456789e-6f, 3.3333333e-9f, -7.7777777e-13f};
    std::memcpy(p.Detector.WaveLengthCalibration, wavelength, sizeof wavelength);
    p.Detector.NLEnable = 5;
    for (int i = 0; i < 8; ++i)
        p.Detector.NLCalibration[i] = std::pow(-3.0, -i) * 1.000000123456789;
    p.Detector.LoCounts = 123.456789;
    p.Detector.HiCounts = 65535.123456;
    p.Detector.Gain[0] = 1.234f;
    p.Detector.Gain[1] = std::numeric_limits<float>::quiet_NaN();
    p.Detector.Offset[0] = -0.005f;
    p.Detector.Offset[1] = 12345.678f;
    p.Detector.ExtOffset = -std::numeric_limits<float>::infinity();
    for (int i = 0; i < 30; ++i)
        p.Detector.DefectivePixels[i] = uint16_t(1000 + 7 * i);
    p.Irradiance.Smoothing.SmoothPix = 3;
    p.Irradiance.Smoothing.SmoothModel = 1;
    p.Irradiance.CalibrationIntTime = 12.3456f;
    p.Irradiance.CalibrationType = 2;
    p.Irradiance.FiberDiameter = 600;
    p.Reflectance.Smoothing.SmoothPix = 4;
    p.Reflectance.CalibrationIntTime = 0.123456f;
    // Full-precision singles: scientific(7) shows one digit short of what a single needs.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24) * 3.0f + 0.001f;
    };
    for (int i = 0; i < CalibrationTableLength; ++i) {
        p.Irradiance.Conversion[i] = next();
        p.Reflectance.Conversion[i] = -next();
        p.SpectrumCorrection[i] = next() * 1e-5f;
    }
    p.StandAlone.Enable = 1;
    p.StandAlone.Meas.StartPixel = 10;
    p.StandAlone.Meas.StopPixel = 2000;
    p.StandAlone.Meas.IntegrationTime = 2.345678f;
    p.StandAlone.Meas.IntegrationDelay = 100;   // 2062.5 ns, shown as 2063
    p.StandAlone.Meas.NrOfAverages = 4000000000u;
    p.StandAlone.Meas.DarkCorrection.Enable = 2;
    p.StandAlone.Meas.DarkCorrection.HistPercent = 80;
    p.StandAlone.Meas.Smoothing.SmoothPix = 5;
    p.StandAlone.Meas.Smoothing.SmoothModel = 1;
    p.StandAlone.Meas.SaturationDetection = 1;
    p.StandAlone.Meas.Trigger.Mode = 1;
    p.StandAlone.Meas.Trigger.Source = 0;
    p.StandAlone.Meas.Trigger.Type = 1;
    p.StandAlone.Meas.Control.FlashesPerScan = 3;
    p.StandAlone.Meas.Control.LaserDelay = 7;     // 145.83 ns
    p.StandAlone.Meas.Control.LaserWidth = 481;   // 10020.83 ns
    p.StandAlone.Meas.Control.LaserWavelength = 785.1234f;
    p.StandAlone.Meas.Control.RamSpectra = 0;
    p.StandAlone.NrOfMeasurements = -1;
    p.SDCard.Enable = 1;
    p.SDCard.SpectrumType = 2;
    std::memcpy(p.SDCard.FileRootName, "SCAN\0Z", 6);
    p.SDCard.TimeStamp.DateNr = 17 + 5 * 32 + 44 * 512;
    p.SDCard.TimeStamp.TimeNr = 15 + 45 * 32 + 13 * 2048;
    for (int sensor = 0; sensor < 3; ++sensor)
        for (int i = 0; i < 5; ++i)
            p.TemperatureSensors[sensor][i] = float(sensor + 1) * 1.1111111f * std::pow(10.0f, float(-i));
    p.TecControl.Enable = 1;
    p.TecControl.SetPoint = -5.55f;
    p.TecControl.DacCoefficients[0] = 0.12345f;
    p.TecControl.DacCoefficients[1] = 1.9876543f;
}

class EEpromWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset(TestRecordSize);
        fillAwkwardRecord(fake::parameterFields());
        session.device().ActiveHandle = fake::library().activeHandle;
    }
    void TearDown() override
    {
        setClockSource({});
    }

    DeviceParameters &record() { return fake::parameterFields(); }

    // A new showing: hidden first, as after the last one closed.
    void showWindow()
    {
        window.hide();
        window.show();
    }

    void save() { window.btnSaveToEEProm->click(); }

    QLineEdit *edit(const char *name) { return control<QLineEdit>(&window, name); }
    QCheckBox *box(const char *name) { return control<QCheckBox>(&window, name); }
    QPlainTextEdit *memo(const char *name) { return control<QPlainTextEdit>(&window, name); }

    // The record of the one MXS_SetParameter so far; zeros when there was none, so that the
    // checks that follow fail without reading past the end.
    std::vector<uint8_t> written()
    {
        const auto &writes = fake::library().writtenParameters;
        EXPECT_EQ(writes.size(), 1u);
        return writes.empty() ? std::vector<uint8_t>(TestRecordSize, 0) : writes.back();
    }
    std::vector<uint8_t> lastWritten()
    {
        const auto &writes = fake::library().writtenParameters;
        EXPECT_FALSE(writes.empty());
        return writes.empty() ? std::vector<uint8_t>(TestRecordSize, 0) : writes.back();
    }

    std::size_t setParameterCalls() { return fake::library().callsOf("MXS_SetParameter").size(); }

    // Every control's visible state by name, to tell whether anything changed.
    std::map<std::string, QString> controlStates()
    {
        std::map<std::string, QString> states;
        for (auto *control : window.findChildren<QLineEdit *>())
            states[control->objectName().toStdString()] = control->text();
        for (auto *control : window.findChildren<QPlainTextEdit *>())
            states[control->objectName().toStdString()] = control->toPlainText();
        for (auto *control : window.findChildren<QCheckBox *>())
            states[control->objectName().toStdString()] = control->isChecked() ? "on" : "off";
        for (auto *control : window.findChildren<QComboBox *>())
            states[control->objectName().toStdString()] = QString::number(control->currentIndex());
        return states;
    }

    MessageCapture messages;
    DeviceSession session;
    ParameterWindow window{session};
};

// Names the cases of a table by their `name` member.
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case> &tested) const
    {
        return tested.param.name;
    }
};

// A byte range of the record that a test expects to change.
struct ByteRange {
    std::size_t offset;
    std::size_t size;
};

#define RECORD_FIELD(member) \
    ByteRange{offsetof(DeviceParameters, member), sizeof(std::declval<DeviceParameters &>().member)}

// Whether `after` equals `before` in every byte outside `changed`; names the first difference.
inline ::testing::AssertionResult equalOutside(const std::vector<uint8_t> &before, const std::vector<uint8_t> &after,
                                               const std::vector<ByteRange> &changed)
{
    if (before.size() != after.size())
        return ::testing::AssertionFailure() << "length " << after.size() << " instead of " << before.size();
    for (std::size_t i = 0; i < before.size(); ++i) {
        bool allowed = false;
        for (const ByteRange &range : changed)
            allowed = allowed || (i >= range.offset && i < range.offset + range.size);
        if (!allowed && before[i] != after[i])
            return ::testing::AssertionFailure() << "byte " << i << " changed from " << int(before[i]) << " to "
                                                 << int(after[i]);
    }
    return ::testing::AssertionSuccess();
}

// A field of a record held as bytes.
template <class T>
T fieldAt(const std::vector<uint8_t> &bytes, std::size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}
