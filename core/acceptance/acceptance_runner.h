// Runs the acceptance test on one device through the session, with the library calls the
// windows use: opens it (or takes the session's active device), takes the frames each check
// needs (light through the shutter output, or by asking the operator), records every frame into
// a recording per acquisition, judges the figures against the detector's limits and closes the
// device again (or leaves the active one as it found it). Synchronous: it runs the event loop
// itself while the device measures, so posted messages, progress and stop() are handled meanwhile.
#pragma once

#include "acceptance/acceptance_limits.h"
#include "acceptance/acceptance_report.h"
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
    DeviceSession &m_session;
    bool m_stopRequested = false;
    OperatorPrompt m_prompt;
};
