// One run of the acceptance test as its checks share it: the device and what the run was asked,
// the state of the frames (the light, the recordings, the first file that could not be written),
// what an earlier check leaves the later ones (the dark, the exposure for full scale) and the
// report being built. Its member functions take frames and report the checks through the
// runner's signals; the checks themselves are in acceptance_steps.h.
#pragma once

#include "acceptance/acceptance_runner.h"
#include "acceptance/frame_statistics.h"
#include "acceptance/linearity_check.h"

#include <QElapsedTimer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

struct AcceptanceContext {
    // The frames of one acquisition, or why there are none or too few.
    struct Acquired {
        std::vector<Frame> frames;
        std::vector<std::vector<uint8_t>> flags;
        std::vector<uint32_t> stamps;
        uint64_t withoutSpectrum = 0;
        QString error;
    };

    // What the session's active device was given before the test, to be given back after it.
    struct FoundState {
        std::optional<MeasurementSettings> settings;
        uint16_t startPixel = 0, stopPixel = 0;
        std::optional<bool> prescan;
        std::vector<std::pair<uint8_t, uint8_t>> digitalOutputs;   // port, level
        std::vector<std::pair<uint8_t, float>> analogOutputs;
    };

    AcceptanceContext(AcceptanceRunner &owner, DeviceSession &deviceSession, const AcceptanceOptions &runOptions,
                      const OperatorPrompt &operatorPrompt);

    // Whether to go on after a frame of a continuous run; its frames so far.
    using Continue = std::function<bool(const std::vector<Frame> &)>;

    bool stopRequested() const { return runner.stopRequested(); }
    void startCheck(const QString &id);
    void finishCheck(CheckResult result);
    MeasurementSettings settingsFor(double integrationMs, uint16_t ramSpectra = 0) const;
    // One acquisition of `count` measurements (-1: until `keepGoing` says no), recorded as
    // frames/<name>.h5.
    Acquired acquire(const QString &name, const MeasurementSettings &settings, int count, const Continue &keepGoing = {});
    bool setLight(bool on);

    AcceptanceRunner &runner;   // its signals and its stop
    DeviceSession &session;
    AcceptanceOptions options;
    const OperatorPrompt &prompt;
    AcceptanceLimits limits;
    AcceptanceReport report;
    QElapsedTimer clock;

    // The device.
    bool active;                  // the session's active device, not one the runner opens
    uint16_t pixels = 0;
    bool unreachable = false;     // the device was not there, or another program's
    QString notOpened;            // why it could not be tested
    FoundState found;
    bool prescanSupported = false;

    // The frames.
    // The first recording that could not be written: the rest of the test takes no more frames.
    QString fileError;
    int recordingNumber = 0;
    std::optional<bool> lightOn;  // as the operator last made it, without a shutter output
    std::vector<ReportFile> recordings;

    // What the dark check leaves: the model subtracted from every lit frame (empty: none), and
    // whether the dark frames were lit.
    DarkModel darkSignal;
    bool darkLit = false;
    double temporalNoise = 10.0;

    // What the linearity check's probe leaves: the exposure for full scale and the pixels lit.
    LightProbe light;
    bool haveLight() const { return light.fullScaleMs > 0; }
};
