// Counts the messages the device library posts to the main window and those the window has
// handled, by kind. The posting side wraps the post function of the window's MessageWindow; what
// is handled is what was posted and no longer waits in the window's queue.
#pragma once

#include "mx7730.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class DeviceSession;
class QtMessageWindow;

class MessageTally {
public:
    // Counts the messages posted to `session`. Only one tally may be attached at a time.
    explicit MessageTally(DeviceSession &session);
    ~MessageTally();
    MessageTally(const MessageTally &) = delete;
    MessageTally &operator=(const MessageTally &) = delete;

    long long posted() const { return m_posted.load(); }
    long long delivered() const;
    long long pending() const { return posted() - delivered(); }
    long long measurementMessagesPosted() const { return m_measurementPosted.load(); }
    long long measurementMessagesHandled() const;
    long long deviceChangesHandled() const;

private:
    static void post(MessageWindow *window, uint32_t message, intptr_t wParam, intptr_t lParam);
    // Posted minus still waiting, read together: the posting side holds m_mutex from its count
    // until the message is queued.
    long long handled(const std::atomic<long long> &postedCount, const uint32_t *message) const;

    const QtMessageWindow &m_messageWindow;
    MessageWindow *m_window;
    void (*m_originalPost)(MessageWindow *, uint32_t, intptr_t, intptr_t);

    mutable std::mutex m_mutex;
    std::atomic<long long> m_posted{0};
    std::atomic<long long> m_measurementPosted{0};
    std::atomic<long long> m_deviceChangesPosted{0};
};
