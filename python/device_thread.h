// The thread a Spectrometer's session lives on: its own event loop, where the library's posted
// messages are handled, and calls made into it from whichever Python thread holds the object.
// A caller waits with the Python lock released, so other Python threads run meanwhile, and looks
// for Ctrl+C between waits.
#pragma once

#include <pybind11/pybind11.h>

#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

class DeviceThread {
public:
    // How long a caller waits before it looks for a signal again.
    static constexpr std::chrono::milliseconds SignalLook{50};

    DeviceThread();
    ~DeviceThread();
    DeviceThread(const DeviceThread &) = delete;
    DeviceThread &operator=(const DeviceThread &) = delete;

    // Runs `work` on the thread and returns what it returns, or throws what it throws. On Ctrl+C
    // the work is asked to stop (cancelled()), waited for, and KeyboardInterrupt raised. Called
    // with the Python lock held.
    template <class Work>
    auto call(Work work) -> std::invoke_result_t<Work>
    {
        using Result = std::invoke_result_t<Work>;
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
        std::future<Result> done = task->get_future();
        post([task] { (*task)(); });
        wait(done);
        return done.get();
    }

    // Whether the work running now should stop: the caller was interrupted.
    bool cancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

private:
    void post(std::function<void()> work);
    template <class Future>
    void wait(Future &done)
    {
        m_cancelled = false;
        bool interrupted = false;
        for (;;) {
            {
                pybind11::gil_scoped_release release;
                if (done.wait_for(SignalLook) == std::future_status::ready)
                    break;
            }
            if (!interrupted && PyErr_CheckSignals() != 0) {
                interrupted = true;   // the work ends itself; the error stays set until then
                m_cancelled = true;
            }
        }
        if (interrupted)
            throw pybind11::error_already_set();
    }

    QThread m_thread;
    QObject *m_context = nullptr;   // lives on m_thread: the receiver of the posted calls
    std::atomic<bool> m_cancelled{false};
};
