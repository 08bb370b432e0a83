// One device's session on a thread of its own: its library calls are made there and the messages
// the library posts for it are handled there, so a device that is slow, removed or failing holds
// up only its own run. Work is handed to the thread as calls; the session is made on the thread
// and destroyed there.
#pragma once

#include "session/device_session.h"

#include <QThread>

#include <functional>
#include <future>
#include <memory>
#include <type_traits>

class SessionThread {
public:
    explicit SessionThread(const QString &name = QStringLiteral("mx7730 device"));
    // The session leaves the library (LibraryUse) and is destroyed on the thread (work posted before runs first), then the thread ends.
    ~SessionThread();
    SessionThread(const SessionThread &) = delete;
    SessionThread &operator=(const SessionThread &) = delete;

    // Runs `work(session)` on the thread and waits for it; returns what it returns or throws what
    // it throws. Never called from the thread itself.
    template <class Work>
    auto call(Work work) -> std::invoke_result_t<Work, DeviceSession &>
    {
        using Result = std::invoke_result_t<Work, DeviceSession &>;
        auto task = std::make_shared<std::packaged_task<Result(DeviceSession &)>>(std::move(work));
        std::future<Result> done = task->get_future();
        post([task](DeviceSession &session) { (*task)(session); });
        return done.get();
    }

    // Runs `work(session)` on the thread, after the work posted before it; does not wait.
    void post(std::function<void(DeviceSession &)> work);

    // An object living on the thread: a receiver for queued connections into it.
    QObject *context() const { return m_context; }
    bool onThread() const { return QThread::currentThread() == &m_thread; }

private:
    QThread m_thread;
    QObject *m_context = nullptr;     // lives on m_thread
    DeviceSession *m_session = nullptr; // made and destroyed on m_thread
};
