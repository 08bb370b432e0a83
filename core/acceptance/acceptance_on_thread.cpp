#include "acceptance/acceptance_on_thread.h"

#include "session/session_thread.h"

#include <QMetaObject>

AcceptanceOnThread::AcceptanceOnThread(const QString &serial, QObject *parent)
    : QObject(parent), m_serial(serial), m_thread(std::make_unique<SessionThread>(QStringLiteral("mx7730 ") + serial))
{
}

AcceptanceOnThread::~AcceptanceOnThread()
{
    stop();
    // Runs after the test's work: the device is closed by the runner, then the session leaves.
    m_thread.reset();
}

template <class Work>
void AcceptanceOnThread::tellOwner(Work work)
{
    // Dropped with this object when it goes first.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void AcceptanceOnThread::start(AcceptanceOptions options)
{
    options.serialNumber = m_serial;
    options.device = AcceptanceOptions::Device::OpenAndClose;
    m_running = true;
    m_thread->post([this, options](DeviceSession &session) {
        AcceptanceRunner runner(session);
        // Nobody on this thread can answer: a test without a shutter output ends as a stop does.
        runner.setOperatorPrompt([](const QString &) { return false; });
        connect(&runner, &AcceptanceRunner::checkStarted, [this](const QString &id) { tellOwner([this, id] { emit checkStarted(id); }); });
        connect(&runner, &AcceptanceRunner::checkFinished,
                [this](const CheckResult &result) { tellOwner([this, result] { emit checkFinished(result); }); });
        m_runner = &runner;
        AcceptanceReport report;
        if (m_stopped) {
            report.serialNumber = m_serial;
            report.stopped = true;
        } else {
            // The runner runs its own event loops here, so a stop posted meanwhile reaches it.
            report = runner.run(options);
        }
        m_runner = nullptr;
        tellOwner([this, report = std::move(report)] {
            m_running = false;
            emit finished(report);
        });
    });
}

void AcceptanceOnThread::stop()
{
    m_thread->post([this](DeviceSession &) {
        m_stopped = true;
        if (m_runner)
            m_runner->stop();
    });
}
