// Runs the acceptance test on one device through the session, with the library calls the
// windows use: opens it, takes the frames each check needs (light through the shutter output),
// records every frame into a recording per acquisition, judges the figures against the
// detector's limits and closes the device again. Synchronous: it runs the event loop itself
// while the device measures, so posted messages, progress and stop() are handled meanwhile.
#pragma once

#include "acceptance_limits.h"
#include "acceptance_report.h"
#include "device_checks.h"
#include "frame_statistics.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class DeviceSession;
class RunRecorder;
struct MeasurementSettings;

struct AcceptanceOptions {
    QString serialNumber;
    QString reportFolder;          // the JSON report and frames/ with the recordings
    LimitsFile limits;
    uint8_t shutterOutput = 9;     // the digital output that shuts the light off while high
};

class AcceptanceRunner : public QObject {
    Q_OBJECT

public:
    explicit AcceptanceRunner(DeviceSession &session, QObject *parent = nullptr);

    // Runs every check; the device is closed again on every way out. A failure of the device
    // fails the checks it concerns; the test goes on with the rest where it can.
    AcceptanceReport run(const AcceptanceOptions &options);
    // Ends the test at the next frame; the device's outputs are set back and it is closed.
    void stop() { m_stopRequested = true; }

signals:
    void checkStarted(const QString &id);
    void checkFinished(const CheckResult &result);

private:
    struct Acquired {
        std::vector<Frame> frames;
        std::vector<std::vector<uint8_t>> flags;
        std::vector<uint32_t> stamps;
        uint64_t withoutSpectrum = 0;
        QString error;
    };
    // Whether to go on after a frame of a continuous run; its frames so far.
    using Continue = std::function<bool(const std::vector<Frame> &)>;

    bool open(CommunicationSteps &steps);
    void finishCheck(AcceptanceReport &report, CheckResult result);
    MeasurementSettings settingsFor(double integrationMs, uint16_t ramSpectra = 0) const;
    // One acquisition of `count` measurements (-1: until `keepGoing` says no), recorded as
    // frames/<name>.h5.
    Acquired acquire(const QString &name, const MeasurementSettings &settings, int count, const Continue &keepGoing = {});
    bool setLight(bool on);
    void restoreOutputs();

    DeviceSession &m_session;
    AcceptanceOptions m_options;
    AcceptanceLimits m_limits;
    uint16_t m_pixels = 0;
    bool m_stopRequested = false;
    int m_recordingNumber = 0;
};
