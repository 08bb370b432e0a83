// Runs the acceptance test on one device through the session, with the library calls the
// windows use: opens it (or takes the session's active device), takes the frames each check
// needs (light through the shutter output, or by asking the operator), records every frame into
// a recording per acquisition, judges the figures against the detector's limits and closes the
// device again (or leaves the active one as it found it). Synchronous: it runs the event loop
// itself while the device measures, so posted messages, progress and stop() are handled meanwhile.
#pragma once

#include "acceptance/acceptance_limits.h"
#include "acceptance/acceptance_report.h"
#include "acceptance/device_checks.h"
#include "acceptance/frame_statistics.h"
#include "mx7730.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class DeviceSession;
class RunRecorder;

struct AcceptanceOptions {
    enum class Device {
        OpenAndClose,   // the runner opens the device, activates it and closes it again
        Active,         // the session's active device, left active as it was found
    };
    QString serialNumber;          // with Device::Active, empty: whichever device is active
    QString reportFolder;          // the JSON report and frames/ with the recordings
    LimitsFile limits;
    // The digital output that shuts the light off while high; none: the operator is asked.
    std::optional<uint8_t> shutterOutput = uint8_t(9);
    Device device = Device::OpenAndClose;
    // What the report says produced it; an empty run id: a new UUID.
    QString runId;
    QString programVersion, bench, operatorName;
};

// The checks in the order the runner reports them.
const QStringList &acceptanceCheckIds();

// What the operator is asked to do when no shutter output switches the light; true when it is
// done (OK), false to end the test as a stop does.
using OperatorPrompt = std::function<bool(const QString &instruction)>;
extern const QString CoverEntranceText;
extern const QString UncoverEntranceText;

class AcceptanceRunner : public QObject {
    Q_OBJECT

public:
    explicit AcceptanceRunner(DeviceSession &session, QObject *parent = nullptr);

    // Runs every check; the device is closed again (or left as it was found) on every way out.
    // A failure of the device fails the checks it concerns; the test goes on with the rest
    // where it can.
    AcceptanceReport run(const AcceptanceOptions &options);
    // Ends the test at the next frame; the device's outputs are set back and it is closed (or
    // left as it was found).
    void stop() { m_stopRequested = true; }
    bool stopRequested() const { return m_stopRequested; }
    // Asked to cover and uncover the entrance when the options give no shutter output.
    void setOperatorPrompt(OperatorPrompt prompt) { m_prompt = std::move(prompt); }

signals:
    void checkStarted(const QString &id);
    void checkFinished(const CheckResult &result);
    // Every frame as it is fetched, whole.
    void frameTaken(const Frame &frame);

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

    // What the session's active device was given before the test, to be given back after it.
    struct FoundState {
        std::optional<MeasurementSettings> settings;
        uint16_t startPixel = 0, stopPixel = 0;
        std::optional<bool> prescan;
        std::vector<std::pair<uint8_t, uint8_t>> digitalOutputs;   // port, level
        std::vector<std::pair<uint8_t, float>> analogOutputs;
    };

    bool open(CommunicationSteps &steps, QString &why);
    bool takeActive(CommunicationSteps &steps, QString &why);
    void leaveDevice(bool prescanSupported);
    void finishCheck(AcceptanceReport &report, CheckResult result);
    MeasurementSettings settingsFor(double integrationMs, uint16_t ramSpectra = 0) const;
    // One acquisition of `count` measurements (-1: until `keepGoing` says no), recorded as
    // frames/<name>.h5.
    Acquired acquire(const QString &name, const MeasurementSettings &settings, int count, const Continue &keepGoing = {});
    bool setLight(bool on);

    DeviceSession &m_session;
    AcceptanceOptions m_options;
    AcceptanceLimits m_limits;
    uint16_t m_pixels = 0;
    bool m_stopRequested = false;
    // The first recording that could not be written: the rest of the test takes no more frames.
    QString m_fileError;
    OperatorPrompt m_prompt;
    std::optional<bool> m_lightOn;   // as the operator last made it, without a shutter output
    FoundState m_found;
    bool m_unreachable = false;   // the device was not there, or another program's
    int m_recordingNumber = 0;
    std::vector<ReportFile> m_recordings;
};
