// The devices of one command start their runs together: each waits here, after its dark and
// reference were taken, until every other device has come too or ended without a run.
#pragma once

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

class StartGate {
public:
    explicit StartGate(int devices) : m_waitingFor(devices) {}

    // Called on the device's own thread. Waits until every device has arrived or left; false when an interrupt came first.
    bool arrive();
    // A device that ends without starting its run: the others no longer wait for it. Nothing for
    // a device that has arrived.
    void leave();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_waitingFor;
    std::set<std::thread::id> m_come;   // the devices' threads that arrived or left
};
