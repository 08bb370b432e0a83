// What showing and saving the parameter window cost: a showing formats every field and fills
// three memos of 4096 lines and one of 30, then repaints; a save parses every edited field and
// all 12288 memo lines before the record goes back. Both run while the operator waits, so each
// should stay well under the 30 ms that feel immediate.
// Run with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true for medians.
#include "parameter_window.h"
#include "fake_mx7730.h"
#include "session/device_session.h"
#include "message_box.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace {

// A record whose every value depends on `variant`, so that two variants differ in every field
// and every memo line.
void fillRecord(DeviceParameters &p, int variant)
{
    const auto v = float(variant + 1);
    std::snprintf(p.UserFriendlyName, sizeof p.UserFriendlyName, "Spectrometer %d", variant);
    p.StructureVersion = uint16_t(variant + 1);
    p.Detector.SensorType = uint8_t(variant + 1);
    p.Detector.NrOfPixels = uint16_t(2048 + variant);
    for (int i = 0; i < 5; ++i)
        p.Detector.WaveLengthCalibration[i] = v * 1.2345678f / float(1 + i * i);
    p.Detector.NLEnable = uint8_t(variant % 2);
    for (int i = 0; i < 8; ++i)
        p.Detector.NLCalibration[i] = std::pow(-3.0, -i) * v;
    p.Detector.LoCounts = 100.5 * v;
    p.Detector.HiCounts = 60000.25 * v;
    for (int i = 0; i < 2; ++i) {
        p.Detector.Gain[i] = 1.234f * v + float(i);
        p.Detector.Offset[i] = -0.5f * v - float(i);
    }
    p.Detector.ExtOffset = 3.25f * v;
    for (int i = 0; i < 30; ++i)
        p.Detector.DefectivePixels[i] = uint16_t(1000 * variant + 7 * i);
    uint32_t seed = 12345u + uint32_t(variant);
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24) * 3.0f + 0.001f;
    };
    for (int i = 0; i < CalibrationTableLength; ++i) {
        p.Irradiance.Conversion[i] = next();
        p.Reflectance.Conversion[i] = -next();
        p.SpectrumCorrection[i] = next() * 1e-5f;
    }
    p.Irradiance.Smoothing.SmoothPix = uint16_t(3 + variant);
    p.Irradiance.Smoothing.SmoothModel = uint8_t(1 + variant);
    p.Irradiance.CalibrationIntTime = 12.5f * v;
    p.Irradiance.CalibrationType = uint8_t(2 + variant);
    p.Irradiance.FiberDiameter = 600u + uint32_t(variant);
    p.Reflectance.Smoothing.SmoothPix = uint16_t(4 + variant);
    p.Reflectance.Smoothing.SmoothModel = uint8_t(2 + variant);
    p.Reflectance.CalibrationIntTime = 0.75f * v;
    MeasurementSettings &m = p.StandAlone.Meas;
    p.StandAlone.Enable = uint8_t(variant % 2);
    m.StartPixel = uint16_t(10 + variant);
    m.StopPixel = uint16_t(2000 + variant);
    m.IntegrationTime = 2.5f * v;
    m.IntegrationDelay = 100u + uint32_t(variant);
    m.NrOfAverages = 4u + uint32_t(variant);
    m.DarkCorrection.Enable = uint8_t(variant % 2);
    m.DarkCorrection.HistPercent = uint8_t(80 + variant);
    m.Smoothing.SmoothPix = uint16_t(5 + variant);
    m.Smoothing.SmoothModel = uint8_t(1 + variant);
    m.SaturationDetection = uint8_t(variant % 2);
    m.Trigger = {uint8_t(variant % 2), uint8_t(variant % 2), uint8_t(variant % 2)};
    m.Control.FlashesPerScan = uint16_t(3 + variant);
    m.Control.LaserDelay = 7u + uint32_t(variant);
    m.Control.LaserWidth = 481u + uint32_t(variant);
    m.Control.LaserWavelength = 785.125f + v;
    p.StandAlone.NrOfMeasurements = int16_t(-1 - variant);
    p.SDCard.Enable = uint8_t(variant % 2);
    p.SDCard.SpectrumType = uint8_t(2 + variant);
    std::memcpy(p.SDCard.FileRootName, variant ? "SCAN1" : "SCAN0", 6);
    p.SDCard.TimeStamp.DateNr = uint16_t(17 + 5 * 32 + (44 + variant) * 512);
    p.SDCard.TimeStamp.TimeNr = uint16_t(15 + 45 * 32 + (13 + variant) * 2048);
    for (int sensor = 0; sensor < 3; ++sensor)
        for (int i = 0; i < 5; ++i)
            p.TemperatureSensors[sensor][i] = v * float(sensor + 1) * 1.1111111f * std::pow(10.0f, float(-i));
    p.TecControl.Enable = uint8_t(variant % 2);
    p.TecControl.SetPoint = -5.5f * v;
    p.TecControl.DacCoefficients[0] = 0.125f * v;
    p.TecControl.DacCoefficients[1] = 1.875f * v;
}

// Stops the benchmark when the window reported anything: a result measured past an error
// would measure the error path.
bool reportedNothing(benchmark::State &state, const QStringList &messages)
{
    if (messages.isEmpty())
        return true;
    state.SkipWithError(messages.first().toStdString().c_str());
    return false;
}

// A showing of a record that differs from the one shown before in every field and memo line
// (range 1), or of the same record again (range 0), where the memos keep their text.
void formShow(benchmark::State &state)
{
    const bool changing = state.range(0) != 0;
    fake::reset();
    std::vector<uint8_t> records[2];
    for (int variant = 0; variant < 2; ++variant) {
        fillRecord(fake::parameterFields(), variant);
        records[variant] = fake::library().parameters;
    }
    DeviceSession session;
    session.device().ActiveHandle = fake::library().activeHandle;
    QStringList messages;
    setMessageSink([&messages](const QString &text) { messages << text; });
    ParameterWindow window{session};
    window.show();   // the first showing, and the layout of every page
    QApplication::processEvents();

    int variant = 0;
    for (auto _ : state) {
        window.FormShow();
        QApplication::processEvents();   // the repaint that the new contents cause
        state.PauseTiming();
        fake::library().calls.clear();
        if (changing) {
            variant = 1 - variant;
            fake::library().parameters = records[variant];
        }
        state.ResumeTiming();
    }
    reportedNothing(state, messages);
    if (window.findChild<QPlainTextEdit *>("mmCorrection")->document()->blockCount() != CalibrationTableLength)
        state.SkipWithError("the correction memo was not filled");
    setMessageSink({});
}

// Every field and every memo line edited: shown from one record, then holding the texts of
// another, so the save converts all of them.
void save(benchmark::State &state)
{
    fake::reset();
    DeviceSession session;
    session.device().ActiveHandle = fake::library().activeHandle;
    QStringList messages;
    setMessageSink([&messages](const QString &text) { messages << text; });
    ParameterWindow window{session};
    window.show();

    fillRecord(fake::parameterFields(), 1);
    window.FormShow();
    std::map<QLineEdit *, QString> edited;
    for (auto *edit : window.findChildren<QLineEdit *>())
        edited[edit] = edit->text();
    std::map<QPlainTextEdit *, QString> editedLines;
    for (auto *memo : window.findChildren<QPlainTextEdit *>())
        editedLines[memo] = memo->toPlainText();
    fillRecord(fake::parameterFields(), 0);
    window.FormShow();
    for (const auto &[edit, text] : edited)
        edit->setText(text);
    for (const auto &[memo, text] : editedLines)
        memo->setPlainText(text);
    QApplication::processEvents();

    for (auto _ : state) {
        window.btnSaveToEEPromClick();
        state.PauseTiming();
        fake::library().calls.clear();
        fake::library().writtenParameters.clear();
        state.ResumeTiming();
    }
    // The last correction entry now holds the edited text's value.
    const float stored = fake::parameterFields().SpectrumCorrection[4095];
    const float typed = editedLines[window.findChild<QPlainTextEdit *>("mmCorrection")]
                            .section(QLatin1Char('\n'), -1).toFloat();
    if (reportedNothing(state, messages) && stored != typed)
        state.SkipWithError("the save did not store the edited memo");
    setMessageSink({});
}

BENCHMARK(formShow)->ArgName("changedRecord")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(save)->Unit(benchmark::kMillisecond);

}  // namespace
