// One run of measurements on the session, as every front end but the main window follows it: it
// starts N or endless measurements (the board's RAM read-back included), hands each measurement
// to whoever follows it, counts what the measurements delivered, and ends for one reason, which
// it reports once. Spectra reach their consumers through registrations (listen), which live as
// long as the consumer wants them.
#pragma once

#include "session/device_session.h"
#include "session/spectrum_listener.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

class QEventLoop;

class MeasurementRun : public QObject {
    Q_OBJECT

public:
    enum class End {
        Done,            // the measurements asked for were made
        Stopped,         // stop()
        Failed,          // a measurement failed: Outcome::code is the library's
        HandlerFailed,   // handling a measurement threw: Outcome::message says what
        DeviceRemoved,   // a device was removed
        Interrupted,     // interrupt()
    };
    struct Outcome {
        End end = End::Done;
        int32_t code = 0;
        QString message;
    };
    struct Counts {
        uint64_t fetched = 0;   // measurements that delivered a spectrum, also read back from RAM
        uint64_t missing = 0;   // measurements the library had no spectrum for
        uint64_t failed = 0;    // measurements the library reported failed
    };

    explicit MeasurementRun(DeviceSession &session, QObject *parent = nullptr);
    // A run still going is stopped, and its end not reported.
    ~MeasurementRun() override;

    [[nodiscard]] SpectrumRegistration listen(SpectrumListener &listener) { return m_session.listen(listener); }

    // MXS_Measure of `count` measurements, -1 until stopped; its code, 0 when the run started.
    // The settings are those the session's last accepted preparation gave the device.
    int32_t start(int16_t count);
    // End the run (MXS_StopMeasure) as stopped or interrupted; nothing on a run that ended.
    void stop() { finish({End::Stopped, 0, {}}); }
    void interrupt() { finish({End::Interrupted, 0, {}}); }
    // Runs the event loop until the run has ended, and tells how.
    Outcome wait();

    bool running() const { return m_running; }
    const Counts &counts() const { return m_counts; }
    // How the run ended; none while it runs or before it started.
    const std::optional<Outcome> &outcome() const { return m_outcome; }

signals:
    // Each measurement, counted or read back from RAM, after the listeners had its spectrum.
    void measured(const ScanReport &report);
    void ended(const MeasurementRun::Outcome &outcome);

private:
    void take(const ScanReport &report);
    void measurementDone();
    void finish(const Outcome &outcome);
    void disconnectAll();

    DeviceSession &m_session;
    int16_t m_count = 0;
    int m_done = 0;
    bool m_running = false;
    bool m_reportEnd = true;
    Counts m_counts;
    std::optional<Outcome> m_outcome;
    QList<QMetaObject::Connection> m_connections;
    QEventLoop *m_loop = nullptr;   // wait()'s, while it waits
};
