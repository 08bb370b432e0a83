// A MessageWindow for the device library: each post() is queued and handled on the thread of its
// QObject, in posting order, also while a modal dialog runs its own loop.
//
// The queue is worked off in batches of a few milliseconds, each started by one Qt event: a
// library that posts faster than the handler can keep up never holds the event loop for longer
// than a batch, so input, timers and painting go on between batches. After a batch that handled
// messages, the window looks at the queue again a moment later instead of being woken by each
// post: at thousands of messages a second one wake-up then handles many of them. Once
// WakeAtWaiting posts wait, the next one wakes the window however it would look again.
#pragma once

#include "mx7730.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

class QtMessageWindow : public QObject {
public:
    using Handler = std::function<void(uint32_t message, intptr_t wParam, intptr_t lParam)>;

    // How long one batch may run before the event loop gets its turn.
    static constexpr int BatchMilliseconds = 8;
    // How soon after a busy batch the queue is looked at again; the most a message then waits.
    static constexpr int LookAgainMilliseconds = 1;
    // The post rate from which the window looks again instead of being woken: this many posts
    // within one span of RateSpan.
    static constexpr int BusyPosts = 20;
    static constexpr std::chrono::milliseconds RateSpan{10};
    // Looks in a row that find nothing before posts wake the window again.
    static constexpr int EmptyLooks = 3;
    // Posts waiting from which a post wakes the window at once, also while it would look again
    // later: well below the 64 spectra the library keeps unread, so that a late look loses none.
    static constexpr std::size_t WakeAtWaiting = 16;

    explicit QtMessageWindow(Handler handler, QObject *parent = nullptr);
    ~QtMessageWindow() override;

    // What the library is given; valid as long as this object lives.
    MessageWindow *window() { return &m_window.base; }

    // Posted messages not handled yet: all of them, or those of one message number. A message
    // counts as handled from the moment its handler starts.
    std::size_t waiting() const;
    std::size_t waiting(uint32_t message) const;

    // Work that a handler leaves to be done in steps, on the window's thread: `step` is called
    // again and again, in the queue's batches and under their time limit, until it returns true;
    // the messages behind it wait until then, so the order stays that of the posts. A step may
    // run inside a modal loop that an earlier step opened; it then reports what is left to do.
    void continueWith(std::function<bool()> step);
    bool continuing() const { return bool(m_continuation); }

protected:
    bool event(QEvent *event) override;

private:
    struct Bridge {
        MessageWindow base;       // first, so a MessageWindow* is a Bridge*
        QtMessageWindow *owner;
    };
    struct Posted {
        uint32_t message;
        intptr_t wParam;
        intptr_t lParam;
    };
    static void post(MessageWindow *window, uint32_t message, intptr_t wParam, intptr_t lParam);
    void handleBatch();
    void postWakeLocked();

    Bridge m_window;
    Handler m_handler;
    std::function<bool()> m_continuation;   // window thread only

    mutable std::mutex m_mutex;   // guards the members below; shared with the library's threads
    std::deque<Posted> m_queue;
    std::map<uint32_t, std::size_t> m_waitingByMessage;
    bool m_wakePosted = false;    // an event that will handle a batch is on its way
    bool m_lookingAgain = false;  // m_lookAgain will handle the next batch: posts need not wake
    bool m_busy = false;          // the last span of RateSpan had at least BusyPosts posts
    std::chrono::steady_clock::time_point m_spanStart{};
    int m_postsInSpan = 0;
    QTimer m_lookAgain;           // window thread only, like the member below
    int m_emptyLooks = 0;
};
