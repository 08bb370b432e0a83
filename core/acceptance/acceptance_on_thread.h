// The acceptance test of one device beside others: the device's own session on a thread of its
// own (SessionThread), the runner opening the device there (joining the library the process has
// open) and closing it again. The window only asks and is told: the checks' progress and the
// report come back as signals on the thread that made this object.
#pragma once

#include "acceptance/acceptance_report.h"
#include "acceptance/acceptance_runner.h"

#include <QObject>
#include <QString>

#include <memory>

class SessionThread;

class AcceptanceOnThread : public QObject {
    Q_OBJECT

public:
    explicit AcceptanceOnThread(const QString &serial, QObject *parent = nullptr);
    // A test still running is stopped; waits until the device is closed and the thread ended.
    ~AcceptanceOnThread() override;

    const QString &serial() const { return m_serial; }
    // Runs the test on the serial number given here; the runner opens the device itself.
    // Without a shutter output nobody could be asked for the light from that thread, so the test
    // needs one. finished() follows.
    void start(AcceptanceOptions options);
    // Ends the test at its next frame; finished() follows with the report of what was done.
    void stop();
    // From start() until finished().
    bool isRunning() const { return m_running; }

signals:
    void checkStarted(const QString &id);
    void checkFinished(const CheckResult &result);
    void finished(const AcceptanceReport &report);

private:
    template <class Work>
    void tellOwner(Work work);

    const QString m_serial;
    std::unique_ptr<SessionThread> m_thread;
    bool m_running = false;               // the owner's thread's view
    AcceptanceRunner *m_runner = nullptr; // only touched on the device's thread
    bool m_stopped = false;               // only touched on the device's thread
};
